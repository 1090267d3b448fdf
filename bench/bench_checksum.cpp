// The integrity checksum over a 64 MB file beside three references measured
// in the same run on the same file: one CRC-16/CCITT pass a byte at a time,
// one pass sliced by 8 (eight table look-ups for eight bytes, what a single
// CRC-16 costs at its best), and coreutils `cksum`.
//
// The file's trailer states a covered length outside the window, so the
// checksum covers the whole file, as it does for any release whose trailer
// does not pass. The installer's own code does the work: the trailer read,
// the covered length and ComputeIntegrityChecksum with its 16 KB blocks.
// Every figure is wall-clock time, since `cksum` runs as a program of its own.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bench_util.h"
#include "integrity/integrity.h"
#include "integrity/params.h"
#include "platform/dos.h"
#include "platform/kit.h"

namespace {

constexpr int32_t Size = 64 << 20;
const char FileName[] = "CHECKSUM.BIN";

struct Setup {
  bench::Scratch scratch;
  std::string path;
  std::vector<uint8_t> data;
};

Setup* setup;

uint16_t CrcStep(uint16_t r, uint8_t b) { return uint16_t(Crc16Table[(r >> 8) ^ b] ^ (r << 8)); }

// Random bytes, and a trailer whose covered-length field states 0 - 2: far
// below the window, so the length becomes the whole file.
std::string Build(Setup& s) {
  if (!s.scratch.ok()) return "cannot make a scratch directory";
  s.path = s.scratch / FileName;
  s.data.resize(Size);
  bench::FillRandom(s.data.data(), s.data.size(), 1063);
  const char trailer[] = "QNBCH00000FFFFFFFFFFFFFFFF";
  std::memcpy(s.data.data() + Size - TrailerFromEnd, trailer, sizeof trailer - 1);
  if (!bench::WriteFile(s.path, s.data.data(), s.data.size())) return "cannot write " + s.path;
  if (chdir(s.scratch.dir.c_str()) != 0) return "cannot enter " + s.scratch.dir;
  return "";
}

// The checksum as first written: one accumulator at a time, a byte at a
// time, a modulo test per byte.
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

// The installer's steps on an open file: trailer, covered length, checksum.
IntegrityChecksum Installer(Kit& k, int16_t h, int32_t& covered) {
  IntegrityTrailer t;
  covered = ReadIntegrityTrailer(h, Size, t) ? CoveredLength(t, Size) : -1;
  return ComputeIntegrityChecksum(k, h, covered);
}

void BM_IntegrityChecksum(benchmark::State& state) {
  static Kit kit;
  KitInitHeadless(kit);
  int16_t h = DosOpenRead(T(FileName));
  if (h < 0) return state.SkipWithError("cannot open the file");
  int32_t covered;
  IntegrityChecksum got = Installer(kit, h, covered), want = Straightforward(setup->data);
  if (covered != Size) {
    DosClose(h);
    return state.SkipWithError("the checksum does not cover the whole file");
  }
  for (int a = 0; a < 4; a++)
    if (got.acc[a] != want.acc[a]) {
      DosClose(h);
      return state.SkipWithError("the checksum differs from the straightforward form");
    }
  for (auto _ : state) benchmark::DoNotOptimize(Installer(kit, h, covered));
  DosClose(h);
  state.SetBytesProcessed(int64_t(state.iterations()) * Size);
}
BENCHMARK(BM_IntegrityChecksum)->Unit(benchmark::kMillisecond)->UseRealTime();

// One CRC-16 register over the file in the installer's 16 KB reads; step
// takes the register and a block and gives the register after it.
template <class Step>
void Crc16OverTheFile(benchmark::State& state, Step step) {
  int fd = open(setup->path.c_str(), O_RDONLY);
  if (fd < 0) return state.SkipWithError("cannot open the file");
  static uint8_t block[BlockSize];
  for (auto _ : state) {
    uint16_t r = 0xFFFF;
    lseek(fd, 0, SEEK_SET);
    ssize_t n;
    while ((n = read(fd, block, sizeof block)) > 0) r = step(r, block, size_t(n));
    benchmark::DoNotOptimize(r);
  }
  close(fd);
  state.SetBytesProcessed(int64_t(state.iterations()) * Size);
}

// The same file read in the same 16 KB blocks, one register stepped a byte
// at a time.
void BM_Crc16ByteAtATime(benchmark::State& state) {
  Crc16OverTheFile(state, [](uint16_t r, const uint8_t* p, size_t n) {
    for (size_t i = 0; i < n; i++) r = CrcStep(r, p[i]);
    return r;
  });
}
BENCHMARK(BM_Crc16ByteAtATime)->Unit(benchmark::kMillisecond)->UseRealTime();

// Slicing by 8: Slice[k][b] is the register change of byte b followed by k
// zero bytes, so eight bytes take eight independent look-ups.
struct Slices {
  uint16_t t[8][256];
  Slices() {
    for (int b = 0; b < 256; b++) t[0][b] = Crc16Table[b];
    for (int k = 1; k < 8; k++)
      for (int b = 0; b < 256; b++)
        t[k][b] = uint16_t(t[k - 1][b] << 8 ^ Crc16Table[t[k - 1][b] >> 8]);
  }
};
const Slices& Slice() {
  static const Slices s;
  return s;
}

uint16_t Crc16Sliced(uint16_t r, const uint8_t* p, size_t n) {
  const auto& t = Slice().t;
  for (; n >= 8; n -= 8, p += 8)
    r = uint16_t(t[7][(r >> 8) ^ p[0]] ^ t[6][(r & 0xFF) ^ p[1]] ^ t[5][p[2]] ^ t[4][p[3]] ^
                 t[3][p[4]] ^ t[2][p[5]] ^ t[1][p[6]] ^ t[0][p[7]]);
  for (; n; n--, p++) r = CrcStep(r, *p);
  return r;
}

void BM_Crc16SlicingBy8(benchmark::State& state) {
  uint16_t bytewise = 0xFFFF;
  for (uint8_t b : setup->data) bytewise = CrcStep(bytewise, b);
  if (Crc16Sliced(0xFFFF, setup->data.data(), setup->data.size()) != bytewise)
    return state.SkipWithError("the sliced CRC differs from the byte-at-a-time one");
  Crc16OverTheFile(state, Crc16Sliced);
}
BENCHMARK(BM_Crc16SlicingBy8)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Cksum(benchmark::State& state) {
  if (!bench::Have("cksum")) return state.SkipWithError("cksum is not installed");
  for (auto _ : state)
    if (bench::Run({"cksum", setup->path}) != 0) state.SkipWithError("cksum failed");
  state.SetBytesProcessed(int64_t(state.iterations()) * Size);
}
BENCHMARK(BM_Cksum)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;
  Setup s;
  setup = &s;
  std::string why = Build(s);
  if (!why.empty()) {
    std::fprintf(stderr, "bench_checksum: %s\n", why.c_str());
    return 1;
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  (void)!chdir("/");  // the scratch directory goes with s
  return 0;
}
