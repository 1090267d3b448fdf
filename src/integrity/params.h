// The twelve checksum parameters. The release tool seals with these same
// values; changing one invalidates every sealed release.
#pragma once
#include <stdint.h>

struct AccumulatorParams {
  uint16_t start;    // loaded before the first block
  uint8_t excluded;  // block byte numbers with these low eight bits are skipped
  uint16_t mask;     // XORed in at the end of every block
};

// clang-format off
inline constexpr AccumulatorParams ChecksumParams[4] = {
    {0x1D0F, 17, 0x5A3C},
    {0xB7E1, 64, 0x0F0F},
    {0x6A09, 129, 0xC3A5},
    {0xF00D, 250, 0x7E81},
};
// clang-format on
