// File work around the extraction, and the two closings.
#pragma once
#include "driver/state.h"

Outcome PrepareUpgrade(Installer& s);
void TidyAfterExtraction(Installer& s);
void FinishFreshInstall(Installer& s);
void FinishUpgrade(Installer& s);
