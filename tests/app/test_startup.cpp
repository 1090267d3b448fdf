// The start-up refusals, run as a process: the installer file is packed by
// qnpack from the built program and a small release.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <fstream>

#include "support/testutil.h"

namespace {

const std::string Build = QN_BUILD_DIR;
const char* const Names[] = {"QN.EXE",       "QNUTIL.EXE",   "QN01.131",     "QN03.131",
                             "QN04.131",     "QN05.131",     "MCFILES.ZIP",  "MCFILES.LST",
                             "USA-EAST.COS", "ORDER-QN.USA", "ORDER-QN.EUR", "ORDER-QN.AUS",
                             "QNNET.066",    "QNHELP.TXT"};

struct Result {
  int code;
  std::string out;
};

// cmd starts with the program, which a cross build runs through its emulator.
Result Sh(const std::string& cmd) {
  int st = std::system((QN_EMULATOR + cmd + " >out.txt 2>&1 </dev/null").c_str());
  std::ifstream in("out.txt", std::ios::binary);
  std::string out((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return {WIFEXITED(st) ? WEXITSTATUS(st) : -1, out};
}

// Packs an installer from releases of the given entry size into ./QN-1063Z.EXE.
void Pack(const TempDir& dir, size_t entrySize) {
  mkdir("rel", 0755);
  for (const char* n : Names) dir.Write(std::string("rel/") + n, std::string(entrySize, 'r'));
  Result r = Sh(Build + "/qnpack " + Build + "/qninstall rel QN-1063Z.EXE");
  ASSERT_EQ(r.code, 0) << r.out;
}

off_t SizeOf(const char* name) {
  struct stat st;
  return stat(name, &st) == 0 ? st.st_size : -1;
}

class StartUp : public ::testing::Test {
 protected:
  void SetUp() override {
    // A sanitizer build's program is far too large to carry a container.
    if (SizeOf((Build + "/qninstall").c_str()) >= 46000) GTEST_SKIP() << "program too large to pack";
  }
};

TEST_F(StartUp, AnyParameterIsRefusedBeforeAnythingElse) {
  TempDir dir;
  Pack(dir, 10);
  dir.Write("QUARNEL.INS", "C:\\A\r\nC:\\B\r\n");
  struct stat before;
  stat("QUARNEL.INS", &before);
  for (const char* args : {"x", "a b", "'' x", "/?"}) {
    Result r = Sh("./QN-1063Z.EXE " + std::string(args));
    EXPECT_EQ(r.code, 200) << args;
    EXPECT_EQ(r.out, "No parameters are applicable\r\n") << args;
  }
  struct stat after;
  stat("QUARNEL.INS", &after);
  EXPECT_EQ(before.st_mtim.tv_nsec, after.st_mtim.tv_nsec);
  EXPECT_EQ(dir.Read("QUARNEL.INS"), "C:\\A\r\nC:\\B\r\n");
}

TEST_F(StartUp, BlankArgumentsAreNoParameters) {
  TempDir dir;
  Pack(dir, 10);
  // With no input the run ends through the cancel path; with no terminal
  // nothing of the screens reaches the output.
  Result r = Sh("./QN-1063Z.EXE '' '  '");
  EXPECT_EQ(r.code, 0) << r.out;
  EXPECT_EQ(r.out.find("No parameters"), std::string::npos) << r.out;
}

TEST_F(StartUp, DamagedInstallerFilesAreRefused) {
  TempDir dir;
  Pack(dir, 100);
  off_t size = SizeOf("QN-1063Z.EXE");
  struct Case {
    const char* what;
    off_t newSize;
    const char* message;
  } cases[] = {
      {"one byte appended", size + 1, "Release file invalid\r\n"},
      {"one byte removed", size - 1, "Release file invalid\r\n"},
      {"cut to 46,298", 46298, "Release file invalid\r\n"},
      {"cut to 46,297", 46297, "Release file empty\r\n"},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(std::system(("cp QN-1063Z.EXE t.exe && truncate -s " + std::to_string(c.newSize) +
                           " t.exe").c_str()), 0);
    Result r = Sh("./t.exe");
    EXPECT_EQ(r.code, 200) << c.what;
    EXPECT_EQ(r.out, c.message) << c.what;
  }
}

TEST_F(StartUp, EmptyEntriesMakeTheSmallestValidFile) {
  TempDir dir;
  Pack(dir, 0);
  EXPECT_EQ(SizeOf("QN-1063Z.EXE"), 46298);
  Result r = Sh("./QN-1063Z.EXE");
  EXPECT_EQ(r.code, 0) << r.out;
  EXPECT_EQ(r.out.find("Release file"), std::string::npos) << r.out;
}

}  // namespace
