// The release integrity checksum: the trailer's hexadecimal fields, the
// covered length and the four CRC accumulators.
#include "console/screen.h"
#include "integrity/integrity.h"
#include "integrity/params.h"
#include "platform/dos.h"

static_assert(ChecksumParams[0].excluded != 0 && ChecksumParams[1].excluded != 0 &&
                  ChecksumParams[2].excluded != 0 && ChecksumParams[3].excluded != 0,
              "an excluded position counts from 1");

// ---- Hexadecimal fields ----------------------------------------------------

// Nothing is rejected: a blank counts -16, "G" 16.
int HexDigitValue(uint8_t c) {
  if (c <= '9') return c - '0';
  if (c >= 'a' && c <= 'z') c = uint8_t(c - 32);
  return c - 55;
}

// Unsigned arithmetic wraps as the 32-bit registers did, without the
// undefined behaviour of a signed overflow.
int32_t HexLongValue(const Text& t) {
  uint32_t v = 0;
  for (int i = 0; i < t.len; ++i) v = v * 16u + uint32_t(HexDigitValue(t.ch[i]));
  return int32_t(v);
}

// Keeping 16 bits after every step leaves the same bits as keeping them once
// at the end.
uint16_t HexWordValue(const Text& t) { return uint16_t(HexLongValue(t)); }

// Trailer positions first .. first+width-1 (counted from 1).
static Text Field(const IntegrityTrailer& t, int first, int width) {
  int avail = t.text.len - (first - 1);
  if (avail < 0) avail = 0;
  return TextOf(t.text.ch + first - 1, width < avail ? width : avail);
}

// ---- The trailer -------------------------------------------------------------

bool ReadIntegrityTrailer(int16_t handle, int32_t s, IntegrityTrailer& out) {
  // A seek before the start would leave the position at 0 here, and a read
  // from there could still find 67 bytes in a file of 67 to 69.
  if (s < TrailerFromEnd) return false;
  uint8_t buf[TrailerRead];
  DosSeek(handle, s - TrailerFromEnd);
  if (DosRead(handle, TrailerRead, buf) != TrailerRead) return false;
  out.text = TextOf(buf, TrailerTextLen);
  return true;
}

// A stated length is honoured only inside the last 8192 bytes of the file.
int32_t CoveredLength(const IntegrityTrailer& t, int32_t s) {
  int32_t n = HexLongValue(Field(t, 6, 5)) - 2;
  if (n < s - 8192 || n > s) n = s;
  return n;
}

bool IntegrityMatches(const IntegrityTrailer& t, const IntegrityChecksum& sum) {
  for (int a = 0; a < 4; ++a)
    if (HexWordValue(Field(t, 11 + 4 * a, 4)) != sum.acc[a]) return false;
  return true;
}

// ---- The checksum ------------------------------------------------------------

// A CRC register's step is linear in the register and the byte together:
// the register after some bytes is what the bytes make from zero, XORed with
// the register moved through as many zero bytes. So one base register runs
// over every byte of a block once, and each accumulator is the base XORed
// with a difference. The difference moves through zero bytes, a look-up or
// two for a whole stretch, and changes only where its accumulator leaves a
// byte out.

