// elftrim, run as the build runs it, on small ELF files made here field by
// field: both classes and both byte orders trimmed, and every file it cannot
// trim refused with one line and left exactly as it was.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "support/testutil.h"

namespace {

// Must be an absolute path: Trim runs it after TempDir has changed the current directory.
const std::string Elftrim = QN_ELFTRIM;

struct Result {
  int code;
  std::string err;
};

// The shell inherits the current directory, so dir must be the TempDir now in force: a bare file
// name in args and both output files then lie in it. args goes in unquoted, so an empty string
// passes no argument at all. A run ended by a signal gives code -1, which matches no expected
// status.
Result Trim(const TempDir& dir, const std::string& args) {
  int st = std::system(("'" + Elftrim + "' " + args + " >out.txt 2>err.txt").c_str());
  return {WIFEXITED(st) ? WEXITSTATUS(st) : -1, dir.Read("err.txt")};
}

struct Shape {
  bool is64, big;
};

// Writes v from its lowest byte up, growing b with zeros when the field lies past its end. In two
// bytes, 800 (0x0320) becomes 20 03 little-endian and 03 20 big-endian.
void Put(std::string& b, size_t at, int n, uint64_t v, bool big) {
  if (b.size() < at + n) b.resize(at + n, '\0');
  for (int i = 0; i < n; i++, v >>= 8) b[big ? at + n - 1 - i : at + i] = (char)(v & 0xFF);
}

// Reads the most significant byte first, the reverse of Put. It does not check the length, so b
// must reach at + n.
uint64_t Get(const std::string& b, size_t at, int n, bool big) {
  uint64_t v = 0;
  for (int i = 0; i < n; i++) v = v << 8 | (uint8_t)b[big ? at + i : at + n - 1 - i];
  return v;
}

// An executable as a linker leaves it: header, two program headers, two
// loaded segments (the second ends at byte 700), then section names and the
// section header table, which elftrim drops.
std::string Executable(Shape s) {
  int w = s.is64 ? 8 : 4, eh = s.is64 ? 64 : 52, ph = s.is64 ? 56 : 32;
  std::string b(eh, '\0');
  b[0] = 0x7F, b[1] = 'E', b[2] = 'L', b[3] = 'F';
  b[4] = s.is64 ? 2 : 1;
  b[5] = s.big ? 2 : 1;
  b[6] = 1;
  Put(b, 16, 2, 2, s.big);                                 // e_type: executable
  Put(b, 18, 2, s.is64 ? 183 : 40, s.big);                 // e_machine
  Put(b, 20, 4, 1, s.big);                                 // e_version
  Put(b, s.is64 ? 32 : 28, w, eh, s.big);                  // e_phoff
  Put(b, s.is64 ? 40 : 32, w, 800, s.big);                 // e_shoff
  Put(b, s.is64 ? 52 : 40, 2, eh, s.big);                  // e_ehsize
  Put(b, s.is64 ? 54 : 42, 2, ph, s.big);                  // e_phentsize
  Put(b, s.is64 ? 56 : 44, 2, 2, s.big);                   // e_phnum
  Put(b, s.is64 ? 58 : 46, 2, s.is64 ? 64 : 40, s.big);    // e_shentsize
  Put(b, s.is64 ? 60 : 48, 2, 3, s.big);                   // e_shnum
  Put(b, s.is64 ? 62 : 50, 2, 2, s.big);                   // e_shstrndx
  const uint64_t segments[2][2] = {{0, 300}, {300, 400}};  // offset, file size
  for (int i = 0; i < 2; i++) {
    size_t at = (size_t)eh + (size_t)i * ph;
    Put(b, at, 4, 1, s.big);  // PT_LOAD
    Put(b, at + (s.is64 ? 8 : 4), w, segments[i][0], s.big);
    Put(b, at + (s.is64 ? 32 : 16), w, segments[i][1], s.big);
  }
  b.resize(700, '\0');
  for (size_t i = (size_t)eh + 2 * ph; i < 700; i++) b[i] = (char)(i * 7 + 1);
  b += std::string(100, 'n');                 // section names
  b += std::string(s.is64 ? 192 : 120, 's');  // section header table
  return b;
}

size_t ShoffAt(Shape s) { return s.is64 ? 40 : 32; }

TEST(Elftrim, CutsEveryClassAndByteOrderAfterItsLastLoadedByte) {
  // clang-format off
  struct Case {
    const char* what;
    Shape shape;
  } cases[] = {
      {"64-bit, little-endian (x86-64, aarch64)", {true, false}},
      {"64-bit, big-endian (s390x)", {true, true}},
      {"32-bit, little-endian (i386, armhf)", {false, false}},
      {"32-bit, big-endian", {false, true}},
  };
  // clang-format on
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    TempDir dir;
    std::string before = Executable(k.shape);
    dir.Write("prog", before);
    Result r = Trim(dir, "prog");
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.err, "");
    std::string after = dir.Read("prog");
    // Fatal on purpose: the Get calls below would read outside a file that came out too short.
    ASSERT_EQ(after.size(), 700u);
    bool big = k.shape.big;
    int w = k.shape.is64 ? 8 : 4;
    EXPECT_EQ(Get(after, ShoffAt(k.shape), w, big), 0u);
    EXPECT_EQ(Get(after, k.shape.is64 ? 60 : 48, 2, big), 0u);  // e_shnum
    EXPECT_EQ(Get(after, k.shape.is64 ? 62 : 50, 2, big), 0u);  // e_shstrndx
    // Everything else is the file's own bytes.
    std::string want = before.substr(0, 700);
    // The only bytes allowed to differ are the three section fields, so the expected file is the
    // old one cut at 700 with these cleared.
    Put(want, ShoffAt(k.shape), w, 0, big);
    Put(want, k.shape.is64 ? 60 : 48, 2, 0, big);
    Put(want, k.shape.is64 ? 62 : 50, 2, 0, big);
    EXPECT_EQ(after, want);
    // A trimmed file trims to itself.
    EXPECT_EQ(Trim(dir, "prog").code, 0);
    // The cut is worked out from the program headers alone, so the cleared section fields change
    // nothing on a second run.
    EXPECT_EQ(dir.Read("prog"), want);
  }
}

