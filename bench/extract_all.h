// The installer's extraction as both extraction benches run it: the head
// read and unscrambled from the installer file, the progress counters set,
// then ExtractEntry 1 to 14, as the main sequence calls it.
#pragma once
#include "container/container.h"
#include "platform/dos.h"
#include "platform/kit.h"

// Whether every entry was extracted whole and the progress count ran out.
inline bool ExtractAll(Kit& kit, ContainerState& c, const Text& installer) {
  c.ContainerHandle = DosOpenRead(installer);
  if (c.ContainerHandle < 0 || ReadHead(c) != HeadSize) return false;
  UnscrambleHeader(c.InstallerHead);
  c.ProgressTotal = TotalSize(c.InstallerHead);
  c.ProgressRemaining = c.ProgressTotal - EntryOffset(c.InstallerHead, 1);
  bool ok = true;
  for (int n = 1; n <= EntryCount; n++) ok = ExtractEntry(kit, c, n) && ok;
  DosClose(c.ContainerHandle);
  return ok && c.ProgressRemaining == 0;
}
