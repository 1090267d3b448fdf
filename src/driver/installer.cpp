// The main sequence: start-up checks, the dialogs, the extraction and the
// closings. It owns the installer state and hands it to every step.
#include "driver/installer.h"

#include "console/screen.h"
#include "container/container.h"
#include "driver/diskspace.h"
#include "driver/housekeeping.h"
#include "platform/dos.h"
#include "screens/screens.h"

namespace {

const char InstallMemoryName[] = "QUARNEL.INS";
enum : int { ExitDone = 0, ExitRefused = 200 };

int Refuse(Installer& s, const char* message) {
  KitWriteLn(s.kit, T(message));
  return ExitRefused;
}

// Start-up steps 4 to 10. Returns an exit code, or -1 to go on. named:
// whether step 2 could name the start directory.
int StartUpChecks(Installer& s, int argc, char** argv, bool named) {
  if (DosParamCount(argc, argv) > 0) return Refuse(s, "No parameters are applicable");
  DetectVideo(s.kit);
  // Read only: a running executable cannot be opened for writing here, and
  // the installer never writes to itself.
  DosOwnPath(s.OwnPath);
  s.box.ContainerHandle = DosOpenRead(s.OwnPath);
  ComputeReplaceCredit(s);
  int32_t size = InstallerSize(s);
  if (s.box.ContainerHandle < 0) return Refuse(s, "Unable to open release file");
  if (ReadHead(s.box) != HeadSize) return Refuse(s, "Release file empty");
  UnscrambleHeader(s.box.InstallerHead);
  if (size < 0 || TotalSize(s.box.InstallerHead) != size)
    return Refuse(s, "Release file invalid");
  // Every relative name would fail there, and the disk-space rule is the
  // first check that needs the start directory.
  if (!named) return Refuse(s, "Unable to access current directory");
  if (!CheckDiskSpace(s, ReportAsIs)) return ExitRefused;
  if (CannotShow why = KitCannotShow(s.kit))
    return Refuse(s, why == CannotAddress ? "The terminal cannot address the cursor"
                              : "The terminal must be at least 80 x 25 characters");
  s.box.ProgressTotal = InstallerSize(s);
  // 64 bits: a broken header's first offset must not wrap the bar round.
  int64_t remaining = (int64_t)s.box.ProgressTotal - EntryOffset(s.box.InstallerHead, 1);
  s.box.ProgressRemaining = remaining < 0 ? 0 : remaining > INT32_MAX ? INT32_MAX : (int32_t)remaining;
  return -1;
}

// Steps 12 to 19, after the dialogs.
int Install(Installer& s) {
  if (s.InstallMode == Upgrade && PrepareUpgrade(s) != Go) return ExitRefused;
  KitNewLine(s.kit);
  for (int n = 1; n <= EntryCount; n++)
    if (!ExtractEntry(s.kit, s.box, n)) {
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

int Run(Installer& s, int argc, char** argv) {
  s.ReleaseDir.len = 0;
  s.InstallDir.len = 0;
  bool named = DosCurrentDir(s.ReleaseDir) == DosOk;
  RecallInstallMemory(s);
  int code = StartUpChecks(s, argc, argv, named);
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

int RunInstaller(Installer& s, int argc, char** argv) {
  KitStart(s.kit);
  int code = Run(s, argc, argv);
  KitStop(s.kit);
  return code;
}

void RecallInstallMemory(Installer& s) {
  TextFile f;
  TextOpenRead(f, T(InstallMemoryName));
  if (f.result != DosOk) return;
  if (!TextEof(f)) TextReadLine(f, s.ReleaseDir);
  if (!TextEof(f)) TextReadLine(f, s.InstallDir);
  TextClose(f);
}

void SaveInstallMemory(Installer& s) {
  TextFile f;
  TextCreate(f, T(InstallMemoryName));
  if (f.result != DosOk) return;
  TextWrite(f, s.ReleaseDir);
  TextWriteLn(f);
  TextWrite(f, s.InstallDir);
  TextWriteLn(f);
  TextClose(f);
}

int CancelInstallation(Installer& s) {
  ClearWindow(s.kit);
  ShowCursor(s.kit);
  KitWriteLn(s.kit, T("Quarnel installation cancelled."));
  return ExitDone;
}

int32_t InstallerSize(Installer& s) {
  DosFound f;
  return DosFindFirst(s.OwnPath, 0x20, f) == DosOk ? f.size : -1;
}
