// The Linux layer's output: the cells presented on the terminal as the
// changes since the last present, each frame in one write. The terminal
// only ever shows a copy of the cells (KitLayer's shown). What a present
// sends starts from an absolute cursor move, as another program may have
// moved the terminal's cursor since.
#include <errno.h>
#include <string.h>
#include <sys/ioctl.h>
#include <time.h>
#include <unistd.h>

#include "platform/linux/cp437.h"
#include "platform/linux/sys.h"
#include "platform/linux/tty.h"

namespace tty {

namespace {

// ---- output -------------------------------------------------------------------
// A frame is gathered here and sent in one write.

uint8_t outBuf[8192];
int outUsed;

void Flush(Kit& k) {
  for (int at = 0; at < outUsed && k.layer.outFd >= 0;) {
    ssize_t n = write(k.layer.outFd, outBuf + at, outUsed - at);
    if (n > 0) {
      at += (int)n;
      k.layer.bytesOut += (uint32_t)n;
    } else if (n == 0 || errno != EINTR) {
      break;  // the terminal has gone: nothing to show it on
    }
  }
  outUsed = 0;
}

void Out(Kit& k, const void* bytes, int n) {
  const uint8_t* b = (const uint8_t*)bytes;
  while (n-- > 0) {
    if (outUsed == (int)sizeof outBuf) Flush(k);
    outBuf[outUsed++] = *b++;
  }
}

void Out(Kit& k, const char* s) { Out(k, s, (int)strlen(s)); }

void Number(Kit& k, int v) {
  char d[6];
  int n = 0;
  do d[n++] = (char)('0' + v % 10);
  while ((v /= 10) && n < 6);
  while (n) Out(k, &d[--n], 1);
}

void Param(Kit& k, int v) {
  Out(k, ";");
  Number(k, v);
}

// PC colours count blue, green, red; ANSI ones red, green, blue.
int Ansi(int c) { return (c & 2) | (c >> 2 & 1) | (c & 1) << 2; }

// The VGA palette: 0xAA per colour bit, 0x55 more when bright; brown is
// dark yellow with half the green.
void Rgb(Kit& k, int which, int c) {
  int hi = c & 8 ? 0x55 : 0;
  Param(k, which);
  Param(k, 2);
  Param(k, (c & 4 ? 0xAA : 0) + hi);
  Param(k, (c == 6 ? 0x55 : c & 2 ? 0xAA : 0) + hi);
  Param(k, (c & 1 ? 0xAA : 0) + hi);
}

void Sgr(Kit& k, uint8_t a) {
  int fg = a & 15, bg = a >> 4 & 7;
  Out(k, "\33[0");
  if (a & 0x80) Out(k, ";5");
  if (k.monoDisplay) {
    // As a monochrome adapter shows attributes.
    if ((a & 0x77) == 0x70) Out(k, ";7");
    if (fg & 8) Out(k, ";1");
    if ((a & 0x77) == 0x01) Out(k, ";4");
  } else if (k.layer.truecolour) {
    Rgb(k, 38, fg);
    Rgb(k, 48, bg);
  } else {
    Param(k, (fg & 8 ? 90 : 30) + Ansi(fg & 7));
    Param(k, 40 + Ansi(bg));
  }
  Out(k, "m");
  k.layer.sgr = (uint16_t)(0x100 | a);
}

void Glyph(Kit& k, uint8_t c, bool& lines) {
  uint8_t g[3];
  int n = 1;
  if (k.layer.utf8) {
    n = Cp437Utf8(c, g);
  } else {
    uint8_t a = Cp437Ascii(c);
    bool l = a & 0x80;
    if (l != lines) Out(k, l ? "\33(0" : "\33(B");
    lines = l;
    g[0] = a & 0x7F;
  }
  Out(k, g, n);
}

// ---- presenting -------------------------------------------------------------

// Whether the terminal has the screen's 25 rows: a line feed from a row of
// the screen then never scrolls it.
bool roomy = true;

// Moves the terminal's cursor to 1-based (x, y). From where this present
// has left it: a carriage return (with a line feed for the next row) to a
// row's start, and along the row a backspace or a relative move, each
// shorter than the absolute move. Column 81 stands for the last column
// with a wrap pending, from where only a carriage return is sure to land.
void MoveTo(Kit& k, int x, int y) {
  int at = k.layer.cursorAt, to = y * 256 + x, row = at >> 8, n = x - (at & 255);
  if (at == to) return;
  if (at && x == 1 && (row == y || (row == y - 1 && roomy))) {
    Out(k, row == y ? "\r" : "\r\n");
  } else if (at && row == y && (at & 255) <= ScreenCols) {
    Out(k, n == -1 ? "\b" : "\33[");
    if (n < -1 || n > 1) Number(k, n < 0 ? -n : n);
    if (n != -1) Out(k, n < 0 ? "D" : "C");
  } else {
    Out(k, "\33[");
    Number(k, y);
    Param(k, x);
    Out(k, "H");
  }
  k.layer.cursorAt = (uint16_t)to;
}

// The attribute a cell is shown in. A monochrome terminal shows several PC
// attributes alike (as Sgr maps them): one of them stands for them all, so
// that changing between them sends nothing.
uint8_t Rendition(const Kit& k, uint8_t a) {
  if (!k.monoDisplay) return a;
  uint8_t look = (a & 0x77) == 0x70 ? 0x70 : (a & 0x77) == 0x01 ? 0x01 : 0x07;
  return (uint8_t)(look | (a & 0x88));
}

}  // namespace

bool Size(const Kit& k, int& cols, int& rows) {
  winsize w;
  if (ioctl(k.layer.outFd, TIOCGWINSZ, &w) != 0 || !w.ws_col || !w.ws_row) return false;
  cols = w.ws_col;
  rows = w.ws_row;
  return true;
}

// Asked of the kernel: at most a few thousand times an installation.
uint64_t MonotonicMs() {
  timespec t;
  SysMonotonic(&t);
  return (uint64_t)t.tv_sec * 1000 + (uint64_t)t.tv_nsec / 1000000;
}

}  // namespace tty

