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

uint8_t ReadKeyCode(Kit& k);
// Drops every key typed ahead.
void DropTypeAhead(Kit& k);
void FieldEditor(Kit& k, Text& buffer, uint8_t width, uint8_t row, uint8_t col,
                 uint8_t endRole, uint8_t& lastKey);
Text TrimField(const Text& t);
Text UpperText(const Text& t);
