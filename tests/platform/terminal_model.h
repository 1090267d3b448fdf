// A small terminal model for the platform tests: it replays what the kit
// sent, so that the result is checked cell by cell.
#pragma once
#include <gtest/gtest.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/kit.h"
#include "platform/linux/cp437.h"
#include "support/testutil.h"

const std::string Esc = "\33";

inline std::string Cup(int row, int col) {
  return Esc + "[" + std::to_string(row) + ";" + std::to_string(col) + "H";
}

const std::string Clear = Esc + "[0m" + Esc + "(B" + Esc + "[H" + Esc + "[2J";
const std::string GiveBack = Esc + "[0m" + Esc + "[?25h" + Esc + "(B";

// Compiles terminfo source into the directory (tic, from ncurses); false
// when that cannot be done.
inline bool Tic(const TempDir& dir, const std::string& source) {
  dir.Write("entries.src", source);
  return std::system(("tic -x -o '" + dir.path() + "' entries.src 2>/dev/null").c_str()) == 0;
}

const char OwnEntries[] =
    "qn-shape|sets the cursor's shape,\n\tcup=\\E[%i%p1%d;%p2%dH, colors#8, Ss=\\E[%p1%d q, "
    "Se=\\E[2 q,\n"
    "qn-plain|no cursor shapes,\n\tcup=\\E[%i%p1%d;%p2%dH, colors#8,\n"
    "xterm-qn-plain|an xterm by name whose entry has no Ss,\n\tcup=\\E[%i%p1%d;%p2%dH, colors#8,\n"
    "qn-esc-p|sets shapes; F1 as VT52 sends it,\n\tcup=\\E[%i%p1%d;%p2%dH, colors#8, Ss=\\E[%p1%d "
    "q, kf1=\\EP,\n"
    "qn-nocup|cannot address the cursor,\n\tam, cols#80, cr=\\r,\n"
    "screen.qn-shape|a GNU screen entry with Ss,\n\tcup=\\E[%i%p1%d;%p2%dH, colors#8, Ss=\\E[%p1%d "
    "q,\n";

// ---- a terminal model -------------------------------------------------------
// Larger than the screen, with text on it from before; it understands what
// a present may send: cursor moves, SGR, erase, the two character sets,
// cursor visibility, line ends, backspace and glyphs. A glyph after the last
// column wraps.

struct Term {
  enum { Cols = 100, Rows = 30 };
  std::string glyph[Rows][Cols];
  int attr[Rows][Cols];
  int x = 0, y = 0, cur = -1;
  bool visible = true, lines = false;
  int printed = 0;

  Term() {
    for (auto& r : glyph)
      for (auto& g : r) g = "$";
    for (auto& r : attr)
      for (int& a : r) a = -1;
  }

  int Sgr(const std::vector<int>& ps) {
    int fg = -1, bg = -1, blink = 0;
    auto pc = [](int ansi) { return (ansi & 2) | (ansi >> 2 & 1) | (ansi & 1) << 2; };
    for (int p : ps) {
      if (p == 0)
        fg = bg = -1, blink = 0;
      else if (p == 5)
        blink = 1;
      else if (p >= 30 && p <= 37)
        fg = pc(p - 30);
      else if (p >= 90 && p <= 97)
        fg = 8 + pc(p - 90);
      else if (p >= 40 && p <= 47)
        bg = pc(p - 40);
      else
        ADD_FAILURE() << "SGR " << p;
    }
    return fg < 0 || bg < 0 ? -1 : blink << 7 | bg << 4 | fg;
  }

  void Feed(const std::string& s) {
    for (size_t i = 0; i < s.size();) {
      uint8_t c = s[i];
      if (c == 27 && i + 2 < s.size() && s[i + 1] == '(') {
        lines = s[i + 2] == '0';
        i += 3;
      } else if (c == 27 && s[i + 1] == '[') {
        size_t j = i + 2;
        bool priv = s[j] == '?';
        if (priv) j++;
        std::vector<int> ps{0};
        for (; s[j] >= '0' && s[j] <= ';'; j++)
          if (s[j] == ';')
            ps.push_back(0);
          else
            ps.back() = ps.back() * 10 + s[j] - '0';
        char f = s[j];
        i = j + 1;
        if (priv && ps[0] == 25)
          visible = f == 'h';
        else if (f == 'H')
          y = (ps[0] ? ps[0] : 1) - 1, x = (ps.size() > 1 ? ps[1] : 1) - 1;
        else if (f == 'm')
          cur = Sgr(ps);
        else if (f == 'C')
          x = std::min(x + (ps[0] ? ps[0] : 1), Cols - 1);
        else if (f == 'D')
          x = std::max(x - (ps[0] ? ps[0] : 1), 0);
        else if (f == 'J' && ps[0] == 2) {
          for (auto& r : glyph)
            for (auto& g : r) g = " ";
          for (auto& r : attr)
            for (int& a : r) a = -1;
        } else
          ADD_FAILURE() << "sequence ending in " << f;
      } else if (c == '\r' || c == '\n') {
        c == '\r' ? x = 0 : y++;
        i++;
      } else if (c == '\b') {
        if (x > 0) x--;
        i++;
      } else {
        size_t n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        if (x >= Cols) x = 0, y++;
        ASSERT_LT(y, Rows);
        glyph[y][x] = lines ? "acs:" + s.substr(i, n) : s.substr(i, n);
        attr[y][x] = cur;
        x++;
        printed++;
        i += n;
      }
    }
  }
};

inline std::string Expected(uint8_t c) {
  uint8_t g[3];
  return std::string((char*)g, Cp437Utf8(c, g));
}

// Every cell of the screen as the model shows it, and the larger terminal
// blank around it.
inline void ExpectShows(const Term& t, const Kit& k) {
  int wrong = 0;
  for (int y = 0; y < Term::Rows; y++)
    for (int x = 0; x < Term::Cols; x++) {
      bool in = y < ScreenRows && x < ScreenCols;
      std::string g = in ? Expected(CharAt(k, y, x)) : " ";
      int a = in ? AttrAt(k, y, x) : -1;
      if ((t.glyph[y][x] != g || t.attr[y][x] != a) && wrong++ < 5)
        ADD_FAILURE() << "row " << y << " col " << x << ": '" << t.glyph[y][x] << "' "
                      << t.attr[y][x] << ", expected '" << g << "' " << a;
    }
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(t.x, k.curX - 1);
  EXPECT_EQ(t.y, k.curY - 1);
}

inline std::string Drain(int fd) {
  std::string s;
  char b[4096];
  ssize_t n;
  while ((n = read(fd, b, sizeof b)) > 0) s.append(b, (size_t)n);
  return s;
}
