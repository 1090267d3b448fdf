// Fuzz harness: the container header and the extraction of its entries.
//
// Input: the first 298 bytes are the container header as the packing tool
// lays it out before scrambling it (TotalSize, names, sizes, offsets), so
// that the fuzzer's bytes are the very sizes and offsets the installer
// reads; the rest is stored entry data. The installer file is the fixed
// program part, the header scrambled as the packing tool does it, and the
// entry data. On it run the start-up steps (head read, unscrambling, the
// TotalSize comparison) and then ExtractEntry for 1 to 14 into an empty
// directory, on a headless kit with the progress box drawn.
//
// The installer refuses a file whose TotalSize is wrong, but it tests no
// other field, so extraction runs whatever the comparison says: every other
// header here is one a right TotalSize could carry.
//
// Checks: no crash, hang or sanitizer report; the head read count and the
// unscrambled header; each extracted file holds exactly the entry's stored
// bytes that lie inside the file, unscrambled, and ExtractEntry's result
// says whether that is the whole entry; no file other than the fourteen
// release names is written, and none beside the installer file; the bar is
// a filled prefix of its 57 cells that never shrinks, agrees with the
// progress counters and reaches 57 for a header laid out as the packing
// tool lays it; nothing else on the screen changes; no handle is left open.
#include <string.h>

#include <set>

#include "console/screen.h"
#include "container/container.h"
#include "fuzz_bar.h"
#include "fuzz_support.h"
#include "platform/dos.h"

namespace {

const char InstallerName[] = "QN-1063Z.EXE";
const char InstallerDos[] = "..\\QN-1063Z.EXE";  // seen from the output directory

Kit kit;
ContainerState box;
BarWatch bar;

int32_t Le32(const uint8_t* p) {
  return (int32_t)((uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 |
                   (uint32_t)p[3] << 24);
}

// What entry n must extract to: its stored bytes inside the file, XORed
// with its key byte; nothing for a negative offset or size.
std::vector<uint8_t> Expected(const std::vector<uint8_t>& file, const uint8_t* head, int n) {
  int64_t off = EntryOffset(head, n), size = EntrySize(head, n);
  std::vector<uint8_t> out;
  if (off < 0 || size < 0 || off >= (int64_t)file.size()) return out;
  int64_t end = std::min<int64_t>(off + size, (int64_t)file.size());
  uint8_t key = file[(size_t)EntryKeyPosition(n)];
  out.assign(file.begin() + off, file.begin() + end);
  for (uint8_t& b : out) b ^= key;
  return out;
}

// Entries back to back from the end of the header to the end of the file.
bool PackedLayout(const uint8_t* head, int32_t fileSize) {
  int64_t at = HeadSize;
  for (int n = 1; n <= EntryCount; n++) {
    if (EntryOffset(head, n) != at || EntrySize(head, n) < 0) return false;
    at += EntrySize(head, n);
  }
  return at == fileSize && TotalSize(head) == fileSize;
}

void CheckListing(const Scratch& dir) {
  std::vector<std::string> top = Listing(dir.path());
  Expect(top == std::vector<std::string>{"OUT", InstallerName},
         "a file appeared beside the installer file");
  static const std::set<std::string> names(ReleaseFileNames, ReleaseFileNames + EntryCount);
  for (const std::string& name : Listing(dir.path() + "/OUT")) {
    if (!names.count(name)) {
      fprintf(stderr, "unexpected file: %s\n", name.c_str());
      FuzzFail("a file other than the fourteen release files was written");
    }
    std::filesystem::remove(dir.path() + "/OUT/" + name);
  }
}

void Run(const std::vector<uint8_t>& file, const uint8_t* data) {
  const int32_t fileSize = (int32_t)file.size();
  memset(&box, 0, sizeof box);
  box.ContainerHandle = DosOpenRead(T(InstallerDos));
  Expect(box.ContainerHandle >= 0, "the installer file does not open");
  DosFound found;
  int32_t installerSize =
      DosFindFirst(T(InstallerDos), DosSearchFiles, found) == DosOk ? found.size : -1;
  Expect(installerSize == fileSize, "the directory search reports another size", installerSize);

  int32_t got = ReadHead(box);
  Expect(got == std::min<int32_t>(fileSize, HeadSize), "head read count", got);
  if (got != HeadSize) {  // "Release file empty": the run ends here
    DosClose(box.ContainerHandle);
    return;
  }
  UnscrambleHeader(box.InstallerHead);
  const uint8_t* head = box.InstallerHead;
  Expect(!memcmp(head, file.data(), ContainerOffset),
         "unscrambling changed a byte before the header");
  Expect(!memcmp(head + ContainerOffset, data, HeaderSize),
         "the unscrambled header is not the plain one");
  Expect(TotalSize(head) == Le32(data), "TotalSize");

  // The progress counters the start-up sets before the copy: the installer
  // file's size, less the bytes before entry 1. In 64 bits, as the
  // difference need not fit 32.
  box.ProgressTotal = installerSize;
  int64_t remaining = (int64_t)installerSize - EntryOffset(head, 1);
  box.ProgressRemaining = (int32_t)std::clamp<int64_t>(remaining, INT32_MIN, INT32_MAX);

  KitInitHeadless(kit);
  ProgressBox(kit, T("INSTALLATION PROGRESS"));
  bar.Note(kit);
  int lastFill = 0;
  int32_t lastRemaining = box.ProgressRemaining;
  for (int n = 1; n <= EntryCount; n++) {
    bool whole = ExtractEntry(kit, box, n);
    std::vector<uint8_t> want = Expected(file, head, n), have;
    Expect(ReadFile(ReleaseFileNames[n - 1], have), "a release file was not written", n);
    Expect(have == want, "an extracted file is not its stored entry unscrambled", n);
    bool all = EntryOffset(head, n) >= 0 && EntrySize(head, n) >= 0 &&
               (int64_t)want.size() == EntrySize(head, n);
    Expect(whole == all, "ExtractEntry's result is wrong about the file being whole", n);
    Expect(box.ProgressRemaining <= lastRemaining, "ProgressRemaining rose", n);
    lastRemaining = box.ProgressRemaining;
    int fill = bar.Fill(kit);
    Expect(fill >= lastFill, "the bar shrank", n);
    Expect(fill == ProgressCells(box), "the bar disagrees with the progress counters", fill);
    lastFill = fill;
  }
  if (PackedLayout(head, fileSize))
    Expect(lastFill == BarCells, "a packed file ends short of a full bar", lastFill);
  DosClose(box.ContainerHandle);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Scratch dir("container");
  static const bool made = std::filesystem::create_directory(dir.path() + "/OUT");
  (void)made;
  if (size > (1u << 20)) return 0;  // entries beyond a megabyte add nothing new
  std::vector<uint8_t> file = InstallerFileFor(data, size);
  WriteFile(dir.path() + "/" + InstallerName, file.data(), file.size());
  int fd = LowestFreeFd();
  dir.Enter(dir.path() + "/OUT");
  Run(file, data);
  dir.Leave();
  Expect(LowestFreeFd() == fd, "a handle was left open");
  CheckListing(dir);
  return 0;
}
