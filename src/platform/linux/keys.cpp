// The Linux layer's keys: terminal input decoded into the key bytes DOS
// would deliver, waiting for them without spinning, and keys stuffed into
// the terminal's input queue. Ctrl+L never arrives as a key: it repaints
// the whole screen.
#include <errno.h>
#include <poll.h>
#include <string.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "platform/linux/cp437.h"
#include "platform/linux/keys.h"
#include "platform/linux/tty.h"

using namespace tty;

namespace {

// Terminal sequences per family: the bytes after Esc and the scan code.

struct KeySeq {
  char seq[5];
  uint8_t scan;
};

// clang-format off
enum : uint8_t {
  F1 = 59, F2, F3, F4, F5, F6, F7, F8, F9, F10,
  Home = 71, Up, PgUp, Left = 75, Right = 77, End = 79, Down, PgDn, Insert, Delete
};
// clang-format on

// clang-format off
const KeySeq Families[] = {
    // xterm and its kin, both cursor-key modes; screen and tmux send these too.
    {"[A", Up},     {"[B", Down},   {"[C", Right},  {"[D", Left},   {"[H", Home},
    {"[F", End},    {"OA", Up},     {"OB", Down},   {"OC", Right},  {"OD", Left},
    {"OH", Home},   {"OF", End},    {"OP", F1},     {"OQ", F2},     {"OR", F3},
    {"OS", F4},     {"[15~", F5},   {"[17~", F6},   {"[18~", F7},   {"[19~", F8},
    {"[20~", F9},   {"[21~", F10},  {"[2~", Insert}, {"[3~", Delete}, {"[5~", PgUp},
    {"[6~", PgDn},
    // VT220, screen and tmux: the editing keypad's Home and End, F1 to F4.
    {"[1~", Home}, {"[4~", End}, {"[11~", F1}, {"[12~", F2}, {"[13~", F3}, {"[14~", F4},
    // rxvt: Home and End; its F keys are the VT220 ones.
    {"[7~", Home}, {"[8~", End},
    // The Linux console: F1 to F5; the rest as VT220.
    {"[[A", F1}, {"[[B", F2}, {"[[C", F3}, {"[[D", F4}, {"[[E", F5},
};
// clang-format on

// The key capabilities of a terminfo entry (their string numbers) and the
// scan codes they stand for; 14, the PC's Backspace, is delivered as 8. The
// keys the screens act on come first: where an entry gives one string to
// two keys, the first of them wins.
// clang-format off
const uint8_t KeyCaps[][2] = {
    {CapBackspace, 14}, {CapDc, Delete},  {CapDown, Down},   {CapF1, F1},     {CapF10, F10},
    {CapF5, F5},        {CapHome, Home},  {CapIc, Insert},   {CapLeft, Left}, {CapNpage, PgDn},
    {CapPpage, PgUp},   {CapRight, Right}, {CapUp, Up},      {CapEnd, End},   {CapF2, F2},
    {CapF3, F3},        {CapF4, F4},      {CapF6, F6},       {CapF7, F7},     {CapF8, F8},
    {CapF9, F9},
};
// clang-format on
static_assert(sizeof KeyCaps / sizeof *KeyCaps == KeyCapCount);

// The scan code of a sequence (the n bytes after Esc), or 0.
uint8_t Lookup(const uint8_t* s, int n) {
  for (const KeySeq& q : Families)
    if ((int)strlen(q.seq) == n && !memcmp(q.seq, s, n)) return q.scan;
  return 0;
}

// A UTF-8 character: its code page 437 byte, or nothing.
int DecodeUtf8(const uint8_t* in, int len, bool final, uint8_t* out, int& outLen) {
  uint8_t c = in[0];
  int n = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 ? 2 : 1;
  if (n == 1 || c > 0xF4) return 1;  // a stray byte
  uint32_t u = c & (0x7F >> n);
  for (int i = 1; i < n; i++) {
    if (i >= len) return final ? i : 0;
    if ((in[i] & 0xC0) != 0x80) return i;  // broken off: the next byte is a key of its own
    u = u << 6 | (in[i] & 63);
  }
  int b = Cp437FromUnicode(u);
  if (b >= 0) {
    out[0] = (uint8_t)b;
    outLen = 1;
  }
  return n;
}

void PopTo(Kit& k, int used) {
  k.layer.pendLen = (uint8_t)(k.layer.pendLen - used);
  memmove(k.layer.pend, k.layer.pend + used, k.layer.pendLen);
}

// What is left of a sequence cut off, by the end of the input buffer or by
// the wait for the rest of it, is dropped as it comes: its parameters to
// its final byte, or a device control string to its ESC backslash. None of
// it is decoded, so none of it can pass for a key, however late it comes.
enum : uint8_t { NotDropping, DropParams, DropString };

// Decodes the pending input into the ring while there is room for a key.
void Decode(Kit& k, bool final) {
  KitLayer& l = k.layer;
  l.held = false;
  while (l.pendLen && k.layer.keyCount <= sizeof k.layer.keys - 2) {
    uint8_t out[2], c = l.pend[0];
    int n = 0, used;
    if (l.dropping) {
      // A byte that does not go on with it is a key of its own. A string
      // goes on as DecodeKey takes a whole one: a digit after ESC P, then
      // up to StringBound bytes; its ESC backslash is dropped there, as an
      // Alt combination.
      bool on = c >= 0x20 && c <= 0x3F;
      used = c >= 0x20 && c <= 0x7E;
      if (l.dropping == DropString) {
        if (c == 27 && l.pendLen == 1) {
          // Its ESC at the end of the wait: the byte after it ends it, as a
          // final byte ends parameters.
          if (!final) return;
          l.dropping = DropParams;
          PopTo(k, 1);
          continue;
        }
        used = used && l.dropped < StringBound && (l.dropped != 2 || (c >= '0' && c <= '9'));
        on = used;
        l.dropped++;
      }
      if (!on) l.dropping = NotDropping;
    } else {
      // Unfinished: decoded as it is once no more can come in time or fit.
      bool full = l.pendLen == sizeof l.pend, cut = false;
      while (!(used = DecodeKey(l.keyStrings, l.pend, l.pendLen, cut, out, n))) {
        if (!final && !full) return;  // the rest may still come
        cut = true;
      }
      uint8_t b = l.pend[1];
      if (cut && !n && l.pendLen > 1 && (full || b == '[' || b == 'P')) {
        // A string's ESC at the end may begin its ESC backslash.
        l.dropping = b == 'P' ? DropString : DropParams;
        used = l.pendLen - (b == 'P' && l.pend[l.pendLen - 1] == 27);
        l.dropped = (uint8_t)used;
      }
    }
    // Ctrl+L repaints the screen from the cells, as in less and vim; no
    // screen sees it.
    if (n == 1 && out[0] == 12)
      repaintWanted = 1;
    else
      for (int i = 0; i < n; i++) KitPushKey(k, out[i]);
    PopTo(k, used);
  }
}

// Reads what input there is, waiting up to ms for it. Returns the number of
// bytes read: 0 when none came (the time ran out, a signal or a wake-up for
// a repaint came first); the end of input is noted.
int Fill(Kit& k, int ms) {
  pollfd p[2] = {{k.layer.inFd, POLLIN, 0}, {wake[0], POLLIN, 0}};
  if (k.layer.pendLen >= sizeof k.layer.pend || poll(p, 2, ms) <= 0) return 0;
  uint8_t drop[16];
  if (p[1].revents)
    while (read(wake[0], drop, sizeof drop) > 0) {
    }
  if (!p[0].revents) return 0;
  ssize_t n =
      read(k.layer.inFd, k.layer.pend + k.layer.pendLen, sizeof k.layer.pend - k.layer.pendLen);
  if (n > 0) {
    k.layer.pendLen = (uint8_t)(k.layer.pendLen + n);
    return (int)n;
  }
  if (n == 0 || (errno != EINTR && errno != EAGAIN)) k.layer.inputEnded = true;
  return 0;
}

// Reads and decodes; a sequence left unfinished gets escDelay ms from the
// read that brought its first byte (the Esc) to complete before it counts
// as typed as it is (a lone Esc is Esc). Signals and repaints in between
// do not end the wait; a repaint is shown meanwhile.
void Pump(Kit& k, int ms) {
  // Bytes already pending (typed while the terminal was asked its cursor's
  // shape) are decoded without waiting for more.
  int fresh = Fill(k, k.layer.pendLen ? 0 : ms);  // bytes of the latest read
  for (uint64_t since = 0;;) {
    Decode(k, false);
    if (!k.layer.pendLen || k.layer.keyCount > sizeof k.layer.keys - 2) return;
    uint64_t now = MonotonicMs();
    if (k.layer.pendLen <= fresh) since = now;  // it began in the latest read
    int64_t left = (int64_t)(since + k.layer.escDelay - now);
    if (!k.layer.inputEnded && (fresh = Fill(k, left > 0 ? (int)left : 0))) continue;
    if (left <= 0 || k.layer.inputEnded) {
      Decode(k, true);
      return;
    }
    if (repaintWanted) KitPresent(k);
  }
}

}  // namespace

