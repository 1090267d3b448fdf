// The container header, the head read, entry extraction and the progress
// bar it drives, on real installer files in a temporary directory.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <filesystem>
#include <memory>
#include <set>

#include "console/screen.h"
#include "container/container.h"
#include "installer_file.h"
#include "platform/dos.h"
#include "support/testutil.h"

namespace {

std::vector<uint8_t> Bytes(const std::string& s) {
  return std::vector<uint8_t>(s.begin(), s.end());
}

// ---------------------------------------------------------------- header

TEST(Header, ScrambleXorsEachByteWithTheOneFortyThousandFiveHundredBefore) {
  std::string plain = FakeProgram();
  plain.resize(HeadSize, '\0');
  for (int i = 0; i < HeaderSize; i++) plain[46000 + i] = (char)(i * 13 + 5);
  std::vector<uint8_t> head = Bytes(plain);

  UnscrambleHeader(head.data());
  for (int i = 0; i < HeadSize; i++) {
    uint8_t want = (uint8_t)plain[i];
    if (i >= 46000) want ^= (uint8_t)plain[i - 40500];
    ASSERT_EQ(head[i], want) << "offset " << i;
  }
  UnscrambleHeader(head.data());
  EXPECT_EQ(head, Bytes(plain));
}

TEST(Header, FieldsAreSignedLittleEndianAtTheirOffsets) {
  // clang-format off
  struct Case {
    const char* field;
    int at;  // file offset of the field
    int32_t value;
    int32_t (*read)(const uint8_t*);
  } cases[] = {
      {"TotalSize", 46000, 0x12345678, [](const uint8_t* h) { return TotalSize(h); }},
      {"EntrySizes[1]", 46186, -2, [](const uint8_t* h) { return EntrySize(h, 1); }},
      {"EntrySizes[14]", 46238, INT32_MIN, [](const uint8_t* h) { return EntrySize(h, 14); }},
      {"EntryOffsets[1]", 46242, 46298, [](const uint8_t* h) { return EntryOffset(h, 1); }},
      {"EntryOffsets[14]", 46294, INT32_MAX, [](const uint8_t* h) { return EntryOffset(h, 14); }},
  };
  // clang-format on
  for (const Case& k : cases) {
    std::vector<uint8_t> head(HeadSize, 0xAA);
    for (int i = 0; i < 4; i++) head[k.at + i] = (uint8_t)((uint32_t)k.value >> (8 * i));
    EXPECT_EQ(k.read(head.data()), k.value) << k.field;
  }
}

// One changed byte of the stored file changes exactly one unscrambled header
// byte; only a change reaching TotalSize is caught by the size check.
TEST(Header, OneChangedByteChangesOneHeaderByte) {
  // clang-format off
  struct Case {
    const char* what;
    int changed;   // file offset of the changed byte
    int keyed;     // header offset of the unscrambled byte that must change
  } cases[] = {
      {"TotalSize, low byte", 46000, 0},
      {"TotalSize, high byte", 46003, 3},
      {"a name byte", 46004 + 13 * 2 + 1, 4 + 13 * 2 + 1},
      {"EntrySizes[5]", 46186 + 16, 186 + 16},
      {"last header byte", 46297, 297},
      {"key of TotalSize", 46000 - HeaderKeyDistance, 0},
      {"key of EntryOffsets[1]", 46242 - HeaderKeyDistance + 1, 243},
      {"key of the last header byte", 46297 - HeaderKeyDistance, 297},
  };
  // clang-format on
  std::string file = BuildInstaller(FakeProgram(), SampleEntries());
  std::vector<uint8_t> good = Bytes(file.substr(0, HeadSize));
  UnscrambleHeader(good.data());
  ASSERT_EQ(TotalSize(good.data()), (int32_t)file.size());
  for (const Case& k : cases) {
    std::vector<uint8_t> head = Bytes(file.substr(0, HeadSize));
    head[k.changed] ^= 0x40;
    UnscrambleHeader(head.data());
    for (int i = 0; i < HeaderSize; i++)
      EXPECT_EQ(head[46000 + i] != good[46000 + i], i == k.keyed)
          << k.what << ", header byte " << i;
    EXPECT_EQ(TotalSize(head.data()) != (int32_t)file.size(), k.keyed < 4) << k.what;
  }
}

TEST(Header, HeadReadReportsTheCountRead) {
  struct Case {
    size_t length;
    int32_t count;
  } cases[] = {{0, 0}, {46297, 46297}, {46298, 46298}, {100000, 46298}};
  for (const Case& k : cases) {
    TempDir dir;
    dir.Write("INSTALL.EXE", std::string(k.length, '\x5A'));
    auto c = std::make_unique<ContainerState>();
    c->ContainerHandle = DosOpenRead(T("INSTALL.EXE"));
    ASSERT_GE(c->ContainerHandle, 0);
    EXPECT_EQ(ReadHead(*c), k.count) << k.length << " bytes";
    if (k.length >= 46298) {
      EXPECT_EQ(c->InstallerHead[46297], 0x5A);
    }
    DosClose(c->ContainerHandle);
  }
}

// ---------------------------------------------------------------- progress

TEST(Progress, CellsOfTheBar) {
  // clang-format off
  struct Case {
    const char* what;
    int32_t total, remaining;
    uint8_t cells;
  } cases[] = {
      // 46,298 head bytes plus 9,433 written of 1,610,729.
      {"worked example", 1610729, 1610729 - 46298 - 9433, 1},
      {"one byte short of a cell", 570, 570 - 9, 0},
      {"just a cell", 570, 570 - 10, 1},
      {"all written", 1610729, 0, 57},
      // done x 57 is past 2^31 here: a 32-bit product would go negative.
      {"large file, half done", INT32_MAX, INT32_MAX / 2, 28},
      {"large file, all done", 2000000000, 0, 57},
      {"more written than the scale", 1000, -500, 57},
      {"remaining far below zero", INT32_MAX, INT32_MIN, 57},
      {"remaining above the total", 1000, 1500, 0},
      {"no scale at all", 0, 0, 0},
      {"negative scale", -100, 0, 0},
  };
  // clang-format on
  for (const Case& k : cases) {
    ContainerState c;
    c.ProgressTotal = k.total;
    c.ProgressRemaining = k.remaining;
    EXPECT_EQ(ProgressCells(c), k.cells) << k.what;
  }
}

// ---------------------------------------------------------------- extraction

class Extract : public ::testing::Test {
 protected:
  TempDir dir;
  std::unique_ptr<Kit> kit = std::make_unique<Kit>();
  std::unique_ptr<ContainerState> box = std::make_unique<ContainerState>();
  std::string file;
  std::vector<std::string> entries = SampleEntries();

