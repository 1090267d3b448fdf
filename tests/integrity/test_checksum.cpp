// The integrity checksum: field parsing, the covered-length window, the four
// accumulators against a plain reference, and the progress bar.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "console/screen.h"
#include "integrity/integrity.h"
#include "integrity/params.h"
#include "platform/dos.h"
#include "support/testutil.h"

namespace {

std::string RandomBytes(size_t n, unsigned seed) {
  std::mt19937 g(seed);
  std::string s(n, '\0');
  for (auto& c : s) c = char(g());
  return s;
}

// A 65-character trailer text: "QNSIG", the length field, the four value
// fields, padding.
IntegrityTrailer MakeTrailer(const std::string& lengthField, const std::string& values = "") {
  std::string s = "QNSIG" + lengthField + values;
  s.resize(TrailerTextLen, ' ');
  IntegrityTrailer t;
  t.text = Txt(s);
  return t;
}

// Straightforward form: bit by bit, one accumulator at a time, block byte
// numbers counted from 1 in every block of 16,384.
IntegrityChecksum Reference(const std::string& bytes) {
  IntegrityChecksum r;
  for (int a = 0; a < 4; ++a) {
    uint16_t crc = ChecksumParams[a].start;
    for (size_t start = 0; start < bytes.size(); start += BlockSize) {
      size_t end = std::min(bytes.size(), start + BlockSize);
      for (size_t i = 1; i <= end - start; ++i) {
        if ((i & 0xFF) == ChecksumParams[a].excluded) continue;
        crc ^= uint16_t(uint8_t(bytes[start + i - 1]) << 8);
        for (int b = 0; b < 8; ++b) crc = uint16_t(crc & 0x8000 ? (crc << 1) ^ 0x1021 : crc << 1);
      }
      crc ^= ChecksumParams[a].mask;
    }
    r.acc[a] = crc;
  }
  return r;
}

// The same form for one block from given accumulators: the sums after
// each of its first 0, 1, 2 ... bytes.
std::vector<IntegrityChecksum> BlockReference(IntegrityChecksum in, const std::string& bytes) {
  std::vector<IntegrityChecksum> out(bytes.size() + 1);
  for (int a = 0; a < 4; ++a) {
    uint16_t crc = in.acc[a];
    for (size_t i = 0;; ++i) {
      out[i].acc[a] = uint16_t(crc ^ ChecksumParams[a].mask);
      if (i == bytes.size()) break;
      if (((i + 1) & 0xFF) == ChecksumParams[a].excluded) continue;
      crc ^= uint16_t(uint8_t(bytes[i]) << 8);
      for (int b = 0; b < 8; ++b) crc = uint16_t(crc & 0x8000 ? (crc << 1) ^ 0x1021 : crc << 1);
    }
  }
  return out;
}

void ExpectSums(const IntegrityChecksum& want, const IntegrityChecksum& got) {
  for (int a = 0; a < 4; ++a) EXPECT_EQ(want.acc[a], got.acc[a]) << "accumulator " << a + 1;
}

// Filled cells of the test screen's bar (row 15, columns 12..68).
int FilledCells(const Kit& k) {
  int n = 0;
  for (int c = 12; c <= 68; ++c) n += AttrAt(k, 15, c) == 0x70;
  return n;
}

TEST(HexValues, DigitRuleAndBothValues) {
  // clang-format off
  struct Case {
    std::string text;
    int32_t longValue;
    uint16_t wordValue;
  } cases[] = {
      {"", 0, 0},
      {"0", 0, 0},
      {"09AF", 0x09AF, 0x09AF},
      {"09af", 0x09AF, 0x09AF},  // lower case as upper
      {"FFFFF", 0xFFFFF, 0xFFFF},
      {"G000", 65536, 0},         // G counts 16
      {"g000", 65536, 0},
      {"    ", -69904, 61168},    // a blank counts -16
      {"     ", -1118480, 61168},
      {":", 3, 3},                // just above "9"
      {"`", 41, 41},              // just below "a": not upper-cased
      {"{", 68, 68},              // just above "z": not upper-cased
      {"\xE1", 170, 170},         // code page 437 letters are not upper-cased
      {"/", -1, 0xFFFF},
      {"123456789", 0x23456789, 0x6789},  // the first digit leaves 32 bits
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE("\"" + c.text + "\"");
    Text t = Txt(c.text);
    EXPECT_EQ(c.longValue, HexLongValue(t));
    EXPECT_EQ(c.wordValue, HexWordValue(t));
  }
  EXPECT_EQ(-16, HexDigitValue(' '));
}

TEST(CoveredLength, StatedLengthOnlyInsideTheLastBlockOf8192) {
  const int32_t s = 20000;
  // clang-format off
  struct Case {
    std::string field;
    int32_t size, want;
  } cases[] = {
      {"02E22", s, s - 8192},      // 0x2E22 - 2 = 11808 = S - 8192: used
      {"02E21", s, s},             // S - 8193: replaced
      {"04E22", s, s},             // exactly S: used
      {"04E23", s, s},             // S + 1: replaced
      {"04e20", s, s - 2},         // lower case
      {"     ", s, s},             // five blanks: far below
      {"00002", 8192, 0},          // N = 0 inside the window of a small file
      {"00002", 8193, 8193},       // ... but not of a larger one
      {"FFFFF", 1048600, 1048573}, // the largest length that can be stated
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field + " size " + std::to_string(c.size));
    EXPECT_EQ(c.want, CoveredLength(MakeTrailer(c.field), c.size));
  }
}

