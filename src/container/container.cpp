// The release container: its header inside the head copy and the names the
// installer gives the entries. No file work here, so that the packing tool
// links this alone.
#include "container/container.h"

namespace {

consteval bool Fits(const char* s) {
  int n = 0;
  while (s[n] != 0) n++;
  return n <= 12;
}

consteval NameField Field(const char* s) {
  NameField f{};
  while (s[f.len] != 0) {
    f.ch[f.len] = s[f.len];
    f.len++;
  }
  return f;
}

consteval EntryNames MakeEntryNames() {
  EntryNames t{};
  for (int n = 1; n <= EntryCount; n++) t.entry[n] = Field(ReleaseFileNames[n - 1]);
  return t;
}

consteval bool AllFit() {
  for (const char* name : ReleaseFileNames)
    if (!Fits(name)) return false;
  return true;
}
static_assert(AllFit(), "a release name longer than a name field's 12 characters");

}  // namespace

constinit const EntryNames EntryNameTable = MakeEntryNames();

// Its own inverse: every key byte lies before the header and stays as it is.
void UnscrambleHeader(FarByte* head) {
  for (int32_t i = ContainerOffset; i < HeadSize; i++) head[i] ^= head[i - HeaderKeyDistance];
}

int32_t HeaderField(const FarByte* head, int off) {
  const FarByte* p = head + ContainerOffset + off;
  return (int32_t)((uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 |
                   (uint32_t)p[3] << 24);
}

int32_t TotalSize(const FarByte* head) { return HeaderField(head, HdrTotalSize); }
int32_t EntrySize(const FarByte* head, int n) {
  return HeaderField(head, HdrEntrySizes + (n - 1) * 4);
}
int32_t EntryOffset(const FarByte* head, int n) {
  return HeaderField(head, HdrEntryOffsets + (n - 1) * 4);
}
