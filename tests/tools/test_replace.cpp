// Replacing a file as qnpack and qnseal do, when the system accepts the
// bytes no more: a write that reports nothing written is a failure, never a
// short file renamed into place. (elftrim's case is with its own tests.)
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "container/layout.h"
#include "support/testutil.h"

namespace {

namespace fs = std::filesystem;

// The shell prefix that loads the write that writes nothing after `limit`
// bytes; empty where a cross build's emulator would load it instead.
std::string WriteNothingAfter(size_t limit) {
  if (!std::string(QN_EMULATOR).empty()) return "";
  // A sanitizer's runtime wants to be loaded first; here it need not be.
  return "QN_WRITE_LIMIT=" + std::to_string(limit) +
         " LD_PRELOAD='" QN_WRITE_NOTHING "' ASAN_OPTIONS=verify_asan_link_order=0 ";
}

int Shell(const std::string& command) {
  int st = std::system((command + " >out.txt 2>err.txt").c_str());
  return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

std::vector<std::string> Names() {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(".")) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(Replace, AWriteOfNothingIsAFailure) {
  if (WriteNothingAfter(0).empty()) GTEST_SKIP() << "an emulator runs the tools: no preload";
  TempDir dir;
  std::string program(8000, '\0');
  for (size_t i = 0; i < program.size(); i++) program[i] = char(1 + i % 251);
  dir.Write("PROG", program);
  fs::create_directory("DROPS");
  for (const char* name : ReleaseFileNames)
    dir.Write(std::string("DROPS/") + name, std::string(5000, 'r'));
  dir.Write("README.TXT", std::string(20000, 'x'));
  ASSERT_EQ(0, Shell("zip -q -X REL.ZIP README.TXT"));
  const std::string zip = dir.Read("REL.ZIP");
  const std::vector<std::string> before = {"DROPS",   "PROG",    "README.TXT",
                                           "REL.ZIP", "err.txt", "out.txt"};
  // clang-format off
  struct Case {
    const char* what;
    std::string command;
    size_t limit;  // bytes accepted before writes report nothing
    const char* says;
  } cases[] = {
      {"qnpack, in its head", QN_BUILD_DIR "/qnpack PROG DROPS OUT.EXE", 1000,
       "qnpack: OUT.EXE: cannot write: Input/output error\n"},
      {"qnpack, in an entry", QN_BUILD_DIR "/qnpack PROG DROPS OUT.EXE", 50000,
       "qnpack: OUT.EXE: cannot write: Input/output error\n"},
      {"qnseal", QN_BUILD_DIR "/qnseal REL.ZIP", 100,
       "qnseal: REL.ZIP: cannot write the sealed file: Input/output error (the file is "
       "unchanged)\n"},
  };
  // clang-format on
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    EXPECT_EQ(1, Shell(WriteNothingAfter(k.limit) + k.command));
    EXPECT_EQ(dir.Read("err.txt"), k.says);
    EXPECT_EQ(Names(), before) << "an output or a temporary file was left";
    EXPECT_TRUE(dir.Read("REL.ZIP") == zip);
  }
  // Without the limit both succeed: the faults above were the preload's.
  EXPECT_EQ(0, Shell(QN_BUILD_DIR "/qnpack PROG DROPS OUT.EXE")) << dir.Read("err.txt");
  EXPECT_EQ(0, Shell(QN_BUILD_DIR "/qnseal REL.ZIP")) << dir.Read("err.txt");
}

}  // namespace
