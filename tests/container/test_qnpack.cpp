// The packing tool, run as a program: what it writes, what it refuses, and
// its check of an installer file.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <sstream>

#include "console/screen.h"
#include "container/container.h"
#include "installer_file.h"
#include "platform/dos.h"
#include "support/testutil.h"

namespace {

namespace fs = std::filesystem;

// The adjacent literals join at compile time, so QN_BUILD_DIR has to be a string literal macro.
// QN_EMULATOR is used the same way when the command is built.
const std::string QnpackPath = QN_BUILD_DIR "/qnpack";

// One finished run. Both streams are held whole, so a test can compare exact text and also require
// that a stream stayed empty.
struct Result {
  int code;  // exit code, or -1 when it did not exit normally
  std::string out, err;
};

// Runs qnpack (or a copy of it at `tool`) with the arguments (already quoted
// as needed) in the current directory, after the shell commands in `before`
// (such as a ulimit).
Result RunQnpack(const TempDir& dir, const std::string& args, const std::string& before = "",
                 const std::string& tool = QnpackPath) {
  std::string cmd =
      "(" + before + " exec " QN_EMULATOR "'" + tool + "' " + args + ") >qnpack.out 2>qnpack.err";
  int status = std::system(cmd.c_str());
  Result r{WIFEXITED(status) ? WEXITSTATUS(status) : -1, dir.Read("qnpack.out"),
           dir.Read("qnpack.err")};
  fs::remove(dir.path() + "/qnpack.out");
  fs::remove(dir.path() + "/qnpack.err");
  return r;
}

// Counts newlines, not pieces of text: a last line without its newline adds nothing. A result of 1
// therefore also shows that a message was terminated.
int Lines(const std::string& s) { return (int)std::count(s.begin(), s.end(), '\n'); }

// What qnpack left in the directory under the output's name: the output
// itself or any temporary file beside it.
std::vector<std::string> Left(const TempDir& dir, const std::string& output) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir.path())) {
    std::string name = e.path().filename().string();
    if (name.rfind(output, 0) == 0) names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// A file of n bytes that takes no room: it reads as zeros.
void Sparse(const std::string& path, off_t n) {
  fs::remove(path);
  std::fclose(std::fopen(path.c_str(), "w"));
  ASSERT_EQ(truncate(path.c_str(), n), 0) << path;
}

// The shell's address-space limit for a run that must not read a release
// into memory. AddressSanitizer and an emulator reserve far more address
// space than that, so those builds run without it.
std::string MemoryLimit() {
#if defined(__SANITIZE_ADDRESS__)
  return "";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
  return "";
#endif
#endif
  return std::string(QN_EMULATOR).empty() ? "ulimit -v 32768;" : "";
}

class Qnpack : public ::testing::Test {
 protected:
  TempDir dir;
  std::string program = FakeProgram();
  std::vector<std::string> entries = SampleEntries();

  void SetUp() override {
    // A fatal failure here makes googletest skip the test body, so a missing tool gives this one
    // message instead of a string of odd exit codes.
    ASSERT_TRUE(fs::exists(QnpackPath)) << "build the qnpack target first";
    dir.Write("PROG", program);
    fs::create_directory(dir.path() + "/DROPS");
    // Entries are numbered from 1, as the container functions number them, while the arrays start
    // at 0; hence n - 1 throughout. Names 3, 6, 9 and 12 are written in lower case.
    for (int n = 1; n <= EntryCount; n++) {
      // A copy, because the lowering below must not touch the shared name table.
      std::string name = ReleaseFileNames[n - 1];
      // Release files in any case must be found.
      if (n % 3 == 0)
        for (char& c : name) c = (char)tolower((unsigned char)c);
      dir.Write("DROPS/" + name, entries[n - 1]);
    }
  }
};

TEST_F(Qnpack, WritesTheInstallerFileThatTheInstallerExtracts) {
  Result r = RunQnpack(dir, "PROG DROPS OUT.EXE");
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.err, "");
  std::string file = dir.Read("OUT.EXE");
  // Compared as a plain bool, so a failure prints the short message and not two binary files.
  EXPECT_TRUE(file == BuildInstaller(program, entries)) << "layout differs";
  struct stat st;
  ASSERT_EQ(stat("OUT.EXE", &st), 0);
  // The mask drops the file type bits from st_mode, leaving the permission and set-id bits to
  // match exactly.
  EXPECT_EQ(st.st_mode & 07777, 0755u);

  // The installer's own reading of it gives back every release file.
  auto kit = std::make_unique<Kit>();
  KitInitHeadless(*kit);
  auto box = std::make_unique<ContainerState>();
  // Opened before the change to inst: the relative name would not resolve from there, but the open
  // handle stays valid.
  box->ContainerHandle = DosOpenRead(T("OUT.EXE"));
  ASSERT_EQ(ReadHead(*box), HeadSize);
  // Works in place on the head just read, and must come before TotalSize, EntryOffset or
  // ExtractEntry use it, since the stored header is scrambled.
  UnscrambleHeader(box->InstallerHead);
  EXPECT_EQ(TotalSize(box->InstallerHead), (int32_t)file.size());
  box->ProgressTotal = (int32_t)file.size();
  // The head counts as already done. With entry 1 at 46298, what remains is the sum of the
  // fourteen entry sizes, which is why it must be exactly 0 after the last extraction.
  box->ProgressRemaining = box->ProgressTotal - EntryOffset(box->InstallerHead, 1);
  fs::create_directory(dir.path() + "/inst");
  // ExtractEntry writes into the current directory, so this keeps the extracted files apart from
  // PROG, DROPS and OUT.EXE.
  ASSERT_EQ(DosChangeDir(T("inst")), 0);
  for (int n = 1; n <= EntryCount; n++) EXPECT_TRUE(ExtractEntry(*kit, *box, n)) << n;
  DosClose(box->ContainerHandle);
  for (int n = 1; n <= EntryCount; n++)
    EXPECT_EQ(dir.Read(std::string("inst/") + ReleaseFileNames[n - 1]), entries[n - 1])
        << ReleaseFileNames[n - 1];
  EXPECT_EQ(box->ProgressRemaining, 0);
}

