// The release container: its header inside the head copy and the names the
// installer gives the entries. No file work here, so that the packing tool
// links this alone.
#include "container/container.h"

namespace {

constexpr NameField Field(const char* s) {
  NameField f{};
  while (s[f.len] != 0 && f.len < 12) {
    f.ch[f.len] = s[f.len];
    f.len++;
  }
  return f;
}

}  // namespace

// Entry 0 is never used; entry n is written under EntryNameTable[n].
constinit const NameField EntryNameTable[EntryCount + 1] = {
    {},
    Field("QN.EXE"),       Field("QNUTIL.EXE"),   Field("QN01.131"),     Field("QN03.131"),
    Field("QN04.131"),     Field("QN05.131"),     Field("MCFILES.ZIP"),  Field("MCFILES.LST"),
    Field("USA-EAST.COS"), Field("ORDER-QN.USA"), Field("ORDER-QN.EUR"), Field("ORDER-QN.AUS"),
    Field("QNNET.066"),    Field("QNHELP.TXT")};

// Its own inverse: every key byte lies before the header and stays as it is.
void UnscrambleHeader(uint8_t* head) {
  for (int32_t i = ContainerOffset; i < HeadSize; i++) head[i] ^= head[i - HeaderKeyDistance];
}

int32_t HeaderField(const uint8_t* head, int off) {
  const uint8_t* p = head + ContainerOffset + off;
  return (int32_t)((uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 |
                   (uint32_t)p[3] << 24);
}

int32_t TotalSize(const uint8_t* head) { return HeaderField(head, HdrTotalSize); }
int32_t EntrySize(const uint8_t* head, int n) {
  return HeaderField(head, HdrEntrySizes + (n - 1) * 4);
}
int32_t EntryOffset(const uint8_t* head, int n) {
  return HeaderField(head, HdrEntryOffsets + (n - 1) * 4);
}
