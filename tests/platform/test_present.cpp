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

#include "platform/linux/cp437.h"
#include "platform/kit.h"
#include "support/testutil.h"
#include "terminal_model.h"

namespace {

// A kit presenting into a pipe.
class Present : public ::testing::Test {
 protected:
  void SetUp() override {
    KitInitHeadless(k);
    ASSERT_EQ(pipe(fds), 0);
    fcntl(fds[0], F_SETFL, O_NONBLOCK);
    fcntl(fds[1], F_SETPIPE_SZ, 1 << 20);
    k.layer.outFd = fds[1];
    k.layer.terminal = true;
    k.plain = false;
    k.layer.utf8 = true;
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
  EXPECT_EQ(k.layer.bytesOut, CursorHome.size() + Cup(5, 10).size() + 11 + Cup(25, 80).size() + 1 + Cup(1, 1).size());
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
    k.layer.outFd = fds[1];
    k.layer.terminal = true;
    k.plain = false;
    k.layer.utf8 = true;
    k.monoDisplay = c.mono;
    k.layer.truecolour = c.truecolour;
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
    k.layer.cursorSent = CursorUnknown;  // unknown: the terminal must be told either way
    k.layer.cursorAt = 0;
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
  k.layer.utf8 = false;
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
  EXPECT_EQ(k.layer.terminal, true);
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
    uint32_t before = k.layer.bytesOut;
    EXPECT_EQ(Frame(), st.sent) << st.what;
    EXPECT_EQ(k.layer.bytesOut - before, st.sent.size()) << st.what;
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

}  // namespace
