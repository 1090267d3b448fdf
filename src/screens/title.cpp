// The title screen: the screen filled with the word "*INSTALLATION*" in
// many colours, the prompt on the bottom row and the framed title window.
// Mostly drawn through the kit, whose rows and columns count from 1.
#include "console/keys.h"
#include "console/release.h"
#include "console/screen.h"
#include "screens/screens.h"

// Never defined: a call reached while compiling stops the build.
void NoCodePage437Glyph();

namespace {

// The banner and the two title lines are stored scrambled (every byte XORed
// with its key) and unscrambled by UnscrambleTitleText just before they are
// shown. The source gives them as the screen shows them; the compiler turns
// them into code page 437 and scrambles them.
enum : uint8_t { Key1 = 0xA5, Key2 = 0x3C };

// Banner lines 1, 2, 3, 5, 6 and 7 (line 4 shows line 2): the product name
// in block letters, a rule under it and a blank line.
// clang-format off
constexpr const char8_t* BannerPlain[] = {
    u8" ▄█▀▀▀█▄  ██   ██ ▄█▀▀▀█▄ ██▀▀▀█▄ ███▄ ██ ██▀▀▀▀▀ ██        ",
    u8" ██   ██  ██   ██ ██   ██ ██   ██ ██ █ ██ ██      ██      ",
    u8" ██   ██  ██   ██ ███████ ██▀▀██▀ ██ █ ██ ██▀▀▀▀  ██      ",
    u8" ▀█▄▄▄█▀▄ ▀█▄▄▄█▀ ██   ██ ██   ██ ██ ▀███ ██▄▄▄▄▄ ██▄▄▄▄▄ ",
    u8" ──────────────────────────────────────────────────────── ",
    u8"                                                          ",
};
// clang-format on
constexpr const char8_t* Title1Plain[] = {u8" Mailer Installation "};  // key 1
constexpr const char8_t* Title2Plain[] = {u8"All rights reserved"};    // key 2

// The next character of a UTF-8 text in code page 437, p moved past it:
// printable ASCII and the four glyphs the banner is drawn with.
consteval uint8_t NextGlyph(const char8_t*& p) {
  char32_t c = *p++;
  if (c >= 0xE0) {
    c = (c & 0x0F) << 12;
    c |= (char32_t)(*p++ & 0x3F) << 6;
    c |= (char32_t)(*p++ & 0x3F);
  }
  switch (c) {
    case U'\u2588': return 0xDB;  // full block
    case U'\u2584': return 0xDC;  // lower half
    case U'\u2580': return 0xDF;  // upper half
    case U'\u2500': return 0xC4;  // horizontal line
  }
  if (c < 0x20 || c > 0x7E) NoCodePage437Glyph();
  return (uint8_t)c;
}

consteval int Cells(const char8_t* p) {
  int n = 0;
  for (; *p; n++) NextGlyph(p);
  return n;
}

template <int N>
struct StoredText {
  uint8_t ch[N];
};

// The lines back to back in code page 437, every byte XORed with key.
template <int N, int Lines>
consteval StoredText<N> Scramble(const char8_t* const (&lines)[Lines], uint8_t key) {
  StoredText<N> t{};
  int n = 0;
  for (const char8_t* p : lines)
    while (*p) t.ch[n++] = (uint8_t)(NextGlyph(p) ^ key);
  return t;
}

// Line 1 has 60 characters, the others 58.
enum : int { FirstLen = 60, BannerLen = 58 };
consteval bool BannerFits() {
  for (int i = 1; i < 6; i++)
    if (Cells(BannerPlain[i]) != BannerLen) return false;
  return Cells(BannerPlain[0]) == FirstLen;
}
static_assert(BannerFits(), "banner line 1 has 60 characters, the others 58");

constexpr auto BannerStore = Scramble<FirstLen + 5 * BannerLen>(BannerPlain, Key1);
constexpr auto Title1Store = Scramble<Cells(Title1Plain[0])>(Title1Plain, Key1);
constexpr auto Title2Store = Scramble<Cells(Title2Plain[0])>(Title2Plain, Key2);

const char FillWord[] = "*INSTALLATION*";
enum : int { FillCopies = 139 };

// A fixed-seed generator: the same colour pattern on every run.
uint8_t NextColour(uint32_t& state) {
  state = state * 1103515245u + 12345u;
  return (uint8_t)((state >> 16) & 15);
}

}  // namespace

Text UnscrambleTitleText(const Text& t, uint8_t key) {
  Text r = t;
  for (int i = 0; i < r.len; i++) r.ch[i] = (uint8_t)(r.ch[i] ^ key);
  return r;
}

Text BannerLine(int line) {
  // Line 4 repeats line 2; the stored texts follow line 1 back to back.
  static const uint8_t stored[8] = {0, 0, 1, 2, 1, 3, 4, 5};
  int i = stored[line & 7];
  if (i == 0) return UnscrambleTitleText(TextOf(BannerStore.ch, FirstLen), Key1);
  return UnscrambleTitleText(TextOf(BannerStore.ch + FirstLen + (i - 1) * BannerLen, BannerLen),
                             Key1);
}

// 139 copies of the fill word, each in a colour other than black and dark
// grey, from the text cursor on; they end on row 25 without scrolling.
void TitleFill(Kit& k) {
  uint32_t state = 1992;
  Text word = T(FillWord);
  for (int n = 0; n < FillCopies;) {
    uint8_t c = NextColour(state);
    if (c == 0 || c == 8) continue;
    SetTextColour(k, c);
    KitWrite(k, word);
    n++;
  }
}

void TitleWindow(Installer& s) {
  Kit& k = s.kit;
  uint8_t grey = AdaptAttribute(k, 0x70);
  bool mono = DisplayIsMono(k);
  uint8_t banner = mono ? grey : 0x71;
  uint8_t title = mono ? grey : 0x70;
  SetBorderColour(k, 0);
  SetWindow(k, 5, 4, 75, 20);
  k.TextAttribute = grey;
  ClearWindow(k);
  DrawFrame(k, 6, 4, 74, 20, grey, grey, T(""));
  SetWindow(k, 1, 1, 80, 25);
  k.TextAttribute = AdaptAttribute(k, 0x0F);
  for (int n = 1; n <= 7; n++) PutText(k, BannerLine(n), n + 5, 11, banner);
  PutText(k, UnscrambleTitleText(TextOf(Title1Store.ch, sizeof Title1Store.ch), Key1), 11, 31,
          title);
  PutText(k, CentreText(PadTo(T("Pelworth Edition"), 40)), 13, 21, banner);
  Text version = T("Single-line \xE1" QN_VERSION " / 25 March '92");
  PutText(k, CentreText(PadTo(version, 50)), 14, 16, banner);
  PutText(k, T("Copyright 1992 Orvandel Software"), 16, 25, title);
  PutText(k, T("Designed and written by the Orvandel mail team."), 17, 18, title);
  PutText(k, UnscrambleTitleText(TextOf(Title2Store.ch, sizeof Title2Store.ch), Key2), 18, 32,
          title);
}

void TitleScreen(Installer& s) {
  Kit& k = s.kit;
  ClearWindow(k);
  HideCursor(k);
  TitleFill(k);
  WriteAt(k, CentreText(PadTo(T("Press any key to begin installation procedure"), 80)), 24, 0,
          RoleField);
  // A key pressed before the window shows must not end the wait.
  DropTypeAhead(k);
  TitleWindow(s);
  while (!KeyWaiting(k)) KitWaitForInput(k);
  // The key only continues; nothing of it is left for the next screen.
  DropTypeAhead(k);
}
