// The file work after the extraction and the closing of an upgrade.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "driver/housekeeping.h"
#include "platform/dos.h"
#include "support/installer.h"
#include "support/testutil.h"

namespace {

// The screen's rows that hold anything, trimmed.
std::vector<std::string> Lines(const Kit& k) {
  std::vector<std::string> rows;
  for (int r = 0; r < 25; r++) {
    std::string row = RowText(k, r);
    row.erase(row.find_last_not_of(' ') + 1);
    if (!row.empty()) rows.push_back(row);
  }
  return rows;
}

// The nodelist note is written once the name has changed; a rename that
// fails (QNNL.AUT a directory, which the search does not find) is said as
// an error and leaves the run incomplete.
TEST(Housekeeping, NodelistNoteOnlyAfterTheRename) {
  // clang-format off
  struct Case {
    const char* name;
    bool qnnlDirectory;
    std::string line;
    bool failed;
  } cases[] = {
      {"renamed", false, "--- NOTE: NODELIST.AUT renamed to QNNL.AUT", false},
      {"QNNL.AUT a directory", true, "--- ERROR: NODELIST.AUT could not be renamed to QNNL.AUT", true},
  };
  // clang-format on
  for (const auto& c : cases) {
    TempDir dir;
    dir.Write("NODELIST.AUT", "nodes");
    if (c.qnnlDirectory) mkdir("QNNL.AUT", 0755);
    Installer& s = FreshInstaller();
    ClearWindow(s.kit);  // from here on, text lines land in the cells
    s.container.ContainerHandle = -1;
    TidyAfterExtraction(s);
    EXPECT_EQ(Lines(s.kit), std::vector<std::string>{c.line}) << c.name;
    EXPECT_EQ(s.writeFailed, c.failed) << c.name;
    EXPECT_EQ(dir.Read(c.failed ? "NODELIST.AUT" : "QNNL.AUT"), "nodes") << c.name;
  }
}

// After a failed copy the installer file (here in the install directory),
// the obsolete files and a legacy nodelist are what the user retries with:
// they stay, and only the installer file is closed.
TEST(Housekeeping, FailedCopyDeletesAndRenamesNothing) {
  struct Case {
    const char* name;
    bool failed;
  } cases[] = {{"copy complete", false}, {"a release file not written", true}};
  const char* const kept[] = {"QN-1063Z.EXE", "DATABASE.DAT", "QNQUEUE.IX", "NODELIST.AUT"};
  for (const auto& c : cases) {
    TempDir dir;
    for (const char* name : kept) dir.Write(name, name);
    Installer& s = FreshInstaller();
    ClearWindow(s.kit);
    s.writeFailed = c.failed;
    s.container.ContainerHandle = DosOpenRead(T("QN-1063Z.EXE"));
    ASSERT_GE(s.container.ContainerHandle, 0);
    TidyAfterExtraction(s);
    char byte;
    DosSeek(s.container.ContainerHandle, 0);
    EXPECT_EQ(DosRead(s.container.ContainerHandle, 1, &byte), 0) << c.name << ": still open";
    for (const char* name : kept)
      EXPECT_EQ(access(name, F_OK) == 0, c.failed) << c.name << ": " << name;
    EXPECT_EQ(access("QNNL.AUT", F_OK) == 0, !c.failed) << c.name;
    EXPECT_EQ(Lines(s.kit),
              c.failed ? std::vector<std::string>{}
                       : std::vector<std::string>{"--- NOTE: NODELIST.AUT renamed to QNNL.AUT"})
        << c.name;
    EXPECT_EQ(s.writeFailed, c.failed) << c.name;
  }
}

// Without its marker the product would not finish the upgrade: a
// QUARNEL.FCN that cannot be made is an error, and no completion is claimed.
TEST(Housekeeping, UpgradeMarkerThatCannotBeMadeIsNoCompletion) {
  // clang-format off
  struct Case {
    const char* name;
    int kind;  // 0 none, 1 a file with bytes, 2 a directory, 3 a read-only file
    Outcome outcome;
    std::string line;
  } cases[] = {
      {"made", 0, Go, "Upgrade to \xE1" "1063 is complete.  Type \"QN\" to run Quarnel."},
      {"emptied", 1, Go, "Upgrade to \xE1" "1063 is complete.  Type \"QN\" to run Quarnel."},
      {"a directory", 2, Refused, "--- ERROR: QUARNEL.FCN could not be written"},
      {"read-only", 3, Refused, "--- ERROR: QUARNEL.FCN could not be written"},
  };
  // clang-format on
  for (const auto& c : cases) {
    TempDir dir;
    if (c.kind == 2) mkdir("QUARNEL.FCN", 0755);
    if (c.kind == 1 || c.kind == 3) dir.Write("QUARNEL.FCN", "old");
    if (c.kind == 3) chmod("QUARNEL.FCN", 0444);
    Installer& s = FreshInstaller();
    ClearWindow(s.kit);
    EXPECT_EQ(FinishUpgrade(s), c.outcome) << c.name;
    EXPECT_EQ(RowText(s.kit, 21, 0, (int)c.line.size()), c.line) << c.name;
    EXPECT_EQ(s.kit.curY, 23) << c.name << ": the cursor below the line";
    EXPECT_LT(s.kit.cursorStart, 8) << c.name << ": cursor shown";
    if (c.outcome == Go) {
      EXPECT_EQ(dir.Read("QUARNEL.FCN"), "") << c.name;
    }
  }
}

}  // namespace
