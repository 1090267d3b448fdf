// Fuzz harness: the key decoder, DecodeKey.
//
// Input: byte 0 steers the run, the rest is terminal input. Bits 0 to 6 of
// byte 0 seed the points where the input is split into the pieces that
// reads return; bit 7 lets a piece end in a timeout (the kit's wait for the
// rest of a sequence running out), after which the pending bytes are
// decoded as final.
//
// The harness decodes as the kit does (KeyDecoder in fuzz_support.h) and
// checks: every call consumes no more than it was given, and at least one
// byte when final; it gives at most two key bytes, none when it consumed
// nothing, two only as 0 and a scan code, one only when it is not 0; a
// buffer full without a key holds one unfinished sequence (the kit drops it
// with the rest of it); no endless loop; and without timeouts the keys do
// not depend on where the input was split.
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 65536) return 0;
  DecodeInPieces(data + 1, size - 1, data[0]);
  return 0;
}
