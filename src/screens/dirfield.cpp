/*
 * Draws the directory field and error row at fixed positions; an edit is normalised and redrawn so
 * that screen and caller agree.
 */
#include "screens/dirfield.h"

#include "console/keys.h"
#include "console/screen.h"

namespace {

enum : uint8_t {
  FieldRow = 17,
  FieldCol = 12,
  FieldWidth = 56,
  ErrorRow = 21,
  ErrorCol = 5,
  ErrorWidth = 72,
};

}  // namespace

void ShowDirField(Kit& k, const Text& dir) {
  WriteAt(k, PadTo(dir, FieldWidth), FieldRow, FieldCol, RoleEmphasis);
}

void ShowErrorRow(Kit& k, const Text& line) {
  WriteAt(k, PadTo(line, ErrorWidth), ErrorRow, ErrorCol, RoleEmphasis);
}

Text NormaliseDir(const Text& t) {
  Text d = UpperText(TrimField(t));
  // Shortening len is enough to drop the character: "C:\" becomes "C:", and "\" alone becomes the
  // empty text.
  if (d.len > 0 && d.ch[d.len - 1] == '\\') d.len--;
  return d;
}

uint8_t EditDirField(Kit& k, Text& dir) {
  uint8_t key;
  FieldEditor(k, dir, FieldWidth, FieldRow, FieldCol, RoleEmphasis, key);
  dir = NormaliseDir(dir);
  ShowDirField(k, dir);
  return key;
}
