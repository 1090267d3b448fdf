// The release sealing tool, run as a program on ZIP files made by zip(1).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

#include "support/testutil.h"

namespace {

const std::string Tool = QN_BUILD_DIR "/qnseal";

// The shell command that runs qnseal with these arguments (already quoted
// as needed); every run of the tool goes through here.
// QN_EMULATOR: a cross build's emulator command line, ending in a blank.
std::string QnsealCommand(const std::string& args) {
  return QN_EMULATOR "'" + Tool + "' " + args;
}

// Runs a shell command in the current directory, its output in out.txt and
// err.txt. Returns the exit status, or -1 when it did not exit normally.
int Shell(const std::string& command) {
  int status = std::system((command + " >out.txt 2>err.txt").c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int Seal(const std::string& zip) { return Shell(QnsealCommand(zip)); }
int Check(const std::string& zip) { return Shell(QnsealCommand("--check " + zip)); }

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
  std::string Out() { return dir.Read("out.txt"); }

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
  struct Case {
    const char* name;
    int check;  // an unsealed ZIP fails; what is no ZIP is trouble
  } cases[] = {{"BIG.ZIP", 1}, {"CUT.ZIP", 2}, {"TEXT.ZIP", 2}, {"TINY.ZIP", 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string before = dir.Read(c.name);
    EXPECT_EQ(1, Seal(c.name));
    std::string err = ErrLines();
    EXPECT_EQ(err.rfind(std::string("qnseal: ") + c.name + ": ", 0), 0u) << err;
    EXPECT_EQ(1, std::count(err.begin(), err.end(), '\n')) << err;
    EXPECT_EQ(before, dir.Read(c.name)) << "a refused file was changed";
    EXPECT_EQ(c.check, Check(c.name)) << "an unsealed file passed";
  }
}

// Sealing through a symbolic link seals the file it names, as zip writes
// through links, and keeps that file's mode; the links stay links.
TEST_F(Qnseal, SealsTheFileALinkNames) {
  namespace fs = std::filesystem;
  ASSERT_EQ(0, chmod("REL.ZIP", 0640));
  fs::create_directory("links");
  fs::create_symlink("../REL.ZIP", "links/VIA.ZIP");
  fs::create_symlink("links/VIA.ZIP", "TWICE.ZIP");  // a link to a link
  ASSERT_EQ(0, Seal("TWICE.ZIP")) << ErrLines();
  EXPECT_EQ(Out(), "TWICE.ZIP: sealed, " + std::to_string(fs::file_size("REL.ZIP") - 60) +
                       " bytes covered\n");
  EXPECT_TRUE(fs::is_symlink("TWICE.ZIP"));
  EXPECT_EQ(fs::read_symlink("TWICE.ZIP"), "links/VIA.ZIP");
  EXPECT_EQ(fs::read_symlink("links/VIA.ZIP"), "../REL.ZIP");
  EXPECT_EQ(0, Check("REL.ZIP")) << Out() << ErrLines();
  struct stat st;
  ASSERT_EQ(0, stat("REL.ZIP", &st));
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  for (const char* left : {"REL.ZIP.qnseal-tmp", "links/VIA.ZIP.qnseal-tmp", "TWICE.ZIP.qnseal-tmp"})
    EXPECT_FALSE(fs::exists(left)) << left;
  // A link to nothing is refused and left alone.
  fs::create_symlink("GONE.ZIP", "DANGLING.ZIP");
  EXPECT_EQ(1, Seal("DANGLING.ZIP"));
  EXPECT_EQ(ErrLines(), "qnseal: DANGLING.ZIP: cannot read: No such file or directory\n");
  EXPECT_TRUE(fs::is_symlink("DANGLING.ZIP"));
  EXPECT_FALSE(fs::exists("GONE.ZIP"));
}

// --check tells a file that passes, one never sealed and one changed since,
// and exits as cmp does: 0 passes, 1 fails, 2 trouble.
TEST_F(Qnseal, CheckSaysWhichItIs) {
  namespace fs = std::filesystem;
  const std::string unsealed = dir.Read("REL.ZIP");
  ASSERT_EQ(0, Seal("REL.ZIP"));
  const std::string sealed = dir.Read("REL.ZIP");
  dir.Write("PLAIN.ZIP", unsealed);
  dir.Write("SEALED.ZIP", sealed);
  std::string changed = sealed;
  changed[100] = char(changed[100] ^ 0x20);
  dir.Write("CHANGED.ZIP", changed);
  dir.Write("LONGER.ZIP", sealed + "\n");
  dir.Write("SHORTER.ZIP", sealed.substr(0, sealed.size() - 1));
  dir.Write("NOTZIP.TXT", "Just a text, never an archive.\n");
  fs::create_directory("A.ZIP");
  ASSERT_EQ(0, Shell("cp SEALED.ZIP OTHER.ZIP && echo 'an ordinary comment' | zip -q -z OTHER.ZIP"));
  struct Case {
    const char* name;
    int code;
    std::string out, err;
  } cases[] = {
      {"SEALED.ZIP", 0, "SEALED.ZIP: passes the integrity test\n", ""},
      {"PLAIN.ZIP", 1, "PLAIN.ZIP: FAILED the integrity test: no integrity record\n", ""},
      {"OTHER.ZIP", 1, "OTHER.ZIP: FAILED the integrity test: no integrity record\n", ""},
      {"CHANGED.ZIP", 1, "CHANGED.ZIP: FAILED the integrity test: changed since sealing\n", ""},
      {"LONGER.ZIP", 1, "LONGER.ZIP: FAILED the integrity test: changed since sealing\n", ""},
      {"SHORTER.ZIP", 1, "SHORTER.ZIP: FAILED the integrity test: changed since sealing\n", ""},
      {"NOSUCH.ZIP", 2, "", "qnseal: NOSUCH.ZIP: cannot read: No such file or directory\n"},
      {"A.ZIP", 2, "", "qnseal: A.ZIP: cannot read: it is a directory\n"},
      {"NOTZIP.TXT", 2, "", "qnseal: NOTZIP.TXT: not a ZIP archive\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.code, Check(c.name));
    EXPECT_EQ(Out(), c.out);
    EXPECT_EQ(ErrLines(), c.err);
  }

  // Unreadable: for root, only another user finds it so.
  ASSERT_EQ(0, chmod(dir.path().c_str(), 0755));
  ASSERT_EQ(0, chmod("SEALED.ZIP", 0));
  std::string as = geteuid() == 0 ? "setpriv --reuid=65534 --regid=65534 --clear-groups " : "";
  EXPECT_EQ(2, Shell(as + QnsealCommand("--check SEALED.ZIP")));
  EXPECT_EQ(Out(), "");
  EXPECT_EQ(ErrLines(), "qnseal: SEALED.ZIP: cannot read: Permission denied\n");
}

TEST_F(Qnseal, CommandLine) {
  struct Case {
    const char* args;
    int code;
    const char* says;  // on stdout when it exits 0, else the start of its one line on stderr
  } cases[] = {
      {"--help", 0, "usage: qnseal ZIPFILE"},
      {"--check --help", 0, "usage: qnseal ZIPFILE"},
      {"--version", 0, "qnseal (Quarnel release tools) "},
      {"", 2, "qnseal: no ZIP file given"},
      {"REL.ZIP OTHER.ZIP", 2, "qnseal: one ZIP file at a time"},
      {"--check", 2, "qnseal: --check takes one ZIP file"},
      {"--bogus REL.ZIP", 2, "qnseal: unknown option --bogus"},
      {"--check -q REL.ZIP", 2, "qnseal: unknown option -q"},
  };
  const std::string before = dir.Read("REL.ZIP");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    EXPECT_EQ(c.code, Shell(QnsealCommand(c.args)));
    if (c.code == 0) {
      EXPECT_NE(Out().find(c.says), std::string::npos) << Out();
      EXPECT_EQ(ErrLines(), "");
    } else {
      std::string err = ErrLines();
      EXPECT_EQ(err.rfind(c.says, 0), 0u) << err;
      EXPECT_EQ(1, std::count(err.begin(), err.end(), '\n')) << err;
      EXPECT_EQ(Out(), "");
    }
  }
  EXPECT_EQ(before, dir.Read("REL.ZIP")) << "a refused command line changed the file";
}

// A write that fails, here at a file size limit as on a full disk (a small
// archive, so that a buffered writer meets the error only when it flushes),
// leaves the original whole and no temporary file behind.
TEST_F(Qnseal, WriteErrorLeavesTheOriginal) {
  dir.Write("SMALL.TXT", RandomBytes(3000, 3));
  ASSERT_EQ(0, Shell("zip -q -0 -X SMALL.ZIP SMALL.TXT"));
  const std::string before = dir.Read("SMALL.ZIP");
  ASSERT_LT(before.size(), 8000u);
  // With the signal ignored, the write itself reports the limit.
  EXPECT_EQ(1, Shell("trap '' XFSZ; exec prlimit --fsize=2000 " + QnsealCommand("SMALL.ZIP")));
  EXPECT_EQ(ErrLines(),
            "qnseal: SMALL.ZIP: cannot write the sealed file: File too large (the file is unchanged)\n");
  EXPECT_EQ(Out(), "");
  EXPECT_EQ(before, dir.Read("SMALL.ZIP"));
  EXPECT_FALSE(dir.Exists("SMALL.ZIP.qnseal-tmp"));
  EXPECT_EQ(0, Seal("SMALL.ZIP")) << "without the limit it seals";
}

}  // namespace
