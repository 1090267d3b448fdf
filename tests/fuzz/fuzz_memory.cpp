// Fuzz harness: the remembered directories, "QUARNEL.INS".
//
// Input: the whole file. The harness writes it as QUARNEL.INS into a
// scratch directory, makes that the current directory and runs
// RecallInstallMemory on an installer state whose two directories hold
// markers.
//
// Checks against the reading rule: unless the file is at its end, line 1
// goes to ReleaseDir, then, unless it is at its end, line 2 to InstallDir; a
// line ends at LF, CR or CR LF, its first 255 characters are kept and the
// rest skipped; a line not there leaves its field as it was. Also: the file
// is not changed, nothing else is written, no handle is left open.
#include <string.h>

#include "state/memory.h"
#include "fuzz_support.h"

namespace {

const char MemoryName[] = "QUARNEL.INS";
const char ReleaseMark[] = "C:\\WHERE\\IT\\STARTED";
const char InstallMark[] = "D:\\BEFORE";

Installer state;  // large (the head copy): static

// One line from pos, as the reading rule takes it.
void RefLine(const uint8_t* data, size_t size, size_t& pos, std::string& line) {
  line.clear();
  while (pos < size) {
    uint8_t c = data[pos++];
    if (c == '\n') break;
    if (c == '\r') {
      if (pos < size && data[pos] == '\n') pos++;
      break;
    }
    if (line.size() < 255) line += (char)c;
  }
}

void ExpectText(const Text& t, const std::string& want, const char* what) {
  Expect(t.len == want.size() && !memcmp(t.ch, want.data(), want.size()), what, t.len);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Scratch dir("memory");
  if (size > (1u << 20)) return 0;
  WriteFile(dir.path() + "/" + MemoryName, data, size);
  state.ReleaseDir = T(ReleaseMark);
  state.InstallDir = T(InstallMark);
  int fd = LowestFreeFd();
  dir.Enter(dir.path());
  RecallInstallMemory(state);
  dir.Leave();
  Expect(LowestFreeFd() == fd, "a handle was left open");

  std::string release = ReleaseMark, install = InstallMark;
  size_t pos = 0;
  if (pos < size) RefLine(data, size, pos, release);
  if (pos < size) RefLine(data, size, pos, install);
  ExpectText(state.ReleaseDir, release, "ReleaseDir is not line 1 (or the old value)");
  ExpectText(state.InstallDir, install, "InstallDir is not line 2 (or the old value)");

  Expect(Listing(dir.path()) == std::vector<std::string>{MemoryName}, "a file was written");
  std::vector<uint8_t> after;
  Expect(ReadFile(dir.path() + "/" + MemoryName, after) &&
             after == std::vector<uint8_t>(data, data + size),
         "QUARNEL.INS changed");
  return 0;
}
