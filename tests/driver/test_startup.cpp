// The start-up refusals, run as a process: the installer file is packed by
// qnpack from the built program and a small release. A run that passes the
// checks is run on a pseudo-terminal, where it shows the title: on other
// output a completed start-up and one cut short both end in exit code 0
// without a word.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <functional>

#include "container/layout.h"
#include "support/testutil.h"

namespace {

const std::string Build = QN_BUILD_DIR;

struct Result {
  int code;
  std::string out;
};

// Only the title screen shows it.
const char TitleSign[] = "Copyright 1992 Orvandel Software";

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
  for (const char* n : ReleaseFileNames)
    dir.Write(std::string("rel/") + n, std::string(entrySize, 'r'));
  Result r = Sh(Build + "/qnpack " + Build + "/qninstall rel QN-1063Z.EXE");
  ASSERT_EQ(r.code, 0) << r.out;
}

// Runs start, which execs the installer, on a pseudo-terminal of 80 x 25
// cells, and answers with Esc whenever the installer waits once its title
// is up: the title, then the licence, then the cancelling. Returns the exit
// code (-1 when the run did not end within 30 seconds) and all it wrote.
Result OnTerminal(const std::function<void()>& start) {
  winsize size{};
  size.ws_row = 25;
  size.ws_col = 80;
  int master = -1;
  pid_t pid = forkpty(&master, nullptr, nullptr, &size);
  if (pid == 0) {
    setenv("TERM", "xterm", 1);
    start();
    _exit(127);
  }
  Result r{-1, ""};
  if (pid < 0) return r;
  for (int quiet = 0; quiet < 200;) {
    pollfd p{master, POLLIN, 0};
    if (poll(&p, 1, 150) > 0) {
      char buf[4096];
      ssize_t n = read(master, buf, sizeof buf);
      if (n <= 0) break;  // every end of the terminal closed: the run is over
      r.out.append(buf, (size_t)n);
    } else {
      quiet++;
      if (r.out.find(TitleSign) != std::string::npos && write(master, "\x1b", 1) != 1) break;
    }
  }
  int st = 0;
  if (waitpid(pid, &st, WNOHANG) == 0) {
    kill(pid, SIGKILL);
    waitpid(pid, &st, 0);
    st = -1;
  }
  close(master);
  r.code = st >= 0 && WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return r;
}

Result OnTerminal(const std::string& cmd) {
  return OnTerminal(
      [&] { execl("/bin/sh", "sh", "-c", (QN_EMULATOR + cmd).c_str(), (char*)nullptr); });
}

// A run that got past every start-up check: the title shown, then the
// cancelling after Esc, exit code 0.
::testing::AssertionResult StartedAndCancelled(const Result& r) {
  if (r.code == 0 && r.out.find(TitleSign) != std::string::npos &&
      r.out.find("Quarnel installation cancelled.") != std::string::npos)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "exit code " << r.code << ", the terminal got: " << r.out;
}

off_t SizeOf(const char* name) {
  struct stat st;
  return stat(name, &st) == 0 ? st.st_size : -1;
}

