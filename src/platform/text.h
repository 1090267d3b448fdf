// Text: the installer's one string type. A length byte and up to 255 code
// page 437 bytes, copied by value, never allocated.
#pragma once
#include <stdint.h>

struct Text {
  uint8_t len;      // number of characters in use
  uint8_t ch[255];  // characters 1..len live in ch[0..len-1]
};

// A text from a C string literal (cut at 255 bytes).
Text T(const char* s);
// A text from n bytes.
Text TextOf(const void* bytes, int n);
// a + b, cut at 255 characters.
Text Cat(const Text& a, const Text& b);
Text Cat(const Text& a, const char* b);
// Appends one character unless the text is full.
void AddChar(Text& t, uint8_t c);
// The first n characters (the whole text when it is shorter).
Text Left(const Text& t, int n);
bool Same(const Text& a, const Text& b);
bool Same(const Text& a, const char* b);
// Decimal digits of v, with a minus sign when negative.
Text Decimal(int32_t v);
// Copies the text into out as a zero-terminated string (out holds 256 bytes).
void ToZ(const Text& t, char* out);
