// File work in the install directory around the extraction, and the two
// closings of a completed run.
#include "driver/housekeeping.h"

#include "console/release.h"
#include "console/screen.h"
#include "state/diskspace.h"
#include "platform/dos.h"

namespace {

// What an upgrade deletes before the copy. QNUTIL.EXE and the QN00 and
// QN02 overlays are not in the disk-space rule's CreditList
// (state/diskspace.cpp): deleted, but earning no credit, on purpose.
// clang-format off
const char* const OldProgramFiles[] = {
    "QN.EXE",       "QNMAILER.EXE", "QNMAILER.OVR", "QNEDIT.EXE",   "QNEDIT.OVR",
    "QNUTIL.EXE",   "QN00\xFF.131", "QN01\xFF.131", "QN02\xFF.131", "QN03\xFF.131",
    "QN04\xFF.131", "QN05\xFF.131", "QN00.131",     "QN01.131",     "QN02.131",
    "QN03.131",     "QN04.131",     "QN05.131"};
// clang-format on

const char* const ObsoleteFiles[] = {QN_RELEASE_STEM "EXE", "DATABASE.DAT", "DATABASE.IX",
                                     "QNNODEL.DAT",         "QNNODEL.IX",   "QNQUEUE.DAT",
                                     "QNQUEUE.IX"};

bool Exists(const char* name) {
  DosFound f;
  return DosFindFirst(T(name), DosSearchFiles, f) == DosOk;
}

}  // namespace

void ReportNotDone(Installer& s, const Text& name, const char* what) {
  KitWriteLn(s.kit, Cat(Cat(T("--- ERROR: "), name), what));
  s.writeFailed = true;
}

Outcome PrepareUpgrade(Installer& s) {
  if (!CheckDiskSpace(s, BeforeUpgrade)) return Refused;
  for (const char* name : OldProgramFiles) DosErase(T(name));
  return Go;
}

void TidyAfterExtraction(Installer& s) {
  DosClose(s.container.ContainerHandle);
  // After a failed copy the old files, and the installer file when it lies
  // here, are what the user retries with: nothing goes, nothing is renamed.
  if (s.writeFailed) return;
  if (Exists("NODELIST.AUT")) {
    if (!Exists("QNNL.AUT")) {
      // Said only once done: a QNNL.AUT that is no file (a directory) stops it.
      if (DosRename(T("NODELIST.AUT"), T("QNNL.AUT")) == DosOk)
        KitWriteLn(s.kit, T("--- NOTE: NODELIST.AUT renamed to QNNL.AUT"));
      else
        ReportNotDone(s, T("NODELIST.AUT"), " could not be renamed to QNNL.AUT");
    } else {
      KitWriteLn(s.kit, T("--- NOTE: NODELIST.AUT should be deleted"));
    }
  }
  for (const char* name : ObsoleteFiles) DosErase(T(name));
}

void FinishFreshInstall(Installer& s) {
  MoveCursorAbs(s.kit, 1, 23);
  HideCursor(s.kit);
  // Where the terminal takes no keys, the command is shown on a line of its
  // own; the prompt follows below it.
  if (!StuffKeys(s.kit, T("QN\r"))) {
    KitWriteLn(s.kit, T("Type \"QN\" to run Quarnel."));
  }
}

Outcome FinishUpgrade(Installer& s) {
  MoveCursorAbs(s.kit, 1, 22);
  int16_t h = DosCreate(T("QUARNEL.FCN"));
  // Without its marker the product would not finish the upgrade: not complete.
  if (h < 0) {
    ReportNotDone(s, T("QUARNEL.FCN"), " could not be written");
    ShowCursor(s.kit);
    return Refused;
  }
  DosClose(h);
  KitWrite(s.kit, T("Upgrade to \xE1" QN_VERSION " is complete.  Type \""));
  s.kit.TextAttribute = AdaptAttribute(s.kit, 14);
  KitWrite(s.kit, T("QN"));
  s.kit.TextAttribute = AdaptAttribute(s.kit, 15);
  KitWriteLn(s.kit, T("\" to run Quarnel."));
  ShowCursor(s.kit);
  return Go;
}
