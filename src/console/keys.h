// Keys and the one-line field editor.
#pragma once
#include <stdint.h>

#include "platform/kit.h"
#include "platform/text.h"

// A character's code, or 128 + scan code for an extended key.
enum : uint8_t {
  KeyBackspace = 8,
  KeyEnter = 13,
  KeyCtrlN = 14,
  KeyCtrlY = 25,
  KeyEsc = 27,
  KeyF1 = 187,
  KeyF10 = 196,
  KeyHome = 199,
  KeyUp = 200,
  KeyPgUp = 201,
  KeyLeft = 203,
  KeyRight = 205,
  KeyEnd = 207,
  KeyDown = 208,
  KeyPgDn = 209,
  KeyInsert = 210,
  KeyDelete = 211,
};

// The next key, waiting for one: a character's code, or for an extended key
// 128 + its scan code (0 when the scan code does not fit).
uint8_t ReadKeyCode(Kit& k);
// Drops every key typed ahead.
void DropTypeAhead(Kit& k);
// One edit of the field of width cells at (row, col), 0-based. The field
// starts as what its cells show (buffer's text is not drawn) and is shown
// in RoleField with the cursor while keys edit it. Enter, Esc, Ctrl+N,
// Ctrl+Y, Up, PgUp, Down, PgDn and F1 to F10 end the edit: buffer then holds
// the width characters of the field's cells, untrimmed, lastKey the key that
// ended it; the field is recoloured to endRole and the cursor hidden.
void FieldEditor(Kit& k, Text& buffer, uint8_t width, uint8_t row, uint8_t col, uint8_t endRole,
                 uint8_t& lastKey);
// Without its trailing blanks and underscores.
Text TrimField(const Text& t);
// ASCII letters in capitals; the rest as it is.
Text UpperText(const Text& t);
