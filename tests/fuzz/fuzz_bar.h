// The progress bar as the extraction and the integrity test harnesses see
// it: the box is drawn once, and every later screen may differ from it only
// by a filled prefix of the bar.
#pragma once

#include <stdint.h>
#include <string.h>

#include "console/screen.h"
#include "fuzz_support.h"
#include "platform/kit.h"

enum : int { BarRow = 15, BarCol = 12, BarCells = 57 };

struct BarWatch {
  uint8_t box[ScreenBytes];  // the screen with the empty progress box

  void Note(const Kit& kit) { memcpy(box, kit.cells, sizeof box); }

  // The bar's filled cells; fails when a character changed, when a filled
  // cell follows an empty one, or when any attribute outside the bar changed.
  int Fill(const Kit& kit) const {
    const uint8_t field = RoleAttribute(kit, RoleField);
    int filled = 0;
    bool ended = false;
    for (int i = 0; i < ScreenBytes; i += 2) {
      Expect(kit.cells[i] == box[i], "a character on the screen changed", i / 2);
      int row = i / 160, col = i % 160 / 2;
      bool inBar = row == BarRow && col >= BarCol && col < BarCol + BarCells;
      if (inBar && !ended && kit.cells[i + 1] == field) {
        filled++;
        continue;
      }
      if (inBar) ended = true;
      Expect(kit.cells[i + 1] == box[i + 1],
             inBar ? "the bar is not a filled prefix" : "an attribute outside the bar changed",
             i / 2);
    }
    return filled;
  }
};