TEST_F(Qnpack, ProgramSizeLimits) {
  // clang-format off
  struct Case {
    size_t size;
    bool accepted;
  } cases[] = {
      {45999, true},
      {46000, false},
      {60000, false},
      {(size_t)MinProgramSize, true},
      {(size_t)MinProgramSize - 1, false},
  };
  // clang-format on
  for (const Case& k : cases) {
    dir.Write("PROG", FakeProgram(k.size));
    Result r = RunQnpack(dir, "PROG DROPS OUT.EXE");
    EXPECT_EQ(r.code == 0, k.accepted) << k.size << ": " << r.err;
    EXPECT_EQ(dir.Exists("OUT.EXE"), k.accepted) << k.size;
    if (k.accepted) {
      EXPECT_EQ(dir.Read("OUT.EXE").substr(0, HeadSize - HeaderSize),
                FakeProgram(k.size) + std::string(46000 - k.size, '\0'));
      fs::remove(dir.path() + "/OUT.EXE");
    } else {
      EXPECT_EQ(Lines(r.err), 1) << r.err;
      EXPECT_EQ(r.err.rfind("qnpack: PROG: " + std::to_string(k.size) + " bytes: ", 0), 0u)
          << r.err;
    }
  }
}

TEST_F(Qnpack, RefusesMissingOrUnreadableInput) {
  // clang-format off
  struct Case {
    const char* what;
    std::function<void(const TempDir&)> spoil;
    const char* named;  // the refusal line: "qnpack: FILE: reason"
  } cases[] = {
      {"missing release file", [](const TempDir& d) { fs::remove(d.path() + "/DROPS/QNNET.066"); },
       "qnpack: DROPS: release file QNNET.066 missing\n"},
      {"release file that is a directory",
       [](const TempDir& d) {
         fs::remove(d.path() + "/DROPS/ORDER-QN.EUR");
         fs::create_directory(d.path() + "/DROPS/ORDER-QN.EUR");
       },
       "qnpack: DROPS/ORDER-QN.EUR: cannot read: it is a directory\n"},
      {"missing program", [](const TempDir& d) { fs::remove(d.path() + "/PROG"); },
       "qnpack: PROG: cannot read: No such file or directory\n"},
      {"missing release directory", [](const TempDir& d) { fs::remove_all(d.path() + "/DROPS"); },
       "qnpack: DROPS: cannot read the directory: No such file or directory\n"},
      {"two names for one release file",
       [](const TempDir& d) {
         fs::rename(d.path() + "/DROPS/QNNET.066", d.path() + "/DROPS/qnnet.066");
         d.Write("DROPS/QnNet.066", "z");
       },
       "qnpack: DROPS: release file QNNET.066 is there under 2 names: QnNet.066 and qnnet.066 "
       "(keep one)\n"},
      // An exact match is no better than another: which one is the release?
      {"the name in its own case and in another",
       [](const TempDir& d) { d.Write("DROPS/qn.exe", "y"); },
       "qnpack: DROPS: release file QN.EXE is there under 2 names: QN.EXE and qn.exe (keep one)\n"},
      // A size taken first and a file that reads longer: no guess which is right.
      {"a release file that grows while it is read",
       [](const TempDir& d) {
         fs::remove(d.path() + "/DROPS/QNHELP.TXT");
         fs::create_symlink("/proc/self/status", d.path() + "/DROPS/QNHELP.TXT");
       },
       "qnpack: DROPS/QNHELP.TXT: cannot read: it grew while being read\n"},
  };
  // clang-format on
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    TempDir d;
    d.Write("PROG", program);
    fs::create_directory(d.path() + "/DROPS");
    for (int n = 1; n <= EntryCount; n++)
      d.Write(std::string("DROPS/") + ReleaseFileNames[n - 1], "x");
    k.spoil(d);
    Result r = RunQnpack(d, "PROG DROPS OUT.EXE");
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, k.named);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(Left(d, "OUT.EXE"), std::vector<std::string>{});
  }
}

