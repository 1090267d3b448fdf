/*
 * Builds, joins, compares and converts length-counted texts; TextOf clamps the length to 0..255
 * and leaves the bytes past len unset.
 */
#include "platform/text.h"

#include <string.h>

Text TextOf(const void* bytes, int n) {
  Text t;
  if (n < 0) n = 0;
  if (n > 255) n = 255;
  t.len = (uint8_t)n;
  memcpy(t.ch, bytes, (size_t)n);
  return t;
}

Text T(const char* s) { return TextOf(s, (int)strnlen(s, 255)); }

Text Cat(const Text& a, const Text& b) {
  Text t = a;
  int n = b.len;
  // Only what fits is taken: 250 characters plus 10 copies 5.
  if (t.len + n > 255) n = 255 - t.len;
  memcpy(t.ch + t.len, b.ch, (size_t)n);
  t.len = (uint8_t)(t.len + n);
  return t;
}

Text Cat(const Text& a, const char* b) { return Cat(a, T(b)); }

void AddChar(Text& t, uint8_t c) {
  if (t.len < 255) t.ch[t.len++] = c;
}

Text Left(const Text& t, int n) { return TextOf(t.ch, n < t.len ? n : t.len); }

bool Same(const Text& a, const Text& b) { return a.len == b.len && memcmp(a.ch, b.ch, a.len) == 0; }

bool Same(const Text& a, const char* b) { return Same(a, T(b)); }

Text Decimal(int32_t v) {
  char buf[12];
  int i = 12;
  // Negated as unsigned, since -2147483648 has no positive int32_t.
  uint32_t u = v < 0 ? 0u - (uint32_t)v : (uint32_t)v;
  // The body runs once even for 0, giving "0".
  do {
    buf[--i] = (char)('0' + u % 10);
    u /= 10;
  } while (u);
  if (v < 0) buf[--i] = '-';
  return TextOf(buf + i, 12 - i);
}

void ToZ(const Text& t, char* out) {
  // A zero byte inside the text would end the C string early.
  memcpy(out, t.ch, t.len);
  out[t.len] = 0;
}
