// The DOS layer's kit: the cells are the video memory itself, the cursor and
// the border are the video BIOS's, keys come from the BIOS keyboard. Console
// text lands in the cells from the first character on, at the cursor DOS
// left, as on any DOS program's screen; presenting only moves the BIOS
// cursor and sets its shape.
#include <string.h>

#include "platform/dos.h"
#include "platform/kit.h"
#include "platform/msdos/machine.h"

namespace {

struct Bios {
  uint16_t ax, bx, cx, dx;
};

void Int10(Bios& r) {
  __asm__ volatile("int $0x10"
                   : "+a"(r.ax), "+b"(r.bx), "+c"(r.cx), "+d"(r.dx)
                   :
                   : "memory", "esi", "edi");
}

// Int 16h: function 00h (wait and read) or 01h (look; ZF set when none).
uint16_t ReadBiosKey() {
  uint16_t ax = 0;
  __asm__ volatile("int $0x16" : "+a"(ax) : : "memory", "ebx", "ecx", "edx");
  return ax;
}
bool BiosKeyWaiting(uint16_t& ax) {
  bool none;
  ax = 0x0100;
  __asm__ volatile("int $0x16" : "+a"(ax), "=@ccz"(none) : : "memory", "ebx", "ecx", "edx");
  return !none;
}

uint16_t BiosWord(uint16_t off) {
  uint16_t w;
  CopyFromSegment(&w, 0x40, off, 2);
  return w;
}

void SetVideoSegment(uint16_t seg) {
  qn_video_segment = (uint16_t)(seg - CellsAt / 16);
  __asm__ volatile("mov %0, %%gs" : : "r"(qn_video_segment) : "memory");
}

// The BIOS equipment word says the display is monochrome (mode 7).
bool MonoEquipment() {
  uint16_t equipment;
  __asm__ volatile("int $0x11" : "=a"(equipment) : : "memory");
  return (equipment & 0x30) == 0x30;
}

// A monochrome-only adapter: the equipment word says so and there is no EGA
// or VGA, which would show colour attributes in grey on a mono monitor.
bool MonoAdapter() {
  if (!MonoEquipment()) return false;
  Bios r = {0x1A00, 0, 0, 0};
  Int10(r);
  if ((r.ax & 0xFF) == 0x1A) return (r.bx & 0xFF) == 1;  // VGA BIOS: 1 is an MDA
  r = {0x1200, 0x10, 0, 0};
  Int10(r);
  return (r.bx & 0xFF) == 0x10;  // unchanged: no EGA
}

// The scan codes of the keys StuffKeys is given: letters, digits, blank,
// Enter. Others go in with scan code 0, which programs reading characters
// do not look at.
uint8_t ScanOf(uint8_t c) {
  static const char rows[] = "qwertyuiop\0\0\0\0asdfghjkl\0\0\0\0\0zxcvbnm";
  if (c >= 'A' && c <= 'Z') c = (uint8_t)(c | 0x20);
  for (int i = 0; i < (int)sizeof rows - 1; i++)
    if (rows[i] == c) return (uint8_t)(0x10 + i);
  if (c >= '1' && c <= '9') return (uint8_t)(c - '1' + 2);
  if (c == '0') return 0x0B;
  if (c == ' ') return 0x39;
  if (c == '\r') return 0x1C;
  return 0;
}

// The cells are page 0 of an 80 x 25 text mode: from any other mode or
// page, the adapter's own 80 x 25 text mode (which clears the screen).
void TextMode() {
  Bios r = {0x0F00, 0, 0, 0};
  Int10(r);
  uint8_t mode = (uint8_t)(r.ax & 0x7F), cols = (uint8_t)(r.ax >> 8), page = (uint8_t)(r.bx >> 8);
  uint8_t lastRow;  // EGA and later; 0 on the older adapters
  CopyFromSegment(&lastRow, 0x40, 0x84, 1);
  bool text = mode == 2 || mode == 3 || mode == 7;
  if (text && cols == ScreenCols && page == 0 && (lastRow == 0 || lastRow == ScreenRows - 1))
    return;
  r = {(uint16_t)(MonoEquipment() ? 7 : 3), 0, 0, 0};
  Int10(r);
}

}  // namespace

void KitLayerInit(Kit& k) { k.layer.videoSegment = (uint16_t)(qn_video_segment + CellsAt / 16); }

void KitCursorChanged(Kit& k) { KitPresent(k); }

void KitStart(Kit& k) {
  memset(&k, 0, sizeof k);
  TextMode();
  uint8_t mode;
  CopyFromSegment(&mode, 0x40, 0x49, 1);
  SetVideoSegment(mode == 7 ? 0xB000 : 0xB800);
  KitLayerInit(k);
  k.monoDisplay = MonoAdapter();
  k.winX1 = k.winY1 = 1;
  k.winX2 = ScreenCols;
  k.winY2 = ScreenRows;
  Bios r = {0x0300, 0, 0, 0};
  Int10(r);
  k.curX = (uint8_t)((r.dx & 0xFF) + 1);
  k.curY = (uint8_t)((r.dx >> 8) + 1);
  if (k.curX > ScreenCols) k.curX = ScreenCols;
  if (k.curY > ScreenRows) k.curY = ScreenRows;
  k.cursorStart = k.layer.shownStart = (uint8_t)(r.cx >> 8);
  k.cursorEnd = k.layer.shownEnd = (uint8_t)r.cx;
  k.layer.shownX = k.curX;
  k.layer.shownY = k.curY;
  k.TextAttribute = k.cells[CellOffset(k.curY - 1, k.curX - 1) + 1] & 0x7F;
}

