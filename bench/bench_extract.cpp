// Extraction of a 256 MB release beside its references, measured in the same
// run on the same fourteen files, interleaved: the benchmark runs one
// repetition at a time, each a single run, in a random order of all of them
// (run.sh passes --benchmark_enable_random_interleaving), so that no figure
// gets a quieter or a busier stretch of the machine than the others.
//
// - the installer: ExtractEntry 1 to 14 in-process, exactly as the main
//   sequence calls it, on a head read and unscrambled from an installer file
//   that the real qnpack packed from the real qninstall (both taken from this
//   program's own directory unless --qnpack=PATH and --program=PATH say
//   otherwise);
// - the static build: the same, from bench_extract_static, the installer's
//   code compiled and linked as the static qninstall is (--static=PATH),
//   run as a program of its own;
// - the I/O floor with the unscrambling: a plain read, XOR, write loop over
//   the same entries of the same installer file, in 1 MiB and in 16 KiB
//   chunks (the XOR compiled to vector code, as good as it gets);
// - `cp` of the fourteen files (a copy inside the kernel, no XOR at all);
// - `tar -xf` of an uncompressed tar of them, what a self-extracting shell
//   archive does;
// - `unzip -o` of a stored (uncompressed) ZIP of them.
//
// Every run writes into an empty directory of its own: the files of the
// previous run are removed before the clock starts, so no run pays for
// freeing another's pages. The files live under $TMPDIR, which run.sh points
// at a tmpfs: no disk and no writeback in the figures. Each figure is the
// wall-clock time of the run alone (manual timing), since the references run
// as programs of their own.
#include <benchmark/benchmark.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "bench_util.h"
#include "container/container.h"
#include "extract_all.h"
#include "platform/kit.h"

namespace {

// Mixed sizes, 256 MiB in all: large programs and archives, entries of
// exactly one copy chunk and one byte more, small texts, an empty one. Entry
// 14 takes what is left.
constexpr int64_t MiB = 1 << 20;
constexpr int64_t Release = 256 * MiB;
// clang-format off
constexpr int64_t Sizes[EntryCount] = {
    64 * MiB + 1,  40 * MiB,          32 * MiB, 24 * MiB, 16 * MiB, 12 * MiB, 48 * MiB,
    CopyChunkSize, CopyChunkSize + 1, 3000,     0,        3100,     8 * MiB,  -1,
};
// clang-format on

struct Setup {
  bench::Scratch scratch;
  std::string src, installer, zip, tar;
  std::vector<std::string> names;
  uint8_t head[HeadSize];     // the installer file's head, header unscrambled
  std::string error;          // why the benchmarks cannot run, or empty
  std::string staticProgram;  // bench_extract_static
  bool haveZip = false, haveTar = false;
  bool sync = false;  // --sync: each run ends when its files are on the disk
};

Setup* setup;

std::string Build(Setup& s, const std::string& qnpack, const std::string& program) {
  if (!s.scratch.ok()) return "cannot make a scratch directory";
  s.src = s.scratch / "release";
  s.installer = s.scratch / "QNBENCH.EXE";
  s.zip = s.scratch / "stored.zip";
  s.tar = s.scratch / "release.tar";
  if (mkdir(s.src.c_str(), 0755) != 0) return "cannot make " + s.src;
  int64_t rest = Release;
  for (int i = 0; i < EntryCount; i++) rest -= Sizes[i] > 0 ? Sizes[i] : 0;
  std::vector<uint8_t> data;
  for (int i = 0; i < EntryCount; i++) {
    int64_t size = Sizes[i] < 0 ? rest : Sizes[i];
    data.resize(size_t(size));
    bench::FillRandom(data.data(), data.size(), uint64_t(1063 + i));
    s.names.push_back(ReleaseFileNames[i]);
    if (!bench::WriteFile(s.src + "/" + ReleaseFileNames[i], data.data(), data.size()))
      return "cannot write the release files in " + s.src;
  }
  if (bench::Run({qnpack, program, s.src, s.installer}) != 0)
    return "qnpack failed: " + qnpack + " " + program + " " + s.src + " " + s.installer;
  std::vector<uint8_t> file;
  if (!bench::ReadFile(s.installer, file) || file.size() < size_t(HeadSize))
    return "cannot read " + s.installer;
  std::memcpy(s.head, file.data(), HeadSize);
  UnscrambleHeader(s.head);
  if (TotalSize(s.head) != int64_t(file.size()))
    return "the installer file's header does not state its size";
  s.haveZip = bench::Have("zip") && bench::Have("unzip");
  if (s.haveZip) {
    std::vector<std::string> args = {"zip", "-q", "-0", "-j", "-X", s.zip};
    for (const std::string& n : s.names) args.push_back(s.src + "/" + n);
    if (bench::Run(args) != 0) return "zip failed";
  }
  s.haveTar = bench::Have("tar");
  if (s.haveTar) {
    std::vector<std::string> args = {"tar", "-cf", s.tar, "-C", s.src};
    for (const std::string& n : s.names) args.push_back(n);
    if (bench::Run(args) != 0) return "tar failed";
  }
  return "";
}

// Writes back everything dirty on the file system of path and waits for it.
void SyncFs(const std::string& path) {
  int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY);
  if (fd >= 0) {
    syncfs(fd);
    close(fd);
  }
}

