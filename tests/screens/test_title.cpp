// The title screen: the coloured fill, the prompt, the framed window on
// colour and monochrome displays, and the keys around the wait.
#include <gtest/gtest.h>
#include <string.h>

#include <set>
#include <string>

#include "support/keyfeed.h"
#include "console/screen.h"
#include "screens/screens.h"
#include "support/capture.h"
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
  uint8_t cursorStart;  // hidden: past the character cell
};

// The capture is of a colour display. On a monochrome one the window's
// blue on light grey (banner, edition and version lines) is black on light
// grey too; the fill and everything else stay.
TEST(TitleScreen, AsTheCaptureShowsItOnColourAndMonochrome) {
  // clang-format off
  const WindowCase cases[] = {
      {"colour", false, 9},
      {"monochrome", true, 20},
  };
  // clang-format on
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Installer& s = FreshTitle(c.mono);
    Title(s, "x", F10);
    const Kit& k = s.kit;
    CapturedScreen screen = ReadCapture(ColourCapture, "title");
    if (c.mono)
      for (auto& row : screen.attr)
        for (int& a : row)
          if (a == 0x71) a = 0x70;
    ExpectCapture(k, screen);
    EXPECT_EQ(screen.cursor, "hidden");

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
  // clang-format off
  const KeyCase cases[] = {
      {"plain key", "x", "a"},
      {"Esc only continues", "x", "\x1b"},
      {"extended key, both bytes consumed", "x", Up},
      {"function key typed ahead, F10 to go on", F10, F10},
      {"several keys at once", "xy", "abc"},
  };
  // clang-format on
  for (const auto& c : cases) {
    Installer& s = FreshTitle();
    Title(s, c.ahead, c.key);
    // Had the typed-ahead key ended the wait, batch 2 would not be read.
    EXPECT_EQ(FedBatchesTaken(s.kit), 2) << c.name;
    EXPECT_EQ(s.kit.layer.keyCount, 0) << c.name;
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
