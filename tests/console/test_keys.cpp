// Key codes, type-ahead, the field editor and the two field texts. Keys go
// in as DOS key bytes on a headless kit: a character, or 0 and a scan code.
#include <gtest/gtest.h>
#include <stddef.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <set>
#include <string>
#include <vector>

#include "support/keyfeed.h"
#include "console/keys.h"
#include "console/screen.h"
#include "support/testutil.h"

namespace {

using Keys = std::vector<uint8_t>;

Keys S(const std::string& s) { return Keys(s.begin(), s.end()); }
Keys X(uint8_t scan) { return {0, scan}; }
Keys operator+(Keys a, const Keys& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}
Keys Times(int n, const Keys& k) {
  Keys r;
  for (int i = 0; i < n; i++) r = r + k;
  return r;
}

const Keys Enter = {13}, Bs = {8};
const Keys Home = X(71), End = X(79), Left = X(75), Right = X(77), Ins = X(82), Del = X(83);

void Feed(Kit& k, const Keys& keys) {
  if (!keys.empty()) KitFeedKeys(k, keys.data(), (int)keys.size());
}

TEST(ReadKeyCode, CharactersAndExtendedKeys) {
  struct Case {
    Keys bytes;
    std::vector<int> codes;
  };
  // clang-format off
  const std::vector<Case> cases = {
      {S("a"), {'a'}},
      {{3}, {3}},  // Ctrl+C is a key like any other
      {{0xE1}, {0xE1}},
      {X(68), {196}},   // F10
      {X(71), {199}},   // Home
      {X(127), {255}},  // the highest that fits
      {X(128) + S("x"), {0, 'x'}},  // too high: 0, and both bytes consumed
      {X(0xFF) + X(59), {0, 187}},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.bytes));
    Kit k;
    KitInitHeadless(k);
    Feed(k, c.bytes);
    for (int want : c.codes) EXPECT_EQ(ReadKeyCode(k), want);
  }
}

TEST(DropTypeAhead, DropsOnlyWhatWasTypedAhead) {
  Kit k;
  KitInitHeadless(k);
  Feed(k, S("ab") + X(59) + S("c"));
  Feed(k, S("d"));  // typed after the question is asked
  DropTypeAhead(k);
  EXPECT_EQ(ReadKeyCode(k), 'd');
  DropTypeAhead(k);  // nothing waiting, input ended: returns at once
  EXPECT_EQ(ReadKeyCode(k), KeyEsc);
}

// ---- the field editor -----------------------------------------------------

enum { FieldRow = 17, FieldCol = 12 };

struct Edit {
  std::string field;  // the cells after the edit, and the buffer
  int p;              // cursor offset in the field
  int bells;
  int last;
};

// Edits a field at (17, 12) that shows `start` (padded) at entry, with a
// marked cell on each side that must stay as it is.
Edit EditField(Kit& k, int width, const std::string& start, const Keys& keys,
               uint8_t endRole = RoleEmphasis) {
  KitInitHeadless(k);
  WriteAt(k, PadTo(Txt(start), (uint8_t)width), FieldRow, FieldCol, RoleEmphasis);
  WriteCell(k, '<', FieldRow, FieldCol - 1, 0x4F);
  WriteCell(k, '>', FieldRow, (uint8_t)(FieldCol + width), 0x4F);
  HideCursor(k);
  Feed(k, keys);
  Text buf = T("stale");
  uint8_t last = 0;
  FieldEditor(k, buf, (uint8_t)width, FieldRow, FieldCol, endRole, last);

  Edit r{Str(buf), k.curX - 1 - FieldCol, k.bells, last};
  EXPECT_EQ(RowText(k, FieldRow, FieldCol, width), r.field) << "cells and buffer differ";
  for (int i = 0; i < width; i++)
    EXPECT_EQ(AttrAt(k, FieldRow, FieldCol + i), RoleAttribute(k, endRole)) << "cell " << i;
  EXPECT_EQ(CharAt(k, FieldRow, FieldCol - 1), '<');
  EXPECT_EQ(AttrAt(k, FieldRow, FieldCol - 1), 0x4F);
  EXPECT_EQ(CharAt(k, FieldRow, FieldCol + width), '>');
  EXPECT_EQ(k.curY, FieldRow + 1);
  EXPECT_EQ(k.cursorStart, 9) << "cursor left visible";
  return r;
}

