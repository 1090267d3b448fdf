// Screen cells, boxes, the key-help line, the screen frame and the progress
// bar, compared cell by cell (character and attribute) with what each
// screen must show, on colour and monochrome screens.
#include <gtest/gtest.h>
#include <stddef.h>
#include <string.h>

#include <string>
#include <vector>

#include "console/screen.h"
#include "support/testutil.h"

namespace {

// What the 80 x 25 screen should hold.
struct Expected {
  uint8_t ch[ScreenBytes / 2];
  uint8_t at[ScreenBytes / 2];

  void Fill(uint8_t c, uint8_t a) {
    memset(ch, c, sizeof ch);
    memset(at, a, sizeof at);
  }
  // Linear from (row, col), as screen memory runs.
  void Paint(int row, int col, const std::string& s, uint8_t a) {
    for (size_t i = 0; i < s.size(); i++) {
      size_t n = row * 80 + col + i;
      ch[n] = (uint8_t)s[i];
      at[n] = a;
    }
  }
  void Attr(int row, int col, int count, uint8_t a) {
    for (int i = 0; i < count; i++) at[row * 80 + col + i] = a;
  }
  void Box(int row, int col, int h, int w, uint8_t a) {
    Paint(row, col, "\xDA" + std::string(w, '\xC4') + "\xBF", a);
    for (int i = 1; i <= h; i++) Paint(row + i, col, "\xB3" + std::string(w, ' ') + "\xB3", a);
    Paint(row + h + 1, col, "\xC0" + std::string(w, '\xC4') + "\xD9", a);
  }
};

// Every cell that differs, as "row,col: got 'c'/aa want 'c'/aa" (at most 12).
std::string Diff(const Kit& k, const Expected& e) {
  std::string out;
  int shown = 0;
  for (int n = 0; n < ScreenBytes / 2; n++) {
    uint8_t c = k.cells[n * 2], a = k.cells[n * 2 + 1];
    if (c == e.ch[n] && a == e.at[n]) continue;
    if (++shown > 12) continue;
    char line[96];
    snprintf(line, sizeof line, "%d,%d: got %02X/%02X want %02X/%02X\n", n / 80, n % 80, c, a,
             e.ch[n], e.at[n]);
    out += line;
  }
  if (shown > 12) out += std::to_string(shown - 12) + " more\n";
  return out;
}

// A screen full of something else, so that every cell left alone is seen.
void Junk(Kit& k, Expected& e) {
  for (int i = 0; i < ScreenBytes; i += 2) {
    k.cells[i] = '#';
    k.cells[i + 1] = 0x4F;
  }
  e.Fill('#', 0x4F);
}

class ScreenTest : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    KitInitHeadless(k);
    k.monoDisplay = GetParam();
    DetectVideo(k);
    text = mono() ? 0x07 : 0x03;
    emph = mono() ? 0x0F : 0x0E;
  }
  bool mono() const { return GetParam(); }

  Kit k;
  Expected e;
  uint8_t text = 0, emph = 0;
};

TEST_P(ScreenTest, DetectVideoFollowsTheKit) { EXPECT_EQ(k.MonoScreen, mono()); }

TEST_P(ScreenTest, ScreenFrameClearsAndDrawsTheCommonTop) {
  Junk(k, e);
  k.TextAttribute = 0x0F;
  ShowCursor(k);
  ScreenFrame(k, T("SOFTWARE INSTALLATION"));

  e.Fill(' ', 0x0F);
  e.Paint(0, 72, "Quarnel", 0x07);
  e.Paint(1, 67,
          "\xE1"
          "1063/Install",
          0x07);
  e.Box(2, 0, 20, 78, text);
  e.Paint(2, 1, "SOFTWARE INSTALLATION", text);
  EXPECT_EQ(Diff(k, e), "");
  EXPECT_EQ(k.cursorStart, mono() ? 20 : 9);
  EXPECT_EQ(k.cursorEnd, mono() ? 20 : 0);
}

