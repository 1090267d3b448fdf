// The console kit: an 80 x 25 text screen and the keyboard behind it.
//
// The screen is an array of (character, attribute) byte pairs at offset
// row * 160 + column * 2, as PC video memory is, and everything writes into
// it; each layer shows it in its own way (the DOS layer's cells are the
// video memory, the Linux layer sends a terminal the cells that changed).
// Rows and columns of the kit's own operations count from 1 (X a column,
// Y a row).
#pragma once
#include <stdint.h>

#include "platform/text.h"

enum : int { ScreenRows = 25, ScreenCols = 80, ScreenBytes = 25 * 160 };

// The offset of a cell's character in the screen, row and col counting
// from 0 (its attribute follows it).
inline int CellOffset(int row, int col) { return row * 160 + col * 2; }

// The fields of Kit itself mean the same on every platform. What only one
// platform's layer needs stands in its KitLayer, declared in that
// platform's folder (the DOS build defines QN_MSDOS). Code outside the
// platform layer leaves KitLayer alone; the tests and benches of one
// platform may set it up.
#ifdef QN_MSDOS
#include "platform/msdos/kit_layer.h"
#else
#include "platform/linux/kit_layer.h"
#endif

struct Kit {
  ScreenMemory cells;                  // the video memory every write goes to
  KitLayer layer;                      // the platform layer's own state
  uint8_t TextAttribute;               // console output and clearing use it
  uint8_t winX1, winY1, winX2, winY2;  // window, 1-based, inclusive
  uint8_t curX, curY;                  // text cursor, 1-based screen position
  uint8_t cursorStart, cursorEnd;      // cursor shape in scan lines
  // Two facts that agree on a terminal but not on every PC: MonoScreen is
  // the installer's own choice of video memory and colour roles, set once by
  // DetectVideo; monoDisplay is what the kit found the display to be
  // (DisplayIsMono, AdaptAttribute and how attributes are shown follow it).
  bool MonoScreen;
  bool monoDisplay;
  bool plain;      // before the first clear: text is plain output
  uint16_t bells;  // BEL characters written (the bell has no cell)
};

// Starts the kit: window = whole screen, TextAttribute = 0x07, the display
// and the keyboard taken over (given back on every way out), what the
// display can show found out.
void KitStart(Kit& k);
// Presents, and gives the display and the keyboard back as they were found:
// the cursor shown, its shape and the colours reset.
void KitStop(Kit& k);
// A kit that draws nowhere and reads no keys (for tests and tools).
void KitInitHeadless(Kit& k);
// The layer's part of KitInitHeadless (each platform's layer has one).
void KitLayerInit(Kit& k);

// Why the screens cannot be shown on the display.
enum CannotShow : uint8_t {
  ShowsTheScreens,  // they can be shown, or nothing is drawn
  CannotAddress,    // the display cannot address its cursor
  TooSmall,         // it is smaller than 80 x 25
};
CannotShow KitCannotShow(const Kit& k);

// Console text output at the cursor, in TextAttribute, wrapping and
// scrolling inside the window. CR, LF, BS and BEL act as on DOS.
void KitWrite(Kit& k, const Text& t);
void KitWriteChar(Kit& k, uint8_t c);
void KitWriteLn(Kit& k, const Text& t);  // the text, then CR LF
void KitNewLine(Kit& k);                 // CR LF

void ClearWindow(Kit& k);
// The first clear ends plain output: from here on the display shows the
// screen, all of it afresh.
#ifdef QN_MSDOS
inline void KitPlainEnded(Kit&) {}
#else
void KitPlainEnded(Kit& k);
#endif
void SetWindow(Kit& k, int x1, int y1, int x2, int y2);
void DrawFrame(Kit& k, int left, int top, int right, int bottom, uint8_t frameAttr,
               uint8_t headerAttr, const Text& header);
void PutText(Kit& k, const Text& t, int row, int col, uint8_t attr);
void PutToggled(Kit& k, const Text& t, int row, int col, const uint8_t attrs[4]);
void MoveCursor(Kit& k, int x, int y);     // window-relative
void MoveCursorAbs(Kit& k, int x, int y);  // screen position
void DeleteLine(Kit& k);
void SetTextColour(Kit& k, uint8_t c);
uint8_t AdaptAttribute(const Kit& k, uint8_t a);
void SetBorderColour(Kit& k, uint8_t a);  // where the display has a border
bool DisplayIsMono(const Kit& k);
// Cursor shape in scan lines; a start line beyond the cell hides it.
void SetCursorShape(Kit& k, uint8_t start, uint8_t end);
// Every change of the cursor (position, shape) calls it. Where the display
// has a cursor of its own (DOS: the BIOS's), it follows at once; otherwise
// the display gets it when the kit presents.
#ifdef QN_MSDOS
void KitCursorChanged(Kit& k);
#else
inline void KitCursorChanged(Kit&) {}
#endif

// Keys: DOS key bytes, a character or 0 followed by a scan code. After the
// end of input every read gives Esc, so that each screen reaches its way out.
bool KeyWaiting(Kit& k);
uint8_t KitReadKey(Kit& k);  // waits, without spinning, for a byte
// Presents, and waits without spinning until input is readable or has ended
// (where KitReadKey waits so itself, it may return at once).
void KitWaitForInput(Kit& k);
// Whether a key really typed is waiting: KeyWaiting, but not for the Esc
// every read gives after the end of input.
bool TypedKeyWaiting(Kit& k);
// Writes bytes straight to the display (plain output before the first
// clear, the bell).
void KitSendPlain(Kit& k, const uint8_t* bytes, int n);
// One character of plain output, its line ending as the display needs it.
void KitPlainChar(Kit& k, uint8_t c);
// Puts keys into the keyboard's queue for whatever reads next; false when
// they cannot be put there.
bool StuffKeys(Kit& k, const Text& keys);

// Shows the cells, the cursor position and its visibility as they are now.
void KitPresent(Kit& k);
// Presents at most about 30 times a second (for long work).
void KitIdle(Kit& k);

// Runs a program with the display and the keyboard handed over as they were
// found, then takes them back and shows the whole screen from the cells.
void KitExec(Kit& k, const Text& path, const Text& tail);