void tty::ReadKeyStrings(KeyStrings& keys) {
  // A string that is Esc alone would take Esc's place on every screen.
  for (int i = 0; i < KeyCapCount; i++) {
    const char* s = Capability(KeyCaps[i][0]);
    keys.of[i] = s && strcmp(s, "\33") ? s : nullptr;
  }
}

int DecodeKey(const KeyStrings& keys, const uint8_t* in, int len, bool final, uint8_t* out,
              int& outLen) {
  outLen = 0;
  if (len <= 0) return 0;
  // The terminal's own key strings first: the longest the input starts
  // with, once no longer one can still arrive. One longer than the input
  // buffer never arrives whole: waiting for it would cut typed text.
  int best = 0;
  uint8_t hit = 0;
  for (int i = 0; i < KeyCapCount; i++) {
    const char* s = keys.of[i];
    int n = s ? (int)strlen(s) : 0, m = n < len ? n : len;
    if (!n || n > (int)sizeof KitLayer::pend || memcmp(in, s, m)) continue;
    if (m < n) {
      if (!final) return 0;
    } else if (n > best) {
      best = n;
      hit = KeyCaps[i][1];
    }
  }
  if (best) {
    out[0] = hit == 14 ? 8 : 0;
    out[1] = hit;
    outLen = hit == 14 ? 1 : 2;
    return best;
  }
  uint8_t c = in[0];
  if (c >= 0x80) return DecodeUtf8(in, len, final, out, outLen);
  if (c != 27) {
    if (c == 127) c = 8;  // Backspace
    if (c == 10) c = 13;  // Enter
    out[0] = c;
    out[1] = 3;  // NUL is Ctrl+@, an extended key on the PC
    outLen = c ? 1 : 2;
    return 1;
  }
  if (len == 1 || in[1] == 27) {
    if (len == 1 && !final) return 0;
    out[0] = 27;
    outLen = 1;
    return 1;
  }
  if (in[1] == 'P' && (len == 2 || (in[2] >= '0' && in[2] <= '9'))) {
    // A terminal's answer (a device control string: the cursor's shape), up
    // to its ESC backslash, dropped whole even when it comes late.
    for (int i = 2; i < len; i++) {
      uint8_t b = in[i];
      if (i == StringBound || (b < 0x20 && b != 27) || b > 0x7E) return i;
      if (b == 27) return i + 1 == len ? (final ? len : 0) : in[i + 1] == '\\' ? i + 2 : i;
    }
    return final ? len : 0;
  }
  if (in[1] != '[' && in[1] != 'O') return 2;  // Alt and a key: dropped
  int i = 2;
  if (in[1] == '[' && len > 2 && in[2] == '[') i = 3;  // the Linux console's F1 to F5
  while (i < len && in[i] >= 0x20 && in[i] <= 0x3F) i++;
  if (i == len) return final ? len : 0;
  if (in[i] < 0x40 || in[i] > 0x7E) return i;  // broken off: the byte is a key of its own
  int n = i + 1;
  uint8_t f = in[i];
  if (in[1] == 'O' && n == 3 && (f == 'M' || (f >= 'j' && f <= 'y'))) {
    out[0] = (uint8_t)(f - 0x40);  // the keypad in application mode: Enter, * + , - . / 0-9
    outLen = 1;
  } else if (uint8_t scan = Lookup(in + 1, n - 1)) {
    out[0] = 0;
    out[1] = scan;
    outLen = 2;
  }
  return n;  // unknown sequences end here, dropped whole
}

