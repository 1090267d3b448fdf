// Screen cells and colour roles: direct stores into the kit's video memory,
// the shapes of the text cursor, and the pieces every screen is built from.
//
// Rows and columns here count from 0. A cell's offset is row * 160 +
// column * 2, so a column past 79 runs on into the next row; a store that
// would land past the last cell is dropped, whatever the caller passes.
#include "console/release.h"
#include "console/screen.h"

// ---- cells ----------------------------------------------------------------

CellByte* ScreenCell(Kit& k, int row, int col) {
  int at = CellOffset(row, col);
  return at >= 0 && at < ScreenBytes ? k.cells + at : nullptr;
}

void DetectVideo(Kit& k) { k.MonoScreen = DisplayIsMono(k); }

uint8_t RoleAttribute(const Kit& k, uint8_t role) {
  switch (role) {
    case RoleText: return k.MonoScreen ? 0x07 : 0x03;
    case RoleEmphasis: return k.MonoScreen ? 0x0F : 0x0E;
    case RoleField: return 0x70;
  }
  return role;
}

// One cell at a linear position, so that callers may pass columns past 255.
static void Put(Kit& k, uint8_t c, int row, int col, uint8_t attr) {
  CellByte* p = ScreenCell(k, row, col);
  if (p) {
    p[0] = c;
    p[1] = attr;
  }
}

void WriteCell(Kit& k, uint8_t c, uint8_t row, uint8_t col, uint8_t role) {
  Put(k, c, row, col, RoleAttribute(k, role));
}

static void Write(Kit& k, const Text& t, int row, int col, uint8_t role) {
  uint8_t a = RoleAttribute(k, role);
  for (int i = 0; i < t.len; i++) Put(k, t.ch[i], row, col + i, a);
}

void WriteAt(Kit& k, const Text& t, uint8_t row, uint8_t col, uint8_t role) {
  Write(k, t, row, col, role);
}

// Off the screen reads as a blank.
uint8_t ReadCell(const Kit& k, uint16_t row, uint16_t col) {
  int at = CellOffset(row, col);
  return at < ScreenBytes ? k.cells[at] : ' ';
}

void Recolour(Kit& k, uint8_t count, uint8_t row, uint8_t col, uint8_t role) {
  uint8_t a = RoleAttribute(k, role);
  for (int i = 0; i < count; i++) {
    CellByte* p = ScreenCell(k, row, col + i);
    if (p) p[1] = a;
  }
}

// Start and end scan lines; a start line past the cell shows no cursor.
void ShowCursor(Kit& k) {
  if (k.MonoScreen)
    SetCursorShape(k, 11, 13);
  else
    SetCursorShape(k, 6, 7);
}

void HideCursor(Kit& k) {
  if (k.MonoScreen)
    SetCursorShape(k, 20, 20);
  else
    SetCursorShape(k, 9, 0);
}

// ---- texts fitted to a width ----------------------------------------------

Text RepeatChar(uint8_t c, uint8_t n) {
  Text t;
  t.len = n;
  for (int i = 0; i < n; i++) t.ch[i] = c;
  return t;
}

Text PadTo(const Text& t, uint8_t width) {
  if (t.len >= width) return Left(t, width);
  return Cat(t, RepeatChar(' ', (uint8_t)(width - t.len)));
}

Text CentreText(const Text& t) {
  int last = t.len;
  while (last > 0 && t.ch[last - 1] == ' ') last--;
  int lead = (t.len - last + 1) / 2;
  Text r = RepeatChar(' ', t.len);
  for (int i = 0; i < last; i++) r.ch[lead + i] = t.ch[i];
  return r;
}

// ---- boxes and lines ------------------------------------------------------

// One line of a box: left, w middles, right, written cell by cell so that
// no width can outgrow a text.
static void BoxLine(Kit& k, int row, int col, int w, uint8_t l, uint8_t m, uint8_t r) {
  uint8_t a = RoleAttribute(k, RoleText);
  Put(k, l, row, col, a);
  for (int i = 1; i <= w; i++) Put(k, m, row, col + i, a);
  Put(k, r, row, col + w + 1, a);
}

static void Box(Kit& k, int row, int col, int h, int w) {
  BoxLine(k, row, col, w, 0xDA, 0xC4, 0xBF);
  for (int i = 1; i <= h; i++) BoxLine(k, row + i, col, w, 0xB3, ' ', 0xB3);
  BoxLine(k, row + h + 1, col, w, 0xC0, 0xC4, 0xD9);
}

void DrawBox(Kit& k, uint8_t row, uint8_t col, uint8_t h, uint8_t w) { Box(k, row, col, h, w); }

void FramedText(Kit& k, const Text& t, uint8_t row, uint8_t col) {
  Box(k, row, col, 1, t.len + 2);
  Write(k, t, row + 1, col + 2, RoleEmphasis);
}

// The kit's toggled write; control characters 1 to 3 take no cell, so
// they do not count towards the visible length. Attribute 3 is cyan and 14
// yellow on either kind of screen.
void StatusLine(Kit& k, const Text& t) {
  static const uint8_t attrs[4] = {3, 14, 3, 3};
  PutToggled(k, t, 1, 1, attrs);
  int v = 0;
  for (int i = 0; i < t.len; i++) v += t.ch[i] > 3 || t.ch[i] == 0;
  if (v < 68) PutText(k, RepeatChar(' ', (uint8_t)(68 - v)), 1, v + 1, 7);
}

void ScreenFrame(Kit& k, const Text& heading) {
  ClearWindow(k);
  HideCursor(k);
  WriteAt(k, T("Quarnel"), 0, 72, 7);
  WriteAt(k, T("\xE1" QN_VERSION "/Install"), 1, 67, 7);
  DrawBox(k, 2, 0, 20, 78);
  WriteAt(k, heading, 2, 1, RoleText);
}

// ---- the progress bar: 57 cells at row 15, columns 12 to 68 ----------------

enum : uint8_t { BarRow = 15, BarCol = 12 };

// 64 bits: done x 57 passes 2^31 once a file is past 37 MB.
uint8_t ProgressCellsFor(int64_t done, int64_t whole) {
  return (uint8_t)(done * ProgressBarCells / whole);
}

void ProgressBox(Kit& k, const Text& title) {
  DrawBox(k, 12, 10, 4, 59);
  WriteAt(k, title, 12, 11, RoleText);
  WriteAt(k, T("0%           25%           50%           75%         100%"), 14, BarCol, RoleText);
  Text bar = RepeatChar(0xF9, ProgressBarCells);
  for (int i = 0; i < ProgressBarCells; i += 14) bar.ch[i] = 0xFE;
  WriteAt(k, bar, BarRow, BarCol, RoleEmphasis);
}

// Presents now and then, so that the bar is seen filling during long work.
void ProgressFill(Kit& k, uint8_t cells) {
  if (cells > ProgressBarCells) cells = ProgressBarCells;
  Recolour(k, cells, BarRow, BarCol, RoleField);
  KitIdle(k);
}

void WriteLines(Kit& k, const ScreenLine* lines, int n) {
  for (; n > 0; n--, lines++) WriteAt(k, T(lines->text), lines->row, lines->col, lines->role);
}