TEST_F(Qnpack, ListPrintsTheFourteenEntries) {
  ASSERT_EQ(RunQnpack(dir, "PROG DROPS OUT.EXE").code, 0);
  Result r = RunQnpack(dir, "--list OUT.EXE");
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.err, "");
  std::istringstream lines(r.out);
  std::string platform, header;
  ASSERT_TRUE(std::getline(lines, platform));
  EXPECT_EQ(platform, "Program: no platform qnpack knows (neither MZ nor ELF)");
  ASSERT_TRUE(std::getline(lines, header));
  std::istringstream words(header);
  std::string w[4];
  words >> w[0] >> w[1] >> w[2] >> w[3];
  EXPECT_EQ(w[0] + " " + w[1] + " " + w[2] + " " + w[3], "# Name Size Offset") << header;
  int32_t offset = HeadSize;
  for (int n = 1; n <= EntryCount; n++) {
    int num;
    std::string name;
    long size, off;
    ASSERT_TRUE(lines >> num >> name >> size >> off) << "line " << n << " of\n" << r.out;
    EXPECT_EQ(num, n);
    EXPECT_EQ(name, ReleaseFileNames[n - 1]);
    EXPECT_EQ(size, (long)entries[n - 1].size());
    EXPECT_EQ(off, offset);
    offset += (int32_t)entries[n - 1].size();
  }
  EXPECT_EQ(Lines(r.out), 16);
}

// A fake program whose first bytes are those of an MZ file ("MZ") or of an
// ELF executable: class (2: 64-bit), little-endian, e_machine.
std::string ProgramOf(const std::string& kind, int elfClass = 2, uint16_t machine = 0) {
  std::string p = FakeProgram();
  if (kind == "MZ") {
    p.replace(0, 2, "MZ");
  } else {
    const char ident[] = {0x7f, 'E', 'L', 'F', (char)elfClass, 1, 1, 0};
    p.replace(0, 8, ident, 8);
    p.replace(8, 8, std::string(8, '\0'));
    p[16] = 2, p[17] = 0;  // ET_EXEC
    p[18] = (char)(machine & 0xFF), p[19] = (char)(machine >> 8);
  }
  return p;
}

