// The installer state's memory file, the disk-space rule and the credit.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include "driver/diskspace.h"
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
      // one byte short: not a multiple of 1024 rounds the message to 0k
      {1000, 66535, 0, false, 0},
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
