// The Linux layer's start and stop: the terminal found, taken into raw mode
// and given back, and lent to a program run from here.
//
// KitStart first opens /dev/null on any of the standard descriptors 0 to 2
// that is closed. It draws on standard output when that is a terminal, else
// on the controlling terminal when standard input is one, and puts the
// input terminal in raw mode (restored on every way out). It reads
// NO_COLOR, TERM (its terminfo entry: colours, cursor addressing, cursor
// shapes, key strings), COLORTERM, ESCDELAY and the locale. KitStop
// restores the terminal's mode, shows the cursor and resets the colours and
// the cursor's shape; KitExec hands the terminal over in its normal mode
// and repaints the whole screen after.
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include "platform/dos.h"
#include "platform/linux/sys.h"
#include "platform/linux/tty.h"

using namespace tty;

void KitLayerInit(Kit& k) {
  memcpy(k.layer.shown, k.cells, sizeof k.layer.shown);
  k.layer.inFd = k.layer.outFd = -1;
  k.layer.escDelay = 100;  // Esc still feels immediate; a slow link's split sequence holds
}

void KitStart(Kit& k) {
  // Nothing of ours may become a standard descriptor: a closed one is
  // opened on /dev/null before anything else is opened (a closed standard
  // input is then ended input).
  for (int fd = 0; fd < 3; fd++)
    if (struct stat st; fstat(fd, &st) < 0) SysOpen("/dev/null", O_RDWR);
  CatchWriteFaults();
  KitInitHeadless(k);
  memset(k.layer.shown, 0xFF, sizeof k.layer.shown);  // unknown: the first clear repaints
  k.layer.inFd = 0;
  k.layer.outFd = 1;
  const char* term = getenv("TERM");
  if (!term) term = "";
  bool dumb = !*term || !strcmp(term, "dumb");
  ReadEntry(term);
  k.monoDisplay = Colourless(term, dumb);
  k.layer.dumb = HaveEntry() ? !Capability(CapCursorAddress) : dumb;
  ReadKeyStrings(k.layer.keyStrings);
  k.layer.utf8 = Utf8Locale();
  const char* ct = getenv("COLORTERM");
  k.layer.truecolour = ct && (!strcmp(ct, "truecolor") || !strcmp(ct, "24bit"));
  if (const char* d = getenv("ESCDELAY"); d && *d) {
    int v = 0;
    for (; *d >= '0' && *d <= '9' && v < 6000; d++) v = v * 10 + *d - '0';
    if (!*d) k.layer.escDelay = (uint16_t)v;
  }
  // A terminal is what answers tcgetattr (as isatty asks it).
  bool inTty = tcgetattr(k.layer.inFd, &modes[0]) == 0;
  termios o;
  k.layer.terminal = tcgetattr(k.layer.outFd, &o) == 0;
  if (!k.layer.terminal && inTty) {
    // Standard output redirected: the screens still go to the terminal, as
    // DOS showed them from video memory, and nothing of them to the file.
    ownFd = SysOpen("/dev/tty", O_WRONLY | O_NOCTTY | O_CLOEXEC);
    k.layer.terminal = ownFd >= 0;
    if (k.layer.terminal) k.layer.outFd = ownFd;
  }
  k.layer.onlcr =
      tcgetattr(k.layer.outFd, &o) == 0 && (o.c_oflag & (OPOST | ONLCR)) == (OPOST | ONLCR);
  if (!k.layer.terminal && !inTty) return;
  if (wake[0] < 0 && SysPipe2(wake, O_CLOEXEC | O_NONBLOCK) != 0) wake[0] = wake[1] = -1;
  drawFd = k.layer.terminal ? k.layer.outFd : -1;
  Handlers(true);
  if (!inTty) return;
  modes[1] = modes[0];
  // Output processing stays on, so that plain text ends its lines.
  modes[1].c_iflag &= ~(IXON | ICRNL | INLCR | IGNCR | BRKINT | ISTRIP);
  modes[1].c_lflag &= ~(ECHO | ICANON | ISIG | IEXTEN);
  modes[1].c_cc[VMIN] = 1;
  modes[1].c_cc[VTIME] = 0;
  heldFd = k.layer.inFd;
  saved = &modes[0];
  k.layer.rawInput = tcsetattr(k.layer.inFd, TCSANOW, &modes[1]) == 0;
  if (!k.layer.rawInput) saved = nullptr;
  // The shape is set only where the one the terminal had can be given
  // back, and asked only of a terminal that takes shapes: its entry says so
  // (Ss), or without one its name, or it is tmux, whatever its TERM. Others
  // might show the question (xterm in its VT52 mode, whose entry has no Ss),
  // and GNU screen does, whatever its entry says. Asked as the first
  // screen is drawn (KitPresent), so that a start-up refusal sends no
  // escape sequence and waits for no answer.
  bool tmux = getenv("TMUX"), screen = getenv("STY") || (!tmux && Contains(term, "screen"));
  k.layer.ask = k.layer.rawInput && k.layer.terminal && !screen &&
                (tmux || CanShape() || (!HaveEntry() && Contains(term, "xterm")));
}

namespace {

// The terminal's colours, cursor and cursor shape as they were.
void GiveBackShown(Kit& k) {
  if (k.layer.terminal && !k.plain)
    KitSendPlain(k, (const uint8_t*)giveBack, (int)strlen(giveBack));
}

}  // namespace

void KitStop(Kit& k) {
  k.layer.placeCursor = true;  // the shell's prompt follows at the kit's cursor
  KitPresent(k);
  GiveBackTyped(k);
  // Draining, never flushing: stuffed keys stay for the shell.
  if (k.layer.rawInput) tcsetattr(k.layer.inFd, TCSADRAIN, &modes[0]);
  GiveBackShown(k);
  if (saved || drawFd >= 0) Handlers(false);
  saved = nullptr;
  SetShapes(-1);
  k.layer.keyStrings = KeyStrings{};
  if (ownFd >= 0) close(ownFd);
  heldFd = drawFd = ownFd = -1;
  k.layer.rawInput = k.layer.terminal = false;
}

CannotShow KitCannotShow(const Kit& k) {
  int cols = ScreenCols, rows = ScreenRows;
  if (!k.layer.terminal) return ShowsTheScreens;
  if (k.layer.dumb) return CannotAddress;
  Size(k, cols, rows);
  return cols < ScreenCols || rows < ScreenRows ? TooSmall : ShowsTheScreens;
}

void KitExec(Kit& k, const Text& path, const Text& tail) {
  k.layer.placeCursor = true;
  KitPresent(k);
  lent = 1;
  if (k.layer.rawInput) tcsetattr(k.layer.inFd, TCSADRAIN, &modes[0]);
  GiveBackShown(k);
  k.layer.sgr = 0;
  DosExec(path, tail);
  lent = 0;
  if (k.layer.rawInput) tcsetattr(k.layer.inFd, TCSANOW, &modes[1]);
  k.layer.repaint = true;
  KitPresent(k);
}