TEST_F(Qnpack, ListSaysWhichPlatformTheProgramIsFor) {
  // clang-format off
  struct Case {
    std::string program;
    const char* line;
  } cases[] = {
      {ProgramOf("MZ"), "Program: dos (MZ)"},
      {ProgramOf("ELF", 2, 62), "Program: linux-x86_64 (ELF, x86-64)"},
      {ProgramOf("ELF", 2, 183), "Program: linux-aarch64 (ELF, aarch64)"},
      {ProgramOf("ELF", 2, 40), "Program: no platform qnpack knows (ELF, machine 40)"},
      {ProgramOf("ELF", 1, 3), "Program: no platform qnpack knows (ELF, 32-bit)"},
      {FakeProgram(), "Program: no platform qnpack knows (neither MZ nor ELF)"},
  };
  // clang-format on
  for (const Case& k : cases) {
    SCOPED_TRACE(k.line);
    dir.Write("PROG", k.program);
    ASSERT_EQ(RunQnpack(dir, "PROG DROPS OUT.EXE").code, 0);
    Result r = RunQnpack(dir, "--list OUT.EXE");
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out.substr(0, r.out.find('\n')), k.line);
    fs::remove("OUT.EXE");
  }
}

// --for takes the program from the kit's share/quarnel/ beside the bin/
// that qnpack runs from (a copy of the build's qnpack here), by platform,
// checked by its header; nothing is written when it cannot.
TEST_F(Qnpack, ForTakesTheInstalledProgramOfThePlatform) {
  const std::string mz = ProgramOf("MZ"), x86 = ProgramOf("ELF", 2, 62),
                    arm = ProgramOf("ELF", 2, 183);
  const std::string kit = fs::canonical(dir.path()).string() + "/kit";
  const std::string share = kit + "/share/quarnel/";
  auto install = [&](const std::string& file, const std::string& bytes) {
    fs::create_directories(share);
    dir.Write("kit/share/quarnel/" + file, bytes);
  };
  fs::create_directories(kit + "/bin");
  fs::copy_file(QnpackPath, kit + "/bin/qnpack");
  // Started by a link from elsewhere, it still finds its own directory.
  fs::create_directory(dir.path() + "/elsewhere");
  fs::create_symlink(kit + "/bin/qnpack", dir.path() + "/elsewhere/qnpack");
  const std::string hint = " installed here: build the kit with -DQN_KIT=ON (";
  // clang-format off
  struct Case {
    const char* args;
    std::function<void()> spoil;  // after the three programs are installed
    int code;
    std::string program;  // what OUT.EXE is packed from, or the refusal
    const char* tool = "kit/bin/qnpack";
  } cases[] = {
      {"--for dos DROPS OUT.EXE", [] {}, 0, mz},
      {"--for linux-x86_64 DROPS OUT.EXE", [] {}, 0, x86},
      {"--for linux-aarch64 DROPS OUT.EXE", [] {}, 0, arm},
      {"--for dos DROPS OUT.EXE", [] {}, 0, mz, "elsewhere/qnpack"},
      {"--for win32 DROPS OUT.EXE", [] {}, 2,
       "qnpack: --for win32: no such platform (dos, linux-x86_64 or linux-aarch64) "
       "(qnpack --help for usage)\n"},
      {"--for DOS DROPS OUT.EXE", [] {}, 2,
       "qnpack: --for DOS: no such platform (dos, linux-x86_64 or linux-aarch64) "
       "(qnpack --help for usage)\n"},
      {"--for dos DROPS", [] {}, 2,
       "qnpack: expected --for PLATFORM DIR OUTPUT (qnpack --help for usage)\n"},
      {"--for linux-aarch64 DROPS OUT.EXE",
       [&] { fs::remove(share + "qninstall-linux-aarch64"); }, 1,
       "qnpack: " + share + "qninstall-linux-aarch64: no installer program for linux-aarch64" +
           hint + "linux-aarch64 needs g++-aarch64-linux-gnu and musl-dev:arm64) and install it\n"},
      {"--for dos DROPS OUT.EXE", [&] { fs::remove_all(kit + "/share"); }, 1,
       "qnpack: " + share + "qninstall-dos.exe: no installer program for dos" + hint +
           "dos needs clang and nasm) and install it\n"},
      {"--for dos DROPS OUT.EXE", [&] { install("qninstall-dos.exe", x86); }, 1,
       "qnpack: " + share + "qninstall-dos.exe: not a DOS program (ELF, x86-64)\n"},
      {"--for linux-x86_64 DROPS OUT.EXE", [&] { install("qninstall-linux-x86_64", arm); }, 1,
       "qnpack: " + share + "qninstall-linux-x86_64: not an x86-64 Linux program (ELF, aarch64)\n"},
      {"--for linux-aarch64 DROPS OUT.EXE",
       [&] { install("qninstall-linux-aarch64", "\x7f" "EL"); }, 1,
       "qnpack: " + share +
           "qninstall-linux-aarch64: not an aarch64 Linux program (neither MZ nor ELF)\n"},
      {"--for linux-x86_64 DROPS OUT.EXE",
       [&] { install("qninstall-linux-x86_64", ProgramOf("MZ")); }, 1,
       "qnpack: " + share + "qninstall-linux-x86_64: not an x86-64 Linux program (MZ)\n"},
      {"--for linux-x86_64 DROPS OUT.EXE",
       [&] { install("qninstall-linux-x86_64", ProgramOf("ELF", 1, 62)); }, 1,
       "qnpack: " + share + "qninstall-linux-x86_64: not an x86-64 Linux program (ELF, 32-bit)\n"},
      {"--for dos DROPS OUT.EXE", [&] { fs::remove(dir.path() + "/DROPS/QNNET.066"); }, 1,
       "qnpack: DROPS: release file QNNET.066 missing\n"},
  };
  // clang-format on
  for (const Case& k : cases) {
    SCOPED_TRACE(std::string(k.args) + " by " + k.tool);
    install("qninstall-dos.exe", mz);
    install("qninstall-linux-x86_64", x86);
    install("qninstall-linux-aarch64", arm);
    dir.Write("DROPS/QNNET.066", entries[12]);
    k.spoil();
    Result r = RunQnpack(dir, k.args, "", dir.path() + "/" + k.tool);
    EXPECT_EQ(r.code, k.code);
    EXPECT_EQ(r.out, "");
    if (k.code == 0) {
      EXPECT_EQ(r.err, "");
      EXPECT_TRUE(dir.Read("OUT.EXE") == BuildInstaller(k.program, entries)) << "layout differs";
      fs::remove("OUT.EXE");
    } else {
      EXPECT_EQ(r.err, k.program);
      EXPECT_EQ(Left(dir, "OUT.EXE"), std::vector<std::string>{});
    }
  }
}

