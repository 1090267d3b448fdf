// What the Linux layer keeps in the kit: the terminal it draws on and reads
// keys from. Only the layer's own files, and the tests and benches of this
// build, use these fields. Included by platform/kit.h only.
#pragma once
#include <stdint.h>

// The terminfo key capabilities the decoder knows (see keys.cpp).
enum : int { KeyCapCount = 21 };

// The video memory is the kit's own array.
typedef uint8_t CellByte;
typedef CellByte ScreenMemory[ScreenBytes];

// What TERM's entry says each key capability sends, in the order of the
// decoder's table; null: nothing known. The strings point into the entry
// KitStart read.
struct KeyStrings {
  const char* of[KeyCapCount];
};

struct Kit;

// What the terminal was told about the cursor's visibility.
enum CursorSent : uint8_t { CursorUnknown, CursorHidden, CursorShown };

struct KitLayer {
  uint8_t shown[ScreenBytes];  // what the terminal shows now
  bool terminal;               // standard output is a terminal we draw on
  bool rawInput;               // standard input is a terminal in raw mode
  bool utf8;                   // UTF-8 locale: glyphs, else VT100 line drawing
  bool truecolour;             // COLORTERM says 24-bit
  bool pushed;                 // what the terminal showed went to its scrollback
  bool small;                  // the too-small notice shows instead of the screen
  bool onlcr;                  // the terminal ends a line feed with CR itself
  bool dumb;                   // the terminal cannot address its cursor
  uint16_t escDelay;           // ms the rest of a key's sequence may take (ESCDELAY)
  uint8_t pend[16];            // undecoded terminal input bytes
  uint8_t pendLen;
  bool held;               // pend is what was typed during long work: given back at the end
  uint8_t dropping;        // what is left of a sequence cut off is dropped as it comes (keys.cpp)
  uint8_t dropped;         // bytes of that sequence so far
  bool ask;                // the first present asks the terminal for its cursor's shape
  uint64_t lastPresentMs;  // for throttled presents during long work
  uint32_t bytesOut;       // bytes sent to the terminal so far
  uint16_t sgr;            // 0x100 | attribute the terminal draws in; 0 unknown
  CursorSent cursorSent;   // visibility the terminal was told
  uint16_t cursorAt;       // where the terminal's cursor stands (y * 256 + x); 0 unknown,
                           // kept from one present to the next
  bool placeCursor;        // the next present places the cursor even when hidden
  int inFd, outFd;         // terminal input and output; -1 for none
  KeyStrings keyStrings;   // TERM's key strings, from KitStart to KitStop
  bool inputEnded;         // standard input closed or hung up
  bool repaint;            // next present redraws everything
  uint8_t keys[256];       // decoded DOS key bytes waiting (ring, keyring.cpp)
  uint8_t keyHead;         // ring start; wraps with the byte
  uint16_t keyCount;
  // Headless: whether more keys will be typed; with type, puts the next of
  // them into the ring. Null: none will.
  bool (*moreKeys)(Kit& k, bool type);
};
