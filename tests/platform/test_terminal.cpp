// The kit on a pseudo terminal, as the installer starts in a terminal: its
// line ends, the scrollback kept at the first clear, the notice while the
// terminal is too small, and the terminal lent to a program.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <termios.h>
#include <sys/ioctl.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/linux/cp437.h"
#include "platform/kit.h"
#include "support/testutil.h"
#include "terminal_model.h"

namespace {

struct Pty {
  int master = -1, slave = -1;
  Pty(int cols, int rows) {
    master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master >= 0 && grantpt(master) == 0 && unlockpt(master) == 0)
      slave = open(ptsname(master), O_RDWR | O_NOCTTY);
    Resize(cols, rows);
  }
  ~Pty() {
    close(slave);
    close(master);
  }
  void Resize(int cols, int rows) {
    winsize w = {};
    w.ws_col = (unsigned short)cols;
    w.ws_row = (unsigned short)rows;
    ioctl(master, TIOCSWINSZ, &w);
  }
  // What the terminal was sent, once nothing more arrives for a while.
  std::string Read() {
    std::string s;
    char b[4096];
    pollfd p = {master, POLLIN, 0};
    while (poll(&p, 1, 100) > 0) {
      ssize_t n = read(master, b, sizeof b);
      if (n <= 0) break;
      s.append(b, (size_t)n);
    }
    return s;
  }
};

// The kit started with the pseudo terminal as its standard input and
// output, as the installer starts in a terminal.
class OnPty : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_GE(pty.slave, 0); }
  void TearDown() override {
    if (started) KitStop(k);
  }
  // Standard input and output are the terminal's until Restore.
  void Swap() {
    in = dup(0);
    out = dup(1);
    dup2(pty.slave, 0);
    dup2(pty.slave, 1);
  }
  void Restore() {
    dup2(in, 0);
    dup2(out, 1);
    close(in);
    close(out);
  }
  // where: STY and TMUX, set when inside GNU screen or tmux.
  void Start(const char* term = "screen", const char* terminfo = nullptr, const char* sty = nullptr,
             const char* tmux = nullptr) {
    Env env({{"TERM", term},
             {"TERMINFO", terminfo},
             {"NO_COLOR", nullptr},
             {"LANG", "C.UTF-8"},
             {"STY", sty},
             {"TMUX", tmux}});
    Swap();
    KitStart(k);
    Restore();
    started = true;
    k.layer.inFd = k.layer.outFd = pty.slave;
  }
  Pty pty{80, 25};
  Kit k;
  bool started = false;
  int in = -1, out = -1;
};

// A terminal that ends a line feed with CR itself gets one CR LF a line.
TEST_F(OnPty, ARefusalLineEndsInOneCrLf) {
  Start();
  KitWriteLn(k, T("No parameters are applicable"));
  EXPECT_EQ(pty.Read(), "No parameters are applicable\r\n");
}

// Line feeds from the cursor's row push it and the rows above into the
// scrollback before the first clear; later repaints push nothing.
TEST_F(OnPty, TheFirstClearKeepsWhatTheTerminalShowedInItsScrollback) {
  pty.Resize(100, 30);
  Start();
  KitWriteLn(k, T("earlier"));
  ClearWindow(k);
  KitPresent(k);
  std::string lineFeeds;
  for (int i = 0; i < 30; i++) lineFeeds += "\r\n";  // the terminal adds the CR
  std::string first = pty.Read(), want = "earlier\r\n" + lineFeeds + Clear;
  EXPECT_EQ(first.substr(0, want.size()), want);
  k.layer.repaint = true;
  KitPresent(k);
  EXPECT_EQ(pty.Read().substr(0, Clear.size()), Clear);
}

// Smaller than the screen: a notice instead of a clipped screen, while the
// run goes on; with room again, the whole screen.
TEST_F(OnPty, ANoticeWhileTheTerminalIsTooSmall) {
  Start();
  ClearWindow(k);
  PutText(k, T("field"), 18, 13, 0x70);
  KitPresent(k);
  pty.Read();
  pty.Resize(70, 20);
  k.layer.repaint = true;  // as a resize asks (this terminal is not ours to be told)
  KitPresent(k);
  EXPECT_EQ(pty.Read(), Clear + Esc + "[?25lNeeds at least 80 x 25");
  PutText(k, T("X"), 18, 13, 0x70);
  KitPresent(k);
  EXPECT_EQ(pty.Read(), "");
  pty.Resize(80, 25);
  KitPresent(k);
  std::string sent = pty.Read();
  EXPECT_EQ(sent.substr(0, Clear.size()), Clear);
  Term t;
  t.Feed(sent);
  ExpectShows(t, k);
}

