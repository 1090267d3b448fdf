// DOS texts, and the number and padding formats their lines use.
#pragma once
#include <string>

#include "bytes.h"

namespace demo {

std::string Dec(long v);
// v in decimal with thousands commas, as file lists show sizes.
std::string Grouped(long v);
std::string Zero2(int v);
std::string PadR(std::string s, size_t w);
std::string PadL(std::string s, size_t w);

// A DOS text: lines end in CR LF.
struct Doc {
  Bytes out;
  void Line(const std::string& s = "") { out += s + "\r\n"; }
  void Lines(const char* const* lines) {
    for (; *lines; ++lines) Line(*lines);
  }
  // Fills words into lines of at most width columns, each line indented.
  void Para(const std::string& text, int indent = 0, int width = 72);
  void Centre(const std::string& s, int width = 76);
};

}  // namespace demo