bool KeyWaiting(Kit& k) {
  KitPresent(k);
  if (k.layer.inFd < 0) return k.layer.keyCount || !k.layer.moreKeys || !k.layer.moreKeys(k, false);
  if (!k.layer.keyCount && !k.layer.inputEnded) Pump(k, 0);
  return k.layer.keyCount || k.layer.inputEnded;
}

bool TypedKeyWaiting(Kit& k) { return KeyWaiting(k) && (k.layer.keyCount || !k.layer.inputEnded); }

void KitWaitForInput(Kit& k) {
  KitPresent(k);
  if (k.layer.keyCount || k.layer.inputEnded) return;
  if (k.layer.inFd < 0) {
    if (!k.layer.moreKeys || !k.layer.moreKeys(k, true)) k.layer.inputEnded = true;
    return;
  }
  Pump(k, -1);
}

uint8_t KitReadKey(Kit& k) {
  KitPresent(k);
  for (;;) {
    if (k.layer.keyCount) return KitPopKey(k);
    if (k.layer.inputEnded) return 27;  // every screen has Esc as its way out
    if (k.layer.inFd < 0) {
      if (!k.layer.moreKeys || !k.layer.moreKeys(k, true)) k.layer.inputEnded = true;
      continue;
    }
    Pump(k, -1);
    if (repaintWanted) KitPresent(k);  // a resize, a continue, Ctrl+L
  }
}

void tty::HoldTyped(Kit& k) {
  KitLayer& l = k.layer;
  int had = l.pendLen;
  if (!Fill(k, 0)) return;
  l.held = true;
  for (; had < l.pendLen; had++)
    if (l.pend[had] == 12) repaintWanted = 1;
}

namespace {

// Puts bytes into the terminal's input queue, Ctrl+L (taken as a repaint)
// left out. How many it took.
int Stuff(const Kit& k, const uint8_t* b, int n) {
  int i = 0;
  while (i < n && (b[i] == 12 || ioctl(k.layer.inFd, TIOCSTI, &b[i]) == 0)) i++;
  return i;
}

}  // namespace

void tty::GiveBackTyped(Kit& k) {
  KitLayer& l = k.layer;
  if (!l.held) return;
  Stuff(k, l.pend, l.pendLen);
  l.pendLen = 0;
  l.held = false;
}

// Ahead of them what was typed during the copy, as it was typed.
bool StuffKeys(Kit& k, const Text& keys) {
  GiveBackTyped(k);
  int n = keys.len < 16 ? keys.len : 16;
  return Stuff(k, keys.ch, n) == n;
}
