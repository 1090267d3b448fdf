// The release-directory screen: its cells, the directory's normalisation
// after every edit, and F10's search for the release ZIP file.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "support/keyfeed.h"
#include "console/screen.h"
#include "screens/screens.h"
#include "support/installer.h"
#include "support/testutil.h"

namespace {

const std::string F10("\0\x44", 2), F1("\0\x3b", 2), Up("\0\x48", 2), PgDn("\0\x51", 2),
    Esc("\x1b"), CtrlN("\x0e"), CtrlY("\x19");

Installer& FreshReleaseDir(const std::string& dir) {
  Installer& s = FreshInstaller();
  s.ReleaseDir = Txt(dir);
  return s;
}

// Runs the screen on keys fed in one batch; a second batch is typed after
// a warning has shown. The kit's window is narrowed to the bottom-right
// cell, which no screen writes, so that the closing clear leaves the screen
// to be inspected.
Outcome ReleaseDir(Installer& s, const std::string& keys, const std::string& later = "") {
  KitFeedKeys(s.kit, (const uint8_t*)keys.data(), (int)keys.size());
  if (!later.empty()) KitFeedKeys(s.kit, (const uint8_t*)later.data(), (int)later.size());
  SetWindow(s.kit, 80, 25, 80, 25);
  return ReleaseDirScreen(s);
}

TEST(ReleaseDirScreen, DrawsItsCells) {
  Installer& s = FreshReleaseDir("C:\\");
  ASSERT_EQ(ReleaseDir(s, Esc), Go);
  const Kit& k = s.kit;
  const uint8_t text = RoleAttribute(k, RoleText), emph = RoleAttribute(k, RoleEmphasis);

  ExpectText(k, 2, 1, "SOFTWARE INSTALLATION", text);
  ExpectText(k, 0, 0, "INTEGRITY TEST: F10", 14);
  ExpectText(k, 0, 19, "-Perform test, ", 3);
  ExpectText(k, 0, 34, "ESC", 14);
  ExpectText(k, 0, 37, "-Skip test", 3);
  ExpectText(k, 0, 47, std::string(21, ' '), 7);

  // The box over rows 15 to 19, columns 10 to 69, with its title.
  EXPECT_EQ(CharAt(k, 15, 10), 0xDA);
  EXPECT_EQ(CharAt(k, 15, 69), 0xBF);
  EXPECT_EQ(CharAt(k, 19, 10), 0xC0);
  EXPECT_EQ(CharAt(k, 19, 69), 0xD9);
  for (int row = 16; row <= 18; row++) {
    EXPECT_EQ(CharAt(k, row, 10), 0xB3) << row;
    EXPECT_EQ(CharAt(k, row, 69), 0xB3) << row;
  }
  ExpectText(k, 15, 11, "DIRECTORY CONTAINING RELEASE \"ZIP\" FILE", text);
  EXPECT_EQ(CharAt(k, 15, 50), 0xC4);

  // clang-format off
  const char* lines[] = {
      "The integrity test verifies that the release file that you are about",
      "to install is unmodified and in its original form.  This ensures that",
      "the software is distributed exactly as the author intended.  If this",
      "test fails, you may continue with the installation, but it will not",
      "certified as an official release and we ask that you not distribute",
      "QN-1063Z.ZIP further.",
  };
  // clang-format on
  for (int i = 0; i < 6; i++) ExpectText(k, 6 + i, 5, lines[i], text);

  // The remembered root lost its backslash with the first edit.
  EXPECT_EQ(Str(s.ReleaseDir), "C:");
  ExpectText(k, 17, 12, Padded("C:", 56), emph);
  // No error line: the frame's blank interior.
  ExpectText(k, 21, 5, std::string(72, ' '), text);
  EXPECT_EQ(k.cursorStart, 9) << "cursor hidden";
}

struct NormCase {
  const char* name;
  std::string remembered, keys, expected;
};

TEST(ReleaseDirScreen, NormalisesAfterEveryEdit) {
  const std::string long60 = "C:\\" + std::string(57, 'D');
  // clang-format off
  const NormCase cases[] = {
      {"lower case, trailing backslash", "", "c:\\quarnel\\" + Esc, "C:\\QUARNEL"},
      {"two backslashes become one", "", "c:\\qn\\\\" + Esc, "C:\\QN\\"},
      {"trailing underscores and blanks", "", "c:\\qn_ __" + Esc, "C:\\QN"},
      {"inner underscore and blank kept", "", "c:\\my_q n" + Esc, "C:\\MY_Q N"},
      {"leading blank kept", "", " c:\\qn" + Esc, " C:\\QN"},
      {"a single backslash empties it", "", "\\" + Esc, ""},
      {"remembered longer than the field is cut", long60, Esc, long60.substr(0, 56)},
      {"code page 437 letters unchanged", "c:\\\x84q", Esc, "C:\\\x84Q"},
      // Each edit starts again at the first cell, over the normalised text.
      {"Enter ends an edit, not the screen", "", "ab\\\r" "c" + Esc, "CB"},
      {"other ending keys go on editing", "",
       "a" + Up + "b" + CtrlN + "c" + F1 + "d" + PgDn + "e" + CtrlY + "f" + Esc, "F"},
  };
  // clang-format on
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Installer& s = FreshReleaseDir(c.remembered);
    EXPECT_EQ(ReleaseDir(s, c.keys), Go);
    EXPECT_EQ(Str(s.ReleaseDir), c.expected);
    ExpectText(s.kit, 17, 12, Padded(c.expected, 56), RoleAttribute(s.kit, RoleEmphasis));
  }
}

