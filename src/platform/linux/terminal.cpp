// The Linux layer: the terminal's mode, and the signals that could leave it
// in raw mode. Every way out gives the terminal back first.
#include <errno.h>
#include <signal.h>
#include <string.h>
#include <termios.h>
#include <unistd.h>

#include "platform/linux/tty.h"

namespace tty {

termios modes[2];
const termios* saved = nullptr;
int heldFd = -1;
int drawFd = -1;
int ownFd = -1;
volatile sig_atomic_t repaintWanted;
volatile sig_atomic_t lent;
volatile sig_atomic_t drawn;
int wake[2] = {-1, -1};

// Cursor shape, colours, cursor, character set. The shape is given back
// only where the kit set it: giveBack then starts at the beginning.
char GiveBackText[] = "\33[0 q\33[0m\33[?25h\33(B";
const char* giveBack = GiveBackText + 5;

bool Shapes() { return giveBack == GiveBackText; }

void SetShapes(int shape) {
  GiveBackText[2] = (char)('0' + shape);
  giveBack = GiveBackText + (shape < 0 ? 5 : 0);
}

namespace {

// The terminal as it was, for the shell's words ("Terminated", "Stopped",
// its prompt): those follow on a line of their own below the screen, in the
// terminal's own colours.
void GiveBack() {
  if (saved) tcsetattr(heldFd, TCSANOW, saved);
  if (drawFd >= 0) (void)!write(drawFd, giveBack, strlen(giveBack));
  if (drawn && drawFd >= 0) (void)!write(drawFd, "\33[25H\n", 6);
}

// Installed with SA_RESETHAND: the signal sent again takes its default
// action. None of these endings is the installer's own.
void OnQuit(int sig) {
  GiveBack();
  kill(getpid(), sig);  // one thread: raise's blocking and thread lookup buy nothing
}

void OnContinue(int);
void Handle(int sig, void (*h)(int), int flags);
const int StopFlags = SA_RESTART | SA_RESETHAND | SA_NODEFER;
volatile sig_atomic_t continued;  // a SIGCONT came since the stop began

// Stops with the signal that came, so that the shell reports it (status
// 148, not SIGSTOP's 147): installed with StopFlags, the handler finds the
// signal's default action back and the signal unblocked, and raising it
// stops the process there. The kernel drops that stop in a process group no
// shell controls (nobody there could continue it as a job): SIGSTOP then
// stops it all the same. Once continued, the handler is put back.
void OnStop(int sig) {
  int e = errno;
  GiveBack();
  continued = 0;
  kill(getpid(), sig);
  if (!continued) kill(getpid(), SIGSTOP);
  Handle(sig, OnStop, StopFlags);
  errno = e;
}

void WantRepaint() {
  repaintWanted = 1;
  if (wake[1] >= 0) (void)!write(wake[1], "", 1);
}

void OnContinue(int) {
  int e = errno;
  continued = 1;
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

#define BIT(s) (1ull << ((s)-1))
// Signals with handlers of their own, or whose default does not end the run.
const uint64_t Apart = BIT(SIGTSTP) | BIT(SIGCONT) | BIT(SIGWINCH) | BIT(SIGCHLD) | BIT(SIGURG) |
                       BIT(SIGTTIN) | BIT(SIGTTOU) | BIT(SIGPIPE) | BIT(SIGXFSZ);

}  // namespace

// Every signal that ends the run gives the terminal back first and then
// ends it as it would have (128 + the signal for the shell).
void Handlers(bool on) {
  for (int s = 1; s <= 64; s++)
    if (!(Apart & BIT(s))) Handle(s, on ? OnQuit : SIG_DFL, SA_RESETHAND);
  Handle(SIGTSTP, on ? OnStop : SIG_DFL, StopFlags);
  Handle(SIGCONT, on ? OnContinue : SIG_DFL, SA_RESTART);
  Handle(SIGWINCH, on ? OnResize : SIG_DFL, SA_RESTART);
}

void CatchWriteFaults() {
  Handle(SIGPIPE, OnWriteFault, 0);
  Handle(SIGXFSZ, OnWriteFault, 0);
}

}  // namespace tty
