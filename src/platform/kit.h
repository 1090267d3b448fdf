// The console kit: a virtual 80 x 25 text screen shown on a terminal, and
// the keyboard behind it.
//
// The screen is an array of (character, attribute) byte pairs at offset
// row * 160 + column * 2, as PC video memory is. Everything writes into it;
// the terminal only ever shows a copy, sent as the cells that changed.
// Rows and columns of the kit's own operations count from 1 (X a column,
// Y a row).
#pragma once
#include <stdint.h>

#include "platform/text.h"

enum : int { ScreenRows = 25, ScreenCols = 80, ScreenBytes = 25 * 160 };

struct Kit {
  uint8_t cells[ScreenBytes];  // the video memory every write goes to
  uint8_t shown[ScreenBytes];  // what the terminal shows now
  uint8_t TextAttribute;       // console output and clearing use it
  uint8_t winX1, winY1, winX2, winY2;  // window, 1-based, inclusive
  uint8_t curX, curY;          // text cursor, 1-based screen position
  uint8_t cursorStart, cursorEnd;  // cursor shape in scan lines
  bool MonoScreen;             // set by DetectVideo
  bool mono;                   // DisplayIsMono: NO_COLOR or a colourless TERM
  bool plain;                  // before the first clear: text is plain output
  bool terminal;               // standard output is a terminal we draw on
  bool rawInput;               // standard input is a terminal in raw mode
  bool utf8;                   // UTF-8 locale: glyphs, else VT100 line drawing
  bool truecolour;             // COLORTERM says 24-bit
  bool inputEnded;             // standard input closed or hung up
  bool repaint;                // next present redraws everything
  bool pushed;                 // what the terminal showed went to its scrollback
  bool small;                  // the too-small notice shows instead of the screen
  bool onlcr;                  // the terminal ends a line feed with CR itself
  bool dumb;                   // the terminal cannot address its cursor
  uint16_t escDelay;           // ms the rest of a key's sequence may take (ESCDELAY)
  uint8_t keys[256];           // decoded DOS key bytes waiting (ring)
  uint8_t keyHead;             // ring start; wraps with the byte
  uint16_t keyCount;
  uint8_t pend[16];            // undecoded terminal input bytes
  uint8_t pendLen;
  uint64_t lastPresentMs;      // for throttled presents during long work
  uint32_t bytesOut;           // bytes sent to the terminal so far
  uint16_t sgr;                // 0x100 | attribute the terminal draws in; 0 unknown
  uint8_t cursorSent;          // visibility the terminal was told: 0 unknown, 1 hidden, 2 shown
  uint16_t cursorAt;           // where the terminal's cursor stands (y * 256 + x); 0 unknown,
                               // kept from one present to the next
  bool placeCursor;            // the next present places the cursor even when hidden
  uint16_t bells;              // BEL characters written (the bell has no cell)
  int inFd, outFd;             // terminal input and output; -1 for none
  // Headless: whether more keys will be typed; with type, puts the next of
  // them into the ring. Null: none will.
  bool (*moreKeys)(Kit& k, bool type);
};

// Starts the kit: window = whole screen, TextAttribute = 0x07, terminal in
// raw mode (restored on every way out). First opens /dev/null on any of the
// standard descriptors 0 to 2 that is closed. Draws on standard output when
// it is a terminal, else on the controlling terminal when standard input is
// one. Reads NO_COLOR, TERM (its terminfo entry: colours, cursor
// addressing, cursor shapes, key strings), COLORTERM, ESCDELAY and the
// locale.
void KitStart(Kit& k);
// Presents, restores the terminal mode, shows the cursor, resets colours
// and the cursor's shape.
void KitStop(Kit& k);
// A kit that draws nowhere and reads no keys (for tests and tools).
void KitInitHeadless(Kit& k);

// Why the screens cannot be shown on the terminal drawn on: 0 they can (or
// nothing is drawn), 1 it cannot address its cursor, 2 it is smaller than
// 80 x 25.
int KitCannotShow(const Kit& k);

// Console text output at the cursor, in TextAttribute, wrapping and
// scrolling inside the window. CR, LF, BS and BEL act as on DOS.
void KitWrite(Kit& k, const Text& t);
void KitWriteChar(Kit& k, uint8_t c);
void KitWriteLn(Kit& k, const Text& t);  // the text, then CR LF
void KitNewLine(Kit& k);                 // CR LF

void ClearWindow(Kit& k);
void SetWindow(Kit& k, int x1, int y1, int x2, int y2);
void DrawFrame(Kit& k, int left, int top, int right, int bottom,
               uint8_t frameAttr, uint8_t headerAttr, const Text& header);
void PutText(Kit& k, const Text& t, int row, int col, uint8_t attr);
void PutToggled(Kit& k, const Text& t, int row, int col, const uint8_t attrs[4]);
void MoveCursor(Kit& k, int x, int y);     // window-relative
void MoveCursorAbs(Kit& k, int x, int y);  // screen position
void DeleteLine(Kit& k);
void SetTextColour(Kit& k, uint8_t c);
uint8_t AdaptAttribute(const Kit& k, uint8_t a);
void SetBorderColour(Kit& k, uint8_t a);  // nothing to colour on a terminal
bool DisplayIsMono(const Kit& k);
// Cursor shape in scan lines; a start line beyond the cell hides it.
void SetCursorShape(Kit& k, uint8_t start, uint8_t end);

// Keys: DOS key bytes, a character or 0 followed by a scan code. After the
// end of input every read gives Esc, so that each screen reaches its way out.
bool KeyWaiting(Kit& k);
uint8_t KitReadKey(Kit& k);  // waits (blocking in the kernel) for a byte
// Waits (blocking in the kernel, no spinning) until input is readable or
// has ended.
void KitWaitForInput(Kit& k);
// Key ring.
void KitPushKey(Kit& k, uint8_t b);
// Writes bytes straight to the terminal (plain output before the first
// clear, the bell).
void KitSendPlain(Kit& k, const uint8_t* bytes, int n);
// Puts keys into the terminal's input queue for whatever reads next; false
// when the terminal refuses them.
bool StuffKeys(Kit& k, const Text& keys);

// Sends the changed cells, the cursor position and its visibility.
void KitPresent(Kit& k);
// Presents at most about 30 times a second (for long work).
void KitIdle(Kit& k);

// Runs a program with the terminal handed over in its normal mode, then
// takes it back and repaints the whole screen from the cells.
void KitExec(Kit& k, const Text& path, const Text& tail);

// Key decoding, exposed for tests: turns terminal input into DOS key bytes,
// the key strings of TERM's terminfo entry (read by KitStart, dropped by
// KitStop) first, then the built-in sequences of the common terminal
// families. `final` says no more bytes follow soon (a lone Esc is then Esc).
// Returns the number of input bytes consumed; writes up to 2 key bytes to
// out and their count to outLen. Consumes 0 when more input is needed.
int DecodeKey(const uint8_t* in, int len, bool final, uint8_t* out, int& outLen);
