// The fixed-seed generator every made-up file draws from.
#pragma once
#include <stddef.h>
#include <stdint.h>

namespace demo {

// splitmix64: small, fast and the same everywhere.
struct Rng {
  uint64_t s;
  explicit Rng(uint64_t seed) : s(seed) {}
  uint64_t Next() {
    uint64_t z = (s += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // 0 .. n-1 (n > 0).
  uint32_t Below(uint32_t n) { return (uint32_t)(((Next() >> 32) * n) >> 32); }
  // lo .. hi inclusive.
  int Range(int lo, int hi) { return lo + (int)Below((uint32_t)(hi - lo + 1)); }
  // 0 .. n-1, small values far more likely: how real programs reuse things.
  uint32_t Skewed(uint32_t n) { return Below(Below(n) + 1); }
  bool Chance(int percent) { return Below(100) < (uint32_t)percent; }
  template <class T, size_t N>
  const T& Pick(const T (&table)[N]) {
    return table[Below((uint32_t)N)];
  }
};

}  // namespace demo
