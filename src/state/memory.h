// QUARNEL.INS, the two directories the last run chose, in the current
// directory.
#pragma once
#include "state/state.h"

// Reads line 1 into ReleaseDir and line 2 into InstallDir; a missing file or
// line leaves its field as it was.
void RecallInstallMemory(Installer& s);
// Writes both directories, each on a line of its own; a file that cannot be
// made is no error.
void SaveInstallMemory(Installer& s);
