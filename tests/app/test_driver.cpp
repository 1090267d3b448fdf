// The installer state's memory file, the disk-space rule and the credit.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "driver/diskspace.h"
#include "driver/housekeeping.h"
#include "driver/installer.h"
#include "support/testutil.h"

namespace {

Installer& Fresh() {
  static Installer s;
  s = Installer{};
  KitInitHeadless(s.kit);
  return s;
}

struct MemoryCase {
  const char* name;
  bool present;
  std::string content;
  std::string release, install;
};

TEST(InstallMemory, RecallTakesAtMostTwoLinesOf255) {
  const std::string longLine(300, 'L');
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
  for (const auto& c : cases) {
    TempDir dir;
    if (c.present) dir.Write("QUARNEL.INS", c.content);
    Installer& s = Fresh();
    s.ReleaseDir = T("C:\\START");
    RecallInstallMemory(s);
    EXPECT_EQ(Str(s.ReleaseDir), c.release) << c.name;
    EXPECT_EQ(Str(s.InstallDir), c.install) << c.name;
  }
}

TEST(InstallMemory, SaveWritesTwoLinesWithCrLf) {
  TempDir dir;
  dir.Write("QUARNEL.INS", "old content that is longer than the new\r\n");
  Installer& s = Fresh();
  s.ReleaseDir = T("C:\\REL");
  s.InstallDir = T("");
  SaveInstallMemory(s);
  EXPECT_EQ(dir.Read("QUARNEL.INS"), "C:\\REL\r\n\r\n");
}

struct RuleCase {
  int32_t size, freeSpace, credit;
  bool holds;
  int32_t kilobytes;
};

TEST(DiskSpace, RuleAndShortfall) {
  const RuleCase cases[] = {
      // exactly enough
      {1000, 66536, 0, true, 0},
      {1000, 66000, 536, true, 0},
      // one byte short where the sums share their kilobyte: still 1k, never 0k
      {1000, 66535, 0, false, 1},
      {1023, 66558, 0, false, 1},
      // one byte short where size + 64 KB is a multiple of 1024: 1k
      {1024, 66559, 0, false, 1},
      {1024, 66000, 559, false, 1},
      // sums that wrap in 32 bits must not turn into a false shortfall
      {2000000, INT32_MAX, 1000, true, 0},
      {2000000, INT32_MAX, INT32_MAX, true, 0},
      // nor into a false pass
      {INT32_MAX, 0, 0, false, 2097215},
      {1610729, 100000, 0, false, 1539},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(RoomHolds(c.size, c.freeSpace, c.credit), c.holds)
        << c.size << " " << c.freeSpace << " " << c.credit;
    if (!c.holds) {
      EXPECT_EQ(ShortfallKilobytes(c.size, c.freeSpace, c.credit), c.kilobytes)
          << c.size << " " << c.freeSpace << " " << c.credit;
    }
  }
}

TEST(DiskSpace, CreditCountsListedFilesOnly) {
  TempDir dir;
  dir.Write("QN.EXE", std::string(100, 'x'));
  dir.Write("QN01\xFF.131", std::string(7, 'x'));
  dir.Write("QN01.131", std::string(11, 'x'));
  dir.Write("QNEDIT.EXE", std::string(13, 'x'));
  chmod("QNEDIT.EXE", 0444);  // read-only still counts
  dir.Write("qn05.131", std::string(17, 'x'));  // DOS names ignore case
  dir.Write("QN02\xFF.131", std::string(1000, 'x'));  // not on the list
  dir.Write("QN03 .131", std::string(1000, 'x'));  // a blank is not 0xFF
  dir.Write("QNUTIL.EXE", std::string(1000, 'x'));  // deleted, not credited
  mkdir("QNMAILER.EXE", 0755);  // directories never count
  Installer& s = Fresh();
  s.ReplaceCredit = 12345;
  ComputeReplaceCredit(s);
  EXPECT_EQ(s.ReplaceCredit, 100 + 7 + 11 + 13 + 17);
}

// The names that only an upgrade deletes count only beside QN.EXE, which
// makes the run an upgrade; the release's own names count everywhere.
TEST(DiskSpace, OldProgramNamesCountOnlyBesideQnExe) {
  struct Case {
    const char* name;
    bool qnExe;
    int32_t credit;
  } cases[] = {{"fresh installation", false, 1 + 2 + 4 + 8}, {"upgrade", true, 0xFFF}};
  // Sizes are powers of two, so the sum tells which counted.
  const std::pair<const char*, int> files[] = {
      {"QN01.131", 1},          {"QN03.131", 2},          {"QN04.131", 4},       {"QN05.131", 8},
      {"QNMAILER.EXE", 16},     {"QNMAILER.OVR", 32},     {"QNEDIT.EXE", 64},    {"QNEDIT.OVR", 128},
      {"QN01\xFF.131", 256},    {"QN03\xFF.131", 512},    {"QN04\xFF.131", 1024}, {"QN05\xFF.131", 2048},
  };
  for (const auto& c : cases) {
    TempDir dir;
    for (const auto& [name, size] : files) dir.Write(name, std::string(size, 'x'));
    if (c.qnExe) dir.Write("QN.EXE", std::string(4096, 'x'));
    Installer& s = Fresh();
    ComputeReplaceCredit(s);
    EXPECT_EQ(s.ReplaceCredit, c.credit + (c.qnExe ? 4096 : 0)) << c.name;
  }
}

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
  struct Case {
    const char* name;
    bool qnnlDirectory;
    std::string line;
    bool failed;
  } cases[] = {
      {"renamed", false, "--- NOTE: NODELIST.AUT renamed to QNNL.AUT", false},
      {"QNNL.AUT a directory", true, "--- ERROR: NODELIST.AUT could not be renamed to QNNL.AUT", true},
  };
  for (const auto& c : cases) {
    TempDir dir;
    dir.Write("NODELIST.AUT", "nodes");
    if (c.qnnlDirectory) mkdir("QNNL.AUT", 0755);
    Installer& s = Fresh();
    ClearWindow(s.kit);  // from here on, text lines land in the cells
    s.box.ContainerHandle = -1;
    TidyAfterExtraction(s);
    EXPECT_EQ(Lines(s.kit), std::vector<std::string>{c.line}) << c.name;
    EXPECT_EQ(s.writeFailed, c.failed) << c.name;
    EXPECT_EQ(dir.Read(c.failed ? "NODELIST.AUT" : "QNNL.AUT"), "nodes") << c.name;
  }
}

