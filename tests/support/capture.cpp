/*
 * Loads one named screen from a text capture and compares a Kit's cells with it. ReadCapture reads
 * strictly in file order: heading, glyph rows, attribute rows, legend, cursor line. The legend
 * turns each attribute letter into a number, and ExpectCapture turns each cell's byte into UTF-8
 * so that both sides compare as glyphs.
 */
#include "support/capture.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>

#include "platform/linux/cp437.h"

namespace {

// The UTF-8 glyphs of one captured row, padded with blanks to 80.
void SplitGlyphs(const std::string& row, std::string (&out)[ScreenCols]) {
  size_t i = 0;
  for (int col = 0; col < ScreenCols; col++) {
    if (i >= row.size()) {
      out[col] = " ";
      continue;
    }
    size_t n = 1;
    unsigned char c = (unsigned char)row[i];
    if (c >= 0xF0)
      n = 4;
    else if (c >= 0xE0)
      n = 3;
    else if (c >= 0xC0)
      n = 2;
    out[col] = row.substr(i, n);
    i += n;
  }
}

std::string Glyph(uint8_t c) {
  uint8_t utf8[4];
  int n = Cp437Utf8(c, utf8);
  return std::string((const char*)utf8, n);
}

}  // namespace

CapturedScreen ReadCapture(const std::string& file, const std::string& name) {
  CapturedScreen c;
  // No cell byte equals -1, so a position without a legend entry fails the comparison.
  for (auto& row : c.attr)
    for (int& a : row) a = -1;
  std::ifstream in(std::string(QN_SOURCE_DIR) + "/tests/e2e/expected/" + file);
  std::string line;
  // Stops at the heading or with the stream failed, which also covers a file that did not open.
  while (std::getline(in, line) && line != "### " + name) {
  }
  if (!in) {
    ADD_FAILURE() << "no screen \"" << name << "\" in tests/e2e/expected/" << file;
    return c;
  }
  std::string rows[ScreenRows], attrs[ScreenRows];
  for (auto& row : rows) std::getline(in, row);
  std::getline(in, line);  // -- attributes
  for (auto& row : attrs) std::getline(in, row);
  std::getline(in, line);  // -- legend
  std::map<char, int> legend;
  while (std::getline(in, line) && line.rfind("-- cursor ", 0) != 0) {
    unsigned value;
    // For example, "a pc 1f" maps 'a' to 0x1F; the size check comes first so that compare never
    // starts past the end.
    if (line.size() > 5 && line.compare(1, 4, " pc ") == 0 &&
        sscanf(line.c_str() + 5, "%x", &value) == 1)
      legend[line[0]] = (int)value;
  }
  c.cursor = line.rfind("-- cursor ", 0) == 0 ? line.substr(10) : "";
  for (int r = 0; r < ScreenRows; r++) {
    SplitGlyphs(rows[r], c.glyph[r]);
    // An attribute row may be shorter than the screen; the rest keeps -1.
    for (int col = 0; col < ScreenCols && col < (int)attrs[r].size(); col++) {
      auto it = legend.find(attrs[r][col]);
      if (it != legend.end()) c.attr[r][col] = it->second;
    }
  }
  return c;
}

void ExpectCapture(const Kit& k, const CapturedScreen& c, int first, int last) {
  int faults = 0;
  for (int r = first; r <= last; r++)
    for (int col = 0; col < ScreenCols; col++) {
      // Two bytes a cell, character then attribute: row 1, column 2 starts at byte 164.
      const uint8_t* cell = k.cells + r * 160 + col * 2;
      std::string glyph = Glyph(cell[0]);
      if (glyph == c.glyph[r][col] && cell[1] == c.attr[r][col]) continue;
      // The first few say where; the count says how much.
      if (++faults <= 8)
        ADD_FAILURE() << "row " << r << ", column " << col << ": shows \"" << glyph << "\" in "
                      << std::hex << (int)cell[1] << ", the capture \"" << c.glyph[r][col]
                      << "\" in " << c.attr[r][col];
    }
  EXPECT_EQ(faults, 0) << "cells unlike the capture in rows " << first << " to " << last;
}