// An empty output directory for one contender, made before every run. The
// previous run's files go first, whoever wrote them: one run's files at a
// time beside the inputs (1.25 GiB in all), not one set per contender.
std::string Fresh(const std::string& name) {
  static std::string last;
  std::string dir = setup->scratch / ("out-" + name);
  std::error_code ec;
  if (!last.empty()) std::filesystem::remove_all(last, ec);
  std::filesystem::remove_all(dir, ec);
  std::filesystem::create_directory(dir, ec);
  last = dir;
  if (setup->sync) SyncFs(dir);  // the removal's own writeback is not the next run's
  return dir;
}

// Each extracted file holds the release file's bytes.
bool SameFiles(const std::string& dir) {
  std::vector<uint8_t> a, b;
  for (const std::string& n : setup->names)
    if (!bench::ReadFile(setup->src + "/" + n, a) || !bench::ReadFile(dir + "/" + n, b) || a != b)
      return false;
  return true;
}

// Times one run into a fresh directory; the first run is also checked.
// run returns false when it failed.
void Timed(benchmark::State& state, const char* name,
           const std::function<bool(const std::string&)>& run) {
  static std::vector<std::string> checked;
  for (auto _ : state) {
    std::string out = Fresh(name);
    auto t0 = std::chrono::steady_clock::now();
    bool ok = run(out);
    if (setup->sync) SyncFs(out);  // on a disk: until the files are on it
    auto t1 = std::chrono::steady_clock::now();
    state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
    if (!ok) return state.SkipWithError((std::string(name) + " failed").c_str());
    bool seen = false;
    for (const std::string& c : checked) seen = seen || c == name;
    if (!seen) {
      if (!SameFiles(out))
        return state.SkipWithError((std::string(name) + ": the files differ").c_str());
      checked.push_back(name);
    }
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * Release);
}

// ---- the installer -------------------------------------------------------------

void BM_Installer(benchmark::State& state) {
  static Kit kit;
  static ContainerState c;
  KitInitHeadless(kit);
  Timed(state, "installer", [](const std::string& out) {
    if (chdir(out.c_str()) != 0) return false;
    bool ok = ExtractAll(kit, c, T("../QNBENCH.EXE"));
    (void)!chdir(setup->scratch.dir.c_str());
    return ok;
  });
}

void BM_InstallerStatic(benchmark::State& state) {
  if (access(setup->staticProgram.c_str(), X_OK) != 0)
    return state.SkipWithError(("no static build: " + setup->staticProgram).c_str());
  Timed(state, "installer-static", [](const std::string& out) {
    return bench::Run({setup->staticProgram, setup->installer, out}) == 0;
  });
}

// ---- the loops -------------------------------------------------------------------

