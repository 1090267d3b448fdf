// Presenting the cells on a terminal: the exact bytes sent, and a small
// terminal model that replays them so the result is checked cell by cell.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <termios.h>
#include <sys/ioctl.h>
#include <poll.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/cp437.h"
#include "platform/kit.h"
#include "support/testutil.h"

namespace {

const std::string Esc = "\33";

std::string Cup(int row, int col) { return Esc + "[" + std::to_string(row) + ";" + std::to_string(col) + "H"; }

// A kit presenting into a pipe.
class Present : public ::testing::Test {
 protected:
  void SetUp() override {
    KitInitHeadless(k);
    ASSERT_EQ(pipe(fds), 0);
    fcntl(fds[0], F_SETFL, O_NONBLOCK);
    fcntl(fds[1], F_SETPIPE_SZ, 1 << 20);
    k.outFd = fds[1];
    k.terminal = true;
    k.plain = false;
    k.utf8 = true;
  }
  void TearDown() override {
    close(fds[0]);
    close(fds[1]);
  }
  std::string Sent() {
    std::string s;
    char b[4096];
    ssize_t n;
    while ((n = read(fds[0], b, sizeof b)) > 0) s.append(b, n);
    return s;
  }
  std::string Frame() {
    KitPresent(k);
    return Sent();
  }
  void Cell(int row, int col, uint8_t c, uint8_t a) {
    k.cells[row * 160 + col * 2] = c;
    k.cells[row * 160 + col * 2 + 1] = a;
  }
  // The bytes one changed cell at the top left sends.
  std::string OneCell(uint8_t c, uint8_t a) {
    Cell(0, 0, c, a);
    return Frame();
  }
  Kit k;
  int fds[2];
};

const std::string CursorHome = Cup(1, 1) + Esc + "[?25h";
// After a glyph in the top-left cell the cursor is one column back home.
const std::string BackHome = "\b" + Esc + "[?25h";

TEST_F(Present, OneChangedCellSendsOneMoveAndItsGlyph) {
  Cell(4, 9, 'Z', 0x07);
  EXPECT_EQ(Frame(), Cup(5, 10) + Esc + "[0;37;40mZ" + CursorHome);
  // The terminal keeps its colours and the cursor's visibility between frames.
  Cell(24, 79, 'Y', 0x07);
  EXPECT_EQ(Frame(), Cup(25, 80) + "Y" + Cup(1, 1));
  EXPECT_EQ(k.bytesOut, CursorHome.size() + Cup(5, 10).size() + 11 + Cup(25, 80).size() + 1 + Cup(1, 1).size());
}

TEST_F(Present, WhatTheTerminalKnowsIsNotSentAgain) {
  k.curX = 12;
  k.curY = 3;
  EXPECT_EQ(Frame(), Cup(3, 12) + Esc + "[?25h");
  EXPECT_EQ(Frame(), "");
  // A hidden cursor is not moved about, only hidden.
  k.curX = 40;
  SetCursorShape(k, 9, 0);
  EXPECT_EQ(Frame(), Esc + "[?25l");
  Cell(15, 12, 0xFE, 0x70);
  EXPECT_EQ(Frame(), Cup(16, 13) + Esc + "[0;30;47m\xE2\x96\xA0");
  // Giving the terminal back places the cursor where the prompt follows.
  KitStop(k);
  EXPECT_EQ(Sent(), Cup(3, 40) + Esc + "[0m" + Esc + "[?25h" + Esc + "(B");
}

TEST_F(Present, ColoursChangeOnlyWithTheAttribute) {
  const uint8_t attrs[] = {0x07, 0x07, 0x1E, 0x1E, 0x07};
  for (int i = 0; i < 5; i++) Cell(2, i, (uint8_t)('a' + i), attrs[i]);
  Cell(2, 7, 'f', 0x07);  // after a gap: moved to, same colours
  EXPECT_EQ(Frame(), Cup(3, 1) + Esc + "[0;37;40mab" + Esc + "[0;93;44mcd" + Esc + "[0;37;40me" +
                         Cup(3, 8) + "f" + CursorHome);
}

TEST_F(Present, AttributesAsSgr) {
  struct Case {
    bool mono, truecolour;
    uint8_t attr;
    const char* sgr;
  } cases[] = {
      {false, false, 0x01, "0;34;40"},  // PC blue
      {false, false, 0x04, "0;31;40"},  // PC red
      {false, false, 0x06, "0;33;40"},  // brown
      {false, false, 0x03, "0;36;40"},  // cyan
      {false, false, 0x0E, "0;93;40"},  // yellow: bright brown
      {false, false, 0x0F, "0;97;40"},
      {false, false, 0x70, "0;30;47"},
      {false, false, 0x47, "0;37;41"},
      {false, false, 0x8C, "0;5;91;40"},  // blinking bright red
      {true, false, 0x07, "0"},
      {true, false, 0x03, "0"},
      {true, false, 0x70, "0;7"},
      {true, false, 0x0F, "0;1"},
      {true, false, 0x0E, "0;1"},
      {true, false, 0x01, "0;4"},
      {true, false, 0x09, "0;1;4"},
      {true, false, 0xF0, "0;5;7"},
      {false, true, 0x1E, "0;38;2;255;255;85;48;2;0;0;170"},
      {false, true, 0x06, "0;38;2;170;85;0;48;2;0;0;0"},
      {false, true, 0x78, "0;38;2;85;85;85;48;2;170;170;170"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sgr);
    KitInitHeadless(k);
    k.outFd = fds[1];
    k.terminal = true;
    k.plain = false;
    k.utf8 = true;
    k.mono = c.mono;
    k.truecolour = c.truecolour;
    EXPECT_EQ(OneCell('x', c.attr), Cup(1, 1) + Esc + "[" + c.sgr + "mx" + BackHome);
  }
}

TEST_F(Present, CursorShownUnlessItsStartLiesBeyondTheCell) {
  struct Case {
    bool monoScreen;
    uint8_t start, end;
    bool visible;
  } cases[] = {
      {false, 6, 7, true},    {false, 7, 7, true},    {false, 8, 8, false}, {false, 9, 0, false},
      {true, 11, 13, true},   {true, 9, 13, true},    {true, 13, 13, true}, {true, 14, 14, false},
      {true, 20, 20, false},
  };
  for (const Case& c : cases) {
    k.MonoScreen = c.monoScreen;
    SetCursorShape(k, c.start, c.end);
    k.cursorSent = 0;  // unknown: the terminal must be told either way
    k.cursorAt = 0;
    EXPECT_EQ(Frame(), (c.visible ? Cup(1, 1) + Esc + "[?25h" : Esc + "[?25l"))
        << "mono " << c.monoScreen << " start " << (int)c.start;
  }
}

TEST_F(Present, Utf8Glyphs) {
  struct Case {
    uint8_t c;
    const char* utf8;
  } cases[] = {
      {'A', "A"},           {0x00, " "},          {0x20, " "},          {0xE1, "\xC3\x9F"},
      {0x84, "\xC3\xA4"},   {0xFE, "\xE2\x96\xA0"}, {0xF9, "\xE2\x88\x99"}, {0x01, "\xE2\x98\xBA"},
      {0x03, "\xE2\x99\xA5"}, {0x7F, "\xE2\x8C\x82"}, {0xCD, "\xE2\x95\x90"}, {0xB3, "\xE2\x94\x82"},
      {0xD5, "\xE2\x95\x92"}, {0xBE, "\xE2\x95\x9B"}, {0xC4, "\xE2\x94\x80"}, {0xDA, "\xE2\x94\x8C"},
      {0xB0, "\xE2\x96\x91"}, {0xFF, "\xC2\xA0"},
  };
  std::string move = Cup(1, 1), sgr = Esc + "[0;37;40m", cursor = BackHome;
  for (const Case& c : cases) {
    EXPECT_EQ(OneCell(c.c, 0x07), move + sgr + c.utf8 + cursor) << (int)c.c;
    move = sgr = "";  // the terminal's cursor is known to stand there
    cursor = "\b";
    OneCell('x', 0x07);
  }
}

// Without UTF-8: the VT100 line-drawing set for boxes, ASCII for the rest,
// and the ASCII set back before the frame ends.
TEST_F(Present, LineDrawingAndAsciiWithoutUtf8) {
  k.utf8 = false;
  const uint8_t row[] = {'A', 0xD5, 0xCD, 0xB8, 0x84, 0xE1, 0xFE, 0xF9, 0xB3};
  for (int i = 0; i < 9; i++) Cell(0, i, row[i], 0x07);
  EXPECT_EQ(Frame(), Cup(1, 1) + Esc + "[0;37;40mA" + Esc + "(0lqk" + Esc + "(BaB#." + Esc + "(0x" + Esc +
                         "(B" + CursorHome);
}

TEST_F(Present, PlainModeSendsNoCells) {
  k.plain = true;
  Cell(0, 0, 'x', 0x1E);
  EXPECT_EQ(Frame(), "");
  KitWrite(k, T("No parameters\r\n"));
  EXPECT_EQ(Sent(), "No parameters\r\n");
}

TEST_F(Present, StopGivesTheTerminalBackOnce) {
  Cell(0, 0, 'x', 0x1E);
  k.cursorStart = 9;
  EXPECT_EQ(k.terminal, true);
  KitStop(k);
  EXPECT_EQ(Sent(), Cup(1, 1) + Esc + "[0;93;44mx\b" + Esc + "[?25l" + Esc + "[0m" + Esc + "[?25h" + Esc + "(B");
  KitStop(k);
  EXPECT_EQ(Sent(), "");
}

// Where the terminal's cursor stands is kept from one frame to the next: a
// key typed at the cursor sends its glyph alone, a Backspace steps back over
// the cell it blanks, and a filling bar sends its glyphs one after another.
TEST_F(Present, TheCursorStaysKnownFromOneFrameToTheNext) {
  for (int i = 0; i < 5; i++) Cell(21, 62 + i, ' ', 0x70);  // the agreement field
  MoveCursorAbs(k, 63, 22);
  EXPECT_EQ(Frame(), Cup(22, 63) + Esc + "[0;30;47m     " + Cup(22, 63) + Esc + "[?25h");
  struct Step {
    const char* what;
    int col;  // the field cell written (0-based), or -1
    uint8_t c;
    int cursor;  // the kit's cursor column afterwards (1-based)
    std::string sent;
  } steps[] = {
      {"A typed", 62, 'A', 64, "A"},
      {"G typed", 63, 'G', 65, "G"},
      {"Backspace", 63, ' ', 64, "\b \b"},
      {"Left", -1, 0, 63, "\b"},
      {"a typed over the A", 62, 'a', 64, "a"},
      {"End", -1, 0, 67, Cup(22, 67)},
  };
  for (const Step& st : steps) {
    if (st.col >= 0) Cell(21, st.col, st.c, 0x70);
    k.curX = (uint8_t)st.cursor;
    uint32_t before = k.bytesOut;
    EXPECT_EQ(Frame(), st.sent) << st.what;
    EXPECT_EQ(k.bytesOut - before, st.sent.size()) << st.what;
  }
  SetCursorShape(k, 9, 0);
  EXPECT_EQ(Frame(), Esc + "[?25l");
  const std::string cell = "\xE2\x96\xA0";  // 0xFE, in the field's colours already
  Cell(15, 12, 0xFE, 0x70);
  EXPECT_EQ(Frame(), Cup(16, 13) + cell);
  for (int i = 1; i < 4; i++) {
    Cell(15, 12 + i, 0xFE, 0x70);
    EXPECT_EQ(Frame(), cell) << "bar cell " << i;
  }
}

// ---- a terminal model -------------------------------------------------------
// Larger than the screen, with text on it from before; it understands what
// a present may send: cursor moves, SGR, erase, the two character sets,
// cursor visibility, line ends, backspace and glyphs. A glyph after the last
// column wraps.

struct Term {
  enum { Cols = 100, Rows = 30 };
  std::string glyph[Rows][Cols];
  int attr[Rows][Cols];
  int x = 0, y = 0, cur = -1;
  bool visible = true, lines = false;
  int printed = 0;