// Everything the installer relies on is checked, not only what it tests
// itself: an entry outside the file would have it read past the end.
TEST_F(Qnpack, ListRefusesADamagedFile) {
  ASSERT_EQ(RunQnpack(dir, "PROG DROPS OUT.EXE").code, 0);
  const std::string good = dir.Read("OUT.EXE");
  const std::string total = std::to_string(good.size());
  auto with = [&](int field, int32_t value) {
    std::string f = good;
    StoreField(f, field, value);
    return f;
  };
  auto flipped = [&](size_t at, uint8_t bits) {
    std::string f = good;
    f[at] = (char)(f[at] ^ bits);
    return f;
  };
  const int sizes = HdrEntrySizes, offsets = HdrEntryOffsets;
  // A file that never was an installer: its "total size" is whatever its
  // bytes unscramble to.
  const std::string other = EntryData(50000, 3);
  uint32_t otherTotal = 0;
  for (int i = 3; i >= 0; i--)
    otherTotal =
        otherTotal << 8 | (uint8_t)(other[46000 + i] ^ other[46000 - HeaderKeyDistance + i]);
  const int32_t offset3 = HeadSize + (int32_t)(entries[0].size() + entries[1].size());
  const int32_t end14 = (int32_t)good.size();
  // clang-format off
  struct Case {
    const char* what;
    std::string file;
    std::string reason;
  } cases[] = {
      {"one byte appended", good + "Z",
       "the header gives a total size of " + total + " bytes, the file has " +
           std::to_string(good.size() + 1)},
      {"last byte cut off", good.substr(0, good.size() - 1),
       "the header gives a total size of " + total + " bytes, the file has " +
           std::to_string(good.size() - 1)},
      {"TotalSize byte changed", flipped(46002, 1),
       "the header gives a total size of " + std::to_string(good.size() ^ 0x10000) +
           " bytes, the file has " + total},
      {"a key byte of TotalSize changed", flipped(46000 - HeaderKeyDistance, 0x80),
       "the header gives a total size of " + std::to_string(good.size() ^ 0x80) +
           " bytes, the file has " + total},
      {"not an installer file at all", other,
       "not an installer file: the header gives a total size of " +
           std::to_string((int32_t)otherTotal) + " bytes, the file has 50000"},
      {"head one byte short", good.substr(0, HeadSize - 1),
       "46297 bytes, too short for an installer file (its header ends at 46298)"},
      {"empty file", "", "0 bytes, too short for an installer file (its header ends at 46298)"},
      {"entry 3 a billion bytes past the end", with(offsets + 2 * 4, end14 + 1000000000),
       "entry 3 starts at " + std::to_string(end14 + 1000000000) + ", not at " +
           std::to_string(offset3) + " where entry 2 ends"},
      {"entry 1 not at 46,298", with(offsets, HeadSize + 1), "entry 1 starts at 46299, not at 46298"},
      {"negative size", with(sizes + 4 * 4, -3), "entry 5 has a negative size (-3)"},
      {"last entry short of the end", with(sizes + 13 * 4, (int32_t)entries[13].size() - 1),
       "entry 14 ends at " + std::to_string(end14 - 1) + ", not at the total size " + total},
      // 32-bit sums would wrap around to a plausible end.
      {"last entry past the end", with(sizes + 13 * 4, INT32_MAX),
       "entry 14 ends at " + std::to_string((int64_t)end14 - (int64_t)entries[13].size() + INT32_MAX) +
           ", not at the total size " + total},
      {"a name changed", flipped(46004 + 2 * 13 + 1 + 3, 0x08),
       "entry 3 is named \"QN09.131\", not QN01.131"},
      {"a name in lower case", flipped(46004 + 1, 0x20), "entry 1 is named \"qN.EXE\", not QN.EXE"},
      {"a name's length byte", flipped(46004 + 13 * 13, 0x03),
       "entry 14 is named \"QNHELP.TX\", not QNHELP.TXT"},
      {"a byte after a name", flipped(46004 + 1 + 6, 0x41),
       "entry 1 has bytes other than zero after its name"},
  };
  // clang-format on
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    dir.Write("BAD.EXE", k.file);
    Result r = RunQnpack(dir, "--list BAD.EXE");
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, "qnpack: BAD.EXE: " + k.reason + "\n");
    EXPECT_EQ(r.out, "");
  }
}