using namespace tty;

// ---- the kit's operations -------------------------------------------------

void KitPresent(Kit& k) {
  if (repaintWanted) {
    repaintWanted = 0;
    k.layer.repaint = true;
    k.layer.small = false;  // a resize: show the notice afresh if it is still needed
  }
  if (!k.layer.terminal || k.plain) return;
  // Another program may have moved the terminal's cursor since the last
  // present: whatever this one sends starts from an absolute move.
  bool all = k.layer.repaint, lines = false, sent = all;
  if (all && k.layer.ask) {
    k.layer.ask = false;
    SetShapes(AskShape(k));
  }
  if (all) {
    int cols = ScreenCols, rows = ScreenRows;
    bool known = Size(k, cols, rows);
    // The screen does not fit: a notice instead, until a resize makes room;
    // the run goes on. Given back or handed over, the screen is drawn as it
    // is, so that its last words stay.
    roomy = rows >= ScreenRows;
    bool fits = (cols >= ScreenCols && roomy) || k.layer.placeCursor;
    if (!fits && k.layer.small) return;
    if (!k.layer.pushed && known) {
      // Line feeds from the cursor's row push it and every row above into
      // the scrollback before the first clear.
      k.layer.pushed = true;
      for (int i = 0; i < rows; i++) Out(k, "\n");
    }
    Out(k, "\33[0m\33(B\33[H\33[2J");
    if (Shapes()) Out(k, "\33[3 q");  // the normal cursor of DOS: a blinking underline
    drawn = 1;
    k.layer.sgr = 0;
    k.layer.cursorSent = CursorUnknown;
    k.layer.cursorAt = 0x101;
    if (!fits) {
      Out(k, "\33[?25lNeeds at least 80 x 25");
      k.layer.small = true;
      k.layer.cursorAt = 0;
      Flush(k);
      return;
    }
    k.layer.small = false;
  }
  for (int i = 0; i < ScreenBytes; i += 2) {
    uint8_t c = k.cells[i], a = Rendition(k, k.cells[i + 1]);
    if (!all && c == k.layer.shown[i] && a == k.layer.shown[i + 1]) continue;
    int x = i % 160 / 2 + 1;
    if (!sent) k.layer.cursorAt = 0;
    sent = true;
    MoveTo(k, x, i / 160 + 1);
    if (k.layer.sgr != (0x100 | a)) Sgr(k, a);
    Glyph(k, c, lines);
    k.layer.shown[i] = c;
    k.layer.shown[i + 1] = a;
    // Past the last column a terminal may wait to wrap: only the row is
    // known (column 81 stands for it).
    k.layer.cursorAt++;
  }
  if (lines) Out(k, "\33(B");
  // A start line beyond the character cell hides the cursor. Where it stands
  // matters only when it shows (or the terminal is about to be given back);
  // what the terminal already knows is not sent again.
  CursorSent visible = k.cursorStart > (k.MonoScreen ? 13 : 7) ? CursorHidden : CursorShown;
  if (visible == CursorShown || k.layer.placeCursor) {
    // Left where the last present put it, the cursor needs no move; else
    // (and to give the terminal back) it gets an absolute one.
    if (!sent && (k.layer.placeCursor || k.layer.cursorAt != k.curY * 256 + k.curX))
      k.layer.cursorAt = 0;
    MoveTo(k, k.curX, k.curY);
  }
  if (k.layer.cursorSent != visible) Out(k, visible == CursorHidden ? "\33[?25l" : "\33[?25h");
  k.layer.cursorSent = visible;
  k.layer.placeCursor = false;
  Flush(k);
  k.layer.repaint = false;
}

void KitPlainEnded(Kit& k) { k.layer.repaint = true; }

void KitIdle(Kit& k) {
  uint64_t ms = MonotonicMs();
  if (ms - k.layer.lastPresentMs < 33) return;
  k.layer.lastPresentMs = ms;
  HoldTyped(k);
  KitPresent(k);
}

void KitSendPlain(Kit& k, const uint8_t* bytes, int n) {
  if (k.layer.outFd < 0) return;
  Out(k, bytes, n);
  Flush(k);
}

void KitPlainChar(Kit& k, uint8_t c) {
  // A terminal that adds the CR to a line feed itself gets one CR LF.
  if (c != '\r' || !k.layer.onlcr) KitSendPlain(k, &c, 1);
}

void SetBorderColour(Kit&, uint8_t) {}  // nothing to colour on a terminal
