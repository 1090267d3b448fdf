// Big buffers: the head copy of the installer file, the copy chunk and the
// checksum block. On DOS they lie outside the program's own 64 KB segment
// and are reached through FarByte pointers; elsewhere a FarBlock is an
// ordinary array and FarByte a plain byte.
#pragma once
#include <stdint.h>
#include <string.h>

// Where a block lives. The chunk and the checksum block are never in use at
// the same time and share their place.
enum FarPlace : int32_t { HeadPlace, WorkPlace };

#ifdef QN_MSDOS
#include "platform/msdos/far.h"
#else
typedef uint8_t FarByte;
template <int32_t Size, FarPlace Place>
using FarBlock = uint8_t[Size];
// The count of bytes one read or write moves.
typedef uint32_t FarSize;
// Bigger than DOS's 16 KB: a read and a write per chunk cost more than the
// copying, and nobody sees the chunk (the bar is presented at most 30 times a
// second). A power of two, and large: on a disk, writeback counted, chunks
// of 60 KB took half as long again as cp, and 256 KB as long.
enum : int32_t { CopyChunkSize = 262144 };

// XORs the bytes from p to end with key. Sixteen bytes a step, one vector
// register on x86-64 and ARM: the XOR is nearly all of the copy's own work.
inline void XorBlock(FarByte* p, FarByte* end, uint8_t key) {
  typedef uint8_t Wide __attribute__((vector_size(16)));
  for (; end - p >= 16; p += 16) {
    Wide v;
    memcpy(&v, p, 16);
    v ^= key;
    memcpy(p, &v, 16);
  }
  for (; p < end; p++) *p ^= key;
}
#endif
