// Entry extraction's speed beside a plain read/write copy of the same bytes,
// both from a 64 MB file in /tmp into a file beside it.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "container/container.h"
#include "platform/dos.h"
#include "platform/kit.h"

namespace {

constexpr int32_t Size = 64 << 20;

void PutLe(uint8_t* p, int32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(uint32_t(v) >> (8 * i));
}

// A scratch directory holding the 64 MB source, made the current directory
// (the entry is written there), removed at exit.
struct Scratch {
  std::string dir, source;
  bool ok = false;
  Scratch() {
    char tmpl[] = "/tmp/qnbench.XXXXXX";
    if (!mkdtemp(tmpl)) return;
    dir = tmpl;
    source = dir + "/SOURCE.BIN";
    std::vector<uint8_t> d(Size);
    std::mt19937 g(1063);
    for (auto& b : d) b = uint8_t(g());
    int fd = open(source.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ok = fd >= 0 && write(fd, d.data(), d.size()) == ssize_t(d.size()) && chdir(dir.c_str()) == 0;
    if (fd >= 0) close(fd);
  }
  ~Scratch() {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
};

Scratch& Files() {
  static Scratch s;
  return s;
}

void BM_ExtractEntry(benchmark::State& state) {
  Scratch& s = Files();
  if (!s.ok) {
    state.SkipWithError("cannot write the source file in /tmp");
    return;
  }
  static Kit kit;
  static ContainerState c;
  KitInitHeadless(kit);
  std::memset(c.InstallerHead, 0, sizeof c.InstallerHead);
  // Entry 1: the whole source file, its key byte non-zero so the unscramble
  // really runs.
  c.InstallerHead[EntryKeyPosition(1)] = 0xA5;
  PutLe(c.InstallerHead + ContainerOffset + HdrEntrySizes, Size);
  PutLe(c.InstallerHead + ContainerOffset + HdrEntryOffsets, 0);
  c.ContainerHandle = DosOpenRead(T("SOURCE.BIN"));
  if (c.ContainerHandle < 0) {
    state.SkipWithError("cannot open the source file");
    return;
  }
  for (auto _ : state) {
    c.ProgressTotal = c.ProgressRemaining = Size;
    if (!ExtractEntry(kit, c, 1)) state.SkipWithError("extraction failed");
  }
  DosClose(c.ContainerHandle);
  state.SetBytesProcessed(int64_t(state.iterations()) * Size);
}
BENCHMARK(BM_ExtractEntry)->Unit(benchmark::kMillisecond);

void BM_ReadWriteCopy(benchmark::State& state) {
  Scratch& s = Files();
  if (!s.ok) {
    state.SkipWithError("cannot write the source file in /tmp");
    return;
  }
  static uint8_t buf[16384];
  std::string to = s.dir + "/COPY.BIN";
  for (auto _ : state) {
    int in = open(s.source.c_str(), O_RDONLY);
    int out = open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ssize_t n;
    while ((n = read(in, buf, sizeof buf)) > 0)
      if (write(out, buf, size_t(n)) != n) break;
    close(in);
    close(out);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * Size);
}
BENCHMARK(BM_ReadWriteCopy)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
