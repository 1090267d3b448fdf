// What the Linux layer's files share among themselves; nothing outside
// src/platform/linux/ includes this.
#pragma once
#include <signal.h>
#include <termios.h>

#include "platform/kit.h"

namespace tty {

// ---- terminal mode and signals (terminal.cpp) ----------------------------
// Signal handlers cannot reach the kit; what they need lives here.
extern termios modes[2];      // [0] the mode found at start, [1] raw mode
extern const termios* saved;  // modes[0] while the kit holds the terminal
extern int heldFd;            // the input terminal in raw mode
extern int drawFd;            // the output terminal
extern int ownFd;             // the controlling terminal, opened to draw on
extern volatile sig_atomic_t repaintWanted;
extern volatile sig_atomic_t lent;  // a program run from here has the terminal
// The screen has been drawn: an ending by a signal puts the cursor on the
// line below it.
extern volatile sig_atomic_t drawn;
// A byte here wakes a wait for keys: a repaint that became due while a
// frame was being written is not left for the next key.
extern int wake[2];
// Cursor shape, colours, cursor, character set; the shape only where the
// kit set it (see Shapes).
extern const char* giveBack;
// Whether the kit sets the cursor's shape, and so gives it back.
bool Shapes();
// From now on the kit sets the cursor's shape and gives back the shape
// given (DECSCUSR's number), or (-1) sets none.
void SetShapes(int shape);
// Asks the terminal for its cursor's shape (shape.cpp); keys typed
// meanwhile stay pending. DECSCUSR's number: the one it has, 0 (its user's
// own) when it answers the device attributes but not the shape, or -1 when
// it says nothing within half a second of the question.
int AskShape(Kit& k);
// Installs (on) or removes the handlers of every signal that ends the run,
// of SIGTSTP, SIGCONT and SIGWINCH.
void Handlers(bool on);
// Handles SIGPIPE and SIGXFSZ, so that a failed write takes its caller's
// failure path.
void CatchWriteFaults();

// ---- what the terminal can do (terminfo.cpp) -----------------------------
// Reads TERM's compiled entry from the places ncurses looks in; false when
// none is found (then no entry is known).
bool ReadEntry(const char* term);
bool HaveEntry();
// String capability i of the entry; null when absent or cancelled.
const char* Capability(int i);
// Whether the entry's extended capabilities name Ss (the cursor's shape).
bool CanShape();
// t: TERM ("" when unset); dumb: TERM is unset, empty or "dumb".
bool Colourless(const char* t, bool dumb);
bool Utf8Locale();
bool Contains(const char* s, const char* word);  // ASCII, ignoring case

// String capability numbers of a terminfo entry.
enum : int {
  CapCursorAddress = 10,
  CapBackspace = 55,
  CapDc = 59,
  CapDown = 61,
  CapF1 = 66,
  CapF10 = 67,
  CapF2 = 68,
  CapF3 = 69,
  CapF4 = 70,
  CapF5 = 71,
  CapF6 = 72,
  CapF7 = 73,
  CapF8 = 74,
  CapF9 = 75,
  CapHome = 76,
  CapIc = 77,
  CapLeft = 79,
  CapNpage = 81,
  CapPpage = 82,
  CapRight = 83,
  CapUp = 87,
  CapEnd = 164,
};

// ---- keys (keys.cpp) -------------------------------------------------------
// The entry's key strings, in the decoder's order.
void ReadKeyStrings(KeyStrings& keys);
// During long work: what was typed is read into pend as it came, Ctrl+L
// taken out (it repaints); the rest waits there for what reads next.
void HoldTyped(Kit& k);
// What was typed during long work and never read goes back to the
// terminal's input queue, for whatever reads after the installer.
void GiveBackTyped(Kit& k);

// ---- output and presenting (present.cpp) ---------------------------------
// The terminal's size; false when it cannot tell.
bool Size(const Kit& k, int& cols, int& rows);
// Milliseconds of a clock that never goes back.
uint64_t MonotonicMs();

}  // namespace tty
