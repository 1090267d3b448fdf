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
    ASSERT_EQ(pipe(fds), 0);
    fcntl(fds[0], F_SETFL, O_NONBLOCK);
    fcntl(fds[1], F_SETPIPE_SZ, 1 << 20);
    Fresh();
  }
  // A kit started afresh on the pipe: a UTF-8 terminal past its first clear.
  void Fresh() {
    KitInitHeadless(k);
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
    k.cells[CellOffset(row, col)] = c;
    k.cells[CellOffset(row, col) + 1] = a;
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
// From along the top row, a carriage return takes the cursor home.
const std::string ReturnHome = "\r" + Esc + "[?25h";

TEST_F(Present, OneChangedCellSendsOneMoveAndItsGlyph) {
  Cell(4, 9, 'Z', 0x07);
  EXPECT_EQ(Frame(), Cup(5, 10) + Esc + "[0;37;40mZ" + CursorHome);
  // The terminal keeps its colours and the cursor's visibility between frames.
  Cell(24, 79, 'Y', 0x07);
  EXPECT_EQ(Frame(), Cup(25, 80) + "Y" + Cup(1, 1));
  EXPECT_EQ(k.layer.bytesOut,
            CursorHome.size() + Cup(5, 10).size() + 11 + Cup(25, 80).size() + 1 + Cup(1, 1).size());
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
  Cell(2, 7, 'f', 0x07);  // after a gap: moved along the row, same colours
  EXPECT_EQ(Frame(), Cup(3, 1) + Esc + "[0;37;40mab" + Esc + "[0;93;44mcd" + Esc + "[0;37;40me" +
                         Esc + "[2Cf" + CursorHome);
}

TEST_F(Present, AttributesAsSgr) {
  // clang-format off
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
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sgr);
    Fresh();
    k.monoDisplay = c.mono;
    k.layer.truecolour = c.truecolour;
    EXPECT_EQ(OneCell('x', c.attr), Cup(1, 1) + Esc + "[" + c.sgr + "mx" + ReturnHome);
  }
}

TEST_F(Present, CursorShownUnlessItsStartLiesBeyondTheCell) {
  // clang-format off
  struct Case {
    bool monoScreen;
    uint8_t start, end;
    bool visible;
  } cases[] = {
      {false, 6, 7, true},    {false, 7, 7, true},    {false, 8, 8, false}, {false, 9, 0, false},
      {true, 11, 13, true},   {true, 9, 13, true},    {true, 13, 13, true}, {true, 14, 14, false},
      {true, 20, 20, false},
  };
  // clang-format on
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
  // clang-format off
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
  // clang-format on
  std::string move = Cup(1, 1), sgr = Esc + "[0;37;40m", cursor = ReturnHome;
  for (const Case& c : cases) {
    EXPECT_EQ(OneCell(c.c, 0x07), move + sgr + c.utf8 + cursor) << (int)c.c;
    sgr = "";  // the terminal's colours and cursor visibility are known
    cursor = "\r";
    OneCell('x', 0x07);
  }
}

// Without UTF-8: the VT100 line-drawing set for boxes, ASCII for the rest,
// and the ASCII set back before the frame ends.
TEST_F(Present, LineDrawingAndAsciiWithoutUtf8) {
  k.layer.utf8 = false;
  const uint8_t row[] = {'A', 0xD5, 0xCD, 0xB8, 0x84, 0xE1, 0xFE, 0xF9, 0xB3};
  for (int i = 0; i < 9; i++) Cell(0, i, row[i], 0x07);
  EXPECT_EQ(Frame(), Cup(1, 1) + Esc + "[0;37;40mA" + Esc + "(0lqk" + Esc + "(BaB#." + Esc + "(0x" +
                         Esc + "(B" + ReturnHome);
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
  EXPECT_EQ(Sent(), Cup(1, 1) + Esc + "[0;93;44mx\r" + Esc + "[?25l" + Esc + "[0m" + Esc + "[?25h" +
                        Esc + "(B");
  KitStop(k);
  EXPECT_EQ(Sent(), "");
}

