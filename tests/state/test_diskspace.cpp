// The disk-space rule, its shortfall and the credit of replaced files.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "state/diskspace.h"
#include "support/installer.h"
#include "support/testutil.h"

namespace {

struct RuleCase {
  int32_t size, freeSpace, credit;
  bool holds;
  int32_t kilobytes;
};

TEST(DiskSpace, RuleAndShortfall) {
  // clang-format off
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
  // clang-format on
  for (const auto& c : cases) {
    EXPECT_EQ(RoomHolds(c.size, c.freeSpace, c.credit), c.holds)
        << c.size << " " << c.freeSpace << " " << c.credit;
    if (!c.holds) {
      EXPECT_EQ(ShortfallKilobytes(c.size, c.freeSpace, c.credit), c.kilobytes)
          << c.size << " " << c.freeSpace << " " << c.credit;
    }
  }
}

// Sizes either side of each unit's boundaries; an empty entry takes no
// unit, a negative one (a broken header) none either.
const int32_t UnitSizes[EntryCount] = {1,     0,     512,   513, 4096, 4097, 32768,
                                       32769, 65536, 65537, -5,  0,    0,    0};

// A disk holds whole allocation units: each file rounded up, one unit for
// QUARNEL.INS and, at start-up, one for the directory the install-directory
// screen may make; that screen checks after making it, an upgrade into a
// directory that is there.
TEST(DiskSpace, RoomCountsAllocationUnits) {
  // clang-format off
  struct Case {
    int32_t unit;
    DiskCheck when;
    int64_t needed;
  } cases[] = {
      {512, AtStartUp, 209408},       {512, OnInstallScreen, 208896},
      {4096, AtStartUp, 237568},      {4096, OnInstallScreen, 233472},
      {4096, BeforeUpgrade, 233472},  {32768, AtStartUp, 491520},
      {32768, OnInstallScreen, 458752}, {65536, AtStartUp, 786432},
      {65536, OnInstallScreen, 720896},
      // a host that cannot tell its unit: bytes
      {0, AtStartUp, 205829 + 2},     {-1, OnInstallScreen, 205829 + 1},
  };
  // clang-format on
  Installer& s = FreshInstaller();
  SetEntrySizes(s.container.InstallerHead, UnitSizes);
  for (const auto& c : cases)
    EXPECT_EQ(RoomNeeded(s.container.InstallerHead, c.unit, c.when), c.needed)
        << c.unit << " " << (int)c.when;
}

// The rule on drives whose free space is whole units: exactly enough holds,
// a unit less is short (in kilobytes, at least 1), and the screen's check
// after it made the directory holds where start-up's did. The credit counts
// in bytes.
TEST(DiskSpace, RuleInAllocationUnits) {
  // clang-format off
  struct Case {
    int32_t unit;
    DiskCheck when;
    int32_t freeUnits, credit;
    bool holds;
    int32_t kilobytes;
  } cases[] = {
      {512, AtStartUp, 537, 0, true, 0},
      {512, AtStartUp, 536, 0, false, 1},
      {512, OnInstallScreen, 536, 0, true, 0},
      {4096, AtStartUp, 74, 0, true, 0},
      {4096, AtStartUp, 73, 0, false, 4},
      {4096, OnInstallScreen, 73, 0, true, 0},
      {4096, BeforeUpgrade, 72, 0, false, 4},
      {32768, AtStartUp, 17, 0, true, 0},
      {32768, AtStartUp, 16, 0, false, 32},
      {32768, OnInstallScreen, 16, 0, true, 0},
      // over twice the files' bytes, and still a cluster short
      {32768, OnInstallScreen, 15, 0, false, 32},
      {32768, OnInstallScreen, 15, 32768, true, 0},
      {32768, OnInstallScreen, 15, 32767, false, 1},
      {65536, AtStartUp, 13, 0, true, 0},
      {65536, AtStartUp, 12, 0, false, 64},
      {65536, OnInstallScreen, 12, 0, true, 0},
  };
  // clang-format on
  Installer& s = FreshInstaller();
  SetEntrySizes(s.container.InstallerHead, UnitSizes);
  for (const auto& c : cases) {
    int64_t needed = RoomNeeded(s.container.InstallerHead, c.unit, c.when);
    int32_t freeSpace = c.freeUnits * c.unit;
    EXPECT_EQ(RoomHolds(needed, freeSpace, c.credit), c.holds) << c.unit << " " << c.freeUnits;
    if (!c.holds) {
      EXPECT_EQ(ShortfallKilobytes(needed, freeSpace, c.credit), c.kilobytes)
          << c.unit << " " << c.freeUnits;
    }
  }
}

TEST(DiskSpace, CreditCountsListedFilesOnly) {
  TempDir dir;
  dir.Write("QN.EXE", std::string(100, 'x'));
  dir.Write("QN01\xFF.131", std::string(7, 'x'));
  dir.Write("QN01.131", std::string(11, 'x'));
  dir.Write("QNEDIT.EXE", std::string(13, 'x'));
  chmod("QNEDIT.EXE", 0444);                          // read-only still counts
  dir.Write("qn05.131", std::string(17, 'x'));        // DOS names ignore case
  dir.Write("QN02\xFF.131", std::string(1000, 'x'));  // not on the list
  dir.Write("QN03 .131", std::string(1000, 'x'));     // a blank is not 0xFF
  dir.Write("QNUTIL.EXE", std::string(1000, 'x'));    // deleted, not credited
  mkdir("QNMAILER.EXE", 0755);                        // directories never count
  Installer& s = FreshInstaller();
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
  // clang-format off
  const std::pair<const char*, int> files[] = {
      {"QN01.131", 1},          {"QN03.131", 2},          {"QN04.131", 4},       {"QN05.131", 8},
      {"QNMAILER.EXE", 16},     {"QNMAILER.OVR", 32},     {"QNEDIT.EXE", 64},    {"QNEDIT.OVR", 128},
      {"QN01\xFF.131", 256},    {"QN03\xFF.131", 512},    {"QN04\xFF.131", 1024}, {"QN05\xFF.131", 2048},
  };
  // clang-format on
  for (const auto& c : cases) {
    TempDir dir;
    for (const auto& [name, size] : files) dir.Write(name, std::string(size, 'x'));
    if (c.qnExe) dir.Write("QN.EXE", std::string(4096, 'x'));
    Installer& s = FreshInstaller();
    ComputeReplaceCredit(s);
    EXPECT_EQ(s.ReplaceCredit, c.credit + (c.qnExe ? 4096 : 0)) << c.name;
  }
}

// A real shortfall needs a small file system: root only.
TEST(DiskSpace, RealShortfallOnSmallTmpfs) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to mount a tmpfs";
  TempDir dir;
  mkdir("small", 0755);
  if (mount("tmpfs", "small", "tmpfs", 0, "size=256k") != 0) GTEST_SKIP() << "mount refused";
  Installer& s = FreshInstaller();
  int32_t sizes[EntryCount] = {300000};
  SetEntrySizes(s.container.InstallerHead, sizes);
  ASSERT_EQ(chdir("small"), 0);
  ComputeReplaceCredit(s);
  ClearWindow(s.kit);
  EXPECT_FALSE(CheckDiskSpace(s, OnInstallScreen));
  std::string row = RowText(s.kit, 0);
  EXPECT_EQ(row.rfind("Insufficient disk space, an additional ", 0), 0u) << row;
  EXPECT_NE(row.find("k is required."), std::string::npos) << row;
  // 300,000 in 4 KB pages, one for QUARNEL.INS, and 65,536 need 364k; the
  // file system has about 256k
  int32_t n = atoi(row.c_str() + 39);
  EXPECT_GE(n, 364 - 260);
  EXPECT_LE(n, 364);
  EXPECT_EQ(chdir(".."), 0);
  umount("small");
}

}  // namespace