TEST_F(Qnpack, CommandLine) {
  // clang-format off
  struct Case {
    const char* args;
    int code;
    const char* says;  // on stdout when it succeeds, on stderr (one line) when not
  } cases[] = {
      {"--help", 0, "qnpack PROGRAM DIR OUTPUT"},
      {"--version", 0, "qnpack (Quarnel release tools) "},
      {"", 2, "qnpack: "},
      {"--list", 2, "qnpack: --list takes one installer file"},
      {"PROG DROPS", 2, "qnpack: "},
      {"--bogus PROG DROPS OUT.EXE", 2, "qnpack: unknown option --bogus"},
      {"--list -x", 2, "qnpack: unknown option -x"},
      {"PROG DROPS -o", 2, "qnpack: unknown option -o"},
      {"--list NOSUCH.EXE", 1, "qnpack: NOSUCH.EXE: cannot read: No such file or directory"},
      {"--list DROPS", 1, "qnpack: DROPS: cannot read: it is a directory"},
  };
  // clang-format on
  for (const Case& k : cases) {
    SCOPED_TRACE(k.args);
    Result r = RunQnpack(dir, k.args);
    EXPECT_EQ(r.code, k.code);
    if (k.code == 0) {
      EXPECT_NE(r.out.find(k.says), std::string::npos) << r.out;
      EXPECT_EQ(r.err, "");
    } else {
      EXPECT_EQ(r.err.rfind(k.says, 0), 0u) << r.err;
      EXPECT_EQ(Lines(r.err), 1) << r.err;
      EXPECT_EQ(r.out, "");
    }
  }
  EXPECT_FALSE(dir.Exists("OUT.EXE"));
}

// In a directory others may write to, a link planted under the name of
// the temporary file must not be written through: the output is made under
// a fresh name, exclusively, and the link's target is left alone.
TEST_F(Qnpack, APlantedLinkIsNotWrittenThrough) {
  dir.Write("VICTIM", "precious");
  ASSERT_EQ(chmod("VICTIM", 0600), 0);
  // clang-format off
  struct Case {
    const char* what;
    const char* link;    // planted beside the output
    const char* target;  // what it points to
  } cases[] = {
      {"a link to a file", "OUT.EXE.qnpack-tmp", "VICTIM"},
      {"a link to nothing yet", "OUT.EXE.qnpack-tmp", "CREATED"},
  };
  // clang-format on
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    fs::remove("OUT.EXE");
    fs::remove(k.link);
    fs::create_symlink(k.target, k.link);
    Result r = RunQnpack(dir, "PROG DROPS OUT.EXE");
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(dir.Read("VICTIM"), "precious");
    struct stat st;
    ASSERT_EQ(stat("VICTIM", &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_FALSE(dir.Exists("CREATED"));
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status("OUT.EXE")));
    EXPECT_TRUE(dir.Read("OUT.EXE") == BuildInstaller(program, entries)) << "layout differs";
    EXPECT_EQ(fs::read_symlink(k.link), k.target) << "the planted link was touched";
    EXPECT_EQ(Left(dir, "OUT.EXE"), (std::vector<std::string>{"OUT.EXE", k.link}));
  }
}