// Given back while the terminal is too small, the screen is drawn as it is,
// its last words included: row after row by absolute moves, never by a line
// feed that would scroll its top away.
TEST_F(OnPty, GivenBackOnATerminalTooSmallTheScreenDoesNotScroll) {
  pty.Resize(80, 20);
  Start();
  ClearWindow(k);
  PutText(k, T("Quarnel installation cancelled."), 1, 1, 0x07);
  PutText(k, T("the last row"), 25, 1, 0x07);
  KitPresent(k);
  EXPECT_NE(pty.Read().find("Needs at least 80 x 25"), std::string::npos);
  KitStop(k);
  started = false;
  std::string sent = pty.Read();
  size_t drawn = sent.find(Clear);
  ASSERT_NE(drawn, std::string::npos);
  EXPECT_EQ(sent.find('\n', drawn), std::string::npos);
  EXPECT_NE(sent.find("the last row", drawn), std::string::npos);
}

// KitExec: exactly the cursor's place and the give-back sequence before the
// program runs, in the mode the terminal had before the kit took it; raw
// mode and a whole repaint after it.
TEST_F(OnPty, KitExecHandsTheTerminalOverInItsOwnMode) {
  TempDir dir;
  std::string pts = ptsname(pty.master);
  ASSERT_EQ(std::system(("stty -g < " + pts + " > before").c_str()), 0);
  dir.Write("prog", "#!/bin/sh\nstty -g > seen\nprintf ran\n");
  chmod("prog", 0755);
  Start();
  ClearWindow(k);
  PutText(k, T("on the screen"), 3, 3, 0x1E);
  KitPresent(k);
  pty.Read();
  MoveCursorAbs(k, 5, 7);
  Swap();  // the program runs on the installer's standard descriptors
  KitExec(k, Txt(dir.path() + "/prog"), T(""));
  Restore();
  std::string sent = pty.Read();
  termios now;
  ASSERT_EQ(tcgetattr(pty.slave, &now), 0);
  EXPECT_EQ(now.c_lflag & (ICANON | ECHO | ISIG), 0u);
  const std::string handOver = Cup(7, 5) + GiveBack;
  EXPECT_EQ(sent.substr(0, handOver.size() + 3 + Clear.size()), handOver + "ran" + Clear);
  Term t;
  t.Feed(sent.substr(handOver.size() + 3));
  ExpectShows(t, k);
  EXPECT_EQ(dir.Read("seen"), dir.Read("before"));
}

// ---- the cursor's shape the terminal had ----------------------------------------

const std::string Question = Esc + "P$q q" + Esc + "\\" + Esc + "[c";
std::string ShapeIs(char ps) { return Esc + "P1$r" + ps + " q" + Esc + "\\"; }
const std::string Attributes = Esc + "[?64;1;2;6;9;15;16;17;18;21;22;28c";  // xterm's

