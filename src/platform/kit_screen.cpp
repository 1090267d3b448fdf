// The kit's cell side: window, console text output, frames, line deletion.
// The same on every platform: nothing here talks to the display except
// through the layer's KitSendPlain and KitPlainChar.
#include <string.h>

#include "platform/kit.h"

namespace {

// The cell at 1-based (x, y), or null off the screen.
CellByte* CellAt(Kit& k, int x, int y) {
  if (x < 1 || x > ScreenCols || y < 1 || y > ScreenRows) return nullptr;
  // The row's first cell, then the column: as one sum the DOS build's
  // frames take 32 bytes more.
  CellByte* row = k.cells + CellOffset(y - 1, 0);
  // For x 80, y 25 this is 3840 + 158 = 3998, the last pair of the 4000-byte screen.
  return row + CellOffset(0, x - 1);
}

// Off-screen cells are dropped silently, so callers may pass coordinates that run over the edge.
void Store(Kit& k, int x, int y, uint8_t c, uint8_t a) {
  CellByte* p = CellAt(k, x, y);
  if (p) {
    p[0] = c;
    p[1] = a;
  }
}

// Only the window's columns are blanked, in the current TextAttribute rather than the one the
// cells had.
void BlankRow(Kit& k, int y) {
  for (int x = k.winX1; x <= k.winX2; x++) Store(k, x, y, ' ', k.TextAttribute);
}

// Moves window rows from..bottom up by one and blanks the bottom row.
void ScrollUpFrom(Kit& k, int from) {
  // Going downwards, each row is read before it is overwritten. When from is the bottom row
  // nothing moves and the row is only blanked.
  for (int y = from; y < k.winY2; y++)
    for (int x = k.winX1; x <= k.winX2; x++) {
      CellByte* d = CellAt(k, x, y);
      CellByte* s = CellAt(k, x, y + 1);
      if (d && s) {
        d[0] = s[0];
        d[1] = s[1];
      }
    }
  BlankRow(k, k.winY2);
}

// The column stays as it is. On the window's bottom row the text moves up instead of the cursor
// moving down.
void LineFeed(Kit& k) {
  if (k.curY < k.winY2)
    k.curY++;
  else
    ScrollUpFrom(k, k.winY1);
}

}  // namespace

void KitInitHeadless(Kit& k) {
  memset(&k, 0, sizeof k);
  for (int i = 0; i < ScreenBytes; i += 2) {
    k.cells[i] = ' ';
    k.cells[i + 1] = 0x07;
  }
  k.TextAttribute = 0x07;
  k.winX1 = k.winY1 = 1;
  k.winX2 = ScreenCols;
  k.winY2 = ScreenRows;
  k.curX = k.curY = 1;
  k.cursorStart = 6;
  k.cursorEnd = 7;
  k.plain = true;
  // Comes after the zeroing above, which would otherwise wipe what the layer sets.
  KitLayerInit(k);
}

void KitWriteChar(Kit& k, uint8_t c) {
  // Tested before plain, so the bell sounds in both modes and moves no cursor.
  if (c == 7) {
    k.bells++;
    KitSendPlain(k, &c, 1);
    return;
  }
  // Plain output leaves the cells and the kit's cursor untouched.
  if (k.plain) {
    KitPlainChar(k, c);
    return;
  }
  switch (c) {
    case '\r': k.curX = k.winX1; break;
    case '\n': LineFeed(k); break;
    case 8:
      // Moves back without erasing, and stops at the window's left edge.
      if (k.curX > k.winX1) k.curX--;
      break;
    default:
      Store(k, k.curX, k.curY, c, k.TextAttribute);
      // The wrap comes as soon as the last column is filled: in a full-width window, writing at
      // column 80 leaves the cursor in column 1 of the next row, and on the bottom row it scrolls
      // at once.
      if (++k.curX > k.winX2) {
        k.curX = k.winX1;
        LineFeed(k);
      }
  }
  KitCursorChanged(k);
}

void KitWrite(Kit& k, const Text& t) {
  for (int i = 0; i < t.len; i++) KitWriteChar(k, t.ch[i]);
}

void KitNewLine(Kit& k) {
  KitWriteChar(k, '\r');
  KitWriteChar(k, '\n');
}

void KitWriteLn(Kit& k, const Text& t) {
  KitWrite(k, t);
  KitNewLine(k);
}

void ClearWindow(Kit& k) {
  for (int y = k.winY1; y <= k.winY2; y++) BlankRow(k, y);
  k.curX = k.winX1;
  k.curY = k.winY1;
  if (k.plain) {
    k.plain = false;
    KitPlainEnded(k);
  }
  KitCursorChanged(k);
}