void KitStop(Kit& k) {
  // The cursor as DOS had it, at the kit's cursor for the prompt.
  k.cursorStart = k.layer.shownStart;
  k.cursorEnd = k.layer.shownEnd;
  k.layer.shapeKnown = false;
  KitPresent(k);
}

CannotShow KitCannotShow(const Kit&) { return ShowsTheScreens; }

void KitPresent(Kit& k) {
  if (k.curX != k.layer.shownX || k.curY != k.layer.shownY) {
    Bios r = {0x0200, 0, 0, (uint16_t)((k.curY - 1) << 8 | (k.curX - 1))};
    Int10(r);
    k.layer.shownX = k.curX;
    k.layer.shownY = k.curY;
  }
  if (!k.layer.shapeKnown || k.cursorStart != k.layer.shownStart ||
      k.cursorEnd != k.layer.shownEnd) {
    Bios r = {0x0100, 0, (uint16_t)(k.cursorStart << 8 | k.cursorEnd), 0};
    Int10(r);
    k.layer.shownStart = k.cursorStart;
    k.layer.shownEnd = k.cursorEnd;
    k.layer.shapeKnown = true;
  }
}

void KitIdle(Kit&) {}  // the cells are on the screen as they are written

// The bell and plain output through the BIOS teletype: no break check, no
// cursor of ours moved (the bell moves none at all).
void KitSendPlain(Kit&, const uint8_t* bytes, int n) {
  for (int i = 0; i < n; i++) {
    Bios r = {(uint16_t)(0x0E00 | bytes[i]), 0, 0, 0};
    Int10(r);
  }
}

void KitPlainChar(Kit& k, uint8_t c) { KitSendPlain(k, &c, 1); }

void SetBorderColour(Kit& k, uint8_t a) {
  if (k.monoDisplay) return;
  Bios r = {0x0B00, (uint16_t)(a >> 4 & 7), 0, 0};
  Int10(r);
}

// ---- Keys --------------------------------------------------------------------

bool KeyWaiting(Kit& k) {
  KitPresent(k);
  if (k.layer.hasPending) return true;
  uint16_t ax;
  while (BiosKeyWaiting(ax)) {
    if (ax) return true;
    ReadBiosKey();  // Ctrl+Break's empty key: nothing was typed
  }
  return false;
}

void KitWaitForInput(Kit& k) { KitPresent(k); }

bool TypedKeyWaiting(Kit& k) { return KeyWaiting(k); }  // DOS input never ends

uint8_t KitReadKey(Kit& k) {
  KitPresent(k);
  if (k.layer.hasPending) {
    k.layer.hasPending = false;
    return k.layer.pendingScan;
  }
  uint16_t ax;
  do ax = ReadBiosKey();
  while (ax == 0);
  uint8_t c = (uint8_t)ax, scan = (uint8_t)(ax >> 8);
  // The grey keys of an enhanced keyboard come as E0h and their scan code.
  if (c && !(c == 0xE0 && scan)) return c;
  k.layer.pendingScan = scan;
  k.layer.hasPending = true;
  return 0;
}

bool StuffKeys(Kit&, const Text& keys) {
  const uint16_t first = 0x1E, end = 0x3E;
  int n = keys.len < 16 ? keys.len : 16;
  for (int i = 0; i < n; i++) {
    __asm__ volatile("cli");
    uint16_t head = BiosWord(0x1A), tail = BiosWord(0x1C);
    uint16_t next = (uint16_t)(tail + 2 == end ? first : tail + 2);
    if (next != head) {  // full: this key is dropped
      uint16_t key = (uint16_t)(ScanOf(keys.ch[i]) << 8 | keys.ch[i]);
      CopyToSegment(0x40, tail, &key, 2);
      CopyToSegment(0x40, 0x1C, &next, 2);
    }
    __asm__ volatile("sti");
  }
  return true;
}

// ---- Programs ------------------------------------------------------------------

void KitExec(Kit& k, const Text& path, const Text& tail) {
  KitPresent(k);
  // What the program writes on the screen goes again afterwards: the cells
  // wait in the far segment's work block, unused while a program runs.
  FarBlock<ScreenBytes, WorkPlace> saved;
  FarByte* keep = saved;
  CellByte* cells = k.cells;
  for (int i = 0; i < ScreenBytes; i++) keep[i] = cells[i];
  DosExec(path, tail);
  for (int i = 0; i < ScreenBytes; i++) cells[i] = keep[i];
  k.layer.shownX = k.layer.shownY = 0;
  k.layer.shapeKnown = false;
  KitPresent(k);
}
