// The demo generator makes the same bytes with every compiler and on every
// machine: its files are held here by size and FNV-1a digest. A deliberate
// change of the demo's content changes this table with it.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "support/testutil.h"

namespace {

uint64_t Fnv1a(const std::string& b) {
  uint64_t h = 0xcbf29ce484222325ull;
  for (unsigned char c : b) h = (h ^ c) * 0x100000001b3ull;
  return h;
}

int Mkdemo(const std::string& args) {
  int st =
      std::system((QN_EMULATOR "'" QN_BUILD_DIR "/mkdemo' " + args + " >out.txt 2>&1").c_str());
  return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

TEST(Mkdemo, MakesTheSameBytesEverywhere) {
  // clang-format off
  struct File {
    const char* name;
    size_t size;
    uint64_t digest;
  } files[] = {
      {"QN.EXE", 431217, 0x79e4676877863e87ull},
      {"QNUTIL.EXE", 162893, 0x059476bf5ec0b0bfull},
      {"QN01.131", 148224, 0x7b2399cf12a1e72full},
      {"QN03.131", 104361, 0xc62b4cdad29d08b9ull},
      {"QN04.131", 65926, 0xe4099f785e6e7060ull},
      {"QN05.131", 125583, 0xf2ba1f583bcca767ull},
      {"MCFILES.ZIP", 1234, 0x5b7b31e66a5dc59eull},
      {"MCFILES.LST", 8784, 0xd9e02e36bf8b0989ull},
      {"USA-EAST.COS", 52592, 0xce17b78afce01403ull},
      {"ORDER-QN.USA", 2722, 0x211e25d1ddd8633bull},
      {"ORDER-QN.EUR", 2898, 0x77e3691308dd2072ull},
      {"ORDER-QN.AUS", 2710, 0x030fcb335a563dc6ull},
      {"QNNET.066", 333537, 0x2b3d099815596b1aull},
      {"QNHELP.TXT", 26511, 0x4a85cb8918d6c9d5ull},
      {"README.TXT", 408, 0x865deb8b4d9a3182ull},
  };
  // clang-format on
  TempDir dir;
  ASSERT_EQ(Mkdemo("rel"), 0) << dir.Read("out.txt");
  ASSERT_EQ(Mkdemo("--readme rel/README.TXT"), 0) << dir.Read("out.txt");
  for (const File& f : files) {
    std::string b = dir.Read(std::string("rel/") + f.name);
    EXPECT_EQ(b.size(), f.size) << f.name;
    EXPECT_EQ(Fnv1a(b), f.digest) << f.name;
  }
}

}  // namespace
