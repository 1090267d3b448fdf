// The installer state and the main sequence.
#pragma once
#include <stdint.h>

#include "container/container.h"
#include "platform/kit.h"
#include "platform/text.h"

enum : uint8_t { FreshInstall = '0', Upgrade = '1' };

// How a step ended: go on, the user cancelled, or the run is refused.
enum Outcome : uint8_t { Go, Cancelled, Refused };

// All state of one run, owned by the main sequence.
struct Installer {
  Kit kit;               // screen, text output and keys
  ContainerState box;    // own file, head copy, progress counters
  Text ReleaseDir;       // directory of the release ZIP file
  Text InstallDir;       // target directory
  uint8_t InstallMode;   // FreshInstall or Upgrade
  int32_t ReplaceCredit; // bytes of product files the installation replaces
  Text OwnPath;          // the installer file's own path
  bool writeFailed;      // a release file could not be written whole
};

// Runs the whole installer; returns the exit code.
int RunInstaller(Installer& s, int argc, char** argv);
// Start-up steps 2 and 3: the two directories.
void RecallInstallMemory(Installer& s);
void SaveInstallMemory(Installer& s);
// Clears the screen, shows the cursor, says so; returns exit code 0.
int CancelInstallation(Installer& s);
// Size of the installer file as a directory search reports it; -1 when the
// search finds nothing.
int32_t InstallerSize(Installer& s);
