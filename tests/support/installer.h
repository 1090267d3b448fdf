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