// A terminal that takes shapes (its entry has Ss, or its name says xterm,
// or it is tmux) is asked for the one it has, as the first screen is
// drawn; the screens' underline is set where the attributes were answered,
// and the shape the terminal gave back, or where it did not say, DECSCUSR
// 0. Keys typed around the answers are kept; an answer that comes too late
// is no key. Nothing is asked of other terminals, nor set, nor of GNU
// screen, which shows the question.
TEST_F(OnPty, TheCursorsShapeIsAskedAndGivenBack) {
  TempDir dir;
  if (!Tic(dir, OwnEntries)) GTEST_SKIP() << "tic cannot compile terminfo entries";
  // clang-format off
  struct Case {
    const char* what;
    const char* term;
    bool asked;
    std::string answer;  // sent once the question came (at once where none is asked)
    int lateMs;          // or this long after it, once the kit has given up
    char shape;          // given back; 0: no shape is set
    std::string keys;
    const char* sty = nullptr;   // inside GNU screen
    const char* tmux = nullptr;  // inside tmux
  } cases[] = {
      {"xterm by name, no entry", "xterm-qn-nowhere", true, ShapeIs('5') + Attributes, 0, '5', ""},
      {"an entry with Ss", "qn-shape", true, ShapeIs('2') + Attributes, 0, '2', ""},
      {"keys typed around the answers", "xterm-qn-nowhere", true,
       "a" + ShapeIs('1') + "b" + Attributes + "c", 0, '1', "abc"},
      {"Esc and a key typed first", "xterm-qn-nowhere", true, Esc + "[A" + ShapeIs('6') + Attributes, 0, '6',
       std::string("\0H", 2)},
      {"only the attributes answered (VTE)", "xterm-qn-nowhere", true, "\33[?1;2c", 0, '0', ""},
      {"the question not understood", "xterm-qn-nowhere", true, Esc + "P0$r" + Esc + "\\" + Attributes, 0, '0',
       ""},
      {"a shape out of range", "xterm-qn-nowhere", true, ShapeIs('9') + Attributes, 0, '0', ""},
      {"tmux, whatever its entry", "qn-plain", true, "\33[?1;2c", 0, '0', "", nullptr, "/tmp/tmux-0/default,1,0"},
      {"GNU screen, whatever its entry", "qn-shape", false, "k", 0, 0, "k", "1.pts-0.here"},
      {"a screen entry without tmux", "screen.qn-shape", false, "k", 0, 0, "k"},
      {"a screen entry inside tmux", "screen.qn-shape", true, ShapeIs('3') + Attributes, 0, '3', "", nullptr,
       "/tmp/tmux-0/default,1,0"},
      {"GNU screen inside tmux", "screen.qn-shape", false, "k", 0, 0, "k", "1.pts-0.here", "/tmp/tmux-0/default,1,0"},
      {"no answer at all, then a late one", "xterm-qn-nowhere", true, ShapeIs('2') + "x" + Attributes + "y", 900,
       0, "xy"},
      {"no Ss in the entry", "qn-plain", false, "k", 0, 0, "k"},
      {"no Ss in the entry, though the name says xterm", "xterm-qn-plain", false, "k", 0, 0, "k"},
      {"an entry string like the answer's start", "qn-esc-p", true, ShapeIs('4') + Attributes, 0, '4', ""},
      {"neither entry nor name", "qn-nowhere", false, "k", 0, 0, "k"},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string asked;
    std::thread terminal([&] {
      auto end = std::chrono::steady_clock::now() + std::chrono::seconds(c.asked ? 3 : 0);
      while (asked.find(Question) == std::string::npos && std::chrono::steady_clock::now() < end)
        asked += pty.Read();
      std::this_thread::sleep_for(std::chrono::milliseconds(c.lateMs));
      ASSERT_EQ(write(pty.master, c.answer.data(), c.answer.size()), (ssize_t)c.answer.size());
    });
    Start(c.term, dir.path().c_str(), c.sty, c.tmux);
    ClearWindow(k);
    KitPresent(k);
    terminal.join();
    EXPECT_EQ(asked.find(Question) != std::string::npos, c.asked) << asked;
    std::string first = pty.Read();
    // The keys typed meanwhile are read without another key to follow them:
    // the z comes after a while, and only after them.
    std::thread later([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(c.keys.empty() ? 0 : 1000));
      ASSERT_EQ(write(pty.master, "z", 1), 1);
    });
    auto t0 = std::chrono::steady_clock::now();
    std::string keys;
    for (size_t i = 0; i < c.keys.size(); i++) keys += (char)KitReadKey(k);
    auto took = std::chrono::steady_clock::now() - t0;
    for (uint8_t b; (b = KitReadKey(k)) != 'z';) keys += (char)b;
    later.join();
    EXPECT_LT(took, std::chrono::milliseconds(800))
        << "the keys typed meanwhile waited for another key";
    KitStop(k);
    started = false;
    std::string last = pty.Read();
    EXPECT_EQ(keys, c.keys);
    EXPECT_EQ(first.find(Clear + Esc + "[3 q") != std::string::npos, c.shape != 0) << first;
    std::string back = (c.shape ? Esc + "[" + c.shape + " q" : "") + GiveBack;
    ASSERT_GE(last.size(), back.size());
    EXPECT_EQ(last.substr(last.size() - back.size()), back);
    if (!c.shape) {
      EXPECT_EQ((first + last).find(" q"), std::string::npos);
    }
    k = Kit{};
  }
}

