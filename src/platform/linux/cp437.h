// Code page 437: the PC's character set, as Unicode glyphs and as the
// stand-ins a terminal without UTF-8 can show.
#pragma once
#include <stdint.h>

// The code point a byte shows as on the PC screen (0 shows as a blank).
uint16_t Cp437Unicode(uint8_t c);
// The UTF-8 bytes of that glyph in out (3 bytes at most); returns the count.
int Cp437Utf8(uint8_t c, uint8_t* out);
// The byte (0x80 to 0xFF) whose glyph is code point u, or -1 when none is.
int Cp437FromUnicode(uint32_t u);
// A stand-in for a terminal without UTF-8: an ASCII character, or 0x80 plus
// a character of the VT100 line-drawing set (shown between ESC ( 0 and
// ESC ( B).
uint8_t Cp437Ascii(uint8_t c);
