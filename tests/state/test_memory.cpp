// QUARNEL.INS: what the recall takes from it and what the save writes.
#include <gtest/gtest.h>

#include <string>

#include "state/memory.h"
#include "support/installer.h"
#include "support/testutil.h"

namespace {

struct MemoryCase {
  const char* name;
  // False leaves QUARNEL.INS out of the directory altogether, which is a different case from a
  // file that exists with no bytes.
  bool present;
  std::string content;
  std::string release, install;
};

TEST(InstallMemory, RecallTakesAtMostTwoLinesOf255) {
  // 45 characters over the limit: the case expects the first 255 to be kept and the second line
  // still to be B, so the excess must not count as a line.
  const std::string longLine(300, 'L');
  // clang-format off
  const MemoryCase cases[] = {
      {"none", false, "", "C:\\START", ""},
      {"empty", true, "", "C:\\START", ""},
      {"one line", true, "C:\\REL\r\n", "C:\\REL", ""},
      {"one line, no line end", true, "C:\\REL", "C:\\REL", ""},
      {"empty first line", true, "\r\nC:\\INS\r\n", "", "C:\\INS"},
      {"long line cut, rest skipped", true, longLine + "\r\nB\r\n", longLine.substr(0, 255), "B"},
      {"bare LF", true, "A\nB\n", "A", "B"},
      {"third line ignored", true, "A\r\nB\r\nC\r\n", "A", "B"},
  };
  // clang-format on
  for (const auto& c : cases) {
    TempDir dir;
    if (c.present) dir.Write("QUARNEL.INS", c.content);
    Installer& s = FreshInstaller();
    // Set beforehand to tell untouched from emptied: a missing or empty file keeps this value, an
    // empty first line replaces it.
    s.ReleaseDir = T("C:\\START");
    RecallInstallMemory(s);
    EXPECT_EQ(Str(s.ReleaseDir), c.release) << c.name;
    EXPECT_EQ(Str(s.InstallDir), c.install) << c.name;
  }
}

TEST(InstallMemory, SaveWritesTwoLinesWithCrLf) {
  TempDir dir;
  // Longer than the 10 bytes expected, so any tail left by an overwrite without truncation would
  // show.
  dir.Write("QUARNEL.INS", "old content that is longer than the new\r\n");
  Installer& s = FreshInstaller();
  s.ReleaseDir = T("C:\\REL");
  s.InstallDir = T("");
  SaveInstallMemory(s);
  EXPECT_EQ(dir.Read("QUARNEL.INS"), "C:\\REL\r\n\r\n");
}

}  // namespace