TEST(IntegrityMatches, AllFourFieldsMustHold) {
  IntegrityChecksum sum = {{0x1234, 0xABCD, 0x0000, 61168}};
  // clang-format off
  struct Case {
    std::string values;
    bool pass;
  } cases[] = {
      {"1234ABCD0000EEF0", true},
      {"1234abcdG000    ", true},  // lower case, G000 = 0, blanks = EEF0
      {"1235ABCD0000EEF0", false},
      {"1234ABCE0000EEF0", false},
      {"1234ABCD0001EEF0", false},
      {"1234ABCD0000EEF1", false},
      {"ABCD12340000EEF0", false},  // fields swapped
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.values);
    EXPECT_EQ(c.pass, IntegrityMatches(MakeTrailer("00000", c.values), sum));
  }
}

TEST(ReadIntegrityTrailer, SixtySevenBytesSeventyFromTheEnd) {
  TempDir dir;
  // clang-format off
  struct Case {
    size_t actual;
    int32_t stated;
    bool found;
  } cases[] = {
      {0, 0, false},
      {69, 69, false},  // too short, even though 67 bytes could be read from 0
      {70, 70, true},
      {1000, 1000, true},
      {1000, 1010, false},  // shrank since the search: the read comes up short
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.actual) + " bytes, stated " + std::to_string(c.stated));
    std::string bytes = RandomBytes(c.actual, unsigned(c.actual));
    dir.Write("REL.ZIP", bytes);
    int16_t h = DosOpenRead(T("REL.ZIP"));
    ASSERT_GE(h, 0);
    IntegrityTrailer t;
    bool found = ReadIntegrityTrailer(h, c.stated, t);
    DosClose(h);
    ASSERT_EQ(c.found, found);
    if (found) {
      EXPECT_EQ(bytes.substr(c.actual - 70, 65), Str(t.text));
    }
  }
}

