// The main sequence.
#pragma once

#include "state/state.h"

// Runs the whole installer; returns the exit code.
int RunInstaller(Installer& s);
// Clears the screen, shows the cursor, says so; returns exit code 0.
int CancelInstallation(Installer& s);
