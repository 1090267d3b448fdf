// DOS services over a temporary host directory.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "platform/dos.h"
#include "platform/linux/host.h"
#include "support/testutil.h"

namespace {

std::string HostOf(const std::string& dos) {
  char out[4096];
  if (!DosHostPath(Txt(dos), out, sizeof out)) return "<missing drive>";
  return out;
}

// The DOS spelling of a host directory on drive C:.
std::string DosForm(const std::string& host) {
  std::string s = "C:";
  for (char c : host) s += c == '/' ? '\\' : (char)toupper((unsigned char)c);
  return s;
}

std::string CurrentDir() {
  Text t;
  DosCurrentDir(t);
  return Str(t);
}

std::set<std::string> Listing(const std::string& dir) {
  std::set<std::string> names;
  for (auto& e : std::filesystem::directory_iterator(dir)) names.insert(e.path().filename());
  return names;
}

class DosTest : public ::testing::Test {
 protected:
  void TearDown() override {
    DosChangeDir(T("C:"));  // the drive table outlives the test
    unsetenv("QN_DRIVE_D");
  }
  void MakeDir(const std::string& name) {
    ASSERT_EQ(mkdir((dir.path() + "/" + name).c_str(), 0777), 0);
  }
  void ReadOnly(const std::string& name) {
    ASSERT_EQ(chmod((dir.path() + "/" + name).c_str(), 0444), 0);
  }
  TempDir dir;
};

TEST_F(DosTest, NamesResolveCaseInsensitivelyExactMatchFirst) {
  MakeDir("Sub");
  MakeDir("Sub/Inner");
  dir.Write("Sub/File.txt", "x");
  dir.Write("both", "lower");
  dir.Write("BOTH", "upper");
  const std::string p = dir.path();
  // clang-format off
  struct Case {
    std::string dos;
    std::string host;
  } cases[] = {
      {"SUB\\FILE.TXT", p + "/Sub/File.txt"},
      {"sub/file.txt", p + "/Sub/File.txt"},
      {"both", p + "/both"},
      {"BOTH", p + "/BOTH"},
      {"SUB\\NEW\\inner\\X.TXT", p + "/Sub/NEW/inner/X.TXT"},  // spelling kept after a miss
      {"SUB\\.\\INNER\\..\\FILE.TXT", p + "/Sub/File.txt"},
      {"NEW\\..\\SUB", p + "/Sub"},
      {"SUB\\\\INNER\\", p + "/Sub/Inner"},
      {DosForm(p) + "\\SUB\\INNER", p + "/Sub/Inner"},
      {"C:\\", "/"},
      {"\\..\\..", "/"},  // '..' at a root stays there
      {"C:..\\..\\..\\..\\..\\..\\..\\..", "/"},
      {"Q:\\X", "<missing drive>"},
      {"A:X", "<missing drive>"},
  };
  // clang-format on
  for (const Case& c : cases) EXPECT_EQ(HostOf(c.dos), c.host) << c.dos;
}

TEST_F(DosTest, FindFirstFindsOrdinaryFilesOnly) {
  dir.Write("Plain.dat", "12345");
  dir.Write("RO.DAT", "ro");
  ReadOnly("RO.DAT");
  MakeDir("ADIR");
  MakeDir("Sub");
  dir.Write("Sub/deep.txt", "");
  dir.Write("BIG.DAT", "");
  ASSERT_EQ(truncate((dir.path() + "/BIG.DAT").c_str(), 3000000000LL), 0);
  // clang-format off
  struct Case {
    const char* pattern;
    uint8_t code;
    const char* name;
    int32_t size;
  } cases[] = {
      {"plain.dat", DosOk, "PLAIN.DAT", 5},
      {"RO.DAT", DosOk, "RO.DAT", 2},  // read-only files match 0x20
      {"BIG.DAT", DosOk, "BIG.DAT", 2147483647},
      {"SUB\\DEEP.TXT", DosOk, "DEEP.TXT", 0},
      {"P?AIN.*", DosOk, "PLAIN.DAT", 5},
      {"sub\\*", DosOk, "DEEP.TXT", 0},
      {"SUB\\DEEP.TXT.*", DosOk, "DEEP.TXT", 0},
      {"ADIR", DosFileNotFound, "", 0},  // directories never match
      {"AD*", DosFileNotFound, "", 0},
      {"SUB", DosFileNotFound, "", 0},
      {"NONE.DAT", DosFileNotFound, "", 0},
      {"P?.DAT", DosFileNotFound, "", 0},
      {"NODIR\\PLAIN.DAT", DosPathNotFound, "", 0},
      {"Q:\\PLAIN.DAT", DosInvalidDrive, "", 0},
  };
  // clang-format on
  for (const Case& c : cases) {
    DosFound f{};
    EXPECT_EQ(DosFindFirst(T(c.pattern), DosSearchFiles, f), c.code) << c.pattern;
    if (c.code != DosOk) continue;
    EXPECT_EQ(Str(f.name), c.name) << c.pattern;
    EXPECT_EQ(f.size, c.size) << c.pattern;
  }
}

TEST_F(DosTest, FailuresComeBackAsDosCodes) {
  dir.Write("RO.DAT", "keep");
  ReadOnly("RO.DAT");
  dir.Write("A.DAT", "a");
  dir.Write("B.DAT", "b");
  MakeDir("ADIR");
  // clang-format off
  struct Case {
    const char* what;
    int result;
    int expected;
  } cases[] = {
      {"open missing", DosOpen(T("MISSING.DAT")), -DosFileNotFound},
      {"open in missing dir", DosOpen(T("NODIR\\X.DAT")), -DosPathNotFound},
      {"open read-only", DosOpen(T("ro.dat")), -DosAccessDenied},
      {"open dir", DosOpenRead(T("ADIR")), -DosAccessDenied},
      {"create read-only", DosCreate(T("RO.DAT")), -DosAccessDenied},
      {"create in missing dir", DosCreate(T("NODIR\\X.DAT")), -DosPathNotFound},
      {"create on missing drive", DosCreate(T("Q:\\X.DAT")), -DosInvalidDrive},
      {"erase missing", DosErase(T("MISSING.DAT")), DosFileNotFound},
      {"erase read-only", DosErase(T("RO.DAT")), DosAccessDenied},
      {"erase dir", DosErase(T("ADIR")), DosAccessDenied},
      {"make existing dir", DosMakeDir(T("adir")), DosFileExists},
      {"make dir in missing dir", DosMakeDir(T("NODIR\\X")), DosPathNotFound},
      {"make dir with a star", DosMakeDir(T("A*B")), DosPathNotFound},
      {"make dir with a question mark", DosMakeDir(T("A?B")), DosPathNotFound},
      {"change to missing dir", DosChangeDir(T("NODIR")), DosPathNotFound},
      {"rename missing", DosRename(T("MISSING.DAT"), T("C.DAT")), DosFileNotFound},
      {"rename over a file", DosRename(T("A.DAT"), T("b.dat")), DosFileExists},
  };
  // clang-format on
  for (const Case& c : cases) EXPECT_EQ(c.result, c.expected) << c.what;
  EXPECT_EQ(dir.Read("RO.DAT"), "keep");  // a refused create cuts nothing
  EXPECT_EQ(dir.Read("B.DAT"), "b");
  EXPECT_TRUE(dir.Exists("A.DAT"));
  EXPECT_FALSE(dir.Exists("A*B") || dir.Exists("A?B"));
  EXPECT_EQ(DosRename(T("A.DAT"), T("ADIR\\C.DAT")), DosOk);
  EXPECT_EQ(dir.Read("ADIR/C.DAT"), "a");
  int16_t h = DosOpenRead(T("RO.DAT"));  // read-only files still read
  EXPECT_GE(h, 0);
  DosClose(h);
}

TEST_F(DosTest, CreateCutsTheExistingFileOfAnySpelling) {
  dir.Write("data.bin", "old and longer contents");
  int16_t h = DosCreate(T("DATA.BIN"));
  ASSERT_GE(h, 0);
  EXPECT_EQ(DosWrite(h, 6, "abcdef"), 6);
  DosSeek(h, 2);
  char buf[10];
  EXPECT_EQ(DosRead(h, 10, buf), 4);  // up to the end
  EXPECT_EQ(std::string(buf, 4), "cdef");
  DosClose(h);
  EXPECT_EQ(dir.Read("data.bin"), "abcdef");
  EXPECT_FALSE(dir.Exists("DATA.BIN"));
  EXPECT_EQ(DosRead(h, 10, buf), 0);  // closed
}

// A link or special file under a name being created is replaced: the
// created file is a regular file of our own, and what the link names keeps
// its bytes (or is not made at all).
TEST_F(DosTest, CreateReplacesLinksAndSpecialFilesNeverWritingThrough) {
  MakeDir("outside");
  dir.Write("outside/victim", "victim bytes");
  dir.Write("outside/ro-victim", "read-only victim");
  ReadOnly("outside/ro-victim");
  ASSERT_EQ(mkfifo("outside/fifo", 0666), 0);
  // clang-format off
  struct Case {
    const char* what;
    const char* link;  // where a link under the name points; null: a FIFO stands there
  } cases[] = {
      {"link to a file", "outside/victim"},
      {"link to a read-only file", "outside/ro-victim"},
      {"dangling link", "outside/made-through"},
      {"link to a directory", "outside"},
      {"link to a FIFO", "outside/fifo"},
      {"FIFO", nullptr},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.link)
      ASSERT_EQ(symlink((dir.path() + "/" + c.link).c_str(), "name.dat"), 0);
    else
      ASSERT_EQ(mkfifo("name.dat", 0666), 0);
    int16_t h = DosCreate(T("NAME.DAT"));
    ASSERT_GE(h, 0);
    EXPECT_EQ(DosWrite(h, 3, "new"), 3);
    DosClose(h);
    struct stat st;
    ASSERT_EQ(lstat("name.dat", &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(dir.Read("name.dat"), "new");
    EXPECT_EQ(unlink("name.dat"), 0);
    EXPECT_EQ(dir.Read("outside/victim"), "victim bytes");
    EXPECT_EQ(dir.Read("outside/ro-victim"), "read-only victim");
    EXPECT_FALSE(dir.Exists("outside/made-through"));
    ASSERT_EQ(lstat("outside/fifo", &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
  }
  // Erasing a link removes the link, however what it names stands.
  for (const char* target : {"outside/ro-victim", "outside/gone"}) {
    ASSERT_EQ(symlink((dir.path() + "/" + target).c_str(), "OLD-CFG.ZIP"), 0);
    EXPECT_EQ(DosErase(T("OLD-CFG.ZIP")), DosOk) << target;
    struct stat st;
    EXPECT_NE(lstat("OLD-CFG.ZIP", &st), 0) << target;
    unlink("OLD-CFG.ZIP");
  }
  EXPECT_EQ(dir.Read("outside/ro-victim"), "read-only victim");
}

// Whether op returns within a few seconds with the expected result; run in
// a child, so that an open that blocks (or a read that never ends) fails the
// test instead of hanging it.
::testing::AssertionResult ReturnsPromptly(int (*op)(), int expected) {
  pid_t pid = fork();
  if (pid == 0) {
    alarm(3);
    _exit(op() == expected ? 0 : 1);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  if (WIFSIGNALED(status)) return ::testing::AssertionFailure() << "did not return";
  if (WEXITSTATUS(status) != 0) return ::testing::AssertionFailure() << "returned another result";
  return ::testing::AssertionSuccess();
}

// Only regular files are opened, and no open waits: a FIFO would block the
// open (or take the bytes), a device would feed a line for ever.
TEST_F(DosTest, OnlyRegularFilesOpenAndNoOpenWaits) {
  ASSERT_EQ(mkfifo("FIFO", 0666), 0);
  ASSERT_EQ(symlink("FIFO", "TOFIFO"), 0);
  ASSERT_EQ(symlink("/dev/zero", "ZERO"), 0);
  MakeDir("ADIR");
  ASSERT_EQ(symlink("ADIR", "TODIR"), 0);
  // clang-format off
  struct Case {
    const char* what;
    int (*op)();
    int expected;
  } cases[] = {
      {"FIFO, read", [] { return (int)DosOpenRead(T("FIFO")); }, -DosAccessDenied},
      {"FIFO, read and write", [] { return (int)DosOpen(T("FIFO")); }, -DosAccessDenied},
      {"link to a FIFO, read", [] { return (int)DosOpenRead(T("TOFIFO")); }, -DosAccessDenied},
      {"link to /dev/zero, read", [] { return (int)DosOpenRead(T("ZERO")); }, -DosAccessDenied},
      {"link to a directory, read", [] { return (int)DosOpenRead(T("TODIR")); }, -DosAccessDenied},
      {"a line of /dev/zero",
       [] {
         TextFile f;
         TextOpenRead(f, T("ZERO"));
         Text line;
         if (!TextEof(f)) TextReadLine(f, line);
         TextClose(f);
         return (int)f.result;
       },
       DosInvalidHandle},
  };
  // clang-format on
  for (const Case& c : cases) EXPECT_TRUE(ReturnsPromptly(c.op, c.expected)) << c.what;
}

// A line without a line end is read to the end of the file as it was when
// that end was met: what is written to the file later is not read.
TEST_F(DosTest, TextFileEndsWhereItsEndWasMet) {
  dir.Write("GROWS.TXT", "no line end");
  TextFile f;
  TextOpenRead(f, T("GROWS.TXT"));
  Text line;
  ASSERT_FALSE(TextEof(f));
  TextReadLine(f, line);
  EXPECT_EQ(Str(line), "no line end");
  { std::ofstream(dir.path() + "/GROWS.TXT", std::ios::app) << "\r\nmore\r\n"; }
  EXPECT_TRUE(TextEof(f));
  TextReadLine(f, line);
  EXPECT_EQ(line.len, 0);
  TextClose(f);
  EXPECT_EQ(f.result, DosOk);
}

// A text file under a link is not read: the memory file's lines are shown
// and written back, so a link to another user's file must bring nothing.
TEST_F(DosTest, TextFileUnderALinkIsNotRead) {
  dir.Write("SECRET", "first line\r\n");
  ASSERT_EQ(symlink((dir.path() + "/SECRET").c_str(), (dir.path() + "/QUARNEL.INS").c_str()), 0);
  TextFile f;
  TextOpenRead(f, T("QUARNEL.INS"));
  EXPECT_NE(f.result, DosOk);
  EXPECT_TRUE(TextEof(f));
  TextClose(f);
  // The release ZIP may be a link: handles still follow one for reading.
  int16_t h = DosOpenRead(T("QUARNEL.INS"));
  EXPECT_GE(h, 0);
  DosClose(h);
}

// The installer reads the zone file itself (the C library's loader
// allocates); its stamps must agree with the library's, summer time included.
TEST_F(DosTest, TimeStampsAgreeWithTheCLibraryInRealZones) {
  const char* tz = getenv("TZ");
  std::string saved = tz ? tz : "";
  struct Stamp {
    int y, mo, d, h, mi;
  } stamps[] = {
      {1992, 3, 25, 1, 1}, {1992, 7, 1, 12, 30}, {2026, 12, 22, 23, 58}, {1980, 1, 1, 0, 0}};
  int zones = 0;
  for (const char* zone :
       {"Europe/Berlin", "America/New_York", "Australia/Sydney", "Asia/Kolkata"}) {
    if (access((std::string("/usr/share/zoneinfo/") + zone).c_str(), R_OK) != 0) continue;
    zones++;
    setenv("TZ", zone, 1);
    tzset();
    for (const Stamp& t : stamps) {
      int16_t h = DosCreate(T("STAMP.DAT"));
      ASSERT_GE(h, 0);
      EXPECT_EQ(DosSetFileTime(h, DosPackDate(t.y, t.mo, t.d), DosPackTime(t.h, t.mi, 0)), DosOk);
      DosClose(h);
      struct stat st;
      ASSERT_EQ(stat("STAMP.DAT", &st), 0);
      struct tm want = {};
      want.tm_year = t.y - 1900;
      want.tm_mon = t.mo - 1;
      want.tm_mday = t.d;
      want.tm_hour = t.h;
      want.tm_min = t.mi;
      want.tm_isdst = -1;
      EXPECT_EQ(st.st_mtime, mktime(&want)) << zone << " " << t.y << "-" << t.mo << "-" << t.d;
    }
  }
  if (tz)
    setenv("TZ", saved.c_str(), 1);
  else
    unsetenv("TZ");
  tzset();
  if (!zones) GTEST_SKIP() << "no time zone data installed";
}

TEST_F(DosTest, TimeStampIsLocalAndRoundTrips) {
  const char* tz = getenv("TZ");
  std::string saved = tz ? tz : "";
  // A zone file of our own, three hours east of UTC: one local time type, no
  // transitions, so that no installed time zone data is needed.
  std::string zone("TZif\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0", 20);
  for (int count : {0, 0, 0, 0, 1, 4})
    for (int shift : {24, 16, 8, 0}) zone += (char)(count >> shift);
  zone += std::string("\0\0\x2a\x30\0\0QNT\0", 10);
  dir.Write("ZONE", zone);
  setenv("TZ", (dir.path() + "/ZONE").c_str(), 1);
  tzset();
  uint16_t date = DosPackDate(1992, 3, 25), time = DosPackTime(1, 1, 0);
  EXPECT_EQ(date, 6265);
  EXPECT_EQ(time, 2080);
  int16_t h = DosCreate(T("STAMP.DAT"));
  ASSERT_GE(h, 0);
  EXPECT_EQ(DosSetFileTime(h, date, time), DosOk);
  uint16_t d2 = 0, t2 = 0;
  EXPECT_EQ(DosGetFileTime(h, d2, t2), DosOk);
  DosClose(h);
  EXPECT_EQ(d2, date);
  EXPECT_EQ(t2, time);
  struct stat st;
  ASSERT_EQ(stat((dir.path() + "/STAMP.DAT").c_str(), &st), 0);
  struct tm utc = {};
  utc.tm_year = 92;
  utc.tm_mon = 2;
  utc.tm_mday = 24;
  utc.tm_hour = 22;
  utc.tm_min = 1;
  EXPECT_EQ(st.st_mtime, timegm(&utc));
  EXPECT_EQ(st.st_atime, timegm(&utc));
  if (tz)
    setenv("TZ", saved.c_str(), 1);
  else
    unsetenv("TZ");
  tzset();
  EXPECT_EQ(DosSetFileTime(-1, date, time), DosInvalidHandle);
}

TEST_F(DosTest, CurrentDirectoryInDosForm) {
  MakeDir("Lower");
  MakeDir("Lower/Sub");
  const std::string base = DosForm(dir.path());
  EXPECT_EQ(CurrentDir(), base);
  EXPECT_EQ(DosChangeDir(T("lower\\SUB\\")), DosOk);
  EXPECT_EQ(CurrentDir(), base + "\\LOWER\\SUB");
  char cwd[4096];
  EXPECT_EQ(std::string(getcwd(cwd, sizeof cwd)), dir.path() + "/Lower/Sub");
  EXPECT_EQ(DosChangeDir(T("")), DosOk);  // nothing to change
  EXPECT_EQ(CurrentDir(), base + "\\LOWER\\SUB");
  EXPECT_EQ(DosChangeDir(T("C:\\")), DosOk);
  EXPECT_EQ(CurrentDir(), "C:\\");
  EXPECT_EQ(DosChangeDir(Txt(base + "\\LOWER\\SUB\\..")), DosOk);
  EXPECT_EQ(CurrentDir(), base + "\\LOWER");
}

// Beside a twin that differs only in case, the DOS form of the current
// directory (capitals) still names the current directory, and so do names
// through it; away from it the exact match wins, as before.
TEST_F(DosTest, CurrentDirectoryResolvesBackBesideACaseTwin) {
  MakeDir("rel");
  MakeDir("REL");
  MakeDir("rel/sub");
  MakeDir("rel/SUB");
  MakeDir("REL/SUB");
  const std::string p = dir.path(), base = DosForm(p);
  ASSERT_EQ(chdir("rel/sub"), 0);
  EXPECT_EQ(CurrentDir(), base + "\\REL\\SUB");
  // clang-format off
  struct Case {
    std::string dos, host;
  } here[] = {
      {base + "\\REL\\SUB", p + "/rel/sub"},
      {base + "\\REL\\SUB\\QN-1063Z.ZIP", p + "/rel/sub/QN-1063Z.ZIP"},
      {base + "\\REL", p + "/rel"},
      {base + "\\rel\\SUB\\..\\..\\REL\\sub", p + "/rel/sub"},
      {"..\\SUB", p + "/rel/sub"},
      {"..\\..\\REL\\SUB", p + "/rel/sub"},
      {"X.DAT", p + "/rel/sub/X.DAT"},
  }, away[] = {
      {base + "\\REL\\SUB", p + "/REL/SUB"},
      {base + "\\rel\\SUB", p + "/rel/SUB"},
      {"REL", p + "/REL"},
      {"rel\\sub", p + "/rel/sub"},
  };
  // clang-format on
  for (const Case& c : here) EXPECT_EQ(HostOf(c.dos), c.host) << c.dos;
  Text cwd;
  DosCurrentDir(cwd);
  EXPECT_EQ(DosChangeDir(cwd), DosOk);
  EXPECT_EQ(HostOf("."), p + "/rel/sub");
  ASSERT_EQ(chdir(p.c_str()), 0);
  for (const Case& c : away) EXPECT_EQ(HostOf(c.dos), c.host) << c.dos;
}

TEST_F(DosTest, MappedDriveKeepsItsOwnCurrentDirectory) {
  MakeDir("drive");
  MakeDir("drive/Work");
  setenv("QN_DRIVE_D", (dir.path() + "/drive/").c_str(), 1);
  const std::string base = DosForm(dir.path());
  char cwd[4096];

  EXPECT_EQ(DosChangeDir(T("D:")), DosOk);
  EXPECT_EQ(CurrentDir(), "D:\\");
  EXPECT_EQ(std::string(getcwd(cwd, sizeof cwd)), dir.path() + "/drive");
  EXPECT_EQ(DosChangeDir(T("D:\\WORK")), DosOk);
  EXPECT_EQ(CurrentDir(), "D:\\WORK");
  int16_t h = DosCreate(T("NEW.TXT"));
  EXPECT_GE(h, 0);
  DosClose(h);
  EXPECT_TRUE(dir.Exists("drive/Work/NEW.TXT"));
  int32_t unit;
  EXPECT_GT(DosFreeSpace(unit), 0);
  // Programs run in the current drive's directory.
  DosExec(T("/bin/sh"), T("-c pwd>WHERE.TXT"));
  EXPECT_EQ(dir.Read("drive/Work/WHERE.TXT"), dir.path() + "/drive/Work\n");

  // C: kept its directory; D: keeps WORK while C: is current.
  EXPECT_EQ(DosChangeDir(T("C:")), DosOk);
  EXPECT_EQ(CurrentDir(), base);
  DosFound f;
  EXPECT_EQ(DosFindFirst(T("D:NEW.TXT"), DosSearchFiles, f), DosOk);
  EXPECT_EQ(DosChangeDir(T("d:")), DosOk);
  EXPECT_EQ(CurrentDir(), "D:\\WORK");

  EXPECT_EQ(DosChangeDir(T("..\\..\\..")), DosOk);  // not above the mapping
  EXPECT_EQ(CurrentDir(), "D:\\");
  EXPECT_EQ(std::string(getcwd(cwd, sizeof cwd)), dir.path() + "/drive");

  // A failed change on an existing drive still selects that drive.
  EXPECT_EQ(DosChangeDir(T("C:")), DosOk);
  EXPECT_EQ(DosChangeDir(T("D:\\MISSING")), DosPathNotFound);
  EXPECT_EQ(CurrentDir(), "D:\\");
}

TEST_F(DosTest, MissingDriveChangesNothing) {
  const std::string base = DosForm(dir.path());
  EXPECT_EQ(DosChangeDir(T("Q:")), DosInvalidDrive);
  EXPECT_EQ(DosChangeDir(T("D:\\")), DosInvalidDrive);  // QN_DRIVE_D is unset
  EXPECT_EQ(DosChangeDir(T("1:")), DosInvalidDrive);
  EXPECT_EQ(CurrentDir(), base);
  EXPECT_LT(DosCreate(T("Q:\\X.TXT")), 0);
  EXPECT_LT(DosCreate(T("Q:X.TXT")), 0);
  EXPECT_FALSE(dir.Exists("X.TXT"));
  setenv("QN_DRIVE_D", "relative/dir", 1);  // only absolute mappings count
  EXPECT_EQ(DosChangeDir(T("D:")), DosInvalidDrive);
  setenv("QN_DRIVE_D", (dir.path() + "/gone").c_str(), 1);
  EXPECT_EQ(DosChangeDir(T("D:")), DosInvalidDrive);
  EXPECT_EQ(CurrentDir(), base);
}

TEST_F(DosTest, NamesPassByteForByte) {
  int16_t h = DosCreate(T("QN\xFF.EXE"));
  ASSERT_GE(h, 0);
  DosClose(h);
  EXPECT_TRUE(dir.Exists("QN\xFF.EXE"));
  DosFound f;
  EXPECT_EQ(DosFindFirst(T("qn\xFF.exe"), DosSearchFiles, f), DosOk);
  EXPECT_EQ(Str(f.name), "QN\xFF.EXE");
  dir.Write(
      "\x81"
      "ber.txt",
      "");  // 0x81 is not a letter to fold
  EXPECT_EQ(HostOf("\x81"
                   "BER.TXT"),
            dir.path() +
                "/\x81"
                "ber.txt");
  EXPECT_EQ(DosFindFirst(T("\x9A"
                           "BER.TXT"),
                         DosSearchFiles, f),
            DosFileNotFound);
  EXPECT_EQ(DosErase(T("QN\xFF.EXE")), DosOk);
  EXPECT_FALSE(dir.Exists("QN\xFF.EXE"));
}

// A NUL cannot be carried to the host: the name is no name, and the file
// named by the bytes before the NUL is left alone.
TEST_F(DosTest, NameWithANulNamesNothing) {
  dir.Write("VICTIM", "keep");
  MakeDir("VDIR");
  const Text nul = Txt(std::string("VICTIM\0X", 8)), dirNul = Txt(std::string("VDIR\0", 5));
  const Text probe = Txt(std::string("VDIR\0\\TE$T.$$$", 14));
  DosFound f;
  // clang-format off
  struct Case {
    const char* what;
    int result;
    int expected;
  } cases[] = {
      {"create", DosCreate(nul), -DosPathNotFound},
      {"create the probe in it", DosCreate(probe), -DosPathNotFound},
      {"open", DosOpen(nul), -DosPathNotFound},
      {"open to read", DosOpenRead(nul), -DosPathNotFound},
      {"erase", DosErase(nul), DosPathNotFound},
      {"rename from", DosRename(nul, T("OTHER")), DosPathNotFound},
      {"rename to", DosRename(T("VICTIM"), Txt(std::string("VDIR\0\\X", 7))), DosPathNotFound},
      {"find", DosFindFirst(nul, DosSearchFiles, f), DosPathNotFound},
      {"make dir", DosMakeDir(Txt(std::string("NEW\0", 4))), DosPathNotFound},
      {"change dir", DosChangeDir(dirNul), DosPathNotFound},
  };
  // clang-format on
  for (const Case& c : cases) EXPECT_EQ(c.result, c.expected) << c.what;
  char out[4096];
  EXPECT_FALSE(DosHostPath(nul, out, sizeof out));
  EXPECT_EQ(dir.Read("VICTIM"), "keep");
  EXPECT_EQ(CurrentDir(), DosForm(dir.path()));
  EXPECT_FALSE(dir.Exists("NEW"));
  EXPECT_FALSE(dir.Exists("OTHER"));
  EXPECT_TRUE(Listing(dir.path() + "/VDIR").empty());
}

// A current directory that cannot be named (removed, or deeper than the host
// can name) must not let relative names fall back to the root. The host
// path is asked first, so that a fault shows before anything is written.
TEST_F(DosTest, LostCurrentDirectoryNamesNothingRelative) {
  dir.Write("KEEP.DAT", "keep");
  const std::string base = DosForm(dir.path());
  for (const char* how : {"removed", "deeper than the host can name"}) {
    SCOPED_TRACE(how);
    std::vector<std::string> made;  // host directories to remove, deepest last
    if (how[0] == 'r') {
      MakeDir("GONE");
      ASSERT_EQ(chdir("GONE"), 0);
      ASSERT_EQ(rmdir((dir.path() + "/GONE").c_str()), 0);
    } else {
      const std::string part(200, 'd');
      for (int depth = 0; depth < 25; depth++) {  // 5,025 bytes below the temporary directory
        ASSERT_EQ(mkdir(part.c_str(), 0777), 0);
        ASSERT_EQ(chdir(part.c_str()), 0);
        made.push_back(part);
      }
    }
    char out[4096];
    ASSERT_FALSE(DosHostPath(T("NEW.DAT"), out, sizeof out)) << "resolved to " << out;
    ASSERT_FALSE(DosHostPath(T("..\\KEEP.DAT"), out, sizeof out)) << "resolved to " << out;
    Text cwd = T("stale");
    EXPECT_EQ(DosCurrentDir(cwd), DosPathNotFound);
    EXPECT_EQ(cwd.len, 0);
    DosFound f;
    TextFile t;
    TextCreate(t, T("QUARNEL.INS"));
    EXPECT_EQ(t.result, DosPathNotFound);
    EXPECT_EQ(DosCreate(T("NEW.DAT")), -DosPathNotFound);
    EXPECT_EQ(DosOpenRead(T("NEW.DAT")), -DosPathNotFound);
    EXPECT_EQ(DosErase(T("NEW.DAT")), DosPathNotFound);
    EXPECT_EQ(DosFindFirst(T("QN.EXE"), DosSearchFiles, f), DosPathNotFound);
    EXPECT_EQ(DosMakeDir(T("SUB")), DosPathNotFound);
    EXPECT_EQ(DosChangeDir(T("SUB")), DosPathNotFound);
    // Names from a drive's root still resolve, and free space is that of
    // the directory the installer is in.
    EXPECT_EQ(DosFindFirst(Txt(base + "\\KEEP.DAT"), DosSearchFiles, f), DosOk);
    int32_t unit;
    EXPECT_GT(DosFreeSpace(unit), 0);
    EXPECT_GT(unit, 0);
    ASSERT_EQ(chdir(dir.path().c_str()), 0);
    // Removed from the bottom up in relative steps: the whole path is longer
    // than the host takes.
    for (size_t n = made.size(); n > 0; n--) {
      for (size_t j = 0; j + 1 < n; j++) ASSERT_EQ(chdir(made[j].c_str()), 0);
      EXPECT_EQ(rmdir(made[n - 1].c_str()), 0);
      ASSERT_EQ(chdir(dir.path().c_str()), 0);
    }
  }
  EXPECT_EQ(Listing(dir.path()), (std::set<std::string>{"KEEP.DAT"}));
}

TEST_F(DosTest, FreeSpaceIsCappedAtTwoGigabytes) {
  struct statvfs v;
  ASSERT_EQ(statvfs(".", &v), 0);
  unsigned long long bytes = (unsigned long long)v.f_bavail * v.f_frsize;
  int32_t unit;
  EXPECT_EQ(DosFreeSpace(unit), (int32_t)std::min(bytes, 2147483647ULL));
  // The fragment, which the file system counts a file's space in.
  EXPECT_EQ(unit, (int32_t)v.f_frsize);
}

TEST(DosParamCount, CountsBlankSeparatedWords) {
  // clang-format off
  struct Case {
    std::vector<std::string> args;
    int count;
  } cases[] = {
      {{}, 0},
      {{""}, 0},
      {{"  "}, 0},
      {{"", " \t "}, 0},
      {{"a b"}, 2},
      {{"a", "b"}, 2},
      {{" a  b ", "c"}, 3},
      {{"/?"}, 1},
  };
  // clang-format on
  for (const Case& c : cases) {
    // Laid out as the kernel lays out a start: argc, argv, a null, the
    // environment (one variable here), a null.
    std::vector<char*> start{(char*)(c.args.size() + 1), (char*)"QN-1063Z.EXE"};
    for (const std::string& a : c.args) start.push_back((char*)a.c_str());
    start.push_back(nullptr);
    size_t env = start.size();
    start.push_back((char*)"TERM=dumb");
    start.push_back(nullptr);
    char** was = environ;
    environ = start.data() + env;
    int count = DosParamCount();
    environ = was;
    EXPECT_EQ(count, c.count) << testing::PrintToString(c.args);
  }
}

TEST_F(DosTest, TextFileLines) {
  const std::string a300(300, 'a'), x511(511, 'x'), z1000(1000, 'z');
  // clang-format off
  struct Case {
    const char* what;
    std::string bytes;
    std::vector<std::string> lines;
  } cases[] = {
      {"none", "", {}},
      {"one empty", "\r\n", {""}},
      {"one unended", "one", {"one"}},
      {"one", "one\r\n", {"one"}},
      {"empty first", "\r\nsecond\r\n", {"", "second"}},
      {"bare LF", "a\nb\r\nc\n", {"a", "b", "c"}},
      {"long", a300 + "\r\nnext", {std::string(255, 'a'), "next"}},
      {"CR LF across blocks", x511 + "\r\ny", {std::string(255, 'x'), "y"}},
      {"longer than a block", z1000 + "\nend\r\n", {std::string(255, 'z'), "end"}},
  };
  // clang-format on
  for (const Case& c : cases) {
    dir.Write("LINES.TXT", c.bytes);
    TextFile f;
    TextOpenRead(f, T("lines.txt"));
    ASSERT_EQ(f.result, DosOk) << c.what;
    std::vector<std::string> got;
    while (!TextEof(f) && got.size() < 10) {
      Text line;
      TextReadLine(f, line);
      got.push_back(Str(line));
    }
    EXPECT_EQ(got, c.lines) << c.what;
    TextClose(f);
    EXPECT_EQ(f.result, DosOk);
  }
}

TEST_F(DosTest, TextFileWritesAndReportsCodes) {
  TextFile f;
  TextCreate(f, T("OUT.TXT"));
  ASSERT_EQ(f.result, DosOk);
  TextWrite(f, T("C:\\QN"));
  EXPECT_EQ(f.result, DosOk);
  TextWriteLn(f);
  TextWriteLn(f);
  TextClose(f);
  EXPECT_EQ(f.result, DosOk);
  EXPECT_EQ(dir.Read("OUT.TXT"), "C:\\QN\r\n\r\n");

  TextOpenRead(f, T("MISSING.TXT"));
  EXPECT_EQ(f.result, DosFileNotFound);
  EXPECT_TRUE(TextEof(f));
  Text line = T("stale");
  TextReadLine(f, line);
  EXPECT_EQ(line.len, 0);
  TextWrite(f, T("x"));
  EXPECT_EQ(f.result, DosInvalidHandle);
  TextCreate(f, T("NODIR\\OUT.TXT"));
  EXPECT_EQ(f.result, DosPathNotFound);
}

TEST_F(DosTest, ExecSplitsTheTailAtBlanks) {
  dir.Write("args.sh", "#!/bin/sh\nprintf '%s|' \"$#\" \"$@\" > ARGS.TXT\n");
  ASSERT_EQ(chmod((dir.path() + "/args.sh").c_str(), 0755), 0);
  DosExec(Txt(dir.path() + "/args.sh"), T("/c  QN EXPORT QUARNEL.AUT >NUL "));
  EXPECT_EQ(dir.Read("ARGS.TXT"), "5|/c|QN|EXPORT|QUARNEL.AUT|>NUL|");
  DosExec(Txt(dir.path() + "/args.sh"), T(""));
  EXPECT_EQ(dir.Read("ARGS.TXT"), "0|");
  // Nothing to start: nothing runs, nothing is reported, the caller goes on.
  DosExec(T(""), T("x"));
  DosExec(T("/no/such/program"), T("x"));
  DosExec(Txt(dir.path()), T("x"));
}

// The program gets SIGINT and SIGQUIT as the installer got them: a
// background installer's command processor must not become killable by a
// Ctrl+C meant for the foreground.
TEST_F(DosTest, ExecPassesOnTheSignalDispositionsTheInstallerGot) {
  dir.Write("sig.sh", "#!/bin/sh\nsed -n 's/^SigIgn:[[:space:]]*//p' /proc/$$/status > SIG.TXT\n");
  ASSERT_EQ(chmod((dir.path() + "/sig.sh").c_str(), 0755), 0);
  struct Case {
    bool intIgnored, quitIgnored;
  } cases[] = {{true, true}, {true, false}, {false, true}, {false, false}};
  for (const Case& c : cases) {
    signal(SIGINT, c.intIgnored ? SIG_IGN : SIG_DFL);
    signal(SIGQUIT, c.quitIgnored ? SIG_IGN : SIG_DFL);
    DosExec(Txt(dir.path() + "/sig.sh"), T(""));
    signal(SIGINT, SIG_DFL);
    signal(SIGQUIT, SIG_DFL);
    unsigned long long ignored = std::stoull(dir.Read("SIG.TXT"), nullptr, 16);
    EXPECT_EQ((ignored >> (SIGINT - 1) & 1) != 0, c.intIgnored) << c.intIgnored << c.quitIgnored;
    EXPECT_EQ((ignored >> (SIGQUIT - 1) & 1) != 0, c.quitIgnored) << c.intIgnored << c.quitIgnored;
  }
}

// COMSPEC names a program: a value longer than a Text is not used cut,
// where it would name another program.
TEST(DosGetEnv, AValueThatDoesNotFitIsNone) {
  struct Case {
    size_t length;
    bool kept;
  } cases[] = {{0, true}, {1, true}, {255, true}, {256, false}, {4000, false}};
  for (const Case& c : cases) {
    const std::string value(c.length, 'v');
    setenv("QN_TEST_VALUE", value.c_str(), 1);
    Text got = T("stale");
    DosGetEnv("QN_TEST_VALUE", got);
    EXPECT_EQ(Str(got), c.kept ? value : "") << c.length;
  }
  unsetenv("QN_TEST_VALUE");
  Text got = T("stale");
  DosGetEnv("QN_TEST_VALUE", got);
  EXPECT_EQ(got.len, 0);
}

// With /proc the name is the kernel's own for this program's file, whatever
// the directories on its way are called.
TEST_F(DosTest, OwnPathResolvesToThisProgram) {
  Text own;
  DosOwnPath(own);
  EXPECT_EQ(Str(own), "C:\\proc\\self\\exe");
  int16_t h = DosOpenRead(own);
  ASSERT_GE(h, 0);
  struct stat mine, opened;
  ASSERT_EQ(stat("/proc/self/exe", &mine), 0);
  ASSERT_EQ(fstat(h, &opened), 0);
  EXPECT_TRUE(mine.st_dev == opened.st_dev && mine.st_ino == opened.st_ino);
  DosClose(h);
}

}  // namespace
