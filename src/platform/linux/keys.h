// The Linux layer's key decoder and key ring, exposed for tests.
#pragma once
#include <stdint.h>

#include "platform/kit.h"

// Turns terminal input into DOS key bytes: the key strings of TERM's
// terminfo entry first (KitStart reads them into the kit, KitStop drops
// them; an empty KeyStrings has none), then the built-in sequences of the
// common terminal families. `final` says no more bytes follow soon (a lone
// Esc is then Esc). Returns the number of input bytes consumed; writes up to
// 2 key bytes to out and their count to outLen. Consumes 0 when more input
// is needed. A device control string (a terminal's answer, ESC P and a
// digit) is consumed whole to its ESC backslash, up to StringBound bytes; a
// control byte breaks it off and is a key of its own.
enum : int { StringBound = 128 };
int DecodeKey(const KeyStrings& keys, const uint8_t* in, int len, bool final, uint8_t* out,
              int& outLen);

// Key ring: KitPushKey drops the byte when the ring is full; KitPopKey
// takes the oldest, and needs keyCount above 0.
void KitPushKey(Kit& k, uint8_t b);
uint8_t KitPopKey(Kit& k);