class StartUp : public ::testing::Test {
 protected:
  void SetUp() override {
    // A sanitizer build's program is far too large to carry a container.
    if (SizeOf((Build + "/qninstall").c_str()) >= 46000)
      GTEST_SKIP() << "program too large to pack";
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
  Result r = OnTerminal("./QN-1063Z.EXE '' '  '");
  EXPECT_TRUE(StartedAndCancelled(r));
  EXPECT_EQ(r.out.find("No parameters"), std::string::npos) << r.out;
}

TEST_F(StartUp, DamagedInstallerFilesAreRefused) {
  TempDir dir;
  Pack(dir, 100);
  off_t size = SizeOf("QN-1063Z.EXE");
  // clang-format off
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
  // clang-format on
  for (const auto& c : cases) {
    ASSERT_EQ(
        std::system(("cp QN-1063Z.EXE t.exe && truncate -s " + std::to_string(c.newSize) + " t.exe")
                        .c_str()),
        0);
    Result r = Sh("./t.exe");
    EXPECT_EQ(r.code, 200) << c.what;
    EXPECT_EQ(r.out, c.message) << c.what;
  }
}

// Runs an installer named absolutely from the current directory, which need
// not have a name; the output goes to outDir.
Result RunFromHere(const std::string& program, const std::string& outDir) {
  const std::string out = outDir + "/out.txt";
  int st = std::system((QN_EMULATOR + program + " >'" + out + "' 2>&1 </dev/null").c_str());
  std::ifstream in(out, std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return {WIFEXITED(st) ? WEXITSTATUS(st) : -1, text};
}

// A start directory the installer cannot name (removed, deeper than the
// host can name, or longer than a DOS directory) is refused after the
// container checks, before the disk-space rule, which would measure it.
// Without input the old fault ran on to the cancel path with exit 0, never
// writing, so the test may run anywhere.
TEST_F(StartUp, StartDirectoryThatCannotBeNamedIsRefused) {
  TempDir dir;
  Pack(dir, 10);
  const std::string program = dir.path() + "/QN-1063Z.EXE";
  struct Case {
    const char* what;
    int depth;  // directories of 200 characters below the temporary one; 0: one removed
  } cases[] = {
      {"removed", 0}, {"deeper than the host can name", 25}, {"longer than a DOS name", 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string part(200, 'd');
    if (c.depth == 0) {
      ASSERT_EQ(mkdir("GONE", 0755), 0);
      ASSERT_EQ(chdir("GONE"), 0);
      ASSERT_EQ(rmdir((dir.path() + "/GONE").c_str()), 0);
    }
    for (int i = 0; i < c.depth; i++) {
      ASSERT_EQ(mkdir(part.c_str(), 0755), 0);
      ASSERT_EQ(chdir(part.c_str()), 0);
    }
    Result r = RunFromHere(program, dir.path());
    EXPECT_EQ(r.code, 200) << r.out;
    EXPECT_EQ(r.out, "Unable to access current directory\r\n");
    ASSERT_EQ(chdir(dir.path().c_str()), 0);
    // Removed from the bottom up in relative steps.
    for (int n = c.depth; n > 0; n--) {
      for (int j = 1; j < n; j++) ASSERT_EQ(chdir(part.c_str()), 0);
      EXPECT_EQ(rmdir(part.c_str()), 0);
      ASSERT_EQ(chdir(dir.path().c_str()), 0);
    }
  }
  // The refusals before it keep their order.
  ASSERT_EQ(mkdir("GONE", 0755), 0);
  ASSERT_EQ(chdir("GONE"), 0);
  ASSERT_EQ(rmdir((dir.path() + "/GONE").c_str()), 0);
  ASSERT_EQ(truncate(program.c_str(), 46297), 0);
  Result r = RunFromHere(program, dir.path());
  EXPECT_EQ(r.out, "Release file empty\r\n");
  ASSERT_EQ(chdir(dir.path().c_str()), 0);
}

// An installer file whose path is longer than a DOS name is opened whole.
TEST_F(StartUp, InstallerAtAPathLongerThanADosNameOpens) {
  // Under an emulator /proc/self/exe names the emulator, not the installer.
  if (*QN_EMULATOR) GTEST_SKIP() << "the own path goes through /proc/self/exe";
  TempDir dir;
  Pack(dir, 10);
  std::string where = dir.path();
  for (int i = 0; i < 3; i++) {
    where += "/" + std::string(100, 'p');
    ASSERT_EQ(mkdir(where.c_str(), 0755), 0);
  }
  ASSERT_EQ(rename("QN-1063Z.EXE", (where + "/QN-1063Z.EXE").c_str()), 0);
  Result r = OnTerminal(where + "/QN-1063Z.EXE");
  EXPECT_TRUE(StartedAndCancelled(r));
  EXPECT_EQ(r.out.find("Unable to open release file"), std::string::npos) << r.out;
}

// The own file is opened as the kernel knows it, never by a name made from
// the text of /proc/self/exe: beside each installer lies a damaged one where
// a name rebuilt from that text would lead ("Release file empty").
TEST_F(StartUp, TheOwnFileIsTheRunningOneWhateverItsNameSays) {
  if (*QN_EMULATOR) GTEST_SKIP() << "the own path goes through /proc/self/exe";
  TempDir dir;
  Pack(dir, 10);
  const std::string base = dir.path();
  ASSERT_EQ(std::system("cp QN-1063Z.EXE damaged && truncate -s 46297 damaged"), 0);
  auto decoy = [](const std::string& path) {
    ASSERT_EQ(std::system(("cp damaged '" + path + "'").c_str()), 0);
  };
  // A directory named a\b, with a/b/ beside it: a '\' is no separator here.
  ASSERT_EQ(mkdir("a\\b", 0755), 0);
  ASSERT_EQ(mkdir("a", 0755), 0);
  ASSERT_EQ(mkdir("a/b", 0755), 0);
  ASSERT_EQ(link("QN-1063Z.EXE", "a\\b/QN-1063Z.EXE"), 0);
  decoy(base + "/a/b/QN-1063Z.EXE");
  Result r = OnTerminal("'" + base + "/a\\b/QN-1063Z.EXE'");
  EXPECT_TRUE(StartedAndCancelled(r)) << "a\\b";
  EXPECT_EQ(r.out.find("Release file"), std::string::npos) << "a\\b: " << r.out;

  // Run from a descriptor after its name was removed: the link text ends in
  // " (deleted)", and a file of that name is the damaged one.
  int fd = open("QN-1063Z.EXE", O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(unlink("QN-1063Z.EXE"), 0);
  decoy(base + "/QN-1063Z.EXE (deleted)");
  r = OnTerminal([fd] {
    char* argv[] = {(char*)"QN-1063Z.EXE", nullptr};
    fexecve(fd, argv, environ);
  });
  close(fd);
  EXPECT_TRUE(StartedAndCancelled(r)) << "deleted";
  EXPECT_EQ(r.out.find("Release file"), std::string::npos) << "deleted: " << r.out;
}

TEST_F(StartUp, EmptyEntriesMakeTheSmallestValidFile) {
  TempDir dir;
  Pack(dir, 0);
  EXPECT_EQ(SizeOf("QN-1063Z.EXE"), 46298);
  Result r = OnTerminal("./QN-1063Z.EXE");
  EXPECT_TRUE(StartedAndCancelled(r));
  EXPECT_EQ(r.out.find("Release file"), std::string::npos) << r.out;
}

}  // namespace
