// The run state for the tests of the floors above it.
#pragma once
#include "platform/kit.h"
#include "state/state.h"

// The test program's one run state (static: the head copy is large), set
// back to a fresh run on a headless kit at every call.
inline Installer& FreshInstaller() {
  static Installer s;
  s = Installer{};
  KitInitHeadless(s.kit);
  return s;
}

// Entry sizes into an unscrambled head copy's header, the rest left as it
// is (what the disk-space rule reads).
inline void SetEntrySizes(FarByte* head, const int32_t (&sizes)[EntryCount]) {
  for (int n = 0; n < EntryCount; n++)
    for (int i = 0; i < 4; i++)
      head[ContainerOffset + HdrEntrySizes + n * 4 + i] = (uint8_t)((uint32_t)sizes[n] >> (8 * i));
}
