/*
 * Turns numbers into decimal text and fills plain text into CR LF lines. Grouped and Zero2 build
 * on Dec, while Para and Centre hand finished lines to Line, which appends them to out. Output
 * therefore keeps the order of the calls.
 */
#include "doc.h"

namespace demo {

std::string Dec(long v) {
  if (v == 0) return "0";
  bool neg = v < 0;
  unsigned long u = neg ? (unsigned long)(-v) : (unsigned long)v;
  std::string s;
  while (u) {
    s.insert(s.begin(), (char)('0' + u % 10));
    u /= 10;
  }
  return neg ? "-" + s : s;
}

// v in decimal with thousands commas, as file lists show sizes.
std::string Grouped(long v) {
  std::string d = Dec(v), out;
  int n = (int)d.size();
  for (int i = 0; i < n; i++) {
    // The count of characters left decides: 812331 has 6, so a comma falls at i = 3, giving
    // 812,331.
    if (i && (n - i) % 3 == 0) out += ',';
    out += d[i];
  }
  return out;
}

std::string Zero2(int v) { return (v < 10 ? "0" : "") + Dec(v); }

std::string PadR(std::string s, size_t w) {
  if (s.size() < w) s.append(w - s.size(), ' ');
  return s;
}
std::string PadL(std::string s, size_t w) {
  if (s.size() < w) s.insert(0, w - s.size(), ' ');
  return s;
}

void Doc::Para(const std::string& text, int indent, int width) {
  std::string line, word;
  std::string pad((size_t)indent, ' ');
  auto flush_word = [&] {
    if (word.empty()) return;
    // The 1 is the joining space; a word wider than the line is written whole.
    if (!line.empty() && (int)(indent + line.size() + 1 + word.size()) > width) {
      Line(pad + line);
      line.clear();
    }
    line += (line.empty() ? "" : " ") + word;
    word.clear();
  };
  for (char c : text) {
    if (c == ' ')
      flush_word();
    else
      word += c;
  }
  flush_word();
  if (!line.empty()) Line(pad + line);
}

void Doc::Centre(const std::string& s, int width) {
  int left = (width - (int)s.size()) / 2;
  Line(std::string((size_t)(left > 0 ? left : 0), ' ') + s);
}

}  // namespace demo
