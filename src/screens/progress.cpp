// The progress screen: on an upgrade the old configuration is exported and
// archived first, then the box that the extraction fills is drawn.
#include "console/release.h"
#include "console/screen.h"
#include "platform/dos.h"
#include "screens/screens.h"

namespace {

// Runs the command processor with the tail; without COMSPEC nothing runs.
void RunCommand(Installer& s, const Text& tail) {
  Text comspec;
  DosGetEnv("COMSPEC", comspec);
  if (comspec.len > 0) KitExec(s.kit, comspec, tail);
}

void ShowActivity(Kit& k, const char* line) { WriteAt(k, T(line), 5, 5, RoleText); }

}  // namespace

// Replaces the archive with one of the files that match the list; a missing
// old archive is no error.
void BackupConfiguration(Installer& s, const Text& archive, const Text& files) {
  DosErase(archive);
  Text tail = Cat(Cat(Cat(Cat(T("/c PKZIP "), archive), " "), files), " >NUL");
  RunCommand(s, tail);
}

void ProgressScreen(Installer& s) {
  Kit& k = s.kit;
  ScreenFrame(k, T("SOFTWARE INSTALLATION"));
  StatusLine(k, T("\x01INSTALLATION: \x01Please wait!"));
  if (s.InstallMode != FreshInstall) {
    ShowActivity(k, "Your current configuration is being exported.");
    RunCommand(s, T("/c QN EXPORT QUARNEL.AUT >NUL"));
    // The programs run may have shown the cursor.
    HideCursor(k);
    BackupConfiguration(s, T("OLD-CFG.ZIP"), T("*.AUT *.DSI"));
    HideCursor(k);
    ShowActivity(k, "The software is being upgraded to version \xE1" QN_VERSION ".");
  } else {
    ShowActivity(k, "The software is being installed.");
  }
  ProgressBox(k, T("INSTALLATION PROGRESS"));
}
