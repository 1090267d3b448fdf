// The 64-bit arithmetic helpers the compiler calls on a 32-bit machine
// (there is no C library to bring them).
#include <stdint.h>

// Written with 32-bit shifts and one-bit steps only, so that none of them
// calls itself.

namespace {

struct Halves {
  uint32_t lo, hi;
};

uint64_t Join(uint32_t hi, uint32_t lo) { return (uint64_t)hi << 32 | lo; }
Halves Split(uint64_t v) { return {(uint32_t)v, (uint32_t)(v >> 32)}; }

uint64_t DivMod(uint64_t n, uint64_t d, uint64_t* rem) {
  uint64_t q = 0, r = 0;
  for (int i = 0; i < 64; i++) {
    r = r << 1 | n >> 63;
    n <<= 1;
    q <<= 1;
    if (r >= d) {
      r -= d;
      q |= 1;
    }
  }
  if (rem) *rem = r;
  return q;
}

}  // namespace

extern "C" {

uint64_t __udivdi3(uint64_t n, uint64_t d) { return DivMod(n, d, nullptr); }

uint64_t __umoddi3(uint64_t n, uint64_t d) {
  uint64_t r;
  DivMod(n, d, &r);
  return r;
}

int64_t __divdi3(int64_t n, int64_t d) {
  bool neg = (n < 0) != (d < 0);
  uint64_t q =
      DivMod(n < 0 ? 0 - (uint64_t)n : (uint64_t)n, d < 0 ? 0 - (uint64_t)d : (uint64_t)d, nullptr);
  return neg ? (int64_t)(0 - q) : (int64_t)q;
}

int64_t __moddi3(int64_t n, int64_t d) {
  uint64_t r;
  DivMod(n < 0 ? 0 - (uint64_t)n : (uint64_t)n, d < 0 ? 0 - (uint64_t)d : (uint64_t)d, &r);
  return n < 0 ? (int64_t)(0 - r) : (int64_t)r;
}

uint64_t __ashldi3(uint64_t a, int b) {
  Halves h = Split(a);
  b &= 63;
  if (b >= 32) return Join(h.lo << (b - 32), 0);
  if (b == 0) return a;
  return Join(h.hi << b | h.lo >> (32 - b), h.lo << b);
}

uint64_t __lshrdi3(uint64_t a, int b) {
  Halves h = Split(a);
  b &= 63;
  if (b >= 32) return h.hi >> (b - 32);
  if (b == 0) return a;
  return Join(h.hi >> b, h.lo >> b | h.hi << (32 - b));
}

int64_t __ashrdi3(int64_t a, int b) {
  Halves h = Split((uint64_t)a);
  int32_t hi = (int32_t)h.hi;
  b &= 63;
  if (b >= 32) return Join((uint32_t)(hi >> 31), (uint32_t)(hi >> (b - 32)));
  if (b == 0) return a;
  return (int64_t)Join((uint32_t)(hi >> b), h.lo >> b | h.hi << (32 - b));
}

}  // extern "C"
