// The install-directory screen: the user names the target directory, which
// is made if needed, remembered, entered, and checked for room.
#include "console/keys.h"
#include "console/screen.h"
#include "platform/dos.h"
#include "screens/dirfield.h"
#include "screens/screens.h"
#include "state/diskspace.h"
#include "state/memory.h"

namespace {

const char ProbeName[] = "\\TE$T.$$$";
enum : uint8_t { ProbeLen = sizeof ProbeName - 1 };

// A bare drive ("D:", also what "D:\" becomes) was probed at its root, so
// the root is entered too: the drive's own current directory was never
// tested. An empty field leaves the current directory alone.
void EnterDir(const Text& dir) {
  if (dir.len == 0) return;
  if (dir.len == 2 && dir.ch[1] == ':') {
    DosChangeDir(Cat(dir, "\\"));
    return;
  }
  DosChangeDir(dir);
}

void DrawInstallDirScreen(Installer& s) {
  Kit& k = s.kit;
  ScreenFrame(k, T("SOFTWARE INSTALLATION"));
  StatusLine(k, T("\x01INSTALLATION: F10\x01-Continue, \x01"
                  "ESC\x01-Cancel"));
  DropTypeAhead(k);
  DrawBox(k, 15, 10, 3, 58);
  WriteAt(k, T("DIRECTORY TO INSTALL QUARNEL"), 15, 11, RoleText);
  WriteAt(k, T("Quarnel will be installed in the specified directory."), 6, 5, RoleText);
  ShowDirField(k, s.InstallDir);
}

// F10: make sure a file can be created there, remember the directories,
// enter it and apply the disk-space rule. A directory that cannot be made
// clears key, so that editing goes on. False when the room is short.
bool ConfirmDir(Installer& s, uint8_t& key) {
  if (!DirectoryWritable(s.InstallDir)) {
    DosMakeDir(s.InstallDir);
    if (DirectoryWritable(s.InstallDir)) {
      ShowErrorRow(s.kit, T(" "));
    } else {
      Text line = Cat(Cat(T("ERROR: \""), s.InstallDir), " cannot be created");
      ShowErrorRow(s.kit, line);
      key = 0;
    }
  }
  SaveInstallMemory(s);
  EnterDir(s.InstallDir);
  ComputeReplaceCredit(s);
  return CheckDiskSpace(s, OnInstallScreen);
}

}  // namespace

// Whether a file can be created in dir: a probe file is made and removed.
// An empty field is the current directory, where the installation then goes,
// not the drive's root.
bool DirectoryWritable(const Text& dir) {
  // A probe name cut at 255 characters would name something else, which
  // DosCreate would then empty.
  if (dir.len > 255 - ProbeLen) return false;
  Text probe = Cat(dir, ProbeName + (dir.len == 0));
  int16_t h = DosCreate(probe);
  if (h < 0) return false;
  DosClose(h);
  DosErase(probe);
  return true;
}

Outcome InstallDirectoryScreen(Installer& s) {
  DrawInstallDirScreen(s);
  uint8_t key;
  do {
    key = EditDirField(s.kit, s.InstallDir);
    if (key == KeyF10 && !ConfirmDir(s, key)) return Refused;
  } while (key != KeyEsc && key != KeyF10);
  if (key == KeyEsc) return Cancelled;
  DosFound f;
  s.InstallMode =
      DosFindFirst(T(UpgradeMarker), DosSearchFiles, f) == DosOk ? Upgrade : FreshInstall;
  return Go;
}
