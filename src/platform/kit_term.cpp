// The kit's terminal side: raw mode (given back on every way out), the
// cells presented as the changes since the last present, and terminal input
// decoded into the key bytes DOS would deliver.
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include "platform/cp437.h"
#include "platform/dos.h"
#include "platform/kit.h"

namespace {

// ---- terminal mode ----------------------------------------------------------
// Signal handlers cannot reach the kit; what they need lives here.

termios modes[2];                // [0] the mode found at start, [1] raw mode
const termios* saved = nullptr;  // modes[0] while the kit holds the terminal
int heldFd = -1;                 // the input terminal in raw mode
int drawFd = -1;                 // the output terminal
int ownFd = -1;                  // the controlling terminal, opened to draw on
volatile sig_atomic_t repaintWanted;
volatile sig_atomic_t lent;  // a program run from here has the terminal
// A byte here wakes a wait for keys: a repaint that became due while a
// frame was being written is not left for the next key.
int wake[2] = {-1, -1};
// Cursor shape, colours, cursor, character set. The shape is given back
// only where the kit set it: giveBack then starts at the beginning.
const char GiveBackText[] = "\33[0 q\33[0m\33[?25h\33(B";
const char* giveBack = GiveBackText + 5;

bool Shapes() { return giveBack == GiveBackText; }

void GiveBack() {
  if (saved) tcsetattr(heldFd, TCSANOW, saved);
  if (drawFd >= 0) (void)!write(drawFd, giveBack, strlen(giveBack));
}

// Installed with SA_RESETHAND: the raised signal then takes its default action.
void OnQuit(int sig) {
  GiveBack();
  raise(sig);
}

void OnStop(int) {
  int e = errno;
  GiveBack();
  raise(SIGSTOP);
  errno = e;
}

void WantRepaint() {
  repaintWanted = 1;
  if (wake[1] >= 0) (void)!write(wake[1], "", 1);
}

void OnContinue(int) {
  int e = errno;
  // Not while a program runs: it keeps the mode it reads its keys in.
  if (saved && !lent) tcsetattr(heldFd, TCSANOW, &modes[1]);
  WantRepaint();
  errno = e;
}

void OnResize(int) {
  int e = errno;
  WantRepaint();
  errno = e;
}

// A signal the parent chose to ignore (nohup, a background job) stays ignored.
void Handle(int sig, void (*h)(int), int flags) {
  struct sigaction a;
  if (sigaction(sig, nullptr, &a) != 0 || a.sa_handler == SIG_IGN) return;
  memset(&a, 0, sizeof a);
  a.sa_handler = h;
  a.sa_flags = flags;
  sigaction(sig, &a, nullptr);
}

// A write to a closed pipe or past the file-size limit then fails, and its
// caller's failure path runs. Handled rather than ignored, so that a program
// run from here gets the disposition the installer found.
void OnWriteFault(int) {}

#define BIT(s) (1ull << ((s) - 1))
// Signals with handlers of their own, or whose default does not end the run.
const uint64_t Apart = BIT(SIGTSTP) | BIT(SIGCONT) | BIT(SIGWINCH) | BIT(SIGCHLD) | BIT(SIGURG) |
                       BIT(SIGTTIN) | BIT(SIGTTOU) | BIT(SIGPIPE) | BIT(SIGXFSZ);

// Every signal that ends the run gives the terminal back first and then
// ends it as it would have (128 + the signal for the shell).
void Handlers(bool on) {
  for (int s = 1; s <= 64; s++)
    if (!(Apart & BIT(s))) Handle(s, on ? OnQuit : SIG_DFL, SA_RESETHAND);
  Handle(SIGTSTP, on ? OnStop : SIG_DFL, SA_RESTART);
  Handle(SIGCONT, on ? OnContinue : SIG_DFL, SA_RESTART);
  Handle(SIGWINCH, on ? OnResize : SIG_DFL, SA_RESTART);
}

// ---- what the terminal can do ---------------------------------------------
// TERM's compiled terminfo entry, read once at start: its colours, whether it
// addresses the cursor and sets the cursor's shape, and the strings its keys
// send, which are kept pointing into it.

uint8_t entry[4097];     // one NUL more than is read: every string ends inside
int entryLen;            // 0: no entry
int width;               // bytes per number: 2, or 4 in the 32-bit format
int numCount, numAt;     // the numbers
int strCount, strAt;     // the string offsets
int tableAt, tableEnd;   // the strings they point into

bool Contains(const char* s, const char* word) {  // ASCII, ignoring case
  for (; *s; s++) {
    int i = 0;
    while (word[i] && (s[i] | 0x20) == word[i]) i++;
    if (!word[i]) return true;
  }
  return false;
}

int Le(const uint8_t* p, int w) {
  return w == 2 ? (int16_t)(p[0] | p[1] << 8) : (int32_t)(p[0] | p[1] << 8 | p[2] << 16 | (uint32_t)p[3] << 24);
}

int Le16(int at) { return Le(entry + at, 2); }

// String capability i; null when absent or cancelled.
const char* Capability(int i) {
  int o = i < strCount && entryLen ? Le16(strAt + 2 * i) : -1;
  return o < 0 || tableAt + o >= tableEnd ? nullptr : (const char*)entry + tableAt + o;
}

// Finds the parts of an entry of n bytes; false when it is none.
bool Layout(int n) {
  entryLen = 0;
  if (n < 12) return false;
  int magic = Le16(0), names = Le16(2), bools = Le16(4), size = Le16(10);
  width = magic == 0432 ? 2 : magic == 01036 ? 4 : 0;
  numCount = Le16(6);
  strCount = Le16(8);
  if (!width || (names | bools | numCount | strCount | size) < 0) return false;
  numAt = 12 + names + bools;
  numAt += numAt & 1;  // numbers start on an even offset
  strAt = numAt + numCount * width;
  tableAt = strAt + 2 * strCount;
  tableEnd = tableAt + size;
  if (tableEnd > n) return false;
  entryLen = n;
  return true;
}

// Reads TERM's entry from the places ncurses looks in; false when none is
// found.
bool ReadEntry(const char* term) {
  const char* dirs[] = {getenv("TERMINFO"), "/etc/terminfo", "/lib/terminfo", "/usr/share/terminfo"};
  if (strchr(term, '/') || strlen(term) > 128) return false;
  for (const char* d : dirs)
    for (int hex = 0; d && *d && hex < 2; hex++) {
      char path[512];
      int n = 0;
      for (const char* s = d; *s && n < 300; s++) path[n++] = *s;
      path[n++] = '/';
      if (hex) {
        path[n++] = "0123456789abcdef"[(uint8_t)term[0] >> 4];
        path[n++] = "0123456789abcdef"[term[0] & 15];
      } else {
        path[n++] = term[0];
      }
      path[n++] = '/';
      for (const char* s = term; *s; s++) path[n++] = *s;
      path[n] = 0;
      int fd = open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
      if (fd < 0) continue;
      n = (int)read(fd, entry, sizeof entry - 1);
      close(fd);
      if (n > 0) entry[n] = 0;
      if (Layout(n)) return true;
    }
  return false;
}

// Whether the entry's extended capabilities name Ss (the cursor's shape).
// Their names end the entry, each after the NUL that ends what precedes it.
bool CanShape() {
  for (int i = tableEnd; i + 4 <= entryLen; i++)
    if (!memcmp(entry + i, "\0Ss", 4)) return true;
  return false;
}

// t: TERM ("" when unset); dumb: TERM is unset, empty or "dumb".
bool Colourless(const char* t, bool dumb) {
  const char* no = getenv("NO_COLOR");
  if (no && *no) return true;
  if (dumb) return true;
  if (t[0] == 'v' && t[1] == 't' && t[2] >= '0' && t[2] <= '9') {
    int n = 0;
    for (const char* s = t + 2; *s >= '0' && *s <= '9' && n < 1000; s++) n = n * 10 + *s - '0';
    if (n >= 52 && n <= 320) return true;
  }
  // An unknown terminal is taken to have colour.
  return entryLen && (numCount <= 13 || Le(entry + numAt + 13 * width, width) < 8);
}

bool Utf8Locale() {
  const char* names[] = {"LC_ALL", "LC_CTYPE", "LANG"};
  for (const char* n : names) {
    const char* v = getenv(n);
    if (v && *v) return Contains(v, "utf-8") || Contains(v, "utf8");
  }
  return false;
}

// ---- output -------------------------------------------------------------------
// A frame is gathered here and sent in one write.

uint8_t outBuf[8192];
int outUsed;

void Flush(Kit& k) {
  for (int at = 0; at < outUsed && k.outFd >= 0;) {
    ssize_t n = write(k.outFd, outBuf + at, outUsed - at);
    if (n > 0) {
      at += (int)n;
      k.bytesOut += (uint32_t)n;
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
  if (k.mono) {
    // As a monochrome adapter shows attributes.
    if ((a & 0x77) == 0x70) Out(k, ";7");
    if (fg & 8) Out(k, ";1");
    if ((a & 0x77) == 0x01) Out(k, ";4");
  } else if (k.truecolour) {
    Rgb(k, 38, fg);
    Rgb(k, 48, bg);
  } else {
    Param(k, (fg & 8 ? 90 : 30) + Ansi(fg & 7));
    Param(k, 40 + Ansi(bg));
  }
  Out(k, "m");
  k.sgr = (uint16_t)(0x100 | a);
}

void Glyph(Kit& k, uint8_t c, bool& lines) {
  uint8_t g[3];
  int n = 1;
  if (k.utf8) {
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

// ---- keys -------------------------------------------------------------------
// Terminal sequences per family: the bytes after Esc and the scan code.

struct KeySeq {
  char seq[5];
  uint8_t scan;
};

enum : uint8_t {
  F1 = 59, F2, F3, F4, F5, F6, F7, F8, F9, F10,
  Home = 71, Up, PgUp, Left = 75, Right = 77, End = 79, Down, PgDn, Insert, Delete
};

const KeySeq Families[] = {
    // xterm and its kin, both cursor-key modes; screen and tmux send these too.
    {"[A", Up},     {"[B", Down},   {"[C", Right},  {"[D", Left},   {"[H", Home},
    {"[F", End},    {"OA", Up},     {"OB", Down},   {"OC", Right},  {"OD", Left},
    {"OH", Home},   {"OF", End},    {"OP", F1},     {"OQ", F2},     {"OR", F3},
    {"OS", F4},     {"[15~", F5},   {"[17~", F6},   {"[18~", F7},   {"[19~", F8},
    {"[20~", F9},   {"[21~", F10},  {"[2~", Insert}, {"[3~", Delete}, {"[5~", PgUp},
    {"[6~", PgDn},
    // VT220, screen and tmux: the editing keypad's Home and End, F1 to F4.
    {"[1~", Home}, {"[4~", End}, {"[11~", F1}, {"[12~", F2}, {"[13~", F3}, {"[14~", F4},
    // rxvt: Home and End; its F keys are the VT220 ones.
    {"[7~", Home}, {"[8~", End},
    // The Linux console: F1 to F5; the rest as VT220.
    {"[[A", F1}, {"[[B", F2}, {"[[C", F3}, {"[[D", F4}, {"[[E", F5},
};

// The key capabilities of a terminfo entry (their string numbers) and the
// scan codes they stand for; 14, the PC's Backspace, is delivered as 8. The
// keys the screens act on come first: where an entry gives one string to
// two keys, the first of them wins.
const uint8_t KeyCaps[][2] = {
    {55, 14},   {59, Delete}, {61, Down}, {66, F1},  {67, F10},  {71, F5},  {76, Home},
    {77, Insert}, {79, Left}, {81, PgDn}, {82, PgUp}, {83, Right}, {87, Up}, {164, End},
    {68, F2},   {69, F3},     {70, F4},   {72, F6},  {73, F7},   {74, F8},  {75, F9},
};
enum : int { KeyCapCount = sizeof KeyCaps / sizeof *KeyCaps };
const char* keyStr[KeyCapCount];  // what TERM's entry says each sends; null: nothing known

// The scan code of a sequence (the n bytes after Esc), or 0.
uint8_t Lookup(const uint8_t* s, int n) {
  for (const KeySeq& q : Families)
    if ((int)strlen(q.seq) == n && !memcmp(q.seq, s, n)) return q.scan;
  return 0;
}

// A UTF-8 character: its code page 437 byte, or nothing.
int DecodeUtf8(const uint8_t* in, int len, bool final, uint8_t* out, int& outLen) {
  uint8_t c = in[0];
  int n = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 ? 2 : 1;
  if (n == 1 || c > 0xF4) return 1;  // a stray byte
  uint32_t u = c & (0x7F >> n);
  for (int i = 1; i < n; i++) {
    if (i >= len) return final ? i : 0;
    if ((in[i] & 0xC0) != 0x80) return i;  // broken off: the next byte is a key of its own
    u = u << 6 | (in[i] & 63);
  }
  int b = Cp437FromUnicode(u);
  if (b >= 0) {
    out[0] = (uint8_t)b;
    outLen = 1;
  }
  return n;
}

void PopTo(Kit& k, int used) {
  k.pendLen = (uint8_t)(k.pendLen - used);
  memmove(k.pend, k.pend + used, k.pendLen);
}

// Decodes the pending input into the ring while there is room for a key.
void Decode(Kit& k, bool final) {
  while (k.pendLen && k.keyCount <= sizeof k.keys - 2) {
    uint8_t out[2];
    int n = 0, used = DecodeKey(k.pend, k.pendLen, final, out, n);
    if (!used) {
      if (k.pendLen < sizeof k.pend) return;
      // A sequence longer than the buffer: keep its introducer and a
      // parameter byte no known key has, so that it is dropped at its end.
      k.pend[2] = '<';
      k.pendLen = 3;
      return;
    }
    for (int i = 0; i < n; i++) KitPushKey(k, out[i]);
    PopTo(k, used);
  }
}

// Reads what input there is, waiting up to ms for it. False when nothing
// came; the end of input is noted.
bool Fill(Kit& k, int ms) {
  pollfd p[2] = {{k.inFd, POLLIN, 0}, {wake[0], POLLIN, 0}};
  if (k.pendLen >= sizeof k.pend || poll(p, 2, ms) <= 0) return false;
  uint8_t drop[16];
  if (p[1].revents)
    while (read(wake[0], drop, sizeof drop) > 0) {
    }
  if (!p[0].revents) return false;
  ssize_t n = read(k.inFd, k.pend + k.pendLen, sizeof k.pend - k.pendLen);
  if (n > 0) {
    k.pendLen = (uint8_t)(k.pendLen + n);
    return true;
  }
  if (n == 0 || (errno != EINTR && errno != EAGAIN)) k.inputEnded = true;
  return false;
}

// Reads and decodes; a sequence left unfinished gets escDelay ms to
// complete before it counts as typed as it is (a lone Esc is Esc).
void Pump(Kit& k, int ms) {
  Fill(k, ms);
  for (;;) {
    Decode(k, false);
    if (!k.pendLen || k.keyCount > sizeof k.keys - 2) return;
    if (!Fill(k, k.escDelay)) {
      Decode(k, true);
      return;
    }
  }
}

uint8_t PopKey(Kit& k) {
  k.keyCount--;
  return k.keys[k.keyHead++];
}

}  // namespace

// ---- start and stop ---------------------------------------------------------

void KitStart(Kit& k) {
  // Nothing of ours may become a standard descriptor: a closed one is
  // opened on /dev/null before anything else is opened (a closed standard
  // input is then ended input).
  for (int fd = 0; fd < 3; fd++)
    if (struct stat st; fstat(fd, &st) < 0) open("/dev/null", O_RDWR);
  Handle(SIGPIPE, OnWriteFault, 0);
  Handle(SIGXFSZ, OnWriteFault, 0);
  KitInitHeadless(k);
  memset(k.shown, 0xFF, sizeof k.shown);  // unknown: the first clear repaints
  k.inFd = 0;
  k.outFd = 1;
  const char* term = getenv("TERM");
  if (!term) term = "";
  bool dumb = !*term || !strcmp(term, "dumb");
  entryLen = 0;
  if (*term) ReadEntry(term);
  k.mono = Colourless(term, dumb);
  k.dumb = entryLen ? !Capability(10) : dumb;  // cursor_address
  if (CanShape() || Contains(term, "xterm")) giveBack = GiveBackText;
  for (int i = 0; i < KeyCapCount; i++) keyStr[i] = Capability(KeyCaps[i][0]);
  k.utf8 = Utf8Locale();
  const char* ct = getenv("COLORTERM");
  k.truecolour = ct && (!strcmp(ct, "truecolor") || !strcmp(ct, "24bit"));
  if (const char* d = getenv("ESCDELAY"); d && *d) {
    int v = 0;
    for (; *d >= '0' && *d <= '9' && v < 6000; d++) v = v * 10 + *d - '0';
    if (!*d) k.escDelay = (uint16_t)v;
  }
  bool tty = isatty(k.inFd) && tcgetattr(k.inFd, &modes[0]) == 0;
  k.terminal = isatty(k.outFd);
  if (!k.terminal && tty) {
    // Standard output redirected: the screens still go to the terminal, as
    // DOS showed them from video memory, and nothing of them to the file.
    ownFd = open("/dev/tty", O_WRONLY | O_NOCTTY | O_CLOEXEC);
    k.terminal = ownFd >= 0;
    if (k.terminal) k.outFd = ownFd;
  }
  termios o;
  k.onlcr = tcgetattr(k.outFd, &o) == 0 && (o.c_oflag & (OPOST | ONLCR)) == (OPOST | ONLCR);
  if (!k.terminal && !tty) return;
  if (wake[0] < 0 && pipe2(wake, O_CLOEXEC | O_NONBLOCK) != 0) wake[0] = wake[1] = -1;
  drawFd = k.terminal ? k.outFd : -1;
  Handlers(true);
  if (!tty) return;
  modes[1] = modes[0];
  // Output processing stays on, so that plain text ends its lines.
  modes[1].c_iflag &= ~(IXON | ICRNL | INLCR | IGNCR | BRKINT | ISTRIP);
  modes[1].c_lflag &= ~(ECHO | ICANON | ISIG | IEXTEN);
  modes[1].c_cc[VMIN] = 1;
  modes[1].c_cc[VTIME] = 0;
  heldFd = k.inFd;
  saved = &modes[0];
  k.rawInput = tcsetattr(k.inFd, TCSANOW, &modes[1]) == 0;
  if (!k.rawInput) saved = nullptr;
}

namespace {

// The terminal's colours, cursor and cursor shape as they were.
void GiveBackShown(Kit& k) {
  if (k.terminal && !k.plain) KitSendPlain(k, (const uint8_t*)giveBack, (int)strlen(giveBack));
}

bool Size(const Kit& k, int& cols, int& rows) {
  winsize w;
  if (ioctl(k.outFd, TIOCGWINSZ, &w) != 0 || !w.ws_col || !w.ws_row) return false;
  cols = w.ws_col;
  rows = w.ws_row;
  return true;
}

}  // namespace

void KitStop(Kit& k) {
  k.placeCursor = true;  // the shell's prompt follows at the kit's cursor
  KitPresent(k);
  // Draining, never flushing: stuffed keys stay for the shell.
  if (k.rawInput) tcsetattr(k.inFd, TCSADRAIN, &modes[0]);
  GiveBackShown(k);
  if (saved || drawFd >= 0) Handlers(false);
  saved = nullptr;
  giveBack = GiveBackText + 5;
  memset(keyStr, 0, sizeof keyStr);
  if (ownFd >= 0) close(ownFd);
  heldFd = drawFd = ownFd = -1;
  k.rawInput = k.terminal = false;
}

int KitCannotShow(const Kit& k) {
  int cols = ScreenCols, rows = ScreenRows;
  if (!k.terminal) return 0;
  if (k.dumb) return 1;
  Size(k, cols, rows);
  return cols < ScreenCols || rows < ScreenRows ? 2 : 0;
}

void KitSendPlain(Kit& k, const uint8_t* bytes, int n) {
  if (k.outFd < 0) return;
  Out(k, bytes, n);
  Flush(k);
}

// ---- presenting -------------------------------------------------------------

namespace {

// Moves the terminal's cursor to 1-based (x, y); from where it is known to
// stand, one column back is a backspace.
void MoveTo(Kit& k, int x, int y) {
  int at = k.cursorAt, to = y * 256 + x;
  if (at == to) return;
  if (at == to + 1 && x < ScreenCols) {
    Out(k, "\b");
  } else {
    Out(k, "\33[");
    Number(k, y);
    Param(k, x);
    Out(k, "H");
  }
  k.cursorAt = (uint16_t)to;
}

}  // namespace

void KitPresent(Kit& k) {
  if (repaintWanted) {
    repaintWanted = 0;
    k.repaint = true;
    k.small = false;  // a resize: show the notice afresh if it is still needed
  }
  if (!k.terminal || k.plain) return;
  bool all = k.repaint, lines = false;
  if (all) {
    int cols = ScreenCols, rows = ScreenRows;
    bool known = Size(k, cols, rows);
    // The screen does not fit: a notice instead, until a resize makes room;
    // the run goes on. Given back or handed over, the screen is drawn as it
    // is, so that its last words stay.
    bool fits = (cols >= ScreenCols && rows >= ScreenRows) || k.placeCursor;
    if (!fits && k.small) return;
    if (!k.pushed && known) {
      // Line feeds from the cursor's row push it and every row above into
      // the scrollback before the first clear.
      k.pushed = true;
      for (int i = 0; i < rows; i++) Out(k, "\n");
    }
    Out(k, "\33[0m\33(B\33[H\33[2J");
    if (Shapes()) Out(k, "\33[3 q");  // the normal cursor of DOS: a blinking underline
    k.sgr = 0;
    k.cursorSent = 0;
    k.cursorAt = 0x101;
    if (!fits) {
      Out(k, "\33[?25lNeeds at least 80 x 25");
      k.small = true;
      k.cursorAt = 0;
      Flush(k);
      return;
    }
    k.small = false;
  }
  for (int i = 0; i < ScreenBytes; i += 2) {
    uint8_t c = k.cells[i], a = k.cells[i + 1];
    if (!all && c == k.shown[i] && a == k.shown[i + 1]) continue;
    int x = i % 160 / 2 + 1;
    MoveTo(k, x, i / 160 + 1);
    if (k.sgr != (0x100 | a)) Sgr(k, a);
    Glyph(k, c, lines);
    k.shown[i] = c;
    k.shown[i + 1] = a;
    // Past the last column a terminal may wait to wrap: only the row is
    // known (column 81 stands for it).
    k.cursorAt++;
  }
  if (lines) Out(k, "\33(B");
  // A start line beyond the character cell hides the cursor. Where it stands
  // matters only when it shows (or the terminal is about to be given back);
  // what the terminal already knows is not sent again.
  uint8_t visible = k.cursorStart > (k.MonoScreen ? 13 : 7) ? 1 : 2;
  if (visible == 2 || k.placeCursor) MoveTo(k, k.curX, k.curY);
  if (k.cursorSent != visible) Out(k, visible == 1 ? "\33[?25l" : "\33[?25h");
  k.cursorSent = visible;
  k.placeCursor = false;
  Flush(k);
  k.repaint = false;
}

void KitIdle(Kit& k) {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  uint64_t ms = (uint64_t)t.tv_sec * 1000 + (uint64_t)t.tv_nsec / 1000000;
  if (ms - k.lastPresentMs < 33) return;
  k.lastPresentMs = ms;
  KitPresent(k);
}

// ---- keys ---------------------------------------------------------------------

int DecodeKey(const uint8_t* in, int len, bool final, uint8_t* out, int& outLen) {
  outLen = 0;
  if (len <= 0) return 0;
  // The terminal's own key strings first: the longest the input starts
  // with, once no longer one can still arrive. One longer than the input
  // buffer never arrives whole: waiting for it would cut typed text.
  int best = 0;
  uint8_t hit = 0;
  for (int i = 0; i < KeyCapCount; i++) {
    const char* s = keyStr[i];
    int n = s ? (int)strlen(s) : 0, m = n < len ? n : len;
    if (!n || n > (int)sizeof Kit::pend || memcmp(in, s, m)) continue;
    if (m < n) {
      if (!final) return 0;
    } else if (n > best) {
      best = n;
      hit = KeyCaps[i][1];
    }
  }
  if (best) {
    out[0] = hit == 14 ? 8 : 0;
    out[1] = hit;
    outLen = hit == 14 ? 1 : 2;
    return best;
  }
  uint8_t c = in[0];
  if (c >= 0x80) return DecodeUtf8(in, len, final, out, outLen);
  if (c != 27) {
    if (c == 127) c = 8;  // Backspace
    if (c == 10) c = 13;  // Enter
    out[0] = c;
    out[1] = 3;  // NUL is Ctrl+@, an extended key on the PC
    outLen = c ? 1 : 2;
    return 1;
  }
  if (len == 1 || in[1] == 27) {
    if (len == 1 && !final) return 0;
    out[0] = 27;
    outLen = 1;
    return 1;
  }
  if (in[1] != '[' && in[1] != 'O') return 2;  // Alt and a key: dropped
  int i = 2;
  if (in[1] == '[' && len > 2 && in[2] == '[') i = 3;  // the Linux console's F1 to F5
  while (i < len && in[i] >= 0x20 && in[i] <= 0x3F) i++;
  if (i == len) return final ? len : 0;
  if (in[i] < 0x40 || in[i] > 0x7E) return i;  // broken off: the byte is a key of its own
  int n = i + 1;
  uint8_t f = in[i];
  if (in[1] == 'O' && n == 3 && (f == 'M' || (f >= 'j' && f <= 'y'))) {
    out[0] = (uint8_t)(f - 0x40);  // the keypad in application mode: Enter, * + , - . / 0-9
    outLen = 1;
  } else if (uint8_t scan = Lookup(in + 1, n - 1)) {
    out[0] = 0;
    out[1] = scan;
    outLen = 2;
  }
  return n;  // unknown sequences end here, dropped whole
}

void KitPushKey(Kit& k, uint8_t b) {
  if (k.keyCount >= sizeof k.keys) return;
  k.keys[(uint8_t)(k.keyHead + k.keyCount)] = b;
  k.keyCount++;
}

bool KeyWaiting(Kit& k) {
  KitPresent(k);
  if (k.inFd < 0) return k.keyCount || !k.moreKeys || !k.moreKeys(k, false);
  if (!k.keyCount && !k.inputEnded) Pump(k, 0);
  return k.keyCount || k.inputEnded;
}

void KitWaitForInput(Kit& k) {
  KitPresent(k);
  if (k.keyCount || k.inputEnded) return;
  if (k.inFd < 0) {
    if (!k.moreKeys || !k.moreKeys(k, true)) k.inputEnded = true;
    return;
  }
  Pump(k, -1);
}

uint8_t KitReadKey(Kit& k) {
  KitPresent(k);
  for (;;) {
    if (k.keyCount) return PopKey(k);
    if (k.inputEnded) return 27;  // every screen has Esc as its way out
    if (k.inFd < 0) {
      if (!k.moreKeys || !k.moreKeys(k, true)) k.inputEnded = true;
      continue;
    }
    Pump(k, -1);
    if (repaintWanted) KitPresent(k);
  }
}

bool StuffKeys(Kit& k, const Text& keys) {
  int n = keys.len < 16 ? keys.len : 16, i = 0;
  while (i < n && ioctl(k.inFd, TIOCSTI, &keys.ch[i]) == 0) i++;
  return i == n;
}

void KitExec(Kit& k, const Text& path, const Text& tail) {
  k.placeCursor = true;
  KitPresent(k);
  lent = 1;
  if (k.rawInput) tcsetattr(k.inFd, TCSADRAIN, &modes[0]);
  GiveBackShown(k);
  k.sgr = 0;
  DosExec(path, tail);
  lent = 0;
  if (k.rawInput) tcsetattr(k.inFd, TCSANOW, &modes[1]);
  k.repaint = true;
  KitPresent(k);
}
