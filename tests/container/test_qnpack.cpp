// The packing tool, run as a program: what it writes, what it refuses, and
// its check of an installer file.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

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

const std::string QnpackPath = QN_BUILD_DIR "/qnpack";

struct Result {
  int code;  // exit code, or -1 when it did not exit normally
  std::string out, err;
};

// Runs qnpack with the arguments (already quoted as needed) in the current
// directory.
Result RunQnpack(const TempDir& dir, const std::string& args) {
  std::string cmd = "'" + QnpackPath + "' " + args + " >qnpack.out 2>qnpack.err";
  int status = std::system(cmd.c_str());
  Result r{WIFEXITED(status) ? WEXITSTATUS(status) : -1, dir.Read("qnpack.out"),
           dir.Read("qnpack.err")};
  fs::remove(dir.path() + "/qnpack.out");
  fs::remove(dir.path() + "/qnpack.err");
  return r;
}

int Lines(const std::string& s) { return (int)std::count(s.begin(), s.end(), '\n'); }

class Qnpack : public ::testing::Test {
 protected:
  TempDir dir;
  std::string program = FakeProgram();
  std::vector<std::string> entries = SampleEntries();

  void SetUp() override {
    ASSERT_TRUE(fs::exists(QnpackPath)) << "build the qnpack target first";
    dir.Write("PROG", program);
    fs::create_directory(dir.path() + "/DROPS");
    for (int n = 1; n <= EntryCount; n++) {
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
  EXPECT_TRUE(file == BuildInstaller(program, entries)) << "layout differs";
  struct stat st;
  ASSERT_EQ(stat("OUT.EXE", &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0755u);

  // The installer's own reading of it gives back every release file.
  auto kit = std::make_unique<Kit>();
  KitInitHeadless(*kit);
  auto box = std::make_unique<ContainerState>();
  box->ContainerHandle = DosOpenRead(T("OUT.EXE"));
  ASSERT_EQ(ReadHead(*box), HeadSize);
  UnscrambleHeader(box->InstallerHead);
  EXPECT_EQ(TotalSize(box->InstallerHead), (int32_t)file.size());
  box->ProgressTotal = (int32_t)file.size();
  box->ProgressRemaining = box->ProgressTotal - EntryOffset(box->InstallerHead, 1);
  fs::create_directory(dir.path() + "/inst");
  ASSERT_EQ(DosChangeDir(T("inst")), 0);
  for (int n = 1; n <= EntryCount; n++) EXPECT_TRUE(ExtractEntry(*kit, *box, n)) << n;
  DosClose(box->ContainerHandle);
  for (int n = 1; n <= EntryCount; n++)
    EXPECT_EQ(dir.Read(std::string("inst/") + ReleaseFileNames[n - 1]), entries[n - 1])
        << ReleaseFileNames[n - 1];
  EXPECT_EQ(box->ProgressRemaining, 0);
}

TEST_F(Qnpack, ProgramSizeLimits) {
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
    }
  }
}

TEST_F(Qnpack, RefusesMissingOrUnreadableInput) {
  struct Case {
    const char* what;
    std::function<void(const TempDir&)> spoil;
    const char* named;  // the refusal line names this
  } cases[] = {
      {"missing release file", [](const TempDir& d) { fs::remove(d.path() + "/DROPS/QNNET.066"); },
       "QNNET.066"},
      {"release file that is a directory",
       [](const TempDir& d) {
         fs::remove(d.path() + "/DROPS/ORDER-QN.EUR");
         fs::create_directory(d.path() + "/DROPS/ORDER-QN.EUR");
       },
       "ORDER-QN.EUR"},
      {"missing program", [](const TempDir& d) { fs::remove(d.path() + "/PROG"); }, "PROG"},
      {"missing release directory", [](const TempDir& d) { fs::remove_all(d.path() + "/DROPS"); },
       "DROPS"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    TempDir d;
    d.Write("PROG", program);
    fs::create_directory(d.path() + "/DROPS");
    for (int n = 1; n <= EntryCount; n++) d.Write(std::string("DROPS/") + ReleaseFileNames[n - 1], "x");
    k.spoil(d);
    Result r = RunQnpack(d, "PROG DROPS OUT.EXE");
    EXPECT_NE(r.code, 0);
    EXPECT_EQ(Lines(r.err), 1) << r.err;
    EXPECT_NE(r.err.find(k.named), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_FALSE(d.Exists("OUT.EXE"));
    EXPECT_FALSE(d.Exists("OUT.EXE.qnpack-tmp"));
  }
}

TEST_F(Qnpack, ListPrintsTheFourteenEntries) {
  ASSERT_EQ(RunQnpack(dir, "PROG DROPS OUT.EXE").code, 0);
  Result r = RunQnpack(dir, "--list OUT.EXE");
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.err, "");
  std::istringstream lines(r.out);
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
  EXPECT_EQ(Lines(r.out), 14);
}

TEST_F(Qnpack, ListRefusesADamagedFile) {
  ASSERT_EQ(RunQnpack(dir, "PROG DROPS OUT.EXE").code, 0);
  const std::string good = dir.Read("OUT.EXE");
  struct Case {
    const char* what;
    std::string file;
    const char* message;
  } cases[] = {
      {"one byte appended", good + "Z", "Release file invalid\n"},
      {"last byte cut off", good.substr(0, good.size() - 1), "Release file invalid\n"},
      {"TotalSize byte changed", [&] { std::string f = good; f[46002] ^= 1; return f; }(),
       "Release file invalid\n"},
      {"a key byte of TotalSize changed",
       [&] { std::string f = good; f[46000 - HeaderKeyDistance] ^= 0x80; return f; }(),
       "Release file invalid\n"},
      {"head one byte short", good.substr(0, HeadSize - 1), "Release file empty\n"},
      {"empty file", "", "Release file empty\n"},
  };
  for (const Case& k : cases) {
    dir.Write("BAD.EXE", k.file);
    Result r = RunQnpack(dir, "--list BAD.EXE");
    EXPECT_NE(r.code, 0) << k.what;
    EXPECT_EQ(r.err, k.message) << k.what;
    EXPECT_EQ(r.out, "") << k.what;
  }
}

TEST_F(Qnpack, CommandLine) {
  struct Case {
    const char* args;
    bool ok;
  } cases[] = {{"--help", true}, {"", false}, {"--list", false}, {"PROG DROPS", false},
               {"--bogus PROG DROPS OUT.EXE", false}, {"--list NOSUCH.EXE", false}};
  for (const Case& k : cases) {
    Result r = RunQnpack(dir, k.args);
    EXPECT_EQ(r.code == 0, k.ok) << k.args;
    if (k.ok) {
      EXPECT_NE(r.out.find("qnpack PROGRAM DIR OUTPUT"), std::string::npos);
    } else {
      EXPECT_EQ(Lines(r.err), 1) << k.args << ": " << r.err;
    }
  }
}

}  // namespace
