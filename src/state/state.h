// The run state: one instance, owned by the main sequence and handed to
// every step. Everything above the container and integrity floors reads and
// writes the run through this struct.
#pragma once
#include <stdint.h>

#include "container/container.h"
#include "platform/kit.h"
#include "platform/text.h"

enum : uint8_t { FreshInstall = '0', Upgrade = '1' };
// The file whose presence in the install directory makes the run an
// upgrade: an earlier release's mailer.
inline constexpr const char* UpgradeMarker = "QN.EXE";

// How a step ended: go on, the user cancelled, or the run is refused.
enum Outcome : uint8_t { Go, Cancelled, Refused };

// All state of one run.
struct Installer {
  Kit kit;                   // screen, text output and keys
  ContainerState container;  // own file, head copy, progress counters
  Text ReleaseDir;           // directory of the release ZIP file
  Text InstallDir;           // target directory
  uint8_t InstallMode;       // FreshInstall or Upgrade
  int32_t ReplaceCredit;     // bytes of product files the installation replaces
  Text OwnPath;              // the installer file's own path
  bool writeFailed;          // a file the run had to write or rename could not be
};
