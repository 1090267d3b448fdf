// The release sealing tool, run as a program on ZIP files made by zip(1).
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

#include "support/testutil.h"

namespace {

const std::string Tool = QN_BUILD_DIR "/qnseal";

int Shell(const std::string& command) {
  int status = std::system((command + " >out.txt 2>err.txt").c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int Seal(const std::string& zip) { return Shell(QN_EMULATOR + Tool + " " + zip); }
int Check(const std::string& zip) { return Shell(QN_EMULATOR + Tool + " --check " + zip); }

std::string RandomBytes(size_t n, unsigned seed) {
  std::mt19937 g(seed);
  std::string s(n, '\0');
  for (auto& c : s) c = char(g());
  return s;
}

class Qnseal : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(std::filesystem::exists(Tool)) << "build the qnseal target first";
    std::string text;
    for (int i = 0; i < 400; ++i) text += "Line " + std::to_string(i) + " of the release notes.\r\n";
    dir.Write("README.TXT", text);
    dir.Write("QN.EXE", RandomBytes(30000, 1));
    ASSERT_EQ(0, Shell("zip -q -X REL.ZIP README.TXT QN.EXE"));
  }
  // The one line a refusal leaves on stderr.
  std::string ErrLines() { return dir.Read("err.txt"); }

  TempDir dir;
};

TEST_F(Qnseal, SealedArchivePassesAndStaysValid) {
  ASSERT_EQ(0, Seal("REL.ZIP")) << ErrLines();
  std::string z = dir.Read("REL.ZIP");
  ASSERT_GT(z.size(), 92u);
  // The end record with a 70-byte comment, which is the trailer.
  EXPECT_EQ(std::string("PK\x05\x06", 4), z.substr(z.size() - 92, 4));
  EXPECT_EQ(std::string("\x46\x00", 2), z.substr(z.size() - 72, 2));
  EXPECT_EQ("QNSIG", z.substr(z.size() - 70, 5));
  char length[6];
  std::snprintf(length, sizeof length, "%05zX", z.size() - 60 + 2);
  EXPECT_EQ(length, z.substr(z.size() - 65, 5));

  EXPECT_EQ(0, Check("REL.ZIP")) << ErrLines();
  EXPECT_EQ(0, Shell("unzip -tq REL.ZIP"));

  ASSERT_EQ(0, Seal("REL.ZIP"));
  EXPECT_EQ(z, dir.Read("REL.ZIP")) << "sealing again changed the file";
}

TEST_F(Qnseal, ReplacesAnExistingComment) {
  ASSERT_EQ(0, Shell("echo 'An old comment, longer than the trailer is, so that the file must shrink "
                   "when it is replaced by the seal.' | zip -q -z REL.ZIP"));
  std::string before = dir.Read("REL.ZIP");
  ASSERT_EQ(0, Seal("REL.ZIP")) << ErrLines();
  std::string z = dir.Read("REL.ZIP");
  EXPECT_LT(z.size(), before.size());
  EXPECT_EQ("QNSIG", z.substr(z.size() - 70, 5));
  EXPECT_EQ(0, Check("REL.ZIP")) << ErrLines();
  EXPECT_EQ(0, Shell("unzip -tq REL.ZIP"));
}

// One changed byte anywhere in the covered region, or in the stated values,
// makes the installer's test fail; the note after them is not covered.
TEST_F(Qnseal, OneChangedByteFails) {
  ASSERT_EQ(0, Seal("REL.ZIP"));
  const std::string sealed = dir.Read("REL.ZIP");
  const size_t s = sealed.size(), covered = s - 60;
  struct Case {
    const char* what;
    size_t offset;
    int exitCode;
  } cases[] = {
      {"first byte", 0, 1},
      {"middle byte", covered / 2, 1},
      {"last covered byte", covered - 1, 1},
      {"covered-length field", s - 65, 1},
      {"an expected value", s - 55, 1},
      {"the note", s - 30, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string z = sealed;
    z[c.offset] = char(z[c.offset] ^ 0x01);
    dir.Write("REL.ZIP", z);
    EXPECT_EQ(c.exitCode, Check("REL.ZIP"));
  }
}

TEST_F(Qnseal, RefusesWhatCannotCarryAPassingTrailer) {
  std::string zip = dir.Read("REL.ZIP");
  dir.Write("BIG.BIN", RandomBytes(1100000, 2));
  ASSERT_EQ(0, Shell("zip -q -0 -X BIG.ZIP BIG.BIN"));
  dir.Write("CUT.ZIP", zip.substr(0, zip.size() - 1));
  dir.Write("TEXT.ZIP", "This is not an archive, though it mentions PK\x05\x06 once.\n");
  dir.Write("TINY.ZIP", "PK\x05\x06");
  for (const char* name : {"BIG.ZIP", "CUT.ZIP", "TEXT.ZIP", "TINY.ZIP"}) {
    SCOPED_TRACE(name);
    std::string before = dir.Read(name);
    EXPECT_EQ(1, Seal(name));
    std::string err = ErrLines();
    EXPECT_FALSE(err.empty());
    EXPECT_EQ(1, std::count(err.begin(), err.end(), '\n')) << err;
    EXPECT_EQ(before, dir.Read(name)) << "a refused file was changed";
    EXPECT_EQ(1, Check(name)) << "an unsealed file passed";
  }
}

}  // namespace
