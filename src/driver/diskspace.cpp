// The disk-space rule: the installer file plus 64 KB must fit into the free
// space plus the product files the installation replaces.
#include "driver/diskspace.h"

#include "console/screen.h"
#include "platform/dos.h"

namespace {

const int32_t Margin = 65536;

// Product files that the installation deletes or replaces. 0xFF is the
// blank-looking fifth character the old releases used.
const char* const CreditList[] = {
    "QN.EXE",     "QNMAILER.EXE", "QNMAILER.OVR", "QNEDIT.EXE", "QNEDIT.OVR",
    "QN01\xFF.131", "QN03\xFF.131", "QN04\xFF.131", "QN05\xFF.131", "QN01.131",
    "QN03.131",   "QN04.131",     "QN05.131"};

}  // namespace

void AddReplaceCredit(Installer& s, const Text& name) {
  DosFound f;
  if (DosFindFirst(name, 0x20, f) != DosOk) return;
  // Saturates: a credit beyond 2 GB only needs to be large.
  int64_t sum = (int64_t)s.ReplaceCredit + f.size;
  s.ReplaceCredit = sum > INT32_MAX ? INT32_MAX : (int32_t)sum;
}

void ComputeReplaceCredit(Installer& s) {
  s.ReplaceCredit = 0;
  for (const char* name : CreditList) AddReplaceCredit(s, T(name));
}

// The sums are taken in 64 bits: near 2 GB of free space a 32-bit sum would
// wrap and report a shortfall that is not there.
bool RoomHolds(int32_t installerSize, int32_t freeSpace, int32_t credit) {
  return (int64_t)installerSize + Margin <= (int64_t)freeSpace + credit;
}

int32_t ShortfallKilobytes(int32_t installerSize, int32_t freeSpace, int32_t credit) {
  int64_t need = ((int64_t)installerSize + Margin) / 1024;
  int64_t have = ((int64_t)freeSpace + credit) / 1024;
  return (int32_t)(need - have);
}

bool CheckDiskSpace(Installer& s, BeforeReport before) {
  int32_t size = InstallerSize(s);
  if (RoomHolds(size, DosFreeSpace(), s.ReplaceCredit)) return true;
  if (before == ClearScreenFirst) {
    ClearWindow(s.kit);
    ShowCursor(s.kit);
  }
  int32_t n = ShortfallKilobytes(size, DosFreeSpace(), s.ReplaceCredit);
  KitWrite(s.kit, T("Insufficient disk space, an additional "));
  KitWrite(s.kit, Decimal(n));
  KitWriteLn(s.kit, T("k is required."));
  return false;
}