// Whole-file runs against the reference, with the bar they leave.
TEST(ComputeIntegrityChecksum, MatchesReferenceBlockByBlock) {
  TempDir dir;
  // clang-format off
  struct Case {
    size_t fileSize;
    int32_t covered;
    int cells;
  } cases[] = {
      {100, 0, 0},          // nothing read: the starting values
      {300, 1, 57},
      {600, 600, 57},       // every excluded position once or twice
      {20000, 16384, 57},   // one full block, the rest not read
      {16385, 16385, 57},   // a full block and byte 1 of the next
      {40000, 39000, 57},
      {16384, 16385, 56},   // shrank: the second read gives nothing and ends it
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.fileSize) + " bytes, covering " + std::to_string(c.covered));
    std::string bytes = RandomBytes(c.fileSize, unsigned(c.covered));
    dir.Write("REL.ZIP", bytes);
    Kit k;
    KitInitHeadless(k);
    ProgressBox(k, T("INTEGRITY TEST"));
    int16_t h = DosOpenRead(T("REL.ZIP"));
    ASSERT_GE(h, 0);
    DosSeek(h, int32_t(c.fileSize / 2));  // where the trailer read may leave it
    IntegrityChecksum got = ComputeIntegrityChecksum(k, h, c.covered);
    DosClose(h);
    ExpectSums(Reference(bytes.substr(0, std::min<size_t>(c.fileSize, size_t(c.covered)))), got);
    EXPECT_EQ(c.cells, FilledCells(k));
  }
}

// 57 times the bytes read passes 2^31 beyond about 37.7 MB. A file that
// shrank to 38 MB of a stated 76 MB ends with half the bar (28 cells); a
// 32-bit product would wrap and show something else. Sparse, so cheap.
TEST(ComputeIntegrityChecksum, BarStaysRightPast2To31) {
  TempDir dir;
  const int32_t size = 38 * 1024 * 1024;
  dir.Write("BIG.ZIP", "");
  std::filesystem::resize_file(dir.path() + "/BIG.ZIP", uintmax_t(size));
  Kit k;
  KitInitHeadless(k);
  ProgressBox(k, T("INTEGRITY TEST"));
  int16_t h = DosOpenRead(T("BIG.ZIP"));
  ASSERT_GE(h, 0);
  ComputeIntegrityChecksum(k, h, 2 * size);
  DosClose(h);
  EXPECT_EQ(28, FilledCells(k));
}

// Every block length from 0 past a few 256s, and up to a full block, each
// from its own accumulators: the lengths that end at, before and after each
// left-out byte, inside a 256 and at its end, on blocks of random bytes and
// of runs of one byte.
TEST(ChecksumBlock, EveryLengthMatchesTheReference) {
  // clang-format off
  struct Case {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"random", RandomBytes(BlockSize, 22)},
      {"zeros", std::string(BlockSize, '\0')},
      {"ones", std::string(BlockSize, '\xFF')},
  };
  // clang-format on
  std::mt19937 g(8);
  for (const Case& c : cases) {
    IntegrityChecksum in;
    for (int a = 0; a < 4; ++a) in.acc[a] = uint16_t(g());
    std::vector<IntegrityChecksum> want = BlockReference(in, c.bytes);
    for (int32_t n = 0; n <= BlockSize; n = n == 1300 ? BlockSize - 800 : n + 1) {
      IntegrityChecksum got = in;
      ChecksumBlock(got, reinterpret_cast<const uint8_t*>(c.bytes.data()), n);
      for (int a = 0; a < 4; ++a)
        ASSERT_EQ(want[size_t(n)].acc[a], got.acc[a])
            << c.what << ", " << n << " bytes, accumulator " << a + 1;
    }
  }
}

