// The main sequence.
#pragma once

#include "driver/state.h"

// Runs the whole installer; returns the exit code.
int RunInstaller(Installer& s, int argc, char** argv);
// Start-up steps 2 and 3: the two directories.
void RecallInstallMemory(Installer& s);
// Clears the screen, shows the cursor, says so; returns exit code 0.
int CancelInstallation(Installer& s);
