// The golden captures of the end-to-end tests (tests/e2e/expected/*.txt):
// the screens as a real terminal showed them, read back so that the unit
// tests compare a headless kit's cells with the same source.
#pragma once
#include <string>

#include "platform/kit.h"

// The capture of a colour terminal with UTF-8, whose attributes are the
// PC's own.
inline const char ColourCapture[] = "xterm-256color-utf8.txt";

// One screen of a capture: each cell's glyph (UTF-8) and PC attribute.
struct CapturedScreen {
  std::string glyph[ScreenRows][ScreenCols];
  int attr[ScreenRows][ScreenCols];  // -1 where the capture names no PC attribute
  std::string cursor;                // "hidden", or "COL,ROW shown" (0-based)
};

// The screen headed "### name" in tests/e2e/expected/file. A missing file or
// screen fails the test and leaves every cell empty.
CapturedScreen ReadCapture(const std::string& file, const std::string& name);

// Expects rows first to last of the kit to show what the capture shows,
// cell by cell: the glyph of the character, and the attribute.
void ExpectCapture(const Kit& k, const CapturedScreen& c, int first = 0, int last = ScreenRows - 1);
