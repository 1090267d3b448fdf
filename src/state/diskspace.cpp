// The disk-space rule: the release files, each in whole allocation units of
// the drive, plus 64 KB must fit into the free space plus the product files
// the installation replaces.
#include "state/diskspace.h"

#include "console/screen.h"
#include "platform/dos.h"

namespace {

const int32_t Margin = 65536;

// Product files that the installation deletes or replaces: first the
// release's own names, the UpgradeMarker among them, replaced in every run,
// then those that only an upgrade deletes. 0xFF is the blank-looking fifth
// character the old releases used. An upgrade also deletes QNUTIL.EXE and
// the QN00 and QN02 overlays (OldProgramFiles, driver/housekeeping.cpp):
// those earn no credit, on purpose.
// clang-format off
const char* const CreditList[] = {
    UpgradeMarker,  "QN01.131",     "QN03.131",     "QN04.131",     "QN05.131",
    "QNMAILER.EXE", "QNMAILER.OVR", "QNEDIT.EXE",   "QNEDIT.OVR",   "QN01\xFF.131",
    "QN03\xFF.131", "QN04\xFF.131", "QN05\xFF.131"};
// clang-format on
enum : int { ReleaseNames = 5, CreditNames = sizeof CreditList / sizeof *CreditList };

}  // namespace

bool AddReplaceCredit(Installer& s, const Text& name) {
  DosFound f;
  if (DosFindFirst(name, DosSearchFiles, f) != DosOk) return false;
  // Saturates: a credit beyond 2 GB only needs to be large.
  int64_t sum = (int64_t)s.ReplaceCredit + f.size;
  s.ReplaceCredit = sum > INT32_MAX ? INT32_MAX : (int32_t)sum;
  return true;
}

// The names only an upgrade deletes count only where the UpgradeMarker is;
// a fresh installation leaves them where they are.
void ComputeReplaceCredit(Installer& s) {
  s.ReplaceCredit = 0;
  int end = CreditNames;
  for (int i = 0; i < end; i++) {
    bool found = AddReplaceCredit(s, T(CreditList[i]));
    // The list holds the marker's own pointer: the address tells it.
    if (!found && CreditList[i] == UpgradeMarker) end = ReleaseNames;
  }
}

// A disk holds whole clusters: a file of one byte takes one, an empty file
// none. The header's sizes were checked against the file at start-up; a
// negative one takes nothing.
int64_t RoomNeeded(const FarByte* head, int32_t unit, DiskCheck when) {
  uint32_t u = unit < 1 ? 1 : (uint32_t)unit;
  int64_t room = u;  // QUARNEL.INS
  if (when == AtStartUp) room += u;
  for (int n = 1; n <= EntryCount; n++) {
    int32_t size = EntrySize(head, n);
    // In 32 bits, which the DOS build divides without a routine: size and u
    // are each below 2^31, so the rounded size is below 2^32.
    if (size > 0) room += (((uint32_t)size - 1) / u + 1) * u;
  }
  return room;
}

// The sums are taken in 64 bits: near 2 GB of free space a 32-bit sum would
// wrap and report a shortfall that is not there.
bool RoomHolds(int64_t needed, int32_t freeSpace, int32_t credit) {
  return needed + Margin <= (int64_t)freeSpace + credit;
}

// Called only when the rule fails: a shortfall within one kilobyte is 1k,
// never "an additional 0k".
int32_t ShortfallKilobytes(int64_t needed, int32_t freeSpace, int32_t credit) {
  int64_t need = (needed + Margin) / 1024;
  int64_t have = ((int64_t)freeSpace + credit) / 1024;
  return need > have ? (int32_t)(need - have) : 1;
}

bool CheckDiskSpace(Installer& s, DiskCheck when) {
  int32_t unit;
  int32_t freeSpace = DosFreeSpace(unit);
  int64_t needed = RoomNeeded(s.container.InstallerHead, unit, when);
  if (RoomHolds(needed, freeSpace, s.ReplaceCredit)) return true;
  if (when == OnInstallScreen) {
    ClearWindow(s.kit);
    ShowCursor(s.kit);
  }
  int32_t n = ShortfallKilobytes(needed, DosFreeSpace(unit), s.ReplaceCredit);
  KitWrite(s.kit, T("Insufficient disk space, an additional "));
  KitWrite(s.kit, Decimal(n));
  KitWriteLn(s.kit, T("k is required."));
  return false;
}

int32_t InstallerSize(Installer& s) {
  DosFound f;
  return DosFindFirst(s.OwnPath, DosSearchFiles, f) == DosOk ? f.size : -1;
}