TEST_P(ScreenTest, ProgressBoxAndFill) {
  struct Case {
    uint8_t fill;
    int filled;
  };
  // 255 is more than the bar holds: the fill stops at its last cell.
  for (Case c : std::vector<Case>{{0, 0}, {1, 1}, {56, 56}, {57, 57}, {255, 57}}) {
    SCOPED_TRACE(c.fill);
    KitInitHeadless(k);
    k.monoDisplay = mono();
    DetectVideo(k);
    Junk(k, e);
    ProgressBox(k, T("INTEGRITY TEST"));
    ProgressFill(k, c.fill);

    e.Box(12, 10, 4, 59, text);
    e.Paint(12, 11, "INTEGRITY TEST", text);
    e.Paint(14, 12, "0%           25%           50%           75%         100%", text);
    std::string bar(57, '\xF9');
    for (int i : {0, 14, 28, 42, 56}) bar[i] = '\xFE';
    e.Paint(15, 12, bar, emph);
    e.Attr(15, 12, c.filled, 0x70);
    EXPECT_EQ(Diff(k, e), "");
  }
}

TEST_P(ScreenTest, FramedTextFitsItsText) {
  Junk(k, e);
  FramedText(k, T("C:\\QN"), 5, 10);
  e.Box(5, 10, 1, 7, text);
  e.Paint(6, 12, "C:\\QN", emph);
  EXPECT_EQ(Diff(k, e), "");
}

TEST_P(ScreenTest, StatusLineReplacesColumnsZeroTo67Only) {
  struct Case {
    const char* name;
    std::string text;
    // Visible text and, per cell, 'y' for yellow (14), else cyan (3).
    std::string shown, colours;
  };
  // clang-format off
  const std::vector<Case> cases = {
      {"toggled", "\x01INSTALLATION: F10\x01-Continue, \x01" "ESC\x01-Cancel",
       "INSTALLATION: F10-Continue, ESC-Cancel",
       "yyyyyyyyyyyyyyyyy           yyy       "},
      {"empty", "", "", ""},
      {"full width", std::string(68, 'W'), std::string(68, 'W'), std::string(68, 'c')},
      {"one short", std::string(67, 'W'), std::string(67, 'W'), std::string(67, 'c')},
      // Control characters 2 and 3 take no cell either, so the blanks start
      // right after the visible text.
      {"other toggles", "A\x02" "B\x02\x03" "C\x03", "ABC", "ccc"},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KitInitHeadless(k);
    k.monoDisplay = mono();
    DetectVideo(k);
    ScreenFrame(k, T("SOFTWARE LICENSE AGREEMENT"));
    StatusLine(k, Txt(std::string(68, 'L')));
    StatusLine(k, Txt(c.text));

    e.Fill(' ', 0x07);
    e.Paint(0, 72, "Quarnel", 0x07);
    e.Paint(1, 67,
            "\xE1"
            "1063/Install",
            0x07);
    e.Box(2, 0, 20, 78, text);
    e.Paint(2, 1, "SOFTWARE LICENSE AGREEMENT", text);
    // Raw attributes 3 and 14 on either kind of screen.
    for (size_t i = 0; i < c.shown.size(); i++)
      e.Paint(0, (int)i, c.shown.substr(i, 1), c.colours[i] == 'y' ? 14 : 3);
    EXPECT_EQ(Diff(k, e), "");
  }
}