TEST(FieldEditor, KeyTable) {
  struct Case {
    const char* name;
    int width;
    std::string start;
    Keys keys;
    Edit want;
  };
  // clang-format off
  const std::vector<Case> cases = {
      {"typing overwrites from the start", 8, "C:\\OLD", S("XYZW") + Enter,
       {"XYZWLD  ", 4, 0, 13}},
      {"sixth letter rings the bell", 5, "", S("abcdef") + Enter, {"abcde", 5, 1, 13}},
      {"insert shifts right until full", 5, "ABC", Ins + S("xyz") + Enter, {"xyABC", 2, 0, 13}},
      {"Insert twice keeps insert on", 5, "AB", Ins + Ins + S("x") + Enter, {"xAB  ", 1, 0, 13}},
      {"insert into a full field does nothing", 5, "ABCDE", Ins + S("x") + Enter,
       {"ABCDE", 0, 0, 13}},
      {"insert on the last cell stays there", 5, "AB", Times(4, Right) + Ins + S("xy") + Enter,
       {"AB  x", 4, 0, 13}},
      {"an underscore in the last cell makes room", 4, "AB _", Ins + S("x") + Enter,
       {"xAB ", 1, 0, 13}},
      {"insert past the end rings the bell", 2, "", S("ab") + Ins + S("c") + Enter,
       {"ab", 2, 1, 13}},
      {"Delete on the last cell blanks it", 5, "ABCDE", End + Del + Enter, {"ABCD ", 4, 0, 13}},
      // Typing to the end leaves the cursor past the field: nothing to delete.
      {"Delete after typing to the last cell", 5, "", S("abcde") + Del + Enter,
       {"abcde", 5, 0, 13}},
      {"Delete pulls left and ends insert", 5, "ABCDE", Ins + Del + S("x") + Enter,
       {"xCDE ", 1, 0, 13}},
      {"Left and Right end insert", 5, "AB", Ins + Right + Left + S("x") + Enter,
       {"xB   ", 1, 0, 13}},
      {"Backspace and Home keep insert", 5, "AB", Ins + S("x") + Bs + Home + S("y") + Enter,
       {"y AB ", 1, 0, 13}},
      {"End goes after the text shown at entry", 10, "C:\\QN", S("abcdefg") + End + S("Z") + Enter,
       {"abcdeZg   ", 6, 0, 13}},
      {"End on a filled last cell", 5, "AB  E", End + Enter, {"AB  E", 4, 0, 13}},
      {"End skips trailing underscores", 6, "AB_ _", End + Enter, {"AB_ _ ", 2, 0, 13}},
      {"Backspace blanks the cell before", 5, "ABC", End + Bs + Bs + Enter, {"A    ", 1, 0, 13}},
      {"Backspace on the first cell", 3, "ABC", Bs + Enter, {"ABC", 0, 0, 13}},
      // On the last cell with a character under it, Backspace takes that one.
      {"Backspace on the last cell", 5, "ABCDE", End + Bs + Bs + Enter, {"ABC  ", 3, 0, 13}},
      {"Backspace past the end", 3, "", S("abc") + Bs + Enter, {"ab ", 2, 0, 13}},
      {"Right and Left stop at the ends", 3, "", Times(5, Right) + S("x") + Times(5, Left) + S("y") +
       Enter, {"y x", 1, 0, 13}},
      {"Home then typing", 5, "ABCDE", End + Home + S("z") + Enter, {"zBCDE", 1, 0, 13}},
      {"typed 199 is Home", 5, "", S("ab") + Keys{199} + S("X") + Enter, {"Xb   ", 1, 0, 13}},
      {"typed 196 ends like F10", 5, "", S("a") + Keys{196}, {"a    ", 1, 0, 196}},
      {"F1 ends", 5, "", X(59), {"     ", 0, 0, 187}},
      {"Ctrl+C, unlisted codes and high scan codes are ignored", 5, "AB",
       Keys{3, 9, 127, 198, 202, 212, 255} + X(1) + X(128) + X(133) + X(200) + Enter,
       {"AB   ", 0, 0, 13}},
      {"Esc once the keys run out", 5, "AB", S("c"), {"cB   ", 1, 0, 27}},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Kit k;
    Edit got = EditField(k, c.width, c.start, c.keys);
    EXPECT_EQ(got.field, c.want.field);
    EXPECT_EQ(got.p, c.want.p);
    EXPECT_EQ(got.bells, c.want.bells);
    EXPECT_EQ(got.last, c.want.last);
  }
}

// Exactly the listed keys end an edit, whether typed as a character or
// arriving as an extended key with the same code.
TEST(FieldEditor, TerminatingKeys) {
  std::set<int> ends = {13, 14, 25, 27, 200, 201, 208, 209};
  for (int f = 187; f <= 196; f++) ends.insert(f);
  for (int code = 1; code < 256; code++) {
    SCOPED_TRACE(code);
    Kit k;
    Edit got = EditField(k, 5, "", Keys{(uint8_t)code} + Enter);
    EXPECT_EQ(got.last, ends.count(code) ? code : 13);
  }
  for (int scan = 0; scan < 256; scan++) {
    SCOPED_TRACE(scan);
    Kit k;
    int code = scan < 128 ? 128 + scan : 0;
    Edit got = EditField(k, 5, "", X((uint8_t)scan) + Enter);
    EXPECT_EQ(got.last, ends.count(code) ? code : 13);
  }
}

TEST(FieldEditor, CursorHiddenAfterTheEditOnBothScreens) {
  for (bool mono : {false, true}) {
    Kit k;
    KitInitHeadless(k);
    k.monoDisplay = mono;
    DetectVideo(k);
    Feed(k, Enter);
    Text buf;
    uint8_t last;
    FieldEditor(k, buf, 5, 21, 62, RoleEmphasis, last);
    EXPECT_EQ(k.cursorStart, mono ? 20 : 9);
    EXPECT_EQ(k.cursorEnd, mono ? 20 : 0);
    EXPECT_EQ(AttrAt(k, 21, 62), mono ? 0x0F : 0x0E);
  }
}