namespace {

// Inlined: a call per step would cost more than the step.
[[gnu::always_inline]] inline uint16_t Step(uint16_t r, uint8_t b) {
  return uint16_t(Crc16Table[(r >> 8) ^ b] ^ (r << 8));
}

// Slices[k][x]: the table step of byte x followed by k + 1 zero bytes, so
// that sixteen bytes take sixteen independent look-ups instead of a chain.
// Past255[0][x] and Past255[1][x]: a difference of x and of x * 256 moved
// through 255 zero bytes, from one left-out byte of an accumulator to its
// next. Derived from the published table on first use (cheaper in program
// bytes than storing them).
uint16_t Slices[15][256];
uint16_t Past255[2][256];

// The register through the eight, and the sixteen, bytes from p.
[[gnu::always_inline]] inline uint16_t Step8(uint16_t r, const FarByte* p) {
  return uint16_t(Slices[6][(r >> 8) ^ p[0]] ^ Slices[5][(r & 0xFF) ^ p[1]] ^ Slices[4][p[2]] ^
                  Slices[3][p[3]] ^ Slices[2][p[4]] ^ Slices[1][p[5]] ^ Slices[0][p[6]] ^
                  Crc16Table[p[7]]);
}

[[gnu::always_inline]] inline uint16_t Step16(uint16_t r, const FarByte* p) {
  return uint16_t(Slices[14][(r >> 8) ^ p[0]] ^ Slices[13][(r & 0xFF) ^ p[1]] ^ Slices[12][p[2]] ^
                  Slices[11][p[3]] ^ Slices[10][p[4]] ^ Slices[9][p[5]] ^ Slices[8][p[6]] ^
                  Slices[7][p[7]] ^ Slices[6][p[8]] ^ Slices[5][p[9]] ^ Slices[4][p[10]] ^
                  Slices[3][p[11]] ^ Slices[2][p[12]] ^ Slices[1][p[13]] ^ Slices[0][p[14]] ^
                  Crc16Table[p[15]]);
}

// The register over n bytes, a few.
uint16_t Short(uint16_t r, const FarByte* p, int32_t n) {
  for (; n > 0; n--, p++) r = Step(r, *p);
  return r;
}

// The difference d moved through n zero bytes.
uint16_t Advance(uint16_t d, int32_t n) {
  for (; n >= 255; n -= 255) d = uint16_t(Past255[0][d & 0xFF] ^ Past255[1][d >> 8]);
  for (; n >= 16; n -= 16) d = uint16_t(Slices[14][d >> 8] ^ Slices[13][d & 0xFF]);
  for (; n > 0; n--) d = Step(d, 0);
  return d;
}

void MakeTables() {
  if (Slices[0][1]) return;
  for (unsigned x = 0; x < 256; x++) {
    uint16_t v = Crc16Table[x];
    for (int k = 0; k < 15; k++) Slices[k][x] = v = Step(v, 0);
  }
  // Linear in x: x's half moved through, times two, and 1 moved through
  // for x's lowest bit. (Advance takes at most 254 bytes without the table.)
  uint16_t one = Step(Advance(1, 254), 0);
  for (unsigned x = 1; x < 256; x++) {
    uint16_t h = Past255[0][x >> 1];
    Past255[0][x] = uint16_t((h << 1) ^ (h & 0x8000 ? 0x1021 : 0) ^ (x & 1 ? one : 0));
    Past255[1][x] = Step(Past255[0][x], 0);
  }
}

// d times c modulo the polynomial, as a CRC register holds them.
constexpr uint16_t Times(uint16_t d, uint16_t c) {
  uint16_t r = 0;
  for (int bit = 15; bit >= 0; bit--) {
    r = uint16_t((r << 1) ^ (r & 0x8000 ? 0x1021 : 0));
    if (c >> bit & 1) r ^= d;
  }
  return r;
}

// What moves a difference back through n zero bytes: x to the power
// -8n, as x to the power 32767 is 1 for this polynomial.
constexpr uint16_t Back(int n) {
  uint16_t r = 1, x = 2;
  for (int e = 32767 - 8 * n; e; e >>= 1, x = Times(x, x))
    if (e & 1) r = Times(r, x);
  return r;
}

// The left-out bytes of every 256 of a block in ascending order: where
// (counted from 0), whose, and where the base's step before it starts.
// The base steps sixteen or eight bytes at a time from Phase on (counted
// from 0, below 8), and the register at a left-out byte is worked out
// beside it from the step before: Phase is the start that leaves the
// fewest bytes to work through so.
struct SkipPlan {
  uint8_t at[4];
  uint8_t who[4];
  uint8_t step[4];
  // Each accumulator's difference at the start of a block, as it would have
  // been just after a left-out byte 256 bytes before its first.
  uint16_t back[4];
};

constexpr int Phase = [] {
  int best = 0, fewest = 64;
  for (int o = 0; o < 8; o++) {
    int ahead = 0;
    for (int a = 0; a < 4; a++) ahead += (ChecksumParams[a].excluded - 1 - o) & 7;
    if (ahead < fewest) best = o, fewest = ahead;
  }
  return best;
}();

constexpr SkipPlan MakeSkipPlan() {
  SkipPlan p{};
  for (int a = 0; a < 4; a++) {
    int at = ChecksumParams[a].excluded - 1, i = a;
    for (; i > 0 && p.at[i - 1] > at; i--) {
      p.at[i] = p.at[i - 1];
      p.who[i] = p.who[i - 1];
      p.step[i] = p.step[i - 1];
    }
    p.at[i] = uint8_t(at);
    p.who[i] = uint8_t(a);
    p.step[i] = uint8_t(at - ((at - Phase) & 7));
    p.back[a] = Back(256 - ChecksumParams[a].excluded);
  }
  return p;
}

constexpr SkipPlan Skips = MakeSkipPlan();
static_assert(Skips.at[0] >= Phase, "the first step comes before the first left-out byte");

// The 256 bytes from period, as far as the block's end: the base through
// their steps, no further than last, and the difference of each left-out
// byte's accumulator moved on from its last and changed by it.
[[gnu::noinline]] uint16_t Whole256(uint16_t r, const FarByte*& done, const FarByte* period,
                                    const FarByte* last, const FarByte* end, uint16_t* diff) {
  const FarByte* p = done;
  for (int i = 0; i < 4; i++) {
    const FarByte *x = period + Skips.at[i], *step = period + Skips.step[i];
    if (x >= end) step = last;
    if ((step - p) & 8) r = Step8(r, p), p += 8;
    for (; p != step; p += 16) r = Step16(r, p);
    if (x >= end) break;
    uint16_t at = r;
    for (const FarByte* q = step; q != x; q++) at = Step(at, *q);
    uint16_t& d = diff[Skips.who[i]];
    d = uint16_t(Past255[0][d & 0xFF] ^ Past255[1][d >> 8] ^ at ^ Step(at, *x));
  }
  done = p;
  return r;
}

}  // namespace