struct ErrorCase {
  const char* name;
  std::string remembered, keys, dir, error;
};

TEST(ReleaseDirScreen, F10WithoutTheFileShowsTheErrorLine) {
  TempDir tmp;
  mkdir("REL", 0755);
  mkdir("REL/QN-1063Z.ZIP", 0755);  // a directory is not the file
  const std::string long56 = "C:\\" + std::string(53, 'L');
  // clang-format off
  const ErrorCase cases[] = {
      {"missing", "", "nope" + F10 + Esc, "NOPE", "ERROR: \"NOPE\\QN-1063Z.ZIP\" not found!"},
      {"empty field searches the root", "\\", F10 + Esc, "", "ERROR: \"\\QN-1063Z.ZIP\" not found!"},
      {"a directory of that name", "rel", F10 + Esc, "REL", "ERROR: \"REL\\QN-1063Z.ZIP\" not found!"},
      {"cut at 72 characters", long56, F10 + Esc, long56,
       ("ERROR: \"" + long56 + "\\QN-1063Z.ZIP\" not found!").substr(0, 72)},
  };
  // clang-format on
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    struct stat st;
    if (c.dir.empty() && stat("/QN-1063Z.ZIP", &st) == 0) continue;
    Installer& s = FreshReleaseDir(c.remembered);
    // The failed search keeps the screen; Esc then skips the test.
    EXPECT_EQ(ReleaseDir(s, c.keys), Go);
    EXPECT_EQ(Str(s.ReleaseDir), c.dir);
    const Kit& k = s.kit;
    ExpectText(k, 21, 5, Padded(c.error, 72), RoleAttribute(k, RoleEmphasis));
    EXPECT_EQ(CharAt(k, 21, 77), ' ');
    EXPECT_EQ(CharAt(k, 21, 79), 0xB3) << "the frame stays";
  }
}

struct FoundCase {
  const char* name;
  std::string keys, answer;
  Outcome outcome;
};

// An unsealed file fails the test, so the warning shows and answers.
TEST(ReleaseDirScreen, F10WithTheFileRunsTheTest) {
  TempDir tmp;
  mkdir("rel", 0755);
  tmp.Write("rel/qn-1063z.zip", std::string(200, 'z'));
  // clang-format off
  const FoundCase cases[] = {
      {"missing first, then found; Esc on the warning", "nope" + F10 + "rel " + F10, Esc,
       Cancelled},
      {"found; F10 on the warning installs anyway", "rel" + F10, F10, Go},
      // Keys left over from the field do not answer the warning.
      {"left-over keys dropped", "rel" + F10 + F10, Esc, Cancelled},
  };
  // clang-format on
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Installer& s = FreshReleaseDir("");
    EXPECT_EQ(ReleaseDir(s, c.keys, c.answer), c.outcome);
    EXPECT_EQ(Str(s.ReleaseDir), "REL");
    EXPECT_EQ(RowText(s.kit, 5, 5, 8), "WARNING!");
    EXPECT_EQ(s.kit.layer.keyCount, 0);
  }
}

TEST(ReleaseDirScreen, EscSkipsTheTestAndClears) {
  TempDir tmp;
  tmp.Write("QN-1063Z.ZIP", std::string(200, 'z'));
  Installer& s = FreshReleaseDir(".");
  KitFeedKeys(s.kit, (const uint8_t*)Esc.data(), 1);
  EXPECT_EQ(ReleaseDirScreen(s), Go);
  EXPECT_EQ(RowText(s.kit, 2), std::string(80, ' '));
  EXPECT_EQ(RowText(s.kit, 17), std::string(80, ' '));
  EXPECT_EQ(s.kit.cursorStart, 9);
}

}  // namespace