TEST(Elftrim, RefusesWhatItCannotTrimAndLeavesTheFileAsItWas) {
  const Shape le64{true, false};
  std::string good = Executable(le64);
  auto with = [&](size_t at, int n, uint64_t v) {
    std::string b = good;
    Put(b, at, n, v, false);
    return b;
  };
  // clang-format off
  struct Case {
    const char* what;
    std::string bytes;
    const char* reason;
  } cases[] = {
      {"cut inside the second segment", good.substr(0, 650),
       "cut short: segment 1 reaches past its end (650 bytes)"},
      {"cut inside the program headers", good.substr(0, 100),
       "cut short: the program headers reach past its end"},
      {"cut inside the ELF header", good.substr(0, 40), "cut short inside the ELF header"},
      {"a segment whose size wraps past 2^64", with(64 + 56 + 32, 8, ~0ull),
       "cut short: segment 1 reaches past its end (992 bytes)"},
      {"program headers far past the end", with(32, 8, 1ull << 62),
       "cut short: the program headers reach past its end"},
      {"unknown class", with(4, 1, 3), "unknown ELF class 3 (neither 32- nor 64-bit)"},
      {"unknown byte order", with(5, 1, 0), "unknown ELF byte order 0"},
      {"a relocatable object", with(16, 2, 1), "not an executable (ELF type 1)"},
      {"no program headers", with(56, 2, 0), "no program headers it can read"},
      // Program headers read from the ELF header itself: clearing its
      // section fields would rewrite a segment (a crafted file).
      {"program headers over e_shoff", with(32, 8, 40),
       "the program headers overlap the section header fields of the ELF header"},
      {"program headers over e_shstrndx alone", with(32, 8, 63),
       "the program headers overlap the section header fields of the ELF header"},
      {"program headers of another size", with(54, 2, 64), "program headers of an unknown size"},
      {"a text file", "#!/bin/sh\necho not a program\n", "not an ELF file"},
      {"an empty file", "", "not an ELF file"},
  };
  // clang-format on
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    TempDir dir;
    dir.Write("prog", k.bytes);
    Result r = Trim(dir, "prog");
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, std::string("elftrim: prog: ") + k.reason + "\n");
    EXPECT_EQ(dir.Read("prog"), k.bytes);
  }
}

