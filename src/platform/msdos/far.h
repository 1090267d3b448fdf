// The far segment: 64 KB after the program's own, its segment in FS for the
// whole run. A FarBlock takes no room where it is declared; it stands for
// its fixed place there.
#pragma once
#include <stdint.h>

typedef __attribute__((address_space(257))) uint8_t FarByte;

// Offsets in the far segment: the head copy (46,298 bytes) first, then one
// 16 KB block; both end below 64 KB. The first starts at 16, so that no
// block's address is the null pointer.
enum : uint16_t { FarHeadAt = 16, FarWorkAt = 46336, FarEnd = FarWorkAt + 16384 };

template <int32_t Size, FarPlace Place>
struct FarBlock {
  static_assert(Size <= (Place == HeadPlace ? FarWorkAt - FarHeadAt : FarEnd - FarWorkAt),
                "a far block outgrows its place");
  operator FarByte*() const {
    return (FarByte*)(uintptr_t)(Place == HeadPlace ? FarHeadAt : FarWorkAt);
  }
};

// The count of bytes one read or write moves: DOS takes 16 bits.
typedef uint16_t FarSize;
// DOS's own chunk: 16 KB, a quarter of a segment.
enum : int32_t { CopyChunkSize = 16384 };

// XORs the bytes from p to end with key, four a step.
inline void XorBlock(FarByte* p, FarByte* end, uint8_t key) {
  typedef __attribute__((address_space(257))) uint32_t FarLong;
  uint32_t k4 = key * 0x01010101u;
  for (; end - p >= 4; p += 4) *(FarLong*)p ^= k4;
  for (; p < end; p++) *p ^= key;
}
