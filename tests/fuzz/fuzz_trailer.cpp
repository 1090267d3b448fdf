// Fuzz harness: the integrity trailer and checksum of the release ZIP file.
//
// Input: the whole release ZIP file. The harness writes it into a scratch
// directory, opens it through the DOS layer and runs the integrity test's
// steps on it: ReadIntegrityTrailer, CoveredLength, ComputeIntegrityChecksum
// (headless kit, progress box drawn) and IntegrityMatches. It runs them a
// second time with a size 1 to 3 bytes above the file's, as when the file
// shrank after the directory search: the checksum then meets the end of the
// file early and must stop. It also parses slices of the input with
// HexLongValue and HexWordValue.
//
// Every result is compared with a plain reference written here from the
// rules of the trailer: digit values, the covered-length window, a bitwise
// CRC-16/CCITT with the excluded bytes and masks, block by block. The
// library's checksum is the four-at-a-time table version, so this is a
// differential check of it on whatever the fuzzer makes. Also: the bar ends
// at the share of the covered length that was read (full when the file is
// whole), and nothing else on the screen changes; no handle is left open.
#include <string.h>

#include "console/screen.h"
#include "fuzz_bar.h"
#include "fuzz_support.h"
#include "integrity/integrity.h"
#include "integrity/params.h"
#include "platform/dos.h"

namespace {

const char ZipName[] = "QN-1063Z.ZIP";
Kit kit;
BarWatch bar;

// ---- the reference ------------------------------------------------------------

int RefDigit(uint8_t c) {
  if (c <= '9') return c - 48;
  if (c >= 'a' && c <= 'z') c = (uint8_t)(c - 32);
  return c - 55;
}

// 32-bit signed arithmetic that wraps.
int32_t RefLong(const uint8_t* p, int n) {
  uint32_t v = 0;
  for (int i = 0; i < n; i++) v = v * 16 + (uint32_t)(int32_t)RefDigit(p[i]);
  return (int32_t)v;
}

uint16_t RefWord(const uint8_t* p, int n) {
  int32_t v = 0;
  for (int i = 0; i < n; i++) v = ((v * 16 + RefDigit(p[i])) % 65536 + 65536) % 65536;
  return (uint16_t)v;
}

uint16_t CrcByte(uint16_t r, uint8_t b) {
  r = (uint16_t)(r ^ b << 8);
  for (int i = 0; i < 8; i++) r = (uint16_t)(r & 0x8000 ? r << 1 ^ 0x1021 : r << 1);
  return r;
}

IntegrityChecksum RefChecksum(const uint8_t* data, int32_t n) {
  IntegrityChecksum sum;
  for (int k = 0; k < 4; k++) sum.acc[k] = ChecksumParams[k].start;
  for (int32_t at = 0; at < n; at += BlockSize) {
    int32_t len = std::min<int32_t>(BlockSize, n - at);
    for (int k = 0; k < 4; k++) {
      uint16_t r = sum.acc[k];
      for (int32_t i = 1; i <= len; i++)
        if ((i & 0xFF) != ChecksumParams[k].excluded) r = CrcByte(r, data[at + i - 1]);
      sum.acc[k] = (uint16_t)(r ^ ChecksumParams[k].mask);
    }
  }
  return sum;
}

// ---- the checks ----------------------------------------------------------------

void CheckHexSlices(const uint8_t* data, size_t size) {
  size_t n = std::min<size_t>(size, 64);
  for (size_t at = 0; at < n; at++) {
    int len = (int)std::min<size_t>(data[at] % 12, size - at);
    Text t = TextOf(data + at, len);
    Expect(HexLongValue(t) == RefLong(data + at, len), "HexLongValue", (long)at);
    Expect(HexWordValue(t) == RefWord(data + at, len), "HexWordValue", (long)at);
  }
  int len = (int)std::min<size_t>(size, 255);
  Text all = TextOf(data, len);
  Expect(HexLongValue(all) == RefLong(data, len), "HexLongValue of a long text");
  Expect(HexWordValue(all) == RefWord(data, len), "HexWordValue of a long text");
}

// The test on the file, with s the size the directory search reported: the
// file's size, or up to 3 bytes more when the file shrank since (the
// trailer is still read whole, the checksum then runs short).
void Run(const uint8_t* data, int32_t size, int32_t s) {
  int16_t h = DosOpenRead(T(ZipName));
  Expect(h >= 0, "the release ZIP file does not open");
  IntegrityTrailer t;
  memset(&t, 0xA5, sizeof t);
  bool have = ReadIntegrityTrailer(h, s, t);
  Expect(have == (s >= TrailerFromEnd), "a trailer is read exactly from files of 70 bytes or more",
         s);
  if (!have) {
    DosClose(h);
    return;
  }
  const uint8_t* p = data + s - TrailerFromEnd;  // trailer position 1
  Expect(t.text.len == TrailerTextLen && !memcmp(t.text.ch, p, TrailerTextLen),
         "the trailer text is not the 65 bytes from 70 before the end");

  int32_t stated = RefLong(p + 5, 5) - 2;
  int32_t want = stated < s - 8192 || stated > s ? s : stated;
  int32_t n = CoveredLength(t, s);
  Expect(n == want, "CoveredLength", n);

  KitInitHeadless(kit);
  ProgressBox(kit, T("INTEGRITY TEST"));
  bar.Note(kit);
  IntegrityChecksum sum = ComputeIntegrityChecksum(kit, h, n);
  DosClose(h);
  int32_t there = std::min(n, size);  // the bytes a shrunk file still has
  IntegrityChecksum ref = RefChecksum(data, there);
  for (int k = 0; k < 4; k++)
    Expect(sum.acc[k] == ref.acc[k], "an accumulator differs from the reference", k + 1);
  int fill = bar.Fill(kit);
  Expect(fill == (there > 0 ? (int)((int64_t)there * BarCells / n) : 0),
         "the bar does not end where the bytes did", fill);

  bool pass = true;
  for (int k = 0; k < 4; k++) pass = pass && RefWord(p + 10 + 4 * k, 4) == ref.acc[k];
  Expect(IntegrityMatches(t, sum) == pass, "IntegrityMatches");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Scratch dir("trailer");
  if (size > (1u << 21)) return 0;
  CheckHexSlices(data, size);
  WriteFile(dir.path() + "/" + ZipName, data, size);
  int fd = LowestFreeFd();
  dir.Enter(dir.path());
  Run(data, (int32_t)size, (int32_t)size);
  if (size >= 73) Run(data, (int32_t)size, (int32_t)size + 1 + data[size - 1] % 3);
  dir.Leave();
  Expect(LowestFreeFd() == fd, "a handle was left open");
  return 0;
}