// Another program may have moved the terminal's cursor since the last
// present (a background job's echo, a wall message): every present that
// sends anything starts from an absolute move, so a keystroke sends a move
// and its glyph, a Backspace steps back over the cell it blanks, and each
// step of a filling bar moves to its cell.
TEST_F(Present, EveryPresentStartsFromAnAbsoluteMove) {
  for (int i = 0; i < 5; i++) Cell(21, 62 + i, ' ', 0x70);  // the agreement field
  MoveCursorAbs(k, 63, 22);
  EXPECT_EQ(Frame(), Cup(22, 63) + Esc + "[0;30;47m     " + Esc + "[5D" + Esc + "[?25h");
  // clang-format off
  struct Step {
    const char* what;
    int col;  // the field cell written (0-based), or -1
    uint8_t c;
    int cursor;  // the kit's cursor column afterwards (1-based)
    std::string sent;
  } steps[] = {
      {"A typed", 62, 'A', 64, Cup(22, 63) + "A"},
      {"G typed", 63, 'G', 65, Cup(22, 64) + "G"},
      {"Backspace", 63, ' ', 64, Cup(22, 64) + " \b"},
      {"Left", -1, 0, 63, Cup(22, 63)},
      {"Right", -1, 0, 64, Cup(22, 64)},
      {"Home", -1, 0, 63, Cup(22, 63)},
      {"a typed over the A", 62, 'a', 64, Cup(22, 63) + "a"},
      {"End", -1, 0, 67, Cup(22, 67)},
      {"nothing changed", -1, 0, 67, ""},
  };
  // clang-format on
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
  for (int i = 0; i < 4; i++) {
    Cell(15, 12 + i, 0xFE, 0x70);
    EXPECT_EQ(Frame(), Cup(16, 13 + i) + cell) << "bar cell " << i;
  }
}

// Within a present the kit knows where the cursor stands, and takes the
// shortest way on: a backspace, a carriage return (and line feed), a move
// along the row, else the absolute move. Past the last column a wrap may be
// pending: only a carriage return is sure to land right from there.
TEST_F(Present, MovesWithinAPresentTakeTheShortestWay) {
  // clang-format off
  struct Case {
    const char* what;
    int row1, col1, row2, col2;  // two cells changed, 0-based, in this order of the screen
    std::string between;         // sent between their glyphs
  } cases[] = {
      {"forward along the row", 2, 0, 2, 4, Esc + "[3C"},
      {"one forward", 2, 0, 2, 2, Esc + "[C"},
      {"far along the row", 2, 1, 2, 59, Esc + "[57C"},
      {"the next row's start", 2, 9, 3, 0, "\r\n"},
      {"the next row's start from the last column", 2, 79, 3, 0, "\r\n"},
      {"the next row, further in", 2, 9, 3, 40, Cup(4, 41)},
      {"rows further down", 2, 4, 19, 4, Cup(20, 5)},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Fresh();
    k.cursorStart = 9;  // hidden: the frame ends at the second glyph
    Cell(c.row1, c.col1, 'a', 0x07);
    Cell(c.row2, c.col2, 'b', 0x07);
    EXPECT_EQ(Frame(),
              Cup(c.row1 + 1, c.col1 + 1) + Esc + "[0;37;40ma" + c.between + "b" + Esc + "[?25l");
  }
  // Back along the row: from the glyph just written, and not from past the
  // last column.
  // clang-format off
  struct Back {
    const char* what;
    int from, to;  // columns, 0-based, on row 3; the cursor goes to `to` after `from` is drawn
    std::string sent;
  } backs[] = {
      {"one back", 10, 10, "\b"},
      {"several back", 10, 3, Esc + "[8D"},
      {"the row's start", 10, 0, "\r"},
      {"from past the last column", 79, 78, Cup(3, 79)},
      {"from past the last column, to its start", 79, 0, "\r"},
  };
  // clang-format on
  for (const Back& b : backs) {
    SCOPED_TRACE(b.what);
    Fresh();
    Cell(2, b.from, 'a', 0x07);
    MoveCursorAbs(k, b.to + 1, 3);
    EXPECT_EQ(Frame(), Cup(3, b.from + 1) + Esc + "[0;37;40ma" + b.sent + Esc + "[?25h");
  }
}