// Without its marker the product would not finish the upgrade: a
// QUARNEL.FCN that cannot be made is an error, and no completion is claimed.
TEST(Housekeeping, UpgradeMarkerThatCannotBeMadeIsNoCompletion) {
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
  for (const auto& c : cases) {
    TempDir dir;
    if (c.kind == 2) mkdir("QUARNEL.FCN", 0755);
    if (c.kind == 1 || c.kind == 3) dir.Write("QUARNEL.FCN", "old");
    if (c.kind == 3) chmod("QUARNEL.FCN", 0444);
    Installer& s = Fresh();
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

// A real shortfall needs a small file system: root only.
TEST(DiskSpace, RealShortfallOnSmallTmpfs) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to mount a tmpfs";
  TempDir dir;
  mkdir("small", 0755);
  if (mount("tmpfs", "small", "tmpfs", 0, "size=256k") != 0) GTEST_SKIP() << "mount refused";
  dir.Write("QN-1063Z.EXE", std::string(300000, 'x'));
  Installer& s = Fresh();
  s.OwnPath = Txt("C:" + dir.path() + "/QN-1063Z.EXE");
  for (auto& c : s.OwnPath.ch) if (c == '/') c = '\\';
  ASSERT_EQ(chdir("small"), 0);
  ComputeReplaceCredit(s);
  ClearWindow(s.kit);
  EXPECT_FALSE(CheckDiskSpace(s, ClearScreenFirst));
  std::string row = RowText(s.kit, 0);
  EXPECT_EQ(row.rfind("Insufficient disk space, an additional ", 0), 0u) << row;
  EXPECT_NE(row.find("k is required."), std::string::npos) << row;
  // 300,000 + 65,536 needs 357k; the file system has about 256k
  int32_t n = atoi(row.c_str() + 39);
  EXPECT_GE(n, 357 - 260);
  EXPECT_LE(n, 357);
  EXPECT_EQ(chdir(".."), 0);
  umount("small");
}

}  // namespace