  Term() {
    for (auto& r : glyph)
      for (auto& g : r) g = "$";
    for (auto& r : attr)
      for (int& a : r) a = -1;
  }

  int Sgr(const std::vector<int>& ps) {
    int fg = -1, bg = -1, blink = 0;
    auto pc = [](int ansi) { return (ansi & 2) | (ansi >> 2 & 1) | (ansi & 1) << 2; };
    for (int p : ps) {
      if (p == 0) fg = bg = -1, blink = 0;
      else if (p == 5) blink = 1;
      else if (p >= 30 && p <= 37) fg = pc(p - 30);
      else if (p >= 90 && p <= 97) fg = 8 + pc(p - 90);
      else if (p >= 40 && p <= 47) bg = pc(p - 40);
      else ADD_FAILURE() << "SGR " << p;
    }
    return fg < 0 || bg < 0 ? -1 : blink << 7 | bg << 4 | fg;
  }

  void Feed(const std::string& s) {
    for (size_t i = 0; i < s.size();) {
      uint8_t c = s[i];
      if (c == 27 && i + 2 < s.size() && s[i + 1] == '(') {
        lines = s[i + 2] == '0';
        i += 3;
      } else if (c == 27 && s[i + 1] == '[') {
        size_t j = i + 2;
        bool priv = s[j] == '?';
        if (priv) j++;
        std::vector<int> ps{0};
        for (; s[j] >= '0' && s[j] <= ';'; j++)
          if (s[j] == ';') ps.push_back(0);
          else ps.back() = ps.back() * 10 + s[j] - '0';
        char f = s[j];
        i = j + 1;
        if (priv && ps[0] == 25) visible = f == 'h';
        else if (f == 'H') y = (ps[0] ? ps[0] : 1) - 1, x = (ps.size() > 1 ? ps[1] : 1) - 1;
        else if (f == 'm') cur = Sgr(ps);
        else if (f == 'J' && ps[0] == 2) {
          for (auto& r : glyph)
            for (auto& g : r) g = " ";
          for (auto& r : attr)
            for (int& a : r) a = -1;
        } else ADD_FAILURE() << "sequence ending in " << f;
      } else if (c == '\r' || c == '\n') {
        c == '\r' ? x = 0 : y++;
        i++;
      } else if (c == '\b') {
        if (x > 0) x--;
        i++;
      } else {
        size_t n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        if (x >= Cols) x = 0, y++;
        ASSERT_LT(y, Rows);
        glyph[y][x] = lines ? "acs:" + s.substr(i, n) : s.substr(i, n);
        attr[y][x] = cur;
        x++;
        printed++;
        i += n;
      }
    }
  }
};

std::string Expected(uint8_t c) {
  uint8_t g[3];
  return std::string((char*)g, Cp437Utf8(c, g));
}

// Every cell of the screen as the model shows it, and the larger terminal
// blank around it.
void ExpectShows(const Term& t, const Kit& k) {
  int wrong = 0;
  for (int y = 0; y < Term::Rows; y++)
    for (int x = 0; x < Term::Cols; x++) {
      bool in = y < ScreenRows && x < ScreenCols;
      std::string g = in ? Expected(CharAt(k, y, x)) : " ";
      int a = in ? AttrAt(k, y, x) : -1;
      if ((t.glyph[y][x] != g || t.attr[y][x] != a) && wrong++ < 5)
        ADD_FAILURE() << "row " << y << " col " << x << ": '" << t.glyph[y][x] << "' " << t.attr[y][x]
                      << ", expected '" << g << "' " << a;
    }
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(t.x, k.curX - 1);
  EXPECT_EQ(t.y, k.curY - 1);
}

int Changed(const Kit& k, const uint8_t* before) {
  int n = 0;
  for (int i = 0; i < ScreenBytes; i += 2) n += memcmp(k.cells + i, before + i, 2) != 0;
  return n;
}

TEST_F(Present, FramesReplayCellByCell) {
  Term t;
  k.plain = true;
  KitWrite(k, T("$ qninstall\r\n"));
  t.Feed(Sent());
  EXPECT_EQ(t.printed, 11);

  // The first clear blanks the whole terminal and draws every cell.
  k.TextAttribute = 0x1F;
  ClearWindow(k);
  t.Feed(Frame());
  ExpectShows(t, k);

  uint8_t before[ScreenBytes];
  auto step = [&](const char* what) {
    SCOPED_TRACE(what);
    int printed = t.printed, changed = Changed(k, before);
    t.Feed(Frame());
    ExpectShows(t, k);
    EXPECT_EQ(t.printed - printed, changed) << "glyphs sent for the changed cells only";
  };

  memcpy(before, k.cells, sizeof before);
  DrawFrame(k, 1, 2, 80, 24, 0x1E, 0x70, T("SOFTWARE INSTALLATION"));
  step("a full-width frame");

  memcpy(before, k.cells, sizeof before);
  PutText(k, T("end"), 1, 78, 0x4F);  // runs to the last column
  PutText(k, T("ab"), 2, 80, 0x0E);   // last column, then the next row's first
  PutText(k, T("\xE1" "1063/Install"), 25, 68, 0x07);
  PutText(k, T("\x01\x7F\xB0\xFE\xF9"), 12, 3, 0x8C);
  MoveCursorAbs(k, 10, 17);
  step("scattered changes, row ends, the last row");

  memcpy(before, k.cells, sizeof before);
  PutText(k, T("end"), 1, 78, 0x4F);  // the same again: nothing to send
  step("rewritten with the same cells");

  memcpy(before, k.cells, sizeof before);
  k.repaint = true;  // as after a resize or a program run
  t = Term();
  t.Feed(Frame());
  ExpectShows(t, k);
}

// ---- what the terminal can show ----------------------------------------------


// A compiled terminfo entry with the given numbers; max_colors is the 14th.
std::string Entry(const std::string& names, int bools, std::vector<int> numbers, bool wide) {
  std::string e;
  auto put16 = [&](int v) { e += (char)(v & 255), e += (char)(v >> 8 & 255); };
  put16(wide ? 01036 : 0432);
  put16((int)names.size() + 1);
  put16(bools);
  put16((int)numbers.size());
  put16(0);
  put16(0);
  e += names + '\0';
  e += std::string(bools, '\1');
  if (e.size() & 1) e += '\0';
  for (int n : numbers) {
    put16(n);
    if (wide) put16(n < 0 ? -1 : 0);
  }
  return e;
}

std::vector<int> WithColours(int colours) {
  std::vector<int> n(15, -1);
  n[0] = 80;
  n[13] = colours;
  return n;
}

TEST(KitStart, ReadsWhatTheTerminalCanShow) {
  TempDir dir;
  mkdir("q", 0755);
  mkdir("71", 0755);
  dir.Write("q/qn-two", Entry("qn-two|two colours", 1, WithColours(2), false));  // odd: padded
  dir.Write("q/qn-many", Entry("qn-many|many colours", 2, WithColours(256), true));
  dir.Write("q/qn-none", Entry("qn-none|no colour number", 0, {80, 24, 8}, false));
  dir.Write("71/qn-hex", Entry("qn-hex|in a hex directory", 0, WithColours(8), false));
  dir.Write("q/qn-bad", "not an entry");
  struct Case {
    const char* no_color;
    const char* term;
    bool mono;
  } cases[] = {
      {"1", "qn-many", true},     {"", "qn-many", false},    {nullptr, nullptr, true},
      {nullptr, "", true},        {nullptr, "dumb", true},   {nullptr, "vt100", true},
      {nullptr, "vt220", true},   {nullptr, "vt52", true},   {nullptr, "qn-two", true},
      {nullptr, "qn-none", true}, {nullptr, "qn-hex", false}, {nullptr, "qn-bad", false},
      {nullptr, "qn-nowhere", false}, {nullptr, "../q/qn-two", false},
  };
  for (const Case& c : cases) {
    Env env({{"TERMINFO", dir.path().c_str()}, {"NO_COLOR", c.no_color}, {"TERM", c.term}});
    Kit k;
    KitStart(k);
    KitStop(k);
    EXPECT_EQ(k.mono, c.mono) << (c.term ? c.term : "(unset)") << " NO_COLOR=" << (c.no_color ? c.no_color : "");
  }
}

TEST(KitStart, LocaleAndTrueColour) {
  struct Case {
    const char *all, *ctype, *lang, *colorterm;
    bool utf8, truecolour;
  } cases[] = {
      {nullptr, nullptr, "de_DE.UTF-8", nullptr, true, false},
      {"", "", "en_US.utf8", "truecolor", true, true},
      {"C", nullptr, "en_US.UTF-8", "24bit", false, true},
      {nullptr, "C.Utf-8", "C", "yes", true, false},
      {nullptr, nullptr, nullptr, nullptr, false, false},
      {"POSIX", nullptr, nullptr, "", false, false},
  };
  for (const Case& c : cases) {
    Env env({{"LC_ALL", c.all}, {"LC_CTYPE", c.ctype}, {"LANG", c.lang}, {"COLORTERM", c.colorterm}});
    Kit k;
    KitStart(k);
    KitStop(k);
    EXPECT_EQ(k.utf8, c.utf8) << (c.all ? c.all : "-") << " " << (c.ctype ? c.ctype : "-") << " "
                              << (c.lang ? c.lang : "-");
    EXPECT_EQ(k.truecolour, c.truecolour) << (c.colorterm ? c.colorterm : "-");
  }
}

// ---- more of what TERM says, from entries of our own --------------------------

// Compiles terminfo source into the directory (tic, from ncurses); false
// when that cannot be done.
bool Tic(const TempDir& dir, const std::string& source) {
  dir.Write("entries.src", source);
  return std::system(("tic -x -o '" + dir.path() + "' entries.src 2>/dev/null").c_str()) == 0;
}

const char OwnEntries[] =
    "qn-shape|sets the cursor's shape,\n\tcup=\\E[%i%p1%d;%p2%dH, colors#8, Ss=\\E[%p1%d q, Se=\\E[2 q,\n"
    "qn-plain|no cursor shapes,\n\tcup=\\E[%i%p1%d;%p2%dH, colors#8,\n"
    "qn-nocup|cannot address the cursor,\n\tam, cols#80, cr=\\r,\n";

std::string Drain(int fd) {
  std::string s;
  char b[4096];
  ssize_t n;
  while ((n = read(fd, b, sizeof b)) > 0) s.append(b, (size_t)n);
  return s;
}

const std::string Clear = Esc + "[0m" + Esc + "(B" + Esc + "[H" + Esc + "[2J";
const std::string GiveBack = Esc + "[0m" + Esc + "[?25h" + Esc + "(B";

// DECSCUSR where the entry has Ss or TERM names an xterm: the underline
// cursor from the first clear on, the terminal's own shape back at the end.
// Elsewhere nothing about the shape is sent.
TEST(KitStart, CursorShapeWhereTheTerminalCanSetIt) {
  TempDir dir;
  if (!Tic(dir, OwnEntries)) GTEST_SKIP() << "tic cannot compile terminfo entries";
  struct Case {
    const char* term;
    bool shapes;
  } cases[] = {{"qn-shape", true}, {"qn-plain", false}, {"xterm-qn-nowhere", true}, {"qn-nowhere", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.term);
    Env env({{"TERMINFO", dir.path().c_str()}, {"TERM", c.term}});
    Kit k;
    KitStart(k);
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    fcntl(fds[0], F_SETFL, O_NONBLOCK);
    k.outFd = fds[1];
    k.terminal = true;
    ClearWindow(k);
    KitPresent(k);
    std::string first = Drain(fds[0]);
    KitStop(k);
    std::string last = Drain(fds[0]);
    close(fds[0]);
    close(fds[1]);
    EXPECT_EQ(first.find(Clear + Esc + "[3 q"), c.shapes ? 0 : std::string::npos);
    std::string back = (c.shapes ? Esc + "[0 q" : "") + GiveBack;
    ASSERT_GE(last.size(), back.size());
    EXPECT_EQ(last.substr(last.size() - back.size()), back);
    if (!c.shapes) {
      EXPECT_EQ((first + last).find(" q"), std::string::npos);
    }
  }
}

TEST(KitStart, ATerminalThatCannotAddressItsCursorCannotShowTheScreens) {
  TempDir dir;
  if (!Tic(dir, OwnEntries)) GTEST_SKIP() << "tic cannot compile terminfo entries";
  struct Case {
    const char* term;
    int why;
  } cases[] = {{nullptr, 1}, {"", 1}, {"dumb", 1}, {"qn-nocup", 1}, {"qn-plain", 0}, {"qn-nowhere", 0}};
  for (const Case& c : cases) {
    Env env({{"TERMINFO", dir.path().c_str()}, {"TERM", c.term}});
    Kit k;
    KitStart(k);
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    k.outFd = fds[1];  // a size nobody knows: only addressing counts
    k.terminal = true;
    EXPECT_EQ(KitCannotShow(k), c.why) << (c.term ? c.term : "(unset)");
    k.terminal = false;  // nothing is drawn: nothing to refuse
    EXPECT_EQ(KitCannotShow(k), 0) << (c.term ? c.term : "(unset)");
    KitStop(k);
    close(fds[0]);
    close(fds[1]);
  }
}

TEST(KitStart, EscDelayInMilliseconds) {
  struct Case {
    const char* value;
    int ms;
  } cases[] = {{nullptr, 100}, {"600", 600}, {"0", 0},      {"", 100},          {"12x", 100},
               {"-5", 100},    {" 30", 100}, {"59999", 59999}, {"60000", 100}, {"99999999999", 100}};
  for (const Case& c : cases) {
    Env env({{"ESCDELAY", c.value}, {"TERM", "screen"}});
    Kit k;
    KitStart(k);
    KitStop(k);
    EXPECT_EQ(k.escDelay, c.ms) << (c.value ? c.value : "(unset)");
  }
}

// A standard input closed at start is /dev/null from then on, never the
// kit's own pipe: its keys have ended.
TEST(KitStart, ClosedStandardInputIsEndedInput) {
  int in = dup(0);
  ASSERT_GE(in, 0);
  close(0);
  Kit k;
  KitStart(k);
  struct stat got, null;
  int opened = fstat(0, &got);
  uint8_t key = KitReadKey(k);
  bool ended = k.inputEnded;
  KitStop(k);
  dup2(in, 0);
  close(in);
  ASSERT_EQ(opened, 0);
  ASSERT_EQ(stat("/dev/null", &null), 0);
  EXPECT_TRUE(S_ISCHR(got.st_mode));
  EXPECT_EQ(got.st_rdev, null.st_rdev);
  EXPECT_EQ(key, 27);
  EXPECT_TRUE(ended);
}

// ---- on a pseudo terminal -----------------------------------------------------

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
  void Start() {
    Env env({{"TERM", "screen"}, {"TERMINFO", nullptr}, {"NO_COLOR", nullptr}, {"LANG", "C.UTF-8"}});
    Swap();
    KitStart(k);
    Restore();
    started = true;
    k.inFd = k.outFd = pty.slave;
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
  k.repaint = true;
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
  k.repaint = true;  // as a resize asks (this terminal is not ours to be told)
  KitPresent(k);
  EXPECT_EQ(pty.Read(), Clear + Esc + "[?25lNeeds at least 80 x 25");
  PutText(k, T("X"), 18, 13, 0x70);
  KitPresent(k);
  EXPECT_EQ(pty.Read(), "");
  pty.Resize(80, 25);
  KitPresent(k);
  std::string out = pty.Read();
  EXPECT_EQ(out.substr(0, Clear.size()), Clear);
  Term t;
  t.Feed(out);
  ExpectShows(t, k);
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
  std::string out = pty.Read();
  termios now;
  ASSERT_EQ(tcgetattr(pty.slave, &now), 0);
  EXPECT_EQ(now.c_lflag & (ICANON | ECHO | ISIG), 0u);
  const std::string handOver = Cup(7, 5) + GiveBack;
  EXPECT_EQ(out.substr(0, handOver.size() + 3 + Clear.size()), handOver + "ran" + Clear);
  Term t;
  t.Feed(out.substr(handOver.size() + 3));
  ExpectShows(t, k);
  EXPECT_EQ(dir.Read("seen"), dir.Read("before"));
}

}  // namespace
