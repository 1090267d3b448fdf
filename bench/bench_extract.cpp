// Extraction of a 256 MB release beside two references measured in the same
// run on the same fourteen files: `cp` of the files themselves and
// `unzip -o` of a stored (uncompressed) ZIP of them; and, for scale, a plain
// read/write loop with the installer's 16 KB chunks.
//
// The installer file is packed by the real qnpack from the installer program
// qninstall (both taken from this program's own directory unless
// --qnpack=PATH and --program=PATH say otherwise); ExtractEntry 1 to 14 then
// copies it out in-process, exactly as the installer's main sequence does.
// Every figure is wall-clock time: the references run as programs of their
// own, whose time a CPU timer of this process would not see.
#include <benchmark/benchmark.h>
#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bench_util.h"
#include "container/container.h"
#include "platform/dos.h"
#include "platform/kit.h"

namespace {

// Mixed sizes, 256 MiB in all: large programs and archives, entries of
// exactly one chunk and one byte more, small texts, an empty one. Entry 14
// takes what is left.
constexpr int64_t MiB = 1 << 20;
constexpr int64_t Release = 256 * MiB;
constexpr int64_t Sizes[EntryCount] = {
    64 * MiB + 1, 40 * MiB, 32 * MiB, 24 * MiB, 16 * MiB, 12 * MiB, 48 * MiB,
    16384,        16385,    3000,     0,        3100,     8 * MiB,  -1,
};

struct Setup {
  bench::Scratch scratch;
  std::string src, installer, zip, outQn, outCp, outUnzip;
  std::vector<std::string> names;
  std::string error;  // why the benchmarks cannot run, or empty
  bool haveZip = false;
};

Setup* setup;

std::string Build(Setup& s, const std::string& qnpack, const std::string& program) {
  if (!s.scratch.ok()) return "cannot make a scratch directory";
  s.src = s.scratch / "release";
  s.installer = s.scratch / "QNBENCH.EXE";
  s.zip = s.scratch / "stored.zip";
  s.outQn = s.scratch / "out-qninstall";
  s.outCp = s.scratch / "out-cp";
  s.outUnzip = s.scratch / "out-unzip";
  for (const std::string* d : {&s.src, &s.outQn, &s.outCp, &s.outUnzip})
    if (mkdir(d->c_str(), 0755) != 0) return "cannot make " + *d;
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
  s.haveZip = bench::Have("zip") && bench::Have("unzip");
  if (s.haveZip) {
    std::vector<std::string> args = {"zip", "-q", "-0", "-j", "-X", s.zip};
    for (const std::string& n : s.names) args.push_back(s.src + "/" + n);
    if (bench::Run(args) != 0) return "zip failed";
  }
  return "";
}

// The installer-file state as the main sequence leaves it before the
// extraction: own file open, head read and unscrambled, progress totals.
// Returns why not, or "".
std::string OpenInstaller(const Setup& s, ContainerState& c) {
  if (chdir(s.scratch.dir.c_str()) != 0) return "cannot enter the scratch directory";
  c.ContainerHandle = DosOpenRead(T("QNBENCH.EXE"));
  if (c.ContainerHandle < 0) return "cannot open the installer file";
  if (ReadHead(c) != HeadSize) return "short head read";
  UnscrambleHeader(c.InstallerHead);
  struct stat st;
  if (stat(s.installer.c_str(), &st) != 0 || TotalSize(c.InstallerHead) != st.st_size)
    return "the installer file's header does not state its size";
  c.ProgressTotal = int32_t(st.st_size);
  // The release files are written into the current directory.
  if (chdir(s.outQn.c_str()) != 0) return "cannot enter the output directory";
  return "";
}

bool ExtractAll(Kit& k, ContainerState& c) {
  c.ProgressRemaining = c.ProgressTotal - EntryOffset(c.InstallerHead, 1);
  bool ok = true;
  for (int n = 1; n <= EntryCount; n++) ok = ExtractEntry(k, c, n) && ok;
  return ok && c.ProgressRemaining == 0;
}

// Each extracted file holds the release file's bytes, unscrambled.
bool SameFiles(const Setup& s, const std::string& dir) {
  std::vector<uint8_t> a, b;
  for (const std::string& n : s.names)
    if (!bench::ReadFile(s.src + "/" + n, a) || !bench::ReadFile(dir + "/" + n, b) || a != b)
      return false;
  return true;
}

void BM_ExtractEntry(benchmark::State& state) {
  Setup& s = *setup;
  static Kit kit;
  static ContainerState c;
  KitInitHeadless(kit);
  std::string why = OpenInstaller(s, c);
  if (!why.empty()) return state.SkipWithError(why.c_str());
  if (!ExtractAll(kit, c) || !SameFiles(s, s.outQn)) {
    DosClose(c.ContainerHandle);
    return state.SkipWithError("the extracted files differ from the release files");
  }
  for (auto _ : state)
    if (!ExtractAll(kit, c)) state.SkipWithError("extraction failed");
  DosClose(c.ContainerHandle);
  state.SetBytesProcessed(int64_t(state.iterations()) * Release);
}
BENCHMARK(BM_ExtractEntry)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Cp(benchmark::State& state) {
  Setup& s = *setup;
  std::vector<std::string> args = {"cp"};
  for (const std::string& n : s.names) args.push_back(s.src + "/" + n);
  args.push_back(s.outCp);
  for (auto _ : state)
    if (bench::Run(args) != 0) state.SkipWithError("cp failed");
  state.SetBytesProcessed(int64_t(state.iterations()) * Release);
}
BENCHMARK(BM_Cp)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_UnzipStored(benchmark::State& state) {
  Setup& s = *setup;
  if (!s.haveZip) return state.SkipWithError("zip or unzip is not installed");
  for (auto _ : state)
    if (bench::Run({"unzip", "-o", "-q", s.zip, "-d", s.outUnzip}) != 0)
      state.SkipWithError("unzip failed");
  state.SetBytesProcessed(int64_t(state.iterations()) * Release);
}
BENCHMARK(BM_UnzipStored)->Unit(benchmark::kMillisecond)->UseRealTime();

// What a copy costs with the installer's chunk size and nothing else: one
// read and one write per 16 KB, no unscrambling, no progress bar.
void BM_ReadWrite16K(benchmark::State& state) {
  Setup& s = *setup;
  static uint8_t buf[16384];
  for (auto _ : state)
    for (const std::string& n : s.names) {
      int in = open((s.src + "/" + n).c_str(), O_RDONLY);
      int out = open((s.outCp + "/" + n).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      ssize_t got;
      while (in >= 0 && out >= 0 && (got = read(in, buf, sizeof buf)) > 0)
        if (write(out, buf, size_t(got)) != got) break;
      if (in >= 0) close(in);
      if (out >= 0) close(out);
    }
  state.SetBytesProcessed(int64_t(state.iterations()) * Release);
}
BENCHMARK(BM_ReadWrite16K)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  std::string dir = bench::OwnDir();
  std::string qnpack = dir + "/qnpack", program = dir + "/qninstall";
  for (int i = 1; i < argc; i++) {
    std::string a = argv[i];
    if (a.rfind("--qnpack=", 0) == 0) {
      qnpack = a.substr(9);
    } else if (a.rfind("--program=", 0) == 0) {
      program = a.substr(10);
    } else {
      std::fprintf(stderr, "bench_extract: unknown argument %s\n", argv[i]);
      return 2;
    }
  }
  Setup s;
  setup = &s;
  std::string why = Build(s, qnpack, program);
  if (!why.empty()) {
    std::fprintf(stderr, "bench_extract: %s\n", why.c_str());
    return 1;
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  (void)!chdir("/");  // the scratch directory goes with s
  return 0;
}