// An output that is one of the inputs, by any name, would replace it with
// the installer file (and a second run would pack that): refused before
// anything is written, naming both.
TEST_F(Qnpack, AnOutputThatIsAnInputIsRefused) {
  // clang-format off
  struct Case {
    const char* output;
    const char* named;  // the refusal line
  } cases[] = {
      {"PROG", "qnpack: PROG: the output is the program PROG itself; nothing written\n"},
      {"DROPS/QN.EXE", "qnpack: DROPS/QN.EXE: the output is the release file DROPS/QN.EXE itself; "
                       "nothing written\n"},
      {"SOFT", "qnpack: SOFT: the output is the release file DROPS/QN.EXE itself; nothing written\n"},
      {"HARD", "qnpack: HARD: the output is the program PROG itself; nothing written\n"},
      {"HELP",
       "qnpack: HELP: the output is the release file DROPS/QNHELP.TXT itself; nothing written\n"},
      {"./DROPS/../PROG",
       "qnpack: ./DROPS/../PROG: the output is the program PROG itself; nothing written\n"},
  };
  // clang-format on
  for (const Case& k : cases) {
    SCOPED_TRACE(k.output);
    TempDir d;
    d.Write("PROG", program);
    fs::create_directory(d.path() + "/DROPS");
    for (int n = 1; n <= EntryCount; n++)
      d.Write(std::string("DROPS/") + ReleaseFileNames[n - 1], entries[n - 1]);
    fs::create_symlink("DROPS/QN.EXE", d.path() + "/SOFT");
    fs::create_hard_link(d.path() + "/PROG", d.path() + "/HARD");
    fs::create_hard_link(d.path() + "/DROPS/QNHELP.TXT", d.path() + "/HELP");
    Result r = RunQnpack(d, std::string("PROG DROPS ") + k.output);
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, k.named);
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(d.Read("PROG") == program) << "the program was changed";
    for (int n = 1; n <= EntryCount; n++)
      EXPECT_TRUE(d.Read(std::string("DROPS/") + ReleaseFileNames[n - 1]) == entries[n - 1])
          << ReleaseFileNames[n - 1] << " was changed";
    EXPECT_TRUE(fs::is_symlink(d.path() + "/SOFT"));
    EXPECT_EQ(fs::hard_link_count(d.path() + "/PROG"), 2u);
    EXPECT_EQ(fs::hard_link_count(d.path() + "/HELP"), 2u);
    // Nothing made beside any of them, the temporary file included.
    EXPECT_EQ(std::distance(fs::directory_iterator(d.path()), fs::directory_iterator()), 5);
    EXPECT_EQ(std::distance(fs::directory_iterator(d.path() + "/DROPS"), fs::directory_iterator()),
              EntryCount);
  }
}

// A directory as the output is refused as one, before a temporary file made
// inside it could make the rename's reason "Directory not empty".
TEST_F(Qnpack, ADirectoryAsTheOutputIsRefusedAsOne) {
  fs::create_directory(dir.path() + "/EMPTY");
  for (const char* output : {"EMPTY/", "EMPTY", "DROPS/", "DROPS"}) {
    SCOPED_TRACE(output);
    Result r = RunQnpack(dir, std::string("PROG DROPS ") + output);
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, std::string("qnpack: ") + output + ": cannot write: Is a directory\n");
    EXPECT_TRUE(fs::is_empty(dir.path() + "/EMPTY"));
    EXPECT_EQ(
        std::distance(fs::directory_iterator(dir.path() + "/DROPS"), fs::directory_iterator()),
        EntryCount);
    EXPECT_EQ(Left(dir, "EMPTY"), std::vector<std::string>{"EMPTY"});
    EXPECT_EQ(Left(dir, "DROPS"), std::vector<std::string>{"DROPS"});
  }
}

