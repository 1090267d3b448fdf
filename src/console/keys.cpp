// Keys and the one-line field editor. The field's text lives only in its
// screen cells while it is edited and is read back from them at the end.
#include "console/keys.h"

#include "console/screen.h"

// A character, or 128 + the scan code of an extended key (0 when the scan
// code does not fit).
uint8_t ReadKeyCode(Kit& k) {
  uint8_t c = KitReadKey(k);
  if (c) return c;
  uint8_t s = KitReadKey(k);
  return s < 128 ? (uint8_t)(128 + s) : 0;
}

// Once input has ended the kit always has an Esc waiting; only the keys
// really typed are dropped then.
void DropTypeAhead(Kit& k) {
  while (TypedKeyWaiting(k)) ReadKeyCode(k);
}

Text TrimField(const Text& t) {
  int n = t.len;
  while (n > 0 && (t.ch[n - 1] == ' ' || t.ch[n - 1] == '_')) n--;
  return Left(t, n);
}

// ASCII letters only: code page 437 letters above 127 stay as they are.
Text UpperText(const Text& t) {
  Text r = t;
  for (int i = 0; i < r.len; i++)
    if (r.ch[i] >= 'a' && r.ch[i] <= 'z') r.ch[i] = (uint8_t)(r.ch[i] - 32);
  return r;
}

// ---- the field editor -----------------------------------------------------

namespace {

// What one edit works on: the field's place and the editor's state.
struct Field {
  Kit& k;
  int row, col, width;
  int p;        // cursor offset in the field, 0 to width
  bool insert;  // insert mode; the cursor shape does not show it
};

uint8_t Get(const Field& f, int i) { return ReadCell(f.k, (uint16_t)f.row, (uint16_t)(f.col + i)); }

void Set(Field& f, int i, uint8_t c) {
  CellByte* p = ScreenCell(f.k, f.row, f.col + i);
  if (p) {
    p[0] = c;
    p[1] = RoleAttribute(f.k, RoleField);
  }
}

void ReadBack(const Field& f, Text& buffer) {
  buffer.len = (uint8_t)f.width;
  for (int i = 0; i < f.width; i++) buffer.ch[i] = Get(f, i);
}

bool Blank(uint8_t c) { return c == ' ' || c == '_'; }

bool Terminates(uint8_t key) {
  switch (key) {
    case KeyEnter:
    case KeyEsc:
    case KeyCtrlN:
    case KeyCtrlY:
    case KeyUp:
    case KeyPgUp:
    case KeyDown:
    case KeyPgDn: return true;
  }
  return key >= KeyF1 && key <= KeyF10;
}

void Type(Field& f, uint8_t c) {
  if (f.p >= f.width) {
    KitWriteChar(f.k, 7);
    return;
  }
  if (f.insert) {
    // Only a free last cell makes room; a full field takes nothing.
    if (!Blank(Get(f, f.width - 1))) return;
    for (int i = f.width - 1; i > f.p; i--) Set(f, i, Get(f, i - 1));
    Set(f, f.p, c);
    if (f.p < f.width - 1) f.p++;
    return;
  }
  Set(f, f.p++, c);
}

// On the last cell with a character under the cursor, Backspace takes that
// character: the cursor cannot stand past it, so that is the one the user
// sees as the end of the text.
void Backspace(Field& f) {
  if (f.p == f.width - 1 && Get(f, f.p) != ' ') {
    Set(f, f.p, ' ');
  } else if (f.p > 0) {
    Set(f, --f.p, ' ');
  }
}

void Delete(Field& f) {
  if (f.p >= f.width) return;
  for (int i = f.p; i < f.width - 1; i++) Set(f, i, Get(f, i + 1));
  Set(f, f.width - 1, ' ');
}

}  // namespace

void FieldEditor(Kit& k, Text& buffer, uint8_t width, uint8_t row, uint8_t col, uint8_t endRole,
                 uint8_t& lastKey) {
  Field f{k, row, col, width, 0, false};
  Recolour(k, width, row, col, RoleField);
  ReadBack(f, buffer);
  // End goes after the text shown at entry, whatever is typed later.
  int end = TrimField(buffer).len;
  if (end >= width) end = width > 0 ? width - 1 : 0;
  ShowCursor(k);
  uint8_t key;
  for (;;) {
    MoveCursor(k, col + f.p + 1, row + 1);
    key = ReadKeyCode(k);
    if (Terminates(key)) break;
    if (key >= 32 && key <= 126) {
      Type(f, key);
      continue;
    }
    switch (key) {
      case KeyBackspace: Backspace(f); break;
      case KeyLeft:
        f.insert = false;
        if (f.p > 0) f.p--;
        break;
      case KeyRight:
        f.insert = false;
        if (f.p < f.width - 1) f.p++;
        break;
      case KeyHome: f.p = 0; break;
      case KeyEnd: f.p = end; break;
      case KeyInsert: f.insert = true; break;
      case KeyDelete:
        f.insert = false;
        Delete(f);
        break;
    }
  }
  ReadBack(f, buffer);
  lastKey = key;
  Recolour(k, width, row, col, endRole);
  HideCursor(k);
}
