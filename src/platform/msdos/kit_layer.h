// What the DOS layer keeps in the kit. Included by platform/kit.h only.
#pragma once
#include <stdint.h>

// The video memory itself, reached through GS for the whole run: the kit's
// cells field takes no room and stands for the first cell. GS holds the
// video segment less one paragraph, so that the first cell is at offset 16
// and no cell's address is the null pointer.
typedef __attribute__((address_space(256))) uint8_t CellByte;
enum : uint16_t { CellsAt = 16 };
struct ScreenMemory {
  operator CellByte*() const { return (CellByte*)(uintptr_t)CellsAt; }
};

struct KitLayer {
  uint16_t videoSegment;  // 0xB800, or 0xB000 in the monochrome mode
  uint8_t pendingScan;    // an extended key's scan code, read next; 0 none
  bool hasPending;
  uint8_t shownX, shownY;        // where the BIOS cursor was put last; 0 unknown
  uint8_t shownStart, shownEnd;  // the cursor shape set last
  bool shapeKnown;
};
