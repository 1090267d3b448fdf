// Installer files for the container tests, built here byte by byte from the
// layout (literal offsets, not the library's), so that the library and the
// packing tool are both checked against an independent picture of the file.
#pragma once
#include <stdint.h>
#include <sys/stat.h>
#include <time.h>

#include <string>
#include <vector>

#include "container/layout.h"

// A fake installer program: no zero bytes, so every key byte changes what
// it keys, and neighbouring key bytes differ.
inline std::string FakeProgram(size_t n = 8000) {
  std::string p(n, '\0');
  for (size_t i = 0; i < n; i++) p[i] = (char)(1 + (i * 7 + i / 251) % 255);
  return p;
}

// Entry data that shows a shifted or cut copy: position-dependent bytes.
inline std::string EntryData(size_t n, int seed) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; i++) s[i] = (char)((i * 31 + i / 256 + (size_t)seed * 17) & 0xFF);
  return s;
}

inline void Put32(std::string& f, size_t at, int32_t v) {
  for (int i = 0; i < 4; i++) f[at + i] = (char)((uint32_t)v >> (8 * i));
}

// Stores v in the scrambled header of a finished installer file at header
// offset off: each stored byte is the plain byte XOR the byte 40,500 before.
inline void StoreField(std::string& f, int off, int32_t v) {
  for (int i = 0; i < 4; i++) {
    size_t at = 46000 + off + i;
    f[at] = (char)(((uint32_t)v >> (8 * i)) ^ (uint8_t)f[at - 40500]);
  }
}

// Written out rather than taken from the library, so that a wrong key
// position there cannot agree with itself here.
inline uint8_t KeyOf(const std::string& f, int n) { return (uint8_t)f[4596 + 135 * n]; }

// The installer file for a program and fourteen entries, as the packing tool
// must write it.
inline std::string BuildInstaller(const std::string& program,
                                  const std::vector<std::string>& entries) {
  std::string f = program;
  f.resize(46298, '\0');
  int32_t offset = 46298;
  for (int n = 1; n <= 14; n++) {
    const char* name = ReleaseFileNames[n - 1];
    size_t field = 46004 + (n - 1) * 13;
    f[field] = (char)std::string(name).size();
    for (size_t i = 0; name[i]; i++) f[field + 1 + i] = name[i];
    Put32(f, 46186 + (n - 1) * 4, (int32_t)entries[n - 1].size());
    Put32(f, 46242 + (n - 1) * 4, offset);
    offset += (int32_t)entries[n - 1].size();
  }
  Put32(f, 46000, offset);
  for (size_t i = 46000; i < 46298; i++) f[i] = (char)(f[i] ^ f[i - 40500]);
  for (int n = 1; n <= 14; n++)
    for (char c : entries[n - 1]) f += (char)(c ^ KeyOf(f, n));
  return f;
}

// Fourteen entries of different sizes: empty, one chunk exactly, one byte
// past a chunk, several chunks, and a few small ones.
inline std::vector<std::string> SampleEntries() {
  const size_t sizes[14] = {16384, 16385, 0, 1, 40000, 3, 100, 2, 16383, 500, 7, 32768, 11, 20000};
  std::vector<std::string> e;
  for (int i = 0; i < 14; i++) e.push_back(EntryData(sizes[i], i + 1));
  return e;
}

// True when the file's modification time, in local time, is
// 25 March 1992 01:01:00.
inline bool HasReleaseStamp(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return false;
  struct tm t;
  localtime_r(&st.st_mtime, &t);
  return t.tm_year == 92 && t.tm_mon == 2 && t.tm_mday == 25 && t.tm_hour == 1 && t.tm_min == 1 &&
         t.tm_sec == 0;
}
