// The title screen: the coloured fill, the prompt, the framed window on
// colour and monochrome displays, and the keys around the wait.
#include <gtest/gtest.h>
#include <string.h>

#include <set>
#include <string>

#include "support/keyfeed.h"
#include "console/screen.h"
#include "screens/screens.h"
#include "support/installer.h"
#include "support/testutil.h"

namespace {

const char FillWord[] = "*INSTALLATION*";
const int FillCells = 139 * 14;  // 24 rows and 26 cells of row 25

Installer& FreshTitle(bool mono = false) {
  Installer& s = FreshInstaller();
  s.kit.monoDisplay = mono;
  DetectVideo(s.kit);
  return s;
}

void Feed(Kit& k, const std::string& keys) {
  KitFeedKeys(k, (const uint8_t*)keys.data(), (int)keys.size());
}

// Batch 1 is typed before the window shows, batch 2 ends the wait, batch 3
// belongs to the next screen.
void Title(Installer& s, const std::string& ahead, const std::string& key) {
  Feed(s.kit, ahead);
  Feed(s.kit, key);
  Feed(s.kit, "n");
  TitleScreen(s);
}

const std::string F10("\0\x44", 2), Up("\0\x48", 2);

// True inside the title window's cleared area (0-based rows 3 to 19,
// columns 4 to 74) or on the prompt row.
bool Covered(int row, int col) { return row == 24 || (row >= 3 && row <= 19 && col >= 4 && col <= 74); }

TEST(TitleFill, ExactlyThe139CopiesInVisibleColoursOverTheStartBackground) {
  static Kit k;
  KitInitHeadless(k);
  k.TextAttribute = 0x17;  // a background the fill must keep
  ClearWindow(k);
  TitleFill(k);
  std::set<int> colours;
  for (int i = 0; i < FillCells; i++) {
    int row = i / 80, col = i % 80;
    ASSERT_EQ(CharAt(k, row, col), FillWord[i % 14]) << "cell " << i;
    uint8_t a = AttrAt(k, row, col);
    EXPECT_EQ(a >> 4, 1) << "background at cell " << i;
    EXPECT_NE(a & 15, 0) << "black copy at cell " << i;
    EXPECT_NE(a & 15, 8) << "dark grey copy at cell " << i;
    // One colour per copy.
    if (i % 14) {
      EXPECT_EQ(a, AttrAt(k, (i - 1) / 80, (i - 1) % 80)) << "cell " << i;
    }
    colours.insert(a & 15);
  }
  // A 140th copy would start right here.
  for (int i = FillCells; i < 2000; i++) {
    EXPECT_EQ(CharAt(k, i / 80, i % 80), ' ') << "cell " << i;
    EXPECT_EQ(AttrAt(k, i / 80, i % 80), 0x17) << "cell " << i;
  }
  EXPECT_EQ(k.curY, 25);
  EXPECT_EQ(k.curX, 27);
  EXPECT_GE(colours.size(), 8u) << "the copies should differ in colour";

  static Kit again;
  KitInitHeadless(again);
  again.TextAttribute = 0x17;
  ClearWindow(again);
  TitleFill(again);
  EXPECT_EQ(memcmp(k.cells, again.cells, sizeof k.cells), 0) << "the pattern differs between runs";
}

TEST(TitleBanner, SevenLinesOfBlockLetters) {
  const int lengths[8] = {0, 60, 58, 58, 58, 58, 58, 58};
  for (int n = 1; n <= 7; n++) {
    Text line = BannerLine(n);
    EXPECT_EQ(line.len, lengths[n]) << "line " << n;
    // Wrongly unscrambled bytes would fall outside these.
    for (int i = 0; i < line.len; i++)
      EXPECT_NE(std::string(" \xDB\xDC\xDF\xC4").find((char)line.ch[i]), std::string::npos)
          << "line " << n << " position " << i + 1;
  }
  EXPECT_TRUE(Same(BannerLine(4), BannerLine(2)));
  EXPECT_FALSE(Same(BannerLine(3), BannerLine(2)));
}

struct WindowCase {
  const char* name;
  bool mono;
  uint8_t banner, title;
  uint8_t cursorStart;  // hidden: past the character cell
};

TEST(TitleScreen, EveryLineAtItsPlaceOnColourAndMonochrome) {
  const WindowCase cases[] = {
      {"colour", false, 0x71, 0x70, 9},
      {"monochrome", true, 0x70, 0x70, 20},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Installer& s = FreshTitle(c.mono);
    Title(s, "x", F10);
    const Kit& k = s.kit;

    static Kit fill;
    KitInitHeadless(fill);
    ClearWindow(fill);
    TitleFill(fill);
    for (int row = 0; row < 25; row++)
      for (int col = 0; col < 80; col++)
        if (!Covered(row, col)) {
          EXPECT_EQ(CharAt(k, row, col), CharAt(fill, row, col)) << row << "," << col;
          EXPECT_EQ(AttrAt(k, row, col), AttrAt(fill, row, col)) << row << "," << col;
        }

    // The prompt: 18 blanks, 45 characters, 17 blanks.
    EXPECT_EQ(RowText(k, 24),
              std::string(18, ' ') + "Press any key to begin installation procedure" +
                  std::string(17, ' '));
    for (int col = 0; col < 80; col++) EXPECT_EQ(AttrAt(k, 24, col), 0x70) << "prompt " << col;

    // Cleared area and frame, in black on light grey on either display.
    for (int row = 3; row <= 19; row++) {
      for (int col : {4, 74}) {
        EXPECT_EQ(CharAt(k, row, col), ' ') << row << "," << col;
        EXPECT_EQ(AttrAt(k, row, col), 0x70) << row << "," << col;
      }
      uint8_t side = row == 3 ? 0xD5 : row == 19 ? 0xD4 : 0xB3;
      EXPECT_EQ(CharAt(k, row, 5), side) << "left frame, row " << row;
      EXPECT_EQ(CharAt(k, row, 73), row == 3 ? 0xB8 : row == 19 ? 0xBE : 0xB3) << row;
      EXPECT_EQ(AttrAt(k, row, 5), 0x70);
      EXPECT_EQ(AttrAt(k, row, 73), 0x70);
    }
    for (int col = 6; col <= 72; col++) {
      EXPECT_EQ(CharAt(k, 3, col), 0xCD) << "top frame " << col;
      EXPECT_EQ(CharAt(k, 19, col), 0xCD) << "bottom frame " << col;
    }
    // Between the frame and the texts the area stays blank.
    EXPECT_EQ(RowText(k, 4, 6, 67), std::string(67, ' '));
    EXPECT_EQ(AttrAt(k, 4, 40), 0x70);

    // Banner line n on row n + 5 (from 1), column 11; title line 1 over
    // the sixth.
    for (int n = 1; n <= 7; n++) {
      Text line = BannerLine(n);
      for (int i = 0; i < line.len; i++) {
        int col = 10 + i;
        if (n == 6 && col >= 30 && col <= 50) continue;
        EXPECT_EQ(CharAt(k, n + 4, col), line.ch[i]) << "banner " << n << " at " << col;
        EXPECT_EQ(AttrAt(k, n + 4, col), c.banner) << "banner " << n << " at " << col;
      }
    }
    struct Placed {
      int row, col;
      std::string text;
      uint8_t attr;
    };
    const Placed lines[] = {
        {10, 30, " Mailer Installation ", c.title},
        {12, 20, std::string(12, ' ') + "Pelworth Edition" + std::string(12, ' '), c.banner},
        {13, 15, std::string(9, ' ') + "Single-line \xE1" "1063 / 25 March '92" + std::string(9, ' '),
         c.banner},
        {15, 24, "Copyright 1992 Orvandel Software", c.title},
        {16, 17, "Designed and written by the Orvandel mail team.", c.title},
        {17, 31, "All rights reserved", c.title},
    };
    for (const auto& l : lines) {
      EXPECT_EQ(RowText(k, l.row, l.col, (int)l.text.size()), l.text) << "row " << l.row;
      for (size_t i = 0; i < l.text.size(); i++)
        EXPECT_EQ(AttrAt(k, l.row, l.col + (int)i), l.attr) << "row " << l.row << " col " << l.col + i;
    }
    EXPECT_EQ(CharAt(k, 12, 32), 'P') << "the edition starts at column 33";
    EXPECT_EQ(CharAt(k, 13, 24), 'S') << "the version starts at column 25";

    // Left for the rest of the run.
    EXPECT_EQ(k.TextAttribute, 0x0F);
    EXPECT_EQ(k.winX1, 1);
    EXPECT_EQ(k.winY1, 1);
    EXPECT_EQ(k.winX2, 80);
    EXPECT_EQ(k.winY2, 25);
    EXPECT_EQ(k.cursorStart, c.cursorStart);
  }
}

TEST(TitleScreen, SameScreenEveryRun) {
  static Kit first;
  Installer& s = FreshTitle();
  Title(s, "x", F10);
  first = s.kit;
  Installer& again = FreshTitle();
  Title(again, "", "y");
  EXPECT_EQ(memcmp(first.cells, again.kit.cells, sizeof first.cells), 0);
}

struct KeyCase {
  const char* name;
  std::string ahead, key;
};

TEST(TitleScreen, DropsTypeAheadWaitsForANewKeyAndLeavesNothing) {
  const KeyCase cases[] = {
      {"plain key", "x", "a"},
      {"Esc only continues", "x", "\x1b"},
      {"extended key, both bytes consumed", "x", Up},
      {"function key typed ahead, F10 to go on", F10, F10},
      {"several keys at once", "xy", "abc"},
  };
  for (const auto& c : cases) {
    Installer& s = FreshTitle();
    Title(s, c.ahead, c.key);
    // Had the typed-ahead key ended the wait, batch 2 would not be read.
    EXPECT_EQ(FedBatchesTaken(s.kit), 2) << c.name;
    EXPECT_EQ(s.kit.keyCount, 0) << c.name;
  }
}

// Standard input closed: the title screen goes on, the next screen's
// field reads Esc.
TEST(TitleScreen, EndOfInputContinues) {
  Installer& s = FreshTitle();
  TitleScreen(s);
  EXPECT_EQ(s.kit.TextAttribute, 0x0F);
  EXPECT_EQ(LicenceScreen(s), Cancelled);
}

}  // namespace
