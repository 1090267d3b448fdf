// The release-directory screen: the user names the directory of the release
// ZIP file; F10 looks for the file there and runs the integrity test, Esc
// skips the test. Keys typed ahead are kept: they belong to the field.
#include "console/keys.h"
#include "console/release.h"
#include "console/screen.h"
#include "screens/dirfield.h"
#include "screens/screens.h"

namespace {

const char ReleaseZip[] = "\\" QN_RELEASE_STEM "ZIP";

// clang-format off
const char* const Explanation[] = {
    "The integrity test verifies that the release file that you are about",
    "to install is unmodified and in its original form.  This ensures that",
    "the software is distributed exactly as the author intended.  If this",
    "test fails, you may continue with the installation, but it will not",
    "certified as an official release and we ask that you not distribute",
    QN_RELEASE_STEM "ZIP further.",
};
// clang-format on

}  // namespace

Outcome ReleaseDirScreen(Installer& s) {
  Kit& k = s.kit;
  ScreenFrame(k, T("SOFTWARE INSTALLATION"));
  DrawBox(k, 15, 10, 3, 58);
  WriteAt(k, T("DIRECTORY CONTAINING RELEASE \"ZIP\" FILE"), 15, 11, RoleText);
  for (int i = 0; i < 6; i++) WriteAt(k, T(Explanation[i]), (uint8_t)(6 + i), 5, RoleText);
  StatusLine(k, T("\x01INTEGRITY TEST: F10\x01-Perform test, \x01"
                  "ESC\x01-Skip test"));
  ShowDirField(k, s.ReleaseDir);
  DosFound found;
  uint8_t key;
  do {
    key = EditDirField(k, s.ReleaseDir);
    if (key == KeyF10) {
      Text path = Cat(s.ReleaseDir, ReleaseZip);
      if (DosFindFirst(path, DosSearchFiles, found) != DosOk) {
        ShowErrorRow(k, Cat(Cat(T("ERROR: \""), path), "\" not found!"));
        key = 0;
      } else {
        ShowErrorRow(k, T(" "));
      }
    }
  } while (key != KeyF10 && key != KeyEsc);
  if (key == KeyF10 && RunIntegrityTest(s, found) == Cancelled) return Cancelled;
  ClearWindow(k);
  HideCursor(k);
  return Go;
}