// A background job writes to the terminal while a field is edited: the next
// keystroke still lands in the field, and the job's words stay only until
// the screen is repainted.
TEST_F(Present, AnotherWritersCursorMovesMisplaceNothing) {
  Term t;
  ClearWindow(k);
  for (int i = 0; i < 5; i++) Cell(21, 62 + i, ' ', 0x70);
  MoveCursorAbs(k, 63, 22);
  t.Feed(Frame());
  t.Feed("job-done\r\n");  // at the kit's cursor, in the field
  Cell(21, 62, 'A', 0x70);
  MoveCursorAbs(k, 64, 22);
  t.Feed(Frame());
  EXPECT_EQ(t.glyph[21][62], "A");
  EXPECT_EQ(t.x, 63);
  EXPECT_EQ(t.y, 21);
  k.layer.repaint = true;  // as Ctrl+L asks
  t = Term();
  t.Feed(Frame());
  ExpectShows(t, k);
}

// On a monochrome terminal several attributes look alike: changing between
// them sends nothing, and a run of them takes one SGR.
TEST_F(Present, OnAMonochromeTerminalOnlyWhatLooksDifferentIsSent) {
  // clang-format off
  struct Case {
    bool mono;
    uint8_t from, to;
    std::string sent;  // after the first frame, the cell in `to`
  } cases[] = {
      {true, 0x07, 0x03, ""},
      {true, 0x1E, 0x0F, ""},
      {true, 0x0F, 0x70, Cup(1, 1) + Esc + "[0;7mx\r"},
      {true, 0x70, 0x78, Cup(1, 1) + Esc + "[0;7;1mx\r"},
      {true, 0x01, 0x09, Cup(1, 1) + Esc + "[0;1;4mx\r"},
      {true, 0x07, 0x87, Cup(1, 1) + Esc + "[0;5mx\r"},
      {false, 0x07, 0x03, Cup(1, 1) + Esc + "[0;36;40mx\r"},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.mono) + " " + std::to_string(c.from) + " to " +
                 std::to_string(c.to));
    Fresh();
    k.monoDisplay = c.mono;
    OneCell('x', c.from);
    EXPECT_EQ(OneCell('x', c.to), c.sent);
  }
  Fresh();
  k.monoDisplay = true;
  k.cursorStart = 9;
  const uint8_t attrs[] = {0x07, 0x03, 0x12, 0x0E, 0x0F, 0x02};
  for (int i = 0; i < 6; i++) Cell(0, i, (uint8_t)('a' + i), attrs[i]);
  EXPECT_EQ(Frame(), Cup(1, 1) + Esc + "[0mabc" + Esc + "[0;1mde" + Esc + "[0mf" + Esc + "[?25l");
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
  PutText(k,
          T("\xE1"
            "1063/Install"),
          25, 68, 0x07);
  PutText(k, T("\x01\x7F\xB0\xFE\xF9"), 12, 3, 0x8C);
  MoveCursorAbs(k, 10, 17);
  step("scattered changes, row ends, the last row");

  memcpy(before, k.cells, sizeof before);
  PutText(k, T("end"), 1, 78, 0x4F);  // the same again: nothing to send
  step("rewritten with the same cells");

  memcpy(before, k.cells, sizeof before);
  k.layer.repaint = true;  // as after a resize or a program run
  t = Term();
  t.Feed(Frame());
  ExpectShows(t, k);
}

}  // namespace