TEST(Elftrim, CommandLineAndAMissingFile) {
  TempDir dir;
  // clang-format off
  struct Case {
    const char* args;
    int code;
    const char* says;  // the start of stdout when it exits 0, else of its one line on stderr
  } cases[] = {
      {"", 2, "elftrim: expected one FILE (elftrim --help for usage)\n"},
      {"a b", 2, "elftrim: expected one FILE (elftrim --help for usage)\n"},
      {"-x prog", 2, "elftrim: unknown option -x (elftrim --help for usage)\n"},
      {"--help", 0, "usage: elftrim FILE"},
      {"--version", 0, "elftrim (Quarnel release tools) "},
      {"missing", 1, "elftrim: missing: cannot read: No such file or directory\n"},
  };
  // clang-format on
  for (const Case& k : cases) {
    SCOPED_TRACE(k.args);
    Result r = Trim(dir, k.args);
    EXPECT_EQ(r.code, k.code);
    if (k.code == 0) {
      EXPECT_EQ(dir.Read("out.txt").rfind(k.says, 0), 0u) << dir.Read("out.txt");
      EXPECT_EQ(r.err, "");
    } else {
      EXPECT_EQ(r.err, k.says);
      EXPECT_EQ(dir.Read("out.txt"), "");
    }
  }
}

// The trimmed file replaces the original only when it is whole: under a
// file-size limit, or when a write reports nothing written, the original
// stays, with nothing left beside it.
TEST(Elftrim, AFailedWriteLeavesTheFileAsItWas) {
  std::string big = Executable({true, false});
  // A last segment far past the limit, so the trimmed file cannot be written.
  Put(big, 64 + 56 + 32, 8, 8000 - 300, false);
  big.resize(9000, 'z');
  // clang-format off
  struct Case {
    const char* what;
    std::string before;  // shell words ahead of the command
    const char* reason;
  } cases[] = {
      {"a file-size limit", "ulimit -f 4;", "File too large"},
      {"a write of nothing", "QN_WRITE_LIMIT=1000 LD_PRELOAD='" QN_WRITE_NOTHING
       "' ASAN_OPTIONS=verify_asan_link_order=0", "Input/output error"},
  };
  // clang-format on
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    // A cross build's preload is made for the target, elftrim for the host.
    if (k.before.find("LD_PRELOAD") != std::string::npos && !std::string(QN_EMULATOR).empty()) {
      std::printf("note: %s left out: elftrim runs on the host, the preload is the target's\n",
                  k.what);
      continue;
    }
    TempDir dir;
    dir.Write("prog", big);
    int st = std::system((k.before + " exec '" + Elftrim + "' prog >out.txt 2>err.txt").c_str());
    EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 1) << st;
    EXPECT_EQ(dir.Read("err.txt"), std::string("elftrim: prog: cannot write: ") + k.reason +
                                       " (the file is unchanged)\n");
    EXPECT_TRUE(dir.Read("prog") == big) << "the file was changed";
    for (const auto& e : std::filesystem::directory_iterator("."))
      EXPECT_EQ(e.path().filename().string().rfind("prog.", 0), std::string::npos) << e.path();
  }
}

}  // namespace
