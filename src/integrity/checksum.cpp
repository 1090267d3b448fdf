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

namespace {

// Inlined: a call per step would cost more than the step.
[[gnu::always_inline]] inline uint16_t Step(uint16_t r, uint8_t b) { return uint16_t(Crc16Table[(r >> 8) ^ b] ^ (r << 8)); }

// The table step of a byte followed by one, two and three zero bytes, so
// that four bytes take four independent look-ups instead of a chain of four.
// Derived from the published table on first use (cheaper in program bytes
// than storing them).
uint16_t Slices[3][256];

void MakeSlices() {
  if (Slices[0][1]) return;
  for (unsigned x = 0; x < 256; x++) {
    uint16_t v = Crc16Table[x];
    for (int k = 0; k < 3; k++) {
      v = uint16_t((v << 8) ^ Crc16Table[v >> 8]);
      Slices[k][x] = v;
    }
  }
}

// Where in every 256 bytes of a block some accumulator leaves a byte out,
// in ascending order, with a bit for each accumulator that does.
struct SkipPlan {
  int count;
  uint8_t at[4];
  uint8_t who[4];
};

constexpr SkipPlan MakeSkipPlan() {
  SkipPlan p{};
  for (int a = 0; a < 4; a++) {
    uint8_t at = uint8_t(ChecksumParams[a].excluded - 1);
    int i = 0;
    while (i < p.count && p.at[i] < at) i++;
    if (i < p.count && p.at[i] == at) {
      p.who[i] = uint8_t(p.who[i] | 1 << a);
      continue;
    }
    for (int j = p.count; j > i; j--) {
      p.at[j] = p.at[j - 1];
      p.who[j] = p.who[j - 1];
    }
    p.at[i] = at;
    p.who[i] = uint8_t(1 << a);
    p.count++;
  }
  return p;
}

constexpr SkipPlan Skips = MakeSkipPlan();

[[gnu::always_inline]] inline uint16_t Step4(uint16_t r, const FarByte* p) {
  return uint16_t(Slices[2][(r >> 8) ^ p[0]] ^ Slices[1][(r & 0xFF) ^ p[1]] ^
                  Slices[0][p[2]] ^ Crc16Table[p[3]]);
}

// All four accumulators over the same bytes, side by side.
void RunAll(uint16_t r[4], const FarByte* p, int32_t n) {
  uint16_t a = r[0], b = r[1], c = r[2], d = r[3];
  for (; n >= 4; n -= 4, p += 4) {
    a = Step4(a, p);
    b = Step4(b, p);
    c = Step4(c, p);
    d = Step4(d, p);
  }
  for (; n > 0; n--, p++) {
    a = Step(a, *p);
    b = Step(b, *p);
    c = Step(c, *p);
    d = Step(d, *p);
  }
  r[0] = a, r[1] = b, r[2] = c, r[3] = d;
}

}  // namespace

// Between the left-out bytes all four accumulators take the same bytes, so
// they run together; a left-out byte is stepped by the others alone.
void ChecksumBlock(IntegrityChecksum& sum, const FarByte* block, int32_t n) {
  MakeSlices();
  uint16_t r[4] = {sum.acc[0], sum.acc[1], sum.acc[2], sum.acc[3]};
  for (int32_t base = 0; base < n; base += 256) {
    int32_t at = base, end = base + 256 < n ? base + 256 : n;
    for (int i = 0; i < Skips.count && base + Skips.at[i] < end; i++) {
      int32_t x = base + Skips.at[i];
      RunAll(r, block + at, x - at);
      for (int a = 0; a < 4; a++)
        if (!(Skips.who[i] & 1 << a)) r[a] = Step(r[a], block[x]);
      at = x + 1;
    }
    RunAll(r, block + at, end - at);
  }
  for (int a = 0; a < 4; a++) sum.acc[a] = uint16_t(r[a] ^ ChecksumParams[a].mask);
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
