// The integrity test run: the release ZIP file checked against its trailer
// while a bar fills, and the warning screen when it fails.
#include "console/keys.h"
#include "console/release.h"
#include "console/screen.h"
#include "integrity/integrity.h"
#include "screens/screens.h"

namespace {

// clang-format off
const ScreenLine TestText[] = {
    {5, 5, RoleText, "The release is now being tested for modifications.  Quarnel should"},
    {6, 5, RoleText, "always be distributed in its original form.  This test was designed"},
    {7, 5, RoleText, "to discourage modifications or additions to " QN_RELEASE_STEM "ZIP."},
};
// clang-format on

// clang-format off
const ScreenLine WarningText[] = {
    {5, 5, RoleEmphasis, "WARNING!"},
    {7, 5, RoleText, "The release has FAILED the integrity test.  This means that it has"},
    {7, 21, RoleEmphasis, "FAILED"},
    {8, 5, RoleText, "been modified by someone and is not the original release that left"},
    {9, 5, RoleText, "the author's system.  This could indicate any number of things,"},
    {10, 5, RoleText, "including the possibility that a VIRUS has been introduced to this"},
    {10, 38, RoleEmphasis, "VIRUS"},
    {11, 5, RoleText, "copy."},
};
// clang-format on

// True only when the file opened, its trailer was read whole and all four
// accumulators match it. A file that cannot be opened or whose trailer
// cannot be read has not been verified, so it fails.
bool ReleasePasses(Kit& k, const Text& path, int32_t size) {
  // Read only: a release on read-only media (or mode 0444) is as good.
  int16_t h = DosOpenRead(path);
  if (h <= 0) return false;
  IntegrityTrailer trailer;
  IntegrityChecksum sum;
  bool read = ReadIntegrityTrailer(h, size, trailer);
  if (read) sum = ComputeIntegrityChecksum(k, h, CoveredLength(trailer, size));
  DosClose(h);
  return read && IntegrityMatches(trailer, sum);
}

// F10 goes on with the installation, Esc cancels it; nothing typed before
// the question appeared can answer it.
Outcome Warning(Kit& k) {
  ScreenFrame(k, T("SOFTWARE INSTALLATION"));
  WriteLines(k, WarningText, sizeof WarningText / sizeof WarningText[0]);
  FramedText(k, T("Do you wish to continue with the installation anyway?"), 16, 10);
  StatusLine(k, T("\x01RELEASE FILE CORRUPT: F10\x01-Install anyway, \x01"
                  "ESC\x01-Cancel"));
  DropTypeAhead(k);
  uint8_t key;
  do key = ReadKeyCode(k);
  while (key != KeyF10 && key != KeyEsc);
  return key == KeyEsc ? Cancelled : Go;
}

}  // namespace

Outcome RunIntegrityTest(Installer& s, const DosFound& found) {
  Kit& k = s.kit;
  ScreenFrame(k, T("SOFTWARE INSTALLATION"));
  WriteLines(k, TestText, sizeof TestText / sizeof TestText[0]);
  ProgressBox(k, T("INTEGRITY TEST"));
  StatusLine(k, T("\x01INTEGRITY TEST: \x01Please wait!"));
  // The host's spelling: exactly the file the search found, not a twin
  // (a FIFO or directory) whose name differs only in case.
  Text path = Cat(Cat(s.ReleaseDir, "\\"), found.hostName);
  if (!ReleasePasses(k, path, found.size) && Warning(k) == Cancelled) return Cancelled;
  ClearWindow(k);
  HideCursor(k);
  return Go;
}
