// File work around the extraction, and the two closings.
#pragma once
#include "state/state.h"

// "--- ERROR: " name what, as one line; the run is then not complete.
void ReportNotDone(Installer& s, const Text& name, const char* what);
Outcome PrepareUpgrade(Installer& s);
void TidyAfterExtraction(Installer& s);
void FinishFreshInstall(Installer& s);
// Refused when the marker QUARNEL.FCN cannot be made (said on the screen).
Outcome FinishUpgrade(Installer& s);