  void SetUp() override {
    KitInitHeadless(*kit);
    file = BuildInstaller(FakeProgram(), entries);
  }
  void TearDown() override {
    if (box->ContainerHandle >= 0) DosClose(box->ContainerHandle);
  }
  // Opens the installer file as the main sequence does and sets the counters.
  void Open() {
    dir.Write("INSTALL.EXE", file);
    box->ContainerHandle = DosOpenRead(T("INSTALL.EXE"));
    ASSERT_GE(box->ContainerHandle, 0);
    ASSERT_EQ(ReadHead(*box), HeadSize);
    UnscrambleHeader(box->InstallerHead);
    ASSERT_EQ(TotalSize(box->InstallerHead), (int32_t)file.size());
    box->ProgressTotal = (int32_t)file.size();
    box->ProgressRemaining = box->ProgressTotal - EntryOffset(box->InstallerHead, 1);
  }
  int FilledCells() const {
    int n = 0;
    for (int col = 12; col <= 68; col++) n += AttrAt(*kit, 15, col) == 0x70;
    return n;
  }
  std::set<std::string> Files() const {
    std::set<std::string> s;
    for (auto& e : std::filesystem::directory_iterator(dir.path()))
      s.insert(e.path().filename().string());
    return s;
  }
  static std::set<std::string> ReleaseSet() {
    std::set<std::string> s{"INSTALL.EXE"};
    for (const char* n : ReleaseFileNames) s.insert(n);
    return s;
  }
};

TEST_F(Extract, EveryEntryComesOutWholeStampedAndTheBarFills) {
  // An older, longer QN01.131 must be replaced, not overwritten in part.
  dir.Write("QN01.131", std::string(50000, 'x'));
  Open();
  ProgressBox(*kit, T("INSTALLATION PROGRESS"));
  std::string bar = RowText(*kit, 15, 12, 57);
  uint8_t edge = AttrAt(*kit, 15, 69);

  int64_t done = HeadSize;
  int last = 0;
  for (int n = 1; n <= EntryCount; n++) {
    ASSERT_TRUE(ExtractEntry(*kit, *box, n)) << "entry " << n;
    done += (int64_t)entries[n - 1].size();
    int cells = FilledCells();
    EXPECT_EQ(cells, (int)(done * 57 / (int64_t)file.size())) << "after entry " << n;
    EXPECT_GE(cells, last);
    last = cells;
  }
  EXPECT_EQ(box->ProgressRemaining, 0);
  for (int col = 12; col <= 68; col++) EXPECT_EQ(AttrAt(*kit, 15, col), 0x70) << "column " << col;
  EXPECT_EQ(RowText(*kit, 15, 12, 57), bar);
  EXPECT_EQ(AttrAt(*kit, 15, 69), edge);

  for (int n = 1; n <= EntryCount; n++) {
    const char* name = ReleaseFileNames[n - 1];
    std::string out = dir.Read(name);
    EXPECT_EQ(out, entries[n - 1]) << name;
    // XORed again with its key byte, it is what the installer file stores.
    std::string again = out;
    for (char& ch : again) ch = (char)(ch ^ KeyOf(file, n));
    EXPECT_EQ(again, file.substr(EntryOffset(box->InstallerHead, n), out.size())) << name;
    EXPECT_TRUE(HasReleaseStamp(dir.path() + "/" + name)) << name;
  }
  EXPECT_EQ(Files(), ReleaseSet());
}

// A umask that leaves no write bit: the new files are read-only from the
// start, yet each still gets the release's stamp (and its bytes), new or
// replacing a writable older file.
TEST_F(Extract, UnderAReadOnlyUmaskTheFilesStillGetTheirStamp) {
  dir.Write("QN01.131", std::string(50000, 'x'));
  Open();
  mode_t was = umask(0222);
  bool ok[EntryCount + 1] = {};
  for (int n = 1; n <= EntryCount; n++) ok[n] = ExtractEntry(*kit, *box, n);
  umask(was);
  for (int n = 1; n <= EntryCount; n++) {
    const char* name = ReleaseFileNames[n - 1];
    EXPECT_TRUE(ok[n]) << name;
    EXPECT_EQ(dir.Read(name), entries[n - 1]) << name;
    EXPECT_TRUE(HasReleaseStamp(dir.path() + "/" + name)) << name;
  }
}

// Entries just below, at and past 60 KB and twice that, 64 KB (where a 16-bit
// count ends) and 16 KB (DOS's chunk), among small ones: each comes out whole
// and the bar ends full.
TEST_F(Extract, EntriesAroundTheChunkSizeComeOutWhole) {
  const size_t sizes[EntryCount] = {61439, 61440, 61441, 122879, 122880, 122881, 1,
                                    65535, 65536, 65537, 0,      16384,  16385,  200000};
  entries.clear();
  for (int i = 0; i < EntryCount; i++) entries.push_back(EntryData(sizes[i], 40 + i));
  file = BuildInstaller(FakeProgram(), entries);
  Open();
  ProgressBox(*kit, T("INSTALLATION PROGRESS"));
  for (int n = 1; n <= EntryCount; n++) {
    ASSERT_TRUE(ExtractEntry(*kit, *box, n)) << "entry " << n;
    EXPECT_EQ(dir.Read(ReleaseFileNames[n - 1]), entries[n - 1]) << sizes[n - 1] << " bytes";
  }
  EXPECT_EQ(box->ProgressRemaining, 0);
  EXPECT_EQ(FilledCells(), 57);
}

// Entries of several of this platform's copy chunks, whole and not, beside
// one of each size below a chunk: each comes out whole, and after each the
// bar shows exactly the share written so far.
TEST_F(Extract, EntriesOfSeveralCopyChunksComeOutWholeAndTheBarFollows) {
  const size_t c = CopyChunkSize;
  const size_t sizes[EntryCount] = {c - 1, c,     c + 1, 2 * c - 1, 2 * c, 2 * c + 1, 3 * c + 12345,
                                    0,     65535, 65536, 65537,     1,     16385,     c / 2 + 7};
  entries.clear();
  for (int i = 0; i < EntryCount; i++) entries.push_back(EntryData(sizes[i], 70 + i));
  file = BuildInstaller(FakeProgram(), entries);
  Open();
  ProgressBox(*kit, T("INSTALLATION PROGRESS"));
  int64_t done = HeadSize;
  for (int n = 1; n <= EntryCount; n++) {
    ASSERT_TRUE(ExtractEntry(*kit, *box, n)) << sizes[n - 1] << " bytes";
    EXPECT_EQ(dir.Read(ReleaseFileNames[n - 1]), entries[n - 1]) << sizes[n - 1] << " bytes";
    done += (int64_t)sizes[n - 1];
    EXPECT_EQ(box->ProgressRemaining, (int64_t)file.size() - done) << "after entry " << n;
    EXPECT_EQ(FilledCells(), (int)(done * 57 / (int64_t)file.size())) << "after entry " << n;
  }
  EXPECT_EQ(FilledCells(), 57);
}

TEST_F(Extract, AContainerOfEmptyEntriesGivesEmptyStampedFiles) {
  entries.assign(14, "");
  file = BuildInstaller(FakeProgram(), entries);
  ASSERT_EQ(file.size(), 46298u);
  Open();
  ProgressBox(*kit, T("INSTALLATION PROGRESS"));
  for (int n = 1; n <= EntryCount; n++) EXPECT_TRUE(ExtractEntry(*kit, *box, n));
  for (const char* name : ReleaseFileNames) {
    EXPECT_EQ(dir.Read(name), "") << name;
    EXPECT_TRUE(HasReleaseStamp(dir.path() + "/" + name)) << name;
  }
  EXPECT_EQ(FilledCells(), 57);
}

// Headers that pass both start-up checks but break the limits of their
// sizes and offsets: no hang, a failure reported, only the release names
// written, nothing in a file that was not read from its entry.
TEST_F(Extract, BrokenHeadersFailWithoutHangingOrStrayBytes) {
  // clang-format off
  struct Case {
    const char* what;
    int n;
    int32_t size, offset;  // patched into the header; offset 0 keeps it
    bool keepsTail;        // the file holds the entry's bytes up to the end
  } cases[] = {
      {"last entry reaches far past the end", 14, 1000000000, 0, true},
      {"entry reaches just past the end", 14, 20001, 0, true},
      {"largest size and offset", 7, INT32_MAX, INT32_MAX, false},
      {"entry starts past the end", 5, 100, 2000000, false},
      {"negative size", 2, -1, 0, false},
      {"most negative size", 12, INT32_MIN, 0, false},
      {"negative offset", 5, 100, -100, false},
  };
  // clang-format on
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    TempDir run;
    auto b = std::make_unique<ContainerState>();
    std::string f = BuildInstaller(FakeProgram(), entries);
    StoreField(f, 186 + (k.n - 1) * 4, k.size);
    if (k.offset != 0) StoreField(f, 242 + (k.n - 1) * 4, k.offset);
    run.Write("INSTALL.EXE", f);
    b->ContainerHandle = DosOpenRead(T("INSTALL.EXE"));
    ASSERT_EQ(ReadHead(*b), HeadSize);
    UnscrambleHeader(b->InstallerHead);
    ASSERT_EQ(TotalSize(b->InstallerHead), (int32_t)f.size());
    b->ProgressTotal = (int32_t)f.size();
    b->ProgressRemaining = b->ProgressTotal - HeadSize;
    ProgressBox(*kit, T("INSTALLATION PROGRESS"));
    uint8_t edge = AttrAt(*kit, 15, 69);

    for (int n = 1; n <= EntryCount; n++) EXPECT_EQ(ExtractEntry(*kit, *b, n), n != k.n) << n;
    DosClose(b->ContainerHandle);

    std::string got = run.Read(ReleaseFileNames[k.n - 1]);
    EXPECT_EQ(got, k.keepsTail ? entries[k.n - 1] : "");
    EXPECT_TRUE(HasReleaseStamp(run.path() + "/" + ReleaseFileNames[k.n - 1]));
    std::set<std::string> files;
    for (auto& e : std::filesystem::directory_iterator(run.path()))
      files.insert(e.path().filename().string());
    EXPECT_EQ(files, ReleaseSet());
    EXPECT_EQ(AttrAt(*kit, 15, 69), edge);
  }
}