// Fields the installer never asks for still keep to the screen.
TEST(FieldEditor, OddFieldsStayInsideTheScreen) {
  Kit k;
  KitInitHeadless(k);
  static_assert(offsetof(Kit, layer) == ScreenBytes && offsetof(KitLayer, shown) == 0);
  memset(k.layer.shown, 0xA5, sizeof k.layer.shown);  // right after the cells
  Feed(k, S("abcdefghij") + Enter);
  Text buf;
  uint8_t last;
  FieldEditor(k, buf, 10, 24, 75, RoleEmphasis, last);
  EXPECT_EQ(Str(buf), "abcde     ");  // the cells past the screen read blank
  EXPECT_EQ(RowText(k, 24, 75, 5), "abcde");
  for (uint8_t b : k.layer.shown) ASSERT_EQ(b, 0xA5);

  KitInitHeadless(k);
  Feed(k, S("a") + End + Del + Bs + Right + Ins + S("b") + Enter);
  buf = T("stale");
  FieldEditor(k, buf, 0, 5, 5, RoleEmphasis, last);
  EXPECT_EQ(buf.len, 0);
  EXPECT_EQ(k.bells, 2);
  EXPECT_EQ(last, 13);
  EXPECT_EQ(RowText(k, 5), std::string(80, ' '));
}

// ---- field texts ----------------------------------------------------------

// Collects the bytes a kit sends, phase by phase.
class Sent {
 public:
  Sent() : f_(tmpfile()) {}
  ~Sent() { fclose(f_); }
  int fd() const { return fileno(f_); }
  std::string Since() {
    std::string all;
    char buf[4096];
    lseek(fd(), (off_t)done_, SEEK_SET);
    ssize_t n;
    while ((n = read(fd(), buf, sizeof buf)) > 0) all.append(buf, (size_t)n);
    done_ += all.size();
    return all;
  }

 private:
  FILE* f_;
  size_t done_ = 0;
};

const std::string Show = "\33[?25h", Hide = "\33[?25l";

bool Has(const std::string& s, const std::string& what) {
  return s.find(what) != std::string::npos;
}

// What the terminal is told about the cursor around an edit.
TEST(FieldEditor, CursorOnTheTerminalOnlyWhileEditing) {
  for (bool mono : {false, true}) {
    static Kit k;
    KitInitHeadless(k);
    Sent sent;
    k.layer.outFd = sent.fd();
    k.layer.terminal = true;
    k.monoDisplay = mono;
    DetectVideo(k);
    ScreenFrame(k, T("SOFTWARE INSTALLATION"));
    KitPresent(k);
    std::string before = sent.Since();
    EXPECT_TRUE(Has(before, Hide)) << mono;
    EXPECT_FALSE(Has(before, Show)) << mono;

    // The first key is read with the field open: the cursor shows there.
    const uint8_t keys[] = {'a', 'b', 13};
    KitFeedKeys(k, keys, 3);
    Text field;
    uint8_t last;
    FieldEditor(k, field, 5, 21, 62, RoleEmphasis, last);
    EXPECT_EQ(last, 13);
    std::string during = sent.Since();
    EXPECT_TRUE(Has(during, Show)) << mono;
    // placed on the field's first cell, five back from the end of the
    // field just drawn in its colours
    EXPECT_TRUE(Has(during, "\33[22;63H")) << mono;
    EXPECT_TRUE(Has(during, "\33[5D" + Show)) << mono;

    KitPresent(k);
    std::string after = sent.Since();
    EXPECT_TRUE(Has(after, Hide)) << mono;
    EXPECT_FALSE(Has(after, Show)) << mono;
  }
}

TEST(FieldText, TrimField) {
  struct Case {
    std::string text, want;
  };
  // clang-format off
  const std::vector<Case> cases = {
      {"C:\\QN _ __  _", "C:\\QN"},
      {"C:\\MY DIR_X  ", "C:\\MY DIR_X"},  // blanks inside stay
      {" _ __ ", ""},
      {"", ""},
      {"ABC", "ABC"},
      {"C:\\TMP\\TK3V_", "C:\\TMP\\TK3V"},  // a directory's own trailing underscore goes too
  };
  // clang-format on
  for (const Case& c : cases) EXPECT_EQ(Str(TrimField(Txt(c.text))), c.want) << c.text;
}

TEST(FieldText, UpperText) {
  struct Case {
    std::string text, want;
  };
  // clang-format off
  const std::vector<Case> cases = {
      {"c:\\quarnel\\v2", "C:\\QUARNEL\\V2"},
      {"agree", "AGREE"},
      {"`az{@AZ[", "`AZ{@AZ["},  // the neighbours of a to z stay
      {"\x84\x94\x81\xE1", "\x84\x94\x81\xE1"},
  };
  // clang-format on
  for (const Case& c : cases) EXPECT_EQ(Str(UpperText(Txt(c.text))), c.want) << c.text;
}

}  // namespace
