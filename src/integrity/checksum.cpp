// The release integrity checksum: the trailer's hexadecimal fields, the
// covered length and the four CRC accumulators.
#include "console/screen.h"
#include "integrity/integrity.h"
#include "integrity/params.h"
#include "platform/dos.h"

static_assert(ChecksumParams[0].excluded && ChecksumParams[1].excluded &&
                  ChecksumParams[2].excluded && ChecksumParams[3].excluded,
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

static uint16_t CrcRun(uint16_t r, const uint8_t* p, int32_t n) {
  for (int32_t i = 0; i < n; ++i) r = uint16_t(Crc16Table[(r >> 8) ^ p[i]] ^ (r << 8));
  return r;
}

// Each accumulator runs over the block in stretches between its left-out
// bytes (block byte numbers e, e + 256, ...), so the inner loop stays a
// plain table step.
void ChecksumBlock(IntegrityChecksum& sum, const uint8_t* block, int32_t n) {
  for (int a = 0; a < 4; ++a) {
    const AccumulatorParams& p = ChecksumParams[a];
    uint16_t r = sum.acc[a];
    int32_t skip = p.excluded - 1;  // index of the next left-out byte
    for (int32_t at = 0; at < n; skip += 256) {
      int32_t end = skip < n ? skip : n;
      r = CrcRun(r, block + at, end - at);
      at = end + 1;
    }
    sum.acc[a] = uint16_t(r ^ p.mask);
  }
}

IntegrityChecksum ComputeIntegrityChecksum(Kit& k, int16_t handle, int32_t n) {
  IntegrityChecksum sum;
  for (int a = 0; a < 4; ++a) sum.acc[a] = ChecksumParams[a].start;
  uint8_t block[BlockSize];
  DosSeek(handle, 0);
  for (int32_t remaining = n; remaining > 0;) {
    uint16_t want = uint16_t(remaining < BlockSize ? remaining : BlockSize);
    uint16_t got = DosRead(handle, want, block);
    if (got == 0) break;  // the file shrank or failed: no bytes will come
    ChecksumBlock(sum, block, got);
    remaining -= got;
    // 64 bits: 57 times a covered length above 37 MB overflows 32.
    ProgressFill(k, uint8_t(int64_t(n - remaining) * 57 / n));
  }
  return sum;
}
