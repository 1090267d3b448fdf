// The integrity checksum's speed beside two references measured in the same
// run: a single CRC-16/CCITT pass byte by byte, and a plain read/write copy
// of the same bytes from file to file.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "integrity/integrity.h"
#include "integrity/params.h"

namespace {

constexpr size_t Size = 64u << 20;

const std::vector<uint8_t>& Data() {
  static const std::vector<uint8_t> data = [] {
    std::vector<uint8_t> d(Size);
    std::mt19937 g(1063);
    for (auto& b : d) b = uint8_t(g());
    return d;
  }();
  return data;
}

uint16_t CrcStep(uint16_t r, uint8_t b) { return uint16_t(Crc16Table[(r >> 8) ^ b] ^ (r << 8)); }

IntegrityChecksum Checksum(const std::vector<uint8_t>& d) {
  IntegrityChecksum sum;
  for (int a = 0; a < 4; ++a) sum.acc[a] = ChecksumParams[a].start;
  for (size_t at = 0; at < d.size(); at += BlockSize)
    ChecksumBlock(sum, d.data() + at, int32_t(std::min<size_t>(BlockSize, d.size() - at)));
  return sum;
}

// The straightforward form: one accumulator at a time, a modulo test per byte.
IntegrityChecksum Straightforward(const std::vector<uint8_t>& d) {
  IntegrityChecksum sum;
  for (int a = 0; a < 4; ++a) {
    uint16_t r = ChecksumParams[a].start;
    for (size_t i = 0; i < d.size(); ++i) {
      size_t number = i % BlockSize + 1;
      if ((number & 0xFF) != ChecksumParams[a].excluded) r = CrcStep(r, d[i]);
      if (number == BlockSize || i + 1 == d.size()) r ^= ChecksumParams[a].mask;
    }
    sum.acc[a] = r;
  }
  return sum;
}

void BM_IntegrityChecksum(benchmark::State& state) {
  const auto& d = Data();
  static const bool checked = [&] {
    IntegrityChecksum a = Checksum(d), b = Straightforward(d);
    for (int k = 0; k < 4; ++k)
      if (a.acc[k] != b.acc[k]) return false;
    return true;
  }();
  if (!checked) {
    state.SkipWithError("checksum differs from the straightforward form");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(Checksum(d));
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(Size));
}
BENCHMARK(BM_IntegrityChecksum)->Unit(benchmark::kMillisecond);

void BM_Crc16SinglePass(benchmark::State& state) {
  const auto& d = Data();
  for (auto _ : state) {
    uint16_t r = 0xFFFF;
    for (uint8_t b : d) r = CrcStep(r, b);
    benchmark::DoNotOptimize(r);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(Size));
}
BENCHMARK(BM_Crc16SinglePass)->Unit(benchmark::kMillisecond);

void BM_ReadWriteCopy(benchmark::State& state) {
  std::string from = "/tmp/qnbench-" + std::to_string(getpid()) + ".in";
  std::string to = "/tmp/qnbench-" + std::to_string(getpid()) + ".out";
  {
    int fd = open(from.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0 || write(fd, Data().data(), Size) != ssize_t(Size)) {
      state.SkipWithError("cannot write the source file in /tmp");
      if (fd >= 0) close(fd);
      return;
    }
    close(fd);
  }
  static uint8_t buf[BlockSize];
  for (auto _ : state) {
    int in = open(from.c_str(), O_RDONLY);
    int out = open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ssize_t n;
    while ((n = read(in, buf, sizeof buf)) > 0)
      if (write(out, buf, size_t(n)) != n) break;
    close(in);
    close(out);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(Size));
  std::remove(from.c_str());
  std::remove(to.c_str());
}
BENCHMARK(BM_ReadWriteCopy)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
