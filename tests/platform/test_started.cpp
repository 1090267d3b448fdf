// The path the installer was started by, where /proc cannot name its file:
// argv[0] against the start directory, or the search along PATH.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "platform/linux/started.h"
#include "support/testutil.h"

namespace {

class StartedTest : public ::testing::Test {
 protected:
  TempDir dir;
  std::string S;  // the scratch directory's host path

  void SetUp() override {
    S = dir.path();
    for (const char* d : {"bin", "plain", "dirs", "dirs/qn", "start", "start/sub", "other"})
      ASSERT_EQ(mkdir((S + "/" + d).c_str(), 0755), 0) << d;
    Program("bin/qn", 0755);
    Program("other/qn", 0755);
    Program("plain/qn", 0644);  // a file, but nobody may run it
    Program("start/qn", 0755);
    Program("start/sub/qn", 0755);
  }
  void Program(const std::string& name, mode_t mode) {
    dir.Write(name, "#!/bin/sh\n");
    ASSERT_EQ(chmod((S + "/" + name).c_str(), mode), 0) << name;
  }
};

TEST_F(StartedTest, ResolvesAsTheShellDid) {
  struct Case {
    const char* what;
    std::string argv0;
    const char* here;  // below S ("" is S itself), "/" for the root, or null: cannot be named
    std::string path;
    std::string want;  // below S, or "/..." as it stands, or "" for none
  };
  const std::string bin = S + "/bin", other = S + "/other";
  const Case cases[] = {
      // A name with a directory in it: the start directory, no search.
      {"absolute", "/opt/quarnel/QN-1063Z.EXE", "start", bin, "/opt/quarnel/QN-1063Z.EXE"},
      {"absolute, start directory unknown", "/opt/QN-1063Z.EXE", nullptr, bin, "/opt/QN-1063Z.EXE"},
      {"./ relative", "./qn", "start", bin, "start/./qn"},
      {"into a subdirectory", "sub/qn", "start", bin, "start/sub/qn"},
      {"up a level", "../bin/qn", "start", "", "start/../bin/qn"},
      {"relative from the root", "./QN-1063Z.EXE", "/", "", "/./QN-1063Z.EXE"},
      {"relative, start directory unknown", "./qn", nullptr, bin, ""},
      {"a directory part, even where PATH has the name", "sub/qn", "start", bin + ":" + other, "start/sub/qn"},
      // A bare name: along PATH, the first that may be run.
      {"first entry that has it", "qn", "start", other + ":" + bin, "other/qn"},
      {"missing entries passed", "qn", "start", S + "/none:" + bin, "bin/qn"},
      {"a file nobody may run passed", "qn", "start", S + "/plain:" + bin, "bin/qn"},
      {"a directory of that name passed", "qn", "start", S + "/dirs:" + bin, "bin/qn"},
      {"a trailing slash in an entry", "qn", "start", bin + "/", "bin/qn"},
      {"an empty entry is the start directory", "qn", "start", ":" + bin, "start/qn"},
      {"an empty entry at the end", "qn", "", S + "/none:", ""},
      {"an empty entry at the end, found", "qn", "start", S + "/none:", "start/qn"},
      {"an empty PATH is the start directory", "qn", "start", "", "start/qn"},
      {"a relative entry counts from the start directory", "qn", "", "bin", "bin/qn"},
      {"a relative entry, start directory unknown", "qn", nullptr, "bin:" + other, "other/qn"},
      {"the root as an entry", "qn", "", "/:" + bin, "bin/qn"},
      {"nowhere along PATH", "QN-1063Z.EXE", "start", bin + ":" + other, ""},
      {"no name at all", "", "start", bin, ""},
      {"too long for a path", "/" + std::string(5000, 'x'), "start", bin, ""},
      {"a PATH entry too long is passed", "qn", "start", "/" + std::string(5000, 'x') + ":" + bin, "bin/qn"},
  };
  for (const Case& c : cases) {
    std::string here = !c.here ? "" : c.here[0] == '/' ? c.here : S + (*c.here ? "/" : "") + c.here;
    char out[4096] = "stale";
    int n = StartedPath(c.argv0.c_str(), c.here ? here.c_str() : nullptr, c.path.c_str(), out);
    std::string want = c.want.empty() || c.want[0] == '/' ? c.want : S + "/" + c.want;
    EXPECT_EQ(n > 0 ? std::string(out, (size_t)n) : "", want) << c.what;
  }
}

}  // namespace