// What the copy costs with nothing but the unscrambling: the same entries of
// the same installer file, one read, one XOR pass and one write per chunk.
template <size_t Chunk>
bool Loop(const std::string& out) {
  static uint8_t buf[Chunk];
  int in = open(setup->installer.c_str(), O_RDONLY);
  if (in < 0) return false;
  bool ok = true;
  for (int n = 1; n <= EntryCount && ok; n++) {
    int fd =
        open((out + "/" + ReleaseFileNames[n - 1]).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ok = fd >= 0 && lseek(in, EntryOffset(setup->head, n), SEEK_SET) >= 0;
    uint8_t key = setup->head[EntryKeyPosition(n)];
    for (int64_t left = EntrySize(setup->head, n); ok && left > 0;) {
      ssize_t got = read(in, buf, size_t(left < int64_t(Chunk) ? left : int64_t(Chunk)));
      ok = got > 0;
      if (!ok) break;
      for (ssize_t i = 0; i < got; i++) buf[i] ^= key;
      ok = write(fd, buf, size_t(got)) == got;
      left -= got;
    }
    if (fd >= 0) close(fd);
  }
  close(in);
  return ok;
}

void BM_Loop1M(benchmark::State& state) { Timed(state, "loop-1m", Loop<1 << 20>); }
void BM_Loop16K(benchmark::State& state) { Timed(state, "loop-16k", Loop<16384>); }

// ---- the programs -------------------------------------------------------------------

void BM_Cp(benchmark::State& state) {
  Timed(state, "cp", [](const std::string& out) {
    std::vector<std::string> args = {"cp"};
    for (const std::string& n : setup->names) args.push_back(setup->src + "/" + n);
    args.push_back(out);
    return bench::Run(args) == 0;
  });
}

void BM_TarExtract(benchmark::State& state) {
  if (!setup->haveTar) return state.SkipWithError("tar is not installed");
  Timed(state, "tar", [](const std::string& out) {
    return bench::Run({"tar", "-xf", setup->tar, "-C", out}) == 0;
  });
}

void BM_UnzipStored(benchmark::State& state) {
  if (!setup->haveZip) return state.SkipWithError("zip or unzip is not installed");
  Timed(state, "unzip", [](const std::string& out) {
    return bench::Run({"unzip", "-o", "-q", setup->zip, "-d", out}) == 0;
  });
}

}  // namespace

// One run per repetition: the repetitions are what is interleaved.
#define QN_BENCH(f) BENCHMARK(f)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1)
QN_BENCH(BM_Installer);
QN_BENCH(BM_InstallerStatic);
QN_BENCH(BM_Loop1M);
QN_BENCH(BM_Loop16K);
QN_BENCH(BM_Cp);
QN_BENCH(BM_TarExtract);
QN_BENCH(BM_UnzipStored);

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  std::string dir = bench::OwnDir();
  std::string qnpack = dir + "/qnpack", program = dir + "/qninstall";
  std::string staticProgram = dir + "/bench_extract_static";
  bool sync = false;
  for (int i = 1; i < argc; i++) {
    std::string a = argv[i];
    if (a.rfind("--qnpack=", 0) == 0) {
      qnpack = a.substr(9);
    } else if (a.rfind("--static=", 0) == 0) {
      staticProgram = a.substr(9);
    } else if (a.rfind("--program=", 0) == 0) {
      program = a.substr(10);
    } else if (a == "--sync") {
      sync = true;
    } else {
      std::fprintf(stderr, "bench_extract: unknown argument %s\n", argv[i]);
      return 2;
    }
  }
  Setup s;
  setup = &s;
  s.staticProgram = staticProgram;
  s.sync = sync;
  std::string why = Build(s, qnpack, program);
  if (!why.empty()) {
    std::fprintf(stderr, "bench_extract: %s\n", why.c_str());
    return 1;
  }
  if (chdir(s.scratch.dir.c_str()) != 0) return 1;
  if (sync) SyncFs(s.scratch.dir);  // the setup's files are on the disk before any run
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  (void)!chdir("/");  // the scratch directory goes with s
  return 0;
}
