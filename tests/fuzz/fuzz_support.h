// Helpers shared by the fuzz harnesses: the failure report, private scratch
// directories, file listings, the installer file a container input stands
// for, and terminal input decoded as the kit decodes it. Test code: the
// standard library is fine here.
#pragma once
#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "container/layout.h"
#include "platform/kit.h"
#include "platform/linux/keys.h"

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

// ---- terminal input -----------------------------------------------------------

// Decodes terminal input as the kit does: it reads into a pending buffer of
// the kit's size, calls DecodeKey on what is pending, drops what was
// consumed and calls again; when nothing is consumed it waits for more; at
// the end of input (and after a timeout) it calls with final = true. A
// sequence cut off, by a full buffer that still makes no key or by a
// timeout, is dropped as the kit drops it, with the rest of it as it comes
// (parameter bytes, then the final byte; or a device control string to its
// ESC backslash, at most StringBound bytes; a byte that breaks it off is a
// key again). Each call gets
// exactly the pending bytes in a buffer of their size, so that a read past
// them is a sanitizer report.
//
// Checks: every call consumes no more than it was given, and at least one
// byte when final; it gives at most two key bytes, none when it consumed
// nothing, two only as 0 and a scan code, one only when it is not 0; a
// buffer full without a key holds one unfinished sequence; no endless loop.
class KeyDecoder {
 public:
  enum : int { PendSize = sizeof(KitLayer::pend) };

  // keys: the entry's key strings the kit decodes with.
  KeyDecoder(const uint8_t* data, size_t size, const KeyStrings& keys)
      : in_(data), keyStrings_(keys), limit_(4 * (long)size + 64) {}

  // A piece has come: read and decode while bytes are there. With the
  // pending bytes still short of a key, either the rest comes in time or
  // (timeout) they are decoded as they are.
  void Arrive(size_t upTo, bool timeout) {
    arrived_ = upTo;
    while (Fill() || pendLen_) {
      Decode(false);
      if (!pendLen_) continue;
      if (read_ < arrived_) continue;
      if (timeout) Decode(true);
      return;
    }
  }

  void End() {
    Arrive(arrived_, true);
    Expect(pendLen_ == 0 && read_ == arrived_, "input left over at its end");
  }

  const std::vector<uint8_t>& keys() const { return keys_; }

 private:
  bool Fill() {
    size_t n = std::min<size_t>(arrived_ - read_, (size_t)(PendSize - pendLen_));
    if (!n) return false;
    memcpy(pend_ + pendLen_, in_ + read_, n);
    pendLen_ += (int)n;
    read_ += n;
    return true;
  }

  void Decode(bool final) {
    while (pendLen_) {
      uint8_t c = pend_[0];
      if (dropping_) {
        bool on = c >= 0x20 && c <= 0x3F, used = c >= 0x20 && c <= 0x7E;
        if (dropping_ == DropString) {
          if (c == 27 && pendLen_ == 1) {
            if (!final) return;
            dropping_ = DropParams;  // the ESC of its ESC backslash, at the end of the wait
            Pop(1);
            continue;
          }
          used = used && dropped_ < StringBound && (dropped_ != 2 || (c >= '0' && c <= '9'));
          on = used;
          dropped_++;
        }
        if (!on) dropping_ = 0;
        Pop(used);
        continue;
      }
      bool full = pendLen_ == PendSize, cut = false;
      uint8_t out[2] = {0xEE, 0xEE};
      int n = -1, used;
      for (;;) {
        std::vector<uint8_t> exact(pend_, pend_ + pendLen_);
        n = -1;
        used = DecodeKey(keyStrings_, exact.data(), pendLen_, cut, out, n);
        Expect(++calls_ <= limit_, "the decoder makes no progress");
        Expect(used >= 0 && used <= pendLen_, "consumed more than it was given", used);
        Expect(n >= 0 && n <= 2, "more than two key bytes", n);
        Expect(n != 2 || out[0] == 0, "two key bytes that are not 0 and a scan code");
        Expect(n != 1 || out[0] != 0, "a lone 0: the next key would be taken as its scan code");
        if (used) break;
        Expect(!cut, "final input left unconsumed", pendLen_);
        Expect(n == 0, "keys from nothing consumed");
        if (!final && !full) return;
        cut = true;
      }
      if (cut && !n && pendLen_ > 1 && (full || pend_[1] == '[' || pend_[1] == 'P')) {
        // Cut off: nothing of it is kept that could be taken for a key.
        Expect(!full || (pend_[0] == 27 && (pend_[1] == '[' || pend_[1] == 'O' || pend_[1] == 'P')),
               "a full buffer that is not one unfinished sequence");
        dropping_ = pend_[1] == 'P' ? DropString : DropParams;
        used = pendLen_ - (pend_[1] == 'P' && pend_[pendLen_ - 1] == 27);
        dropped_ = used;
      }
      keys_.insert(keys_.end(), out, out + n);
      Pop(used);
    }
  }

  void Pop(int used) {
    pendLen_ -= used;
    memmove(pend_, pend_ + used, (size_t)pendLen_);
  }

  const uint8_t* in_;
  KeyStrings keyStrings_;
  size_t arrived_ = 0, read_ = 0;  // bytes come in pieces; the kit reads what has come
  uint8_t pend_[PendSize];
  int pendLen_ = 0;
  // The rest of a sequence cut off (by the buffer's end or a timeout) is
  // coming: its parameters, or a device control string.
  enum : uint8_t { DropParams = 1, DropString };
  uint8_t dropping_ = 0;
  int dropped_ = 0;  // bytes of that string so far
  long calls_ = 0, limit_;
  std::vector<uint8_t> keys_;
};

// Decodes the input in pieces. Bits 0 to 6 of steer seed the points where
// it is split into the pieces that reads return; bit 7 lets a piece end in
// a timeout (the kit's wait for the rest of a sequence running out). Without
// timeouts the keys must not depend on where the input was split: they are
// checked against one read of the whole input. keys: the entry's key
// strings (none by default).
inline std::vector<uint8_t> DecodeInPieces(const uint8_t* data, size_t size, uint8_t steer,
                                           const KeyStrings& keys = KeyStrings{}) {
  KeyDecoder d(data, size, keys);
  uint32_t x = 0x9E3779B9u ^ (steer & 0x7Fu) * 0x01000193u;
  bool timeouts = steer & 0x80;
  for (size_t at = 0; at < size;) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    size_t piece = x & 0x300 ? 1 + x % 6 : 1 + x % 40;
    at = std::min(size, at + piece);
    d.Arrive(at, timeouts && (x >> 16) % 4 == 0);
  }
  d.End();
  if (timeouts) return d.keys();
  KeyDecoder whole(data, size, keys);
  whole.Arrive(size, false);
  whole.End();
  Expect(d.keys() == whole.keys(), "the keys depend on where the input was split");
  return d.keys();
}