// Accumulator a is the base XORed with diff[a] moved on from just after
// its last left-out byte (in whole 256s, before the block for the first) to
// where the base is.
void ChecksumBlock(IntegrityChecksum& sum, const FarByte* block, int32_t n) {
  MakeTables();
  uint16_t diff[4];
  for (int a = 0; a < 4; a++) diff[a] = Times(sum.acc[a], Skips.back[a]);
  const FarByte* done = block + (n < Phase ? n : Phase);
  uint16_t base = Short(0, block, int32_t(done - block));
  const FarByte* last = n < Phase ? done : block + n - ((n - Phase) & 7);
  for (const FarByte* period = block; period < block + n; period += 256)
    base = Whole256(base, done, period, last, block + n, diff);
  base = Short(base, done, int32_t(block + n - done));
  for (int a = 0; a < 4; a++)
    sum.acc[a] = uint16_t(base ^ Advance(diff[a], (n - ChecksumParams[a].excluded) & 255) ^
                          ChecksumParams[a].mask);
}

IntegrityChecksum ComputeIntegrityChecksum(Kit& k, int16_t handle, int32_t n) {
  IntegrityChecksum sum;
  for (int a = 0; a < 4; ++a) sum.acc[a] = ChecksumParams[a].start;
  FarBlock<BlockSize, WorkPlace> block;
  DosSeek(handle, 0);
  for (int32_t remaining = n; remaining > 0;) {
    FarSize want = FarSize(remaining < BlockSize ? remaining : BlockSize);
    FarSize got = DosRead(handle, want, block);
    if (got == 0) break;  // the file shrank or failed: no bytes will come
    ChecksumBlock(sum, block, got);
    remaining -= got;
    ProgressFill(k, ProgressCellsFor(n - remaining, n));
  }
  return sum;
}
