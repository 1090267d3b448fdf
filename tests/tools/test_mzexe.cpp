// mzexe, run as the DOS build runs it, on small ELF files made here field
// by field: the MZ header it writes for a program of one flat segment, and
// the two limits that fail the build (the container offset, 64 KB).
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "support/testutil.h"

namespace {

struct Result {
  int code;
  std::string out, err;
};

Result Mzexe(const TempDir& dir, const std::string& args) {
  int st =
      std::system((QN_EMULATOR "'" QN_BUILD_DIR "/mzexe' " + args + " >out.txt 2>err.txt").c_str());
  return {WIFEXITED(st) ? WEXITSTATUS(st) : -1, dir.Read("out.txt"), dir.Read("err.txt")};
}

void Put(std::string& b, size_t at, int n, uint32_t v) {
  if (b.size() < at + n) b.resize(at + n, '\0');
  for (int i = 0; i < n; i++, v >>= 8) b[at + i] = (char)(v & 0xFF);
}

uint32_t Get(const std::string& b, size_t at) { return (uint8_t)b[at] | (uint8_t)b[at + 1] << 8; }

// What the linker script gives a program: its image (code and data from
// offset 0), bss and stack after it.
struct Layout {
  uint32_t image, bss, stack, entry;
  bool withStackTop = true;
};

// A relocatable-looking ELF: header, the image as one loaded section at
// address 0, a symbol table with the script's symbols, the section table.
std::string Elf(const Layout& l) {
  std::string b(52, '\0');
  b.replace(0, 6,
            "\x7f"
            "ELF\x01\x01");
  Put(b, 16, 2, 2);  // executable
  Put(b, 18, 2, 3);  // i386
  Put(b, 20, 4, 1);
  Put(b, 40, 2, 52);  // header size
  Put(b, 46, 2, 40);  // section header size
  // The image: a byte pattern that shows where each byte went.
  size_t text = b.size();
  for (uint32_t i = 0; i < l.image; i++) b.push_back((char)(i * 7 + 1));
  // Names, then symbols.
  std::string names(1, '\0');
  // clang-format off
  std::vector<std::pair<std::string, uint32_t>> syms = {
      {"_start", l.entry},
      {"__image_end", l.image},
      {"__stack_bottom", l.image + l.bss},
      {"__near_end", l.image + l.bss + l.stack}};
  // clang-format on
  if (l.withStackTop) syms.push_back({"__stack_top", l.image + l.bss + l.stack});
  std::string symtab(16, '\0');
  for (auto& [name, value] : syms) {
    std::string e(16, '\0');
    Put(e, 0, 4, (uint32_t)names.size());
    Put(e, 4, 4, value);
    symtab += e;
    names += name + '\0';
  }
  size_t symAt = b.size();
  b += symtab;
  size_t strAt = b.size();
  b += names;
  size_t shoff = b.size();
  Put(b, 32, 4, (uint32_t)shoff);
  Put(b, 48, 2, 4);  // sections: null, image, symtab, strtab
  auto section = [&](uint32_t type, uint32_t flags, size_t off, size_t size, uint32_t link) {
    std::string s(40, '\0');
    Put(s, 4, 4, type);
    Put(s, 8, 4, flags);
    Put(s, 12, 4, 0);
    Put(s, 16, 4, (uint32_t)off);
    Put(s, 20, 4, (uint32_t)size);
    Put(s, 24, 4, link);
    b += s;
  };
  b += std::string(40, '\0');
  section(1, 2 | 4, text, l.image, 0);
  section(2, 0, symAt, symtab.size(), 3);
  section(3, 0, strAt, names.size(), 0);
  return b;
}

TEST(Mzexe, WritesOneFlatSegmentWithoutRelocations) {
  TempDir dir;
  Layout l{1000, 300, 16384, 0};
  dir.Write("p.elf", Elf(l));
  Result r = Mzexe(dir, "p.elf P.EXE");
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find("load image 1000 bytes"), std::string::npos) << r.out;
  std::string exe = dir.Read("P.EXE");
  ASSERT_EQ(exe.size(), 32u + 1000u);
  EXPECT_EQ(exe.substr(0, 2), "MZ");
  EXPECT_EQ((Get(exe, 4) - 1) * 512 + Get(exe, 2), exe.size())
      << "load size: header and image only";
  EXPECT_EQ(Get(exe, 6), 0u) << "relocations";
  EXPECT_EQ(Get(exe, 8), 2u) << "header paragraphs";
  // 1,000 bytes load as 63 paragraphs; the segment needs (1000 + 300 +
  // 16384 + 15) / 16 = 1106.
  EXPECT_EQ(Get(exe, 10), 1106u - 63u) << "minalloc: bss and stack";
  EXPECT_EQ(Get(exe, 12), 0xFFFFu) << "maxalloc";
  EXPECT_EQ(Get(exe, 14), 0u) << "SS";
  EXPECT_EQ(Get(exe, 16), 1000u + 300u + 16384u) << "SP";
  EXPECT_EQ(Get(exe, 20), 0u) << "IP";
  EXPECT_EQ(Get(exe, 22), 0u) << "CS";
  for (uint32_t i = 0; i < 1000; i += 97)
    EXPECT_EQ((uint8_t)exe[32 + i], (uint8_t)(i * 7 + 1)) << i;
}

TEST(Mzexe, RefusesWhatTheBuildMustNotShip) {
  // clang-format off
  struct Case {
    const char* what;
    Layout layout;
    const char* reason;  // empty: written
  } cases[] = {
      {"program file one byte below the container", {45967, 100, 8192, 0}, ""},
      {"program file reaching the container", {45968, 100, 8192, 0}, "it must stay below 46000"},
      {"segment ending 16 bytes below 64 KB", {30000, 2000, 33520, 0}, ""},
      {"segment past that", {30000, 2000, 33521, 0}, "it must fit 64 KB"},
      {"no stack top", {1000, 0, 1024, 0, false}, "no symbol __stack_top"},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    dir.Write("p.elf", Elf(c.layout));
    Result r = Mzexe(dir, "p.elf P.EXE");
    bool exists = std::filesystem::exists("P.EXE");
    if (!*c.reason) {
      EXPECT_EQ(r.code, 0) << r.err;
      EXPECT_TRUE(exists);
      continue;
    }
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err.rfind("mzexe: p.elf: ", 0), 0u) << r.err;
    EXPECT_NE(r.err.find(c.reason), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "one line";
    EXPECT_FALSE(exists) << "nothing written";
  }
  TempDir dir;
  dir.Write("p.elf", "not an ELF file at all, just some words");
  Result r = Mzexe(dir, "p.elf P.EXE");
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("not a 32-bit little-endian x86 ELF file"), std::string::npos) << r.err;
}

}  // namespace