TEST_F(Extract, EntryNumbersOutsideTheTableWriteNothing) {
  Open();
  for (int n : {0, 15, -1, 1000}) EXPECT_FALSE(ExtractEntry(*kit, *box, n)) << n;
  EXPECT_EQ(Files(), std::set<std::string>{"INSTALL.EXE"});
  EXPECT_EQ(box->ProgressRemaining, box->ProgressTotal - HeadSize);
}

TEST_F(Extract, AFileThatCannotBeCreatedFailsAndTheNextGoesOn) {
  Open();
  std::filesystem::create_directory(dir.path() + "/QN.EXE");
  int32_t before = box->ProgressRemaining;
  EXPECT_FALSE(ExtractEntry(*kit, *box, 1));
  EXPECT_EQ(box->ProgressRemaining, before);
  EXPECT_TRUE(ExtractEntry(*kit, *box, 2));
  EXPECT_EQ(dir.Read("QNUTIL.EXE"), entries[1]);
}

// A disk that fills up mid-entry: reported, and the bar counts only the
// bytes that reached the disk.
TEST_F(Extract, AShortWriteFails) {
  Open();
  struct rlimit old;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  struct rlimit small = old;
  small.rlim_cur = 20000;
  void (*was)(int) = signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  int32_t before = box->ProgressRemaining;
  bool ok = ExtractEntry(*kit, *box, 5);  // 40,000 bytes
  setrlimit(RLIMIT_FSIZE, &old);
  signal(SIGXFSZ, was);
  EXPECT_FALSE(ok);
  EXPECT_EQ(dir.Read("QN04.131"), entries[4].substr(0, 20000));
  EXPECT_EQ(box->ProgressRemaining, before - 20000);
}

TEST_F(Extract, RemainingCountStopsAtItsLowestValue) {
  Open();
  box->ProgressRemaining = INT32_MIN + 10;
  EXPECT_TRUE(ExtractEntry(*kit, *box, 2));  // 16,385 bytes
  EXPECT_EQ(box->ProgressRemaining, INT32_MIN);
  EXPECT_EQ(ProgressCells(*box), 57);
}

}  // namespace