void SetWindow(Kit& k, int x1, int y1, int x2, int y2) {
  // A bad rectangle leaves window and cursor unchanged; what passes fits the byte casts below.
  if (x1 < 1 || y1 < 1 || x2 > ScreenCols || y2 > ScreenRows || x1 > x2 || y1 > y2) return;
  k.winX1 = (uint8_t)x1;
  k.winY1 = (uint8_t)y1;
  k.winX2 = (uint8_t)x2;
  k.winY2 = (uint8_t)y2;
  k.curX = k.winX1;
  k.curY = k.winY1;
  KitCursorChanged(k);
}

void DrawFrame(Kit& k, int left, int top, int right, int bottom, uint8_t frameAttr,
               uint8_t headerAttr, const Text& header) {
  for (int x = left + 1; x < right; x++) {
    Store(k, x, top, 0xCD, frameAttr);
    Store(k, x, bottom, 0xCD, frameAttr);
  }
  for (int y = top + 1; y < bottom; y++) {
    Store(k, left, y, 0xB3, frameAttr);
    Store(k, right, y, 0xB3, frameAttr);
  }
  Store(k, left, top, 0xD5, frameAttr);
  Store(k, right, top, 0xB8, frameAttr);
  Store(k, left, bottom, 0xD4, frameAttr);
  Store(k, right, bottom, 0xBE, frameAttr);
  if (header.len) {
    Text h = Left(header, right - left - 1);
    // Centred on the top edge: left 1, right 80 and 10 characters give 1 + 70 / 2 = 36. An odd
    // spare column falls on the right.
    PutText(k, h, top, left + (right - left + 1 - h.len) / 2, headerAttr);
  }
}

void PutText(Kit& k, const Text& t, int row, int col, uint8_t attr) {
  // Bounds are checked against the whole screen, not the row or window: text starting at row 1,
  // column 79 puts its third character at offset 160, row 2, column 1.
  int at = CellOffset(row - 1, col - 1);
  for (int i = 0; i < t.len; i++, at += 2)
    if (at >= 0 && at < ScreenBytes) {
      k.cells[at] = t.ch[i];
      k.cells[at + 1] = attr;
    }
}

// Bytes 1 to 3 take no cell but select attrs[1] to attrs[3]; repeating the current one returns to
// the index before it. Only one earlier index is remembered.
void PutToggled(Kit& k, const Text& t, int row, int col, const uint8_t attrs[4]) {
  int cur = 0, before = 0;
  int at = CellOffset(row - 1, col - 1);
  for (int i = 0; i < t.len; i++) {
    uint8_t c = t.ch[i];
    if (c >= 1 && c <= 3) {
      if (cur == c) {
        cur = before;
      } else {
        before = cur;
        cur = c;
      }
      continue;
    }
    if (at >= 0 && at < ScreenBytes) {
      k.cells[at] = c;
      k.cells[at + 1] = attrs[cur];
    }
    at += 2;
  }
}

void MoveCursor(Kit& k, int x, int y) {
  int ax = k.winX1 + x - 1, ay = k.winY1 + y - 1;
  if (x < 1 || y < 1 || ax > k.winX2 || ay > k.winY2) return;
  k.curX = (uint8_t)ax;
  k.curY = (uint8_t)ay;
  KitCursorChanged(k);
}

void MoveCursorAbs(Kit& k, int x, int y) {
  // Kept on the screen so that later output can never land outside it.
  if (x >= 1 && x <= ScreenCols && y >= 1 && y <= ScreenRows) {
    k.curX = (uint8_t)x;
    k.curY = (uint8_t)y;
  }
  KitCursorChanged(k);
}

void DeleteLine(Kit& k) {
  // MoveCursorAbs can put the cursor outside the window, where there is no line to delete.
  if (k.curY >= k.winY1 && k.curY <= k.winY2) ScrollUpFrom(k, k.curY);
}

void SetTextColour(Kit& k, uint8_t c) {
  // Background and blink bits are kept: 0x17 with colour 0x0E becomes 0x1E.
  k.TextAttribute = (uint8_t)((k.TextAttribute & 0xF0) | (c & 0x0F));
}

uint8_t AdaptAttribute(const Kit& k, uint8_t a) {
  if (!k.monoDisplay) return a;
  // Any background colour becomes reverse video, so 0x1F gives 0x70; otherwise only brightness
  // survives, 0x0E giving 0x0F and 0x03 giving 0x07.
  if (a & 0x70) return 0x70;
  return (a & 0x08) ? 0x0F : 0x07;
}

bool DisplayIsMono(const Kit& k) { return k.monoDisplay; }

void SetCursorShape(Kit& k, uint8_t start, uint8_t end) {
  k.cursorStart = start;
  k.cursorEnd = end;
  KitCursorChanged(k);
}
