// The release integrity checksum and the record at the end of the release
// ZIP file that states it.
#pragma once
#include <stdint.h>

#include "platform/far.h"
#include "platform/kit.h"
#include "platform/text.h"

enum : int32_t {
  TrailerFromEnd = 70,  // the trailer starts this far before the end
  TrailerRead = 67,     // bytes read
  TrailerTextLen = 65,  // bytes kept as text
  BlockSize = 16384,
};

struct IntegrityTrailer {
  Text text;  // positions 1..65
};

struct IntegrityChecksum {
  uint16_t acc[4];
};

extern const uint16_t Crc16Table[256];

int HexDigitValue(uint8_t c);
int32_t HexLongValue(const Text& t);
uint16_t HexWordValue(const Text& t);
// Reads the trailer of the open file of size s; false when 67 bytes could
// not be read.
bool ReadIntegrityTrailer(int16_t handle, int32_t s, IntegrityTrailer& out);
int32_t CoveredLength(const IntegrityTrailer& t, int32_t s);
// Checksums the first n bytes, filling the progress bar block by block.
// Ends early when a read returns nothing.
IntegrityChecksum ComputeIntegrityChecksum(Kit& k, int16_t handle, int32_t n);
// One block's update of the four accumulators (the whole of the arithmetic).
void ChecksumBlock(IntegrityChecksum& sum, const FarByte* block, int32_t n);
bool IntegrityMatches(const IntegrityTrailer& t, const IntegrityChecksum& sum);