// A start-up refusal is plain text and nothing else, also where the
// terminal would be asked for its cursor's shape once a screen is drawn.
TEST_F(OnPty, ARefusalSendsNoEscapeSequence) {
  TempDir dir;
  if (!Tic(dir, OwnEntries)) GTEST_SKIP() << "tic cannot compile terminfo entries";
  for (const char* term : {"xterm-qn-nowhere", "qn-shape"}) {
    SCOPED_TRACE(term);
    Start(term, dir.path().c_str());
    KitWriteLn(k, T("The terminal must be at least 80 x 25 characters"));
    KitStop(k);
    started = false;
    EXPECT_EQ(pty.Read(), "The terminal must be at least 80 x 25 characters\r\n");
    k = Kit{};
  }
}

// A terminal that never answers, while keys come every 48 ms: the first
// screen follows half a second after the question, not once the input
// buffer is full, and every key typed meanwhile is read, in order.
TEST_F(OnPty, TheWaitForAnAnswerEndsHalfASecondAfterTheQuestion) {
  std::atomic<bool> asked{false};
  std::thread typist([&] {
    std::string seen;
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (seen.find(Question) == std::string::npos && std::chrono::steady_clock::now() < end) {
      char b[256];
      pollfd p = {pty.master, POLLIN, 0};
      if (poll(&p, 1, 20) > 0)
        seen.append(b, (size_t)std::max<ssize_t>(0, read(pty.master, b, sizeof b)));
    }
    asked = seen.find(Question) != std::string::npos;
    for (char c = 'a'; c <= 'x'; c++) {  // 24 keys, 1.15 s
      ASSERT_EQ(write(pty.master, &c, 1), 1);
      std::this_thread::sleep_for(std::chrono::milliseconds(48));
    }
  });
  Start("xterm-qn-nowhere");
  ClearWindow(k);
  KitPresent(k);
  uint8_t pending = k.layer.pendLen;
  typist.join();
  EXPECT_TRUE(asked);
  EXPECT_LT(pending, sizeof k.layer.pend) << "the wait went on while keys came";
  std::string keys;
  for (int i = 0; i < 24; i++) keys += (char)KitReadKey(k);
  EXPECT_EQ(keys, "abcdefghijklmnopqrstuvwx");
}

// During long work (the integrity test, the copy) keys are not read, but
// Ctrl+L repaints; what else was typed is left as it came: for the next
// screen, or, once the installer ends, for the shell, ahead of the keys it
// stuffs.
TEST_F(OnPty, CtrlLRepaintsDuringLongWork) {
  struct Case {
    const char* what;
    bool stuff;  // the copy, then the keys for the shell; else the integrity test, then a screen
  } cases[] = {{"the copy", true}, {"the integrity test", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Start();
    ClearWindow(k);
    PutText(k, T("INSTALLATION PROGRESS"), 13, 12, 0x03);
    KitPresent(k);
    pty.Read();
    const std::string typed = "a\x0c\33[Ab";
    ASSERT_EQ(write(pty.master, typed.data(), typed.size()), (ssize_t)typed.size());
    pollfd p = {pty.slave, POLLIN, 0};
    ASSERT_EQ(poll(&p, 1, 1000), 1);
    k.layer.lastPresentMs = 0;  // due
    KitIdle(k);                 // as the bar fills
    std::string sent = pty.Read();
    EXPECT_EQ(sent.substr(0, Clear.size()), Clear) << "a repaint";
    Term t;
    t.Feed(sent);
    ExpectShows(t, k);
    if (c.stuff) {
      if (!StuffKeys(k, T("QN\r"))) GTEST_SKIP() << "this terminal takes no stuffed keys (TIOCSTI)";
      KitStop(k);
      started = false;
      char b[64];
      ssize_t n = read(pty.slave, b, sizeof b);
      EXPECT_EQ(std::string(b, (size_t)std::max<ssize_t>(n, 0)), "a\33[AbQN\r");
    } else {
      std::string keys;
      for (int i = 0; i < 4; i++) keys += (char)KitReadKey(k);
      EXPECT_EQ(keys, std::string("a\0Hb", 4));
      KitStop(k);
      started = false;
      int left = -1;
      EXPECT_EQ(ioctl(pty.slave, FIONREAD, &left), 0);
      EXPECT_EQ(left, 0) << "nothing given back";
    }
    k = Kit{};
  }
}

}  // namespace
