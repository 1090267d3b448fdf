// File work around the extraction, and the two closings.
#pragma once
#include "state/state.h"

// "--- ERROR: " name what, as one line; the run is then not complete.
void ReportNotDone(Installer& s, const Text& name, const char* what);
// Before an upgrade's extraction: the disk-space rule once more, then the old
// program files deleted. Refused when the room is short (the shortfall line
// is written).
Outcome PrepareUpgrade(Installer& s);
// After the extraction: the installer file closed, NODELIST.AUT renamed to
// QNNL.AUT (or, where that exists, a note to delete it), the files the
// release no longer uses deleted. After a release file could not be written
// only the installer file is closed.
void TidyAfterExtraction(Installer& s);
// The cursor to row 23, hidden; "QN" and Enter put into the terminal's
// input, or where it takes none, a line that says to type QN.
void FinishFreshInstall(Installer& s);
// Refused when the marker QUARNEL.FCN cannot be made (said on the screen).
Outcome FinishUpgrade(Installer& s);