TEST_P(ScreenTest, CellWritesStayInsideTheScreen) {
  struct Case {
    const char* name;
    void (*write)(Kit&);
    int row, col;
    std::string chars;  // what lands, linear from (row, col)
    bool recolour;      // only attributes change
  };
  // clang-format off
  const std::vector<Case> cases = {
      {"empty text", [](Kit& kk) { WriteAt(kk, T(""), 3, 3, RoleText); }, 3, 3, "", false},
      {"no cells", [](Kit& kk) { Recolour(kk, 0, 3, 3, RoleField); }, 3, 3, "", true},
      {"past column 79", [](Kit& kk) { WriteAt(kk, T("ABCD"), 3, 78, RoleText); }, 3, 78, "ABCD",
       false},
      {"past the last cell", [](Kit& kk) { WriteAt(kk, T("ABCDEF"), 24, 77, RoleText); }, 24, 77,
       "ABC", false},
      {"far off", [](Kit& kk) { WriteAt(kk, T("ABC"), 250, 250, RoleText); }, 0, 0, "", false},
      {"cell off", [](Kit& kk) { WriteCell(kk, 'Z', 25, 0, RoleText); }, 0, 0, "", false},
      {"recolour off the end", [](Kit& kk) { Recolour(kk, 255, 24, 70, RoleText); }, 24, 70,
       "##########", true},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Junk(k, e);
    static_assert(offsetof(Kit, layer) == ScreenBytes && offsetof(KitLayer, shown) == 0);
    memset(k.layer.shown, 0xA5, sizeof k.layer.shown);  // right after the cells
    c.write(k);
    if (c.recolour)
      e.Attr(c.row, c.col, (int)c.chars.size(), text);
    else
      e.Paint(c.row, c.col, c.chars, text);
    EXPECT_EQ(Diff(k, e), "");
    for (uint8_t b : k.layer.shown) ASSERT_EQ(b, 0xA5);
  }
}

TEST_P(ScreenTest, ReadCellGivesTheCharacterOnly) {
  WriteCell(k, 'Q', 4, 79, RoleEmphasis);
  WriteCell(k, 'R', 5, 0, RoleField);
  EXPECT_EQ(ReadCell(k, 4, 79), 'Q');
  EXPECT_EQ(ReadCell(k, 4, 80), 'R');  // linear, as screen memory runs
  EXPECT_EQ(ReadCell(k, 25, 0), ' ');  // off the screen reads blank
  EXPECT_EQ(ReadCell(k, 0, 60000), ' ');
  EXPECT_EQ(AttrAt(k, 4, 79), emph);
  EXPECT_EQ(AttrAt(k, 5, 0), 0x70);
}

INSTANTIATE_TEST_SUITE_P(Screens, ScreenTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& i) {
                           return i.param ? "Mono" : "Colour";
                         });

// ---- texts fitted to a width ----------------------------------------------

TEST(ScreenText, PadTo) {
  struct Case {
    std::string text;
    int width;
    std::string want;
  };
  const std::string eighty = std::string(40, 'a') + std::string(40, 'b');
  // clang-format off
  const std::vector<Case> cases = {
      {eighty, 56, eighty.substr(0, 56)},
      {"C:\\", 56, "C:\\" + std::string(53, ' ')},
      {"ABCDE", 5, "ABCDE"},
      {"", 3, "   "},
      {"AB", 0, ""},
      {"", 255, std::string(255, ' ')},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text + "/" + std::to_string(c.width));
    EXPECT_EQ(Str(PadTo(Txt(c.text), (uint8_t)c.width)), c.want);
  }
}

TEST(ScreenText, CentreText) {
  struct Case {
    std::string text, want;
  };
  const std::string t44(44, 'x'), t45(45, 'y');
  // clang-format off
  const std::vector<Case> cases = {
      {t44 + std::string(36, ' '), std::string(18, ' ') + t44 + std::string(18, ' ')},
      {t45 + std::string(35, ' '), std::string(18, ' ') + t45 + std::string(17, ' ')},
      {"A B   ", "  A B "},  // inner blank kept, odd spare cell on the left
      {"AB  ", " AB "},
      {"ABC", "ABC"},
      {"", ""},
      {"   ", "   "},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE("[" + c.text + "]");
    EXPECT_EQ(Str(CentreText(Txt(c.text))), c.want);
  }
}

}  // namespace
