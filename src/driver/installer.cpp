// The main sequence: start-up checks, the dialogs, the extraction and the
// closings. It owns the installer state and hands it to every step.
#include "driver/installer.h"

#include "console/screen.h"
#include "container/container.h"
#include "driver/housekeeping.h"
#include "platform/dos.h"
#include "screens/screens.h"
#include "state/diskspace.h"
#include "state/memory.h"

namespace {

enum : int { ExitDone = 0, ExitRefused = 200 };

int Refuse(Installer& s, const char* message) {
  KitWriteLn(s.kit, T(message));
  return ExitRefused;
}

// The start-up checks, in their order: no parameters, the video adapter, the
// installer's own file opened and its header read, unscrambled and checked
// against the file's size, a start directory that has a name, the disk-space
// rule, a terminal that can show the screens; then the progress scale.
// Returns an exit code, or -1 to go on. named: whether the start directory
// could be named.
int StartUpChecks(Installer& s, bool named) {
  if (DosParamCount() > 0) return Refuse(s, "No parameters are applicable");
  DetectVideo(s.kit);
  // Read only: a running executable cannot be opened for writing here, and
  // the installer never writes to itself.
  DosOwnPath(s.OwnPath);
  s.container.ContainerHandle = DosOpenRead(s.OwnPath);
  ComputeReplaceCredit(s);
  int32_t size = InstallerSize(s);
  if (s.container.ContainerHandle < 0) return Refuse(s, "Unable to open release file");
  if (ReadHead(s.container) != HeadSize) return Refuse(s, "Release file empty");
  UnscrambleHeader(s.container.InstallerHead);
  if (size < 0 || TotalSize(s.container.InstallerHead) != size)
    return Refuse(s, "Release file invalid");
  // Every relative name would fail there, and the disk-space rule is the
  // first check that needs the start directory.
  if (!named) return Refuse(s, "Unable to access current directory");
  if (!CheckDiskSpace(s, AtStartUp)) return ExitRefused;
  if (CannotShow why = KitCannotShow(s.kit))
    return Refuse(s, why == CannotAddress ? "The terminal cannot address the cursor"
                                          : "The terminal must be at least 80 x 25 characters");
  s.container.ProgressTotal = InstallerSize(s);
  // 64 bits: a broken header's first offset must not wrap the bar round.
  int64_t remaining =
      (int64_t)s.container.ProgressTotal - EntryOffset(s.container.InstallerHead, 1);
  s.container.ProgressRemaining = remaining < 0           ? 0
                                  : remaining > INT32_MAX ? INT32_MAX
                                                          : (int32_t)remaining;
  return -1;
}

// After the dialogs: the upgrade's preparation, the extraction of every
// entry, the tidying, the install memory saved into the install directory,
// the screen tidied, and the closing of a fresh installation or an upgrade.
int Install(Installer& s) {
  if (s.InstallMode == Upgrade && PrepareUpgrade(s) != Go) return ExitRefused;
  KitNewLine(s.kit);
  for (int n = 1; n <= EntryCount; n++)
    if (!ExtractEntry(s.kit, s.container, n)) {
      // A broken install must not be called complete.
      const NameField& f = EntryNameTable[n];
      ReportNotDone(s, TextOf(f.ch, f.len), " could not be written");
    }
  TidyAfterExtraction(s);
  SaveInstallMemory(s);
  MoveCursorAbs(s.kit, 1, 19);
  for (int i = 0; i < 4; i++) DeleteLine(s.kit);
  if (s.writeFailed) {
    MoveCursorAbs(s.kit, 1, 22);
    ShowCursor(s.kit);
    return ExitRefused;
  }
  if (s.InstallMode == FreshInstall)
    FinishFreshInstall(s);
  else if (FinishUpgrade(s) != Go)
    return ExitRefused;
  return ExitDone;
}

int Run(Installer& s) {
  s.ReleaseDir.len = 0;
  s.InstallDir.len = 0;
  bool named = DosCurrentDir(s.ReleaseDir) == DosOk;
  RecallInstallMemory(s);
  int code = StartUpChecks(s, named);
  if (code >= 0) return code;
  TitleScreen(s);
  if (LicenceScreen(s) == Cancelled) return CancelInstallation(s);
  Outcome o = InstallDirectoryScreen(s);
  if (o == Cancelled) return CancelInstallation(s);
  if (o == Refused) return ExitRefused;
  ProgressScreen(s);
  return Install(s);
}

}  // namespace

int RunInstaller(Installer& s) {
  KitStart(s.kit);
  int code = Run(s);
  KitStop(s.kit);
  return code;
}

int CancelInstallation(Installer& s) {
  ClearWindow(s.kit);
  ShowCursor(s.kit);
  KitWriteLn(s.kit, T("Quarnel installation cancelled."));
  return ExitDone;
}
