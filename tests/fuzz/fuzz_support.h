// Helpers shared by the fuzz harnesses: the failure report, private scratch
// directories, file listings, and the installer file a container input
// stands for. Test code: the standard library is fine here.
#pragma once
#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "container/layout.h"

// A broken property: say which, then abort so that the fuzzer (or the
// replay test) reports the input.
[[noreturn]] inline void FuzzFail(const char* what, long detail = -1) {
  if (detail >= 0)
    fprintf(stderr, "fuzz check failed: %s (%ld)\n", what, detail);
  else
    fprintf(stderr, "fuzz check failed: %s\n", what);
  abort();
}
inline void Expect(bool ok, const char* what, long detail = -1) {
  if (!ok) FuzzFail(what, detail);
}

// A scratch directory of this process under TMPDIR, removed at exit. The
// harnesses enter it only for the length of one input and come back, so
// that the fuzzer writes its corpus and artefacts where it was started.
class Scratch {
 public:
  explicit Scratch(const char* tag) {
    const char* tmp = getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/qnfuzz-" + tag + "-XXXXXX";
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    if (!mkdtemp(buf.data())) FuzzFail("cannot make a scratch directory");
    path_ = buf.data();
    home_ = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (home_ < 0) FuzzFail("cannot hold the current directory");
  }
  ~Scratch() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
    close(home_);
  }
  const std::string& path() const { return path_; }
  void Enter(const std::string& dir) const {
    if (chdir(dir.c_str()) != 0) FuzzFail("cannot enter the scratch directory");
  }
  void Leave() const {
    if (fchdir(home_) != 0) FuzzFail("cannot return to the starting directory");
  }

 private:
  std::string path_;
  int home_;
};

inline void WriteFile(const std::string& path, const uint8_t* data, size_t size) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write((const char*)data, (std::streamsize)size);
  out.close();
  if (!out) FuzzFail("cannot write a scratch file");
}

inline bool ReadFile(const std::string& path, std::vector<uint8_t>& out) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) return false;
  out.resize((size_t)in.tellg());
  in.seekg(0);
  in.read((char*)out.data(), (std::streamsize)out.size());
  return (bool)in;
}

// The names in a directory, sorted.
inline std::vector<std::string> Listing(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir))
    names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// The lowest free descriptor: it rises when a run leaves a handle open.
inline int LowestFreeFd() {
  int fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
  if (fd < 0) FuzzFail("cannot open /dev/null");
  close(fd);
  return fd;
}

// ---- the container input ------------------------------------------------------

// Length of the fixed program part; its bytes are pseudo-random and never
// zero, so every key byte changes what it keys. The rest up to the header
// is zero fill, as the packing tool writes it.
constexpr int32_t FuzzProgramSize = 40000;
static_assert(FuzzProgramSize >= MinProgramSize && FuzzProgramSize <= ContainerOffset);

// The first 46,000 bytes of every installer file the container harness builds.
inline const std::vector<uint8_t>& FuzzProgram() {
  static const std::vector<uint8_t> program = [] {
    std::vector<uint8_t> p(ContainerOffset, 0);
    uint32_t x = 0x51A7E3u;
    for (int32_t i = 0; i < FuzzProgramSize; i++) {
      x ^= x << 13;
      x ^= x >> 17;
      x ^= x << 5;
      p[i] = (uint8_t)(1 + x % 255);
    }
    return p;
  }();
  return program;
}

// Header bytes XORed with the file bytes HeaderKeyDistance before them:
// plain to stored and back. Only the header region is touched.
inline void ScrambleHeaderBytes(std::vector<uint8_t>& file) {
  size_t end = std::min<size_t>(file.size(), HeadSize);
  for (size_t i = ContainerOffset; i < end; i++) file[i] ^= file[i - HeaderKeyDistance];
}

// The installer file for a container input: the program part, then the
// input with its first 298 bytes (the plain header) scrambled as the
// packing tool scrambles them; the rest is stored entry data as it is.
inline std::vector<uint8_t> InstallerFileFor(const uint8_t* data, size_t size) {
  std::vector<uint8_t> file(FuzzProgram());
  file.insert(file.end(), data, data + size);
  ScrambleHeaderBytes(file);
  return file;
}