// The installer's steps on a file with a trailer (the trailer read, the
// covered length, the checksum in blocks, the comparison): covered lengths
// that end a block exactly, one past it, inside a 256, at the window's
// edges, and stated lengths that make the sums cover the whole file.
TEST(ComputeIntegrityChecksum, EveryTrailerCaseMatchesTheReference) {
  TempDir dir;
  // clang-format off
  struct Case {
    int32_t size;
    int32_t stated;   // the covered length the trailer states; -1: blanks
    int32_t covered;  // what the checksum covers
    bool pass;
  } cases[] = {
      {2 * BlockSize + 60, 2 * BlockSize, 2 * BlockSize, true},  // two whole blocks
      {BlockSize + 61, BlockSize + 1, BlockSize + 1, true},      // and byte 1 of the next
      {40000, 40000 - 60, 40000 - 60, true},        // the last length that can pass
      {40000, 40000 - 8192, 40000 - 8192, true},    // the window's first
      {40000, 40000 - 8193, 40000, false},          // below the window: the whole file
      {40000, 40000 + 1, 40000, false},             // beyond the end: the whole file
      {40000, -1, 40000, false},                    // blanks
      {40000, 40000 - 59, 40000 - 59, false},       // covers the first stated digit
      {1000, 0, 0, false},                          // nothing covered: the starting values
      {5000, 5000 - 70, 5000 - 70, true},           // a file of one block
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.size) + " bytes, stated " + std::to_string(c.stated));
    std::string bytes = RandomBytes(size_t(c.size), unsigned(c.size + c.stated));
    auto hex = [](uint32_t v, int digits) {
      std::string h(size_t(digits), '0');
      for (int i = digits - 1; i >= 0; --i, v >>= 4) h[size_t(i)] = "0123456789ABCDEF"[v & 15];
      return h;
    };
    std::string trailer =
        "QNSIG" + (c.stated < 0 ? std::string(5, ' ') : hex(uint32_t(c.stated + 2), 5));
    bytes.replace(size_t(c.size - TrailerFromEnd), trailer.size(), trailer);
    if (c.pass) {
      IntegrityChecksum sum = Reference(bytes.substr(0, size_t(c.covered)));
      std::string values;
      for (int a = 0; a < 4; ++a) values += hex(sum.acc[a], 4);
      bytes.replace(size_t(c.size - TrailerFromEnd + 10), values.size(), values);
    }
    dir.Write("REL.ZIP", bytes);
    Kit k;
    KitInitHeadless(k);
    ProgressBox(k, T("INTEGRITY TEST"));
    int16_t h = DosOpenRead(T("REL.ZIP"));
    ASSERT_GE(h, 0);
    IntegrityTrailer t;
    ASSERT_TRUE(ReadIntegrityTrailer(h, c.size, t));
    ASSERT_EQ(c.covered, CoveredLength(t, c.size));
    IntegrityChecksum got = ComputeIntegrityChecksum(k, h, CoveredLength(t, c.size));
    DosClose(h);
    ExpectSums(Reference(bytes.substr(0, size_t(c.covered))), got);
    EXPECT_EQ(c.pass, IntegrityMatches(t, got));
  }
}

// Changing a byte at an excluded position of accumulator k changes only the
// other three; the positions recur every 256 bytes, up to the block's end.
TEST(ChecksumBlock, EachAccumulatorLeavesOutOneByteIn256) {
  const std::string base = RandomBytes(BlockSize, 7);
  auto sumOf = [](const std::string& b, size_t n) {
    IntegrityChecksum s;
    for (int a = 0; a < 4; ++a) s.acc[a] = ChecksumParams[a].start;
    ChecksumBlock(s, reinterpret_cast<const uint8_t*>(b.data()), int32_t(n));
    return s;
  };
  for (int k = 0; k < 4; ++k) {
    const size_t e = ChecksumParams[k].excluded;
    // Block byte numbers e, e + 256, the last excluded one of a full block,
    // and e as the last byte of a short block.
    struct Case {
      size_t number, blockLen;
    } cases[] = {{e, 600}, {e + 256, 600}, {e + BlockSize - 256, BlockSize}, {e, e}};
    for (const Case& c : cases) {
      SCOPED_TRACE("accumulator " + std::to_string(k + 1) + ", byte " + std::to_string(c.number) +
                   " of " + std::to_string(c.blockLen));
      std::string changed = base;
      changed[c.number - 1] = char(changed[c.number - 1] ^ 0x5A);
      IntegrityChecksum a = sumOf(base, c.blockLen), b = sumOf(changed, c.blockLen);
      for (int j = 0; j < 4; ++j) {
        if (j == k)
          EXPECT_EQ(a.acc[j], b.acc[j]) << "accumulator " << j + 1;
        else
          EXPECT_NE(a.acc[j], b.acc[j]) << "accumulator " << j + 1;
      }
    }
  }
}

}  // namespace