// The output is renamed into place: a device or a pipe of that name would
// be replaced by a plain file (/dev/null itself, run as root).
TEST_F(Qnpack, AnOutputThatIsNoRegularFileIsRefused) {
  ASSERT_EQ(mkfifo((dir.path() + "/PIPE").c_str(), 0644), 0);
  ASSERT_EQ(symlink("/dev/null", (dir.path() + "/NULL").c_str()), 0);
  for (const char* output : {"PIPE", "NULL"}) {
    SCOPED_TRACE(output);
    Result r = RunQnpack(dir, std::string("PROG DROPS ") + output);
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, std::string("qnpack: ") + output + ": cannot write: not a regular file\n");
  }
  EXPECT_TRUE(fs::is_fifo(dir.path() + "/PIPE"));
  EXPECT_TRUE(fs::is_symlink(dir.path() + "/NULL"));
  EXPECT_TRUE(fs::is_character_file("/dev/null"));
}

// Sizes are taken from the files before anything is read, so that what the
// container cannot hold is refused at once with the real figures, and a
// release is copied in blocks: under an address-space limit far below its
// size it is packed whole. The files are sparse, taking no room.
TEST_F(Qnpack, SizesComeFirstAndCopiesTakeLittleMemory) {
  const std::string limit = MemoryLimit();
  if (limit.empty())
    std::printf("note: no address-space limit in this build (sanitizer or emulator)\n");
  const off_t big = 3LL << 30;  // 3 GiB
  // clang-format off
  struct Case {
    const char* what;
    const char* file;  // made sparse, of `size` bytes
    off_t size;
    const char* says;  // the refusal, or null when it packs
  } cases[] = {
      {"a program of 3 GiB", "PROG", big,
       "qnpack: PROG: 3221225472 bytes: the program must end before offset 46000\n"},
      {"a release file of 3 GiB", "DROPS/QNNET.066", big,
       nullptr},  // the figure depends on the other entries: filled in below
      {"a release file of 64 MiB, twice the memory allowed", "DROPS/QNNET.066", 64 << 20, nullptr},
  };
  // clang-format on
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    TempDir d;
    d.Write("PROG", program);
    fs::create_directory(d.path() + "/DROPS");
    int64_t others = 0;
    for (int n = 1; n <= EntryCount; n++) {
      d.Write(std::string("DROPS/") + ReleaseFileNames[n - 1], entries[n - 1]);
      if (ReleaseFileNames[n - 1] != std::string("QNNET.066"))
        others += (int64_t)entries[n - 1].size();
    }
    Sparse(d.path() + "/" + k.file, k.size);
    Result r = RunQnpack(d, "PROG DROPS OUT.EXE", limit);
    std::string says = k.says ? k.says : "";
    if (k.size == big && !k.says)
      says = "qnpack: DROPS: the release files come to " + std::to_string(others + big) +
             " bytes, too many for one installer file (at most 2147437349)\n";
    if (!says.empty()) {
      EXPECT_EQ(r.code, 1);
      EXPECT_EQ(r.err, says);
      EXPECT_EQ(Left(d, "OUT.EXE"), std::vector<std::string>{});
      continue;
    }
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(Left(d, "OUT.EXE"), std::vector<std::string>{"OUT.EXE"});
    EXPECT_EQ((int64_t)fs::file_size("OUT.EXE"), HeadSize + others + k.size);
    Result list = RunQnpack(d, "--list OUT.EXE");
    EXPECT_EQ(list.code, 0) << list.err;
    EXPECT_NE(list.out.find("QNNET.066       " + std::to_string(k.size)), std::string::npos)
        << list.out;
  }
}

// Under a file-size limit the write fails instead of ending qnpack by
// signal: it says so, and leaves neither output nor temporary file.
TEST_F(Qnpack, AFileSizeLimitIsARefusal) {
  Result r = RunQnpack(dir, "PROG DROPS OUT.EXE", "ulimit -f 40;");  // far below 46,298 bytes
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err, "qnpack: OUT.EXE: cannot write: File too large\n");
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(Left(dir, "OUT.EXE"), std::vector<std::string>{});
}

}  // namespace
