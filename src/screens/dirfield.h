// The directory field and the error row below it, as both directory screens
// show them.
#pragma once
#include <stdint.h>

#include "platform/kit.h"
#include "platform/text.h"

// The directory in the field's 56 cells, cut or filled with blanks, in
// RoleEmphasis.
void ShowDirField(Kit& k, const Text& dir);
// The line in the 72 cells of the row below the box, in RoleEmphasis; a
// blank line clears it.
void ShowErrorRow(Kit& k, const Text& line);
// No trailing blanks or underscores, capitals, and no single trailing
// backslash (only one goes: two become one).
Text NormaliseDir(const Text& t);
// One edit of the field: the directory comes back normalised and shown
// again; returns the key that ended the edit.
uint8_t EditDirField(Kit& k, Text& dir);
