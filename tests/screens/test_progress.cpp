// The progress screen and the configuration export of an upgrade, run
// in-process; COMSPEC names a small script that logs its arguments.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include "screens/screens.h"
#include "support/capture.h"
#include "support/installer.h"
#include "support/testutil.h"

namespace {

const uint8_t Text3 = 0x03, Emph = 0x0E;

Installer& Fresh(uint8_t mode) {
  Installer& s = FreshInstaller();
  s.InstallMode = mode;
  return s;
}

// A command processor that logs its argument count and arguments, and
// whether an old archive is there at that moment.
std::string WriteComspec(const TempDir& dir) {
  const std::string log = dir.path() + "/log.txt";
  dir.Write("comspec.sh",
            "#!/bin/sh\n"
            "if [ -e OLD-CFG.ZIP ]; then z=zip; else z=no-zip; fi\n"
            "echo \"$# $* $z\" >> '" +
                log + "'\n");
  chmod((dir.path() + "/comspec.sh").c_str(), 0755);
  return dir.path() + "/comspec.sh";
}

enum Comspec { Script, Unset, Empty };

struct ModeCase {
  const char* name;
  uint8_t mode;
  Comspec comspec;
  std::string line;  // row 5 from column 5
  std::string log;   // what the runs logged
  bool zipKept;
};

const std::string Upgraded =
    "The software is being upgraded to version \xE1"
    "1063.";
const std::string BothRuns =
    "5 /c QN EXPORT QUARNEL.AUT >NUL zip\n"
    "6 /c PKZIP OLD-CFG.ZIP *.AUT *.DSI >NUL no-zip\n";

TEST(ProgressScreen, UpgradeExportsThenArchivesAfterErasingTheOldArchive) {
  // clang-format off
  const ModeCase cases[] = {
      {"fresh install runs nothing", FreshInstall, Script, "The software is being installed.", "",
       true},
      {"upgrade", Upgrade, Script, Upgraded, BothRuns, false},
      {"any other mode is an upgrade", '7', Script, Upgraded, BothRuns, false},
      {"upgrade, COMSPEC unset", Upgrade, Unset, Upgraded, "", false},
      {"upgrade, COMSPEC empty", Upgrade, Empty, Upgraded, "", false},
  };
  // clang-format on
  for (const auto& c : cases) {
    TempDir dir;
    dir.Write("OLD-CFG.ZIP", "an archive of an earlier upgrade");
    std::string comspec = WriteComspec(dir);
    if (c.comspec == Unset)
      unsetenv("COMSPEC");
    else
      setenv("COMSPEC", c.comspec == Script ? comspec.c_str() : "", 1);
    Installer& s = Fresh(c.mode);
    ProgressScreen(s);
    unsetenv("COMSPEC");

    // The longer upgrade line leaves nothing of the export line.
    EXPECT_EQ(RowText(s.kit, 5, 5, 74), (c.line + std::string(74, ' ')).substr(0, 74)) << c.name;
    for (size_t i = 0; i < c.line.size(); i++)
      EXPECT_EQ(AttrAt(s.kit, 5, 5 + (int)i), Text3) << c.name << " column " << 5 + i;
    EXPECT_EQ(dir.Exists("log.txt") ? dir.Read("log.txt") : "", c.log) << c.name;
    EXPECT_EQ(dir.Exists("OLD-CFG.ZIP"), c.zipKept) << c.name;
    EXPECT_GT(s.kit.cursorStart, 7) << c.name << ": cursor hidden";
  }
}

// A COMSPEC longer than a Text is not used cut: cut, it would name another
// program (here one that logs), which must not run.
TEST(ProgressScreen, CommandProcessorNameThatDoesNotFitRunsNothing) {
  TempDir dir;
  std::string comspec = WriteComspec(dir);
  const std::string cut = dir.path() + "/" + std::string(254 - dir.path().size(), 'c');
  ASSERT_EQ(cut.size(), 255u);
  ASSERT_EQ(rename(comspec.c_str(), cut.c_str()), 0);
  setenv("COMSPEC", (cut + "/program").c_str(), 1);
  Installer& s = Fresh(Upgrade);
  ProgressScreen(s);
  unsetenv("COMSPEC");
  EXPECT_FALSE(dir.Exists("log.txt")) << dir.Read("log.txt");
}

// The capture is of the end of a fresh installation: its rows down to the
// frame's side stay as the progress screen drew them, but for the bar,
// filled there, empty here.
TEST(ProgressScreen, AsTheCaptureShowsItWithTheBarEmpty) {
  TempDir dir;
  unsetenv("COMSPEC");
  Installer& s = Fresh(FreshInstall);
  s.kit.TextAttribute = 0x0F;  // as the title screen leaves it
  ProgressScreen(s);
  const Kit& k = s.kit;
  CapturedScreen screen = ReadCapture(ColourCapture, "final");
  for (int col = 12; col < 12 + 57; col++) screen.attr[15][col] = Emph;
  ExpectCapture(k, screen, 0, 18);

  // The empty bar: marks at cells 0, 14, 28, 42 and 56, all in emphasis.
  for (int i = 0; i < 57; i++) {
    EXPECT_EQ(CharAt(k, 15, 12 + i), i % 14 == 0 ? 0xFE : 0xF9) << "bar cell " << i;
    EXPECT_EQ(AttrAt(k, 15, 12 + i), Emph) << "bar cell " << i;
  }
}

}  // namespace
