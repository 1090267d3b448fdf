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
#include <vector>

#include "support/testutil.h"

namespace {

const std::string Tool = QN_BUILD_DIR "/qnseal";

// The shell command that runs qnseal with these arguments (already quoted
// as needed); every run of the tool goes through here.
// QN_EMULATOR: a cross build's emulator command line, ending in a blank.
std::string QnsealCommand(const std::string& args) { return QN_EMULATOR "'" + Tool + "' " + args; }

// Runs a shell command in the current directory, its output in out.txt and
// err.txt. Returns the exit status, or -1 when it did not exit normally.
int Shell(const std::string& command) {
  int status = std::system((command + " >out.txt 2>err.txt").c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int Seal(const std::string& zip) { return Shell(QnsealCommand("'" + zip + "'")); }
int Check(const std::string& zip) { return Shell(QnsealCommand("--check '" + zip + "'")); }

// The archive comment of a ZIP file: what follows its last end record.
std::string Comment(const std::string& z) {
  size_t e = z.rfind(std::string("PK\x05\x06", 4));
  if (e == std::string::npos || e + 22 > z.size()) return "(no end record)";
  size_t len = (uint8_t)z[e + 20] | (size_t)(uint8_t)z[e + 21] << 8;
  if (e + 22 + len != z.size()) return "(comment length does not reach the end)";
  return z.substr(e + 22);
}

// The ZIP file z (with no comment) given this comment, as zip -z writes it.
std::string WithComment(std::string z, const std::string& comment) {
  z[z.size() - 2] = char(comment.size() & 0xFF);
  z[z.size() - 1] = char(comment.size() >> 8);
  return z + comment;
}

// What a run left beside `name`: temporary files, named after it.
std::vector<std::string> Beside(const std::string& name) {
  std::vector<std::string> left;
  for (const auto& e : std::filesystem::directory_iterator("."))
    if (e.path().filename().string().rfind(name + ".", 0) == 0)
      left.push_back(e.path().filename().string());
  std::sort(left.begin(), left.end());
  return left;
}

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
    for (int i = 0; i < 400; ++i)
      text += "Line " + std::to_string(i) + " of the release notes.\r\n";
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

// A comment the archive has stays ahead of the trailer and is covered by
// it; sealing again replaces only the trailer. A comment too long to leave
// the trailer room is refused, the file left alone.
TEST_F(Qnseal, KeepsAnExistingComment) {
  const std::string plain = dir.Read("REL.ZIP");
  // clang-format off
  struct Case {
    const char* what;
    std::string comment;
    bool seals;
  } cases[] = {
      {"a short comment", "a comment", true},
      {"a comment longer than the trailer",
       "An old comment, longer than the trailer is, so that the file must grow by the seal "
       "and no more.",
       true},
      {"the longest comment that leaves the trailer room", std::string(65535 - 70, 'c'), true},
      {"one byte longer", std::string(65535 - 70 + 1, 'c'), false},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    dir.Write("REL.ZIP", WithComment(plain, c.comment));
    ASSERT_EQ(0, Shell("unzip -tq REL.ZIP"));
    const std::string before = dir.Read("REL.ZIP"), comment = c.comment;
    if (!c.seals) {
      EXPECT_EQ(1, Seal("REL.ZIP"));
      EXPECT_EQ(ErrLines(), "qnseal: REL.ZIP: its archive comment of " +
                                std::to_string(comment.size()) +
                                " bytes leaves no room for the 70-byte integrity record (a "
                                "comment holds at most 65535 bytes)\n");
      EXPECT_EQ(before, dir.Read("REL.ZIP"));
      continue;
    }
    ASSERT_EQ(0, Seal("REL.ZIP")) << ErrLines();
    EXPECT_EQ(Out(), "REL.ZIP: sealed, " + std::to_string(before.size() + 10) +
                         " bytes covered, its comment of " + std::to_string(comment.size()) +
                         " bytes kept\n");
    const std::string z = dir.Read("REL.ZIP");
    EXPECT_EQ(z.size(), before.size() + 70);
    EXPECT_EQ(z.substr(0, before.size() - comment.size() - 2),
              before.substr(0, before.size() - comment.size() - 2));
    EXPECT_EQ(Comment(z).substr(0, comment.size()), comment);
    EXPECT_EQ("QNSIG", z.substr(z.size() - 70, 5));
    EXPECT_EQ(0, Check("REL.ZIP")) << Out();
    EXPECT_EQ(0, Shell("unzip -tq REL.ZIP"));
    ASSERT_EQ(0, Seal("REL.ZIP")) << ErrLines();
    EXPECT_TRUE(z == dir.Read("REL.ZIP")) << "sealing again changed the file";
    // The kept comment is covered like the rest.
    std::string changed = z;
    changed[before.size() - comment.size()] ^= 0x01;
    dir.Write("REL.ZIP", changed);
    EXPECT_EQ(1, Check("REL.ZIP"));
    EXPECT_EQ(Out(), "REL.ZIP: FAILED the integrity test: changed since sealing\n");
  }
}

// One changed byte anywhere in the covered region, or in the stated values,
// makes the installer's test fail; the note after them is not covered.
TEST_F(Qnseal, OneChangedByteFails) {
  ASSERT_EQ(0, Seal("REL.ZIP"));
  const std::string sealed = dir.Read("REL.ZIP");
  const size_t s = sealed.size(), covered = s - 60;
  // clang-format off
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
  // clang-format on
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
  EXPECT_EQ(Beside("REL.ZIP"), std::vector<std::string>{});
  EXPECT_EQ(Beside("TWICE.ZIP"), std::vector<std::string>{});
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
  ASSERT_EQ(0,
            Shell("cp SEALED.ZIP OTHER.ZIP && echo 'an ordinary comment' | zip -q -z OTHER.ZIP"));
  // Host names as given: a backslash is a character of the name, and the
  // longest names the host allows are names.
  fs::create_directory("b");
  dir.Write("b/c.zip", sealed);
  dir.Write("b\\c.zip", changed);  // beside an intact file of its size
  dir.Write("d\\e.zip", sealed);   // with no d/e.zip
  const std::string long254 = std::string(250, 'n') + ".zip",
                    long255 = std::string(251, 'n') + ".zip";
  for (const std::string& name : {long254, long255}) {  // sealed here: the temporary name fits too
    dir.Write(name, unsealed);
    ASSERT_EQ(0, Seal(name)) << ErrLines();
  }
  // clang-format off
  struct Case {
    std::string name;
    int code;
    std::string out, err;
  } cases[] = {
      {"SEALED.ZIP", 0, "SEALED.ZIP: passes the integrity test\n", ""},
      {"b\\c.zip", 1, "b\\c.zip: FAILED the integrity test: changed since sealing\n", ""},
      {"d\\e.zip", 0, "d\\e.zip: passes the integrity test\n", ""},
      {long254, 0, long254 + ": passes the integrity test\n", ""},
      {long255, 0, long255 + ": passes the integrity test\n", ""},
      {"PLAIN.ZIP", 1, "PLAIN.ZIP: FAILED the integrity test: no integrity record\n", ""},
      {"OTHER.ZIP", 1, "OTHER.ZIP: FAILED the integrity test: no integrity record\n", ""},
      {"CHANGED.ZIP", 1, "CHANGED.ZIP: FAILED the integrity test: changed since sealing\n", ""},
      {"LONGER.ZIP", 1, "LONGER.ZIP: FAILED the integrity test: changed since sealing\n", ""},
      {"SHORTER.ZIP", 1, "SHORTER.ZIP: FAILED the integrity test: changed since sealing\n", ""},
      {"NOSUCH.ZIP", 2, "", "qnseal: NOSUCH.ZIP: cannot read: No such file or directory\n"},
      {"A.ZIP", 2, "", "qnseal: A.ZIP: cannot read: it is a directory\n"},
      {"NOTZIP.TXT", 2, "", "qnseal: NOTZIP.TXT: not a ZIP archive\n"},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name.substr(0, 20));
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
  // clang-format off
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
  // clang-format on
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

// A write that fails, here at a file size limit as on a full disk, leaves
// the original whole and no temporary file behind. The limit's signal is
// no way to end: the tool hears of it as a failed write (shells set no
// trap here).
TEST_F(Qnseal, WriteErrorLeavesTheOriginal) {
  dir.Write("SMALL.TXT", RandomBytes(3000, 3));
  ASSERT_EQ(0, Shell("zip -q -0 -X SMALL.ZIP SMALL.TXT"));
  const std::string before = dir.Read("SMALL.ZIP");
  ASSERT_GT(before.size(), 2048u);  // past the limit in 512- or 1024-byte blocks
  EXPECT_EQ(1, Shell("ulimit -f 2; exec " + QnsealCommand("SMALL.ZIP")));
  EXPECT_EQ(
      ErrLines(),
      "qnseal: SMALL.ZIP: cannot write the sealed file: File too large (the file is unchanged)\n");
  EXPECT_EQ(Out(), "");
  EXPECT_EQ(before, dir.Read("SMALL.ZIP"));
  EXPECT_EQ(Beside("SMALL.ZIP"), std::vector<std::string>{});
  EXPECT_EQ(0, Seal("SMALL.ZIP")) << "without the limit it seals";
}

// A link planted under the name of the temporary file, in a directory
// others may write to, is never written through: the sealed file is made
// under a fresh name, exclusively.
TEST_F(Qnseal, APlantedLinkIsNotWrittenThrough) {
  namespace fs = std::filesystem;
  dir.Write("VICTIM", "precious");
  ASSERT_EQ(0, chmod("VICTIM", 0600));
  for (const char* target : {"VICTIM", "CREATED"}) {
    SCOPED_TRACE(target);
    fs::remove("REL.ZIP.qnseal-tmp");
    fs::create_symlink(target, "REL.ZIP.qnseal-tmp");
    ASSERT_EQ(0, Seal("REL.ZIP")) << ErrLines();
    EXPECT_EQ(dir.Read("VICTIM"), "precious");
    struct stat st;
    ASSERT_EQ(0, stat("VICTIM", &st));
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_FALSE(fs::exists("CREATED"));
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status("REL.ZIP")));
    EXPECT_EQ(0, Check("REL.ZIP")) << Out();
    EXPECT_EQ(fs::read_symlink("REL.ZIP.qnseal-tmp"), target);
    EXPECT_EQ(Beside("REL.ZIP"), std::vector<std::string>{"REL.ZIP.qnseal-tmp"});
  }
}

}  // namespace
