// Fuzz harness: the key decoder, DecodeKey.
//
// Input: byte 0 steers the run, the rest is terminal input. Bits 0 to 6 of
// byte 0 seed the points where the input is split into the pieces that
// reads return; bit 7 lets a piece end in a timeout (the kit's 50 ms wait
// for the rest of a sequence running out), after which the pending bytes
// are decoded as final.
//
// The harness decodes as the kit does: it reads into a pending buffer of
// the kit's size, calls DecodeKey on what is pending, drops what was
// consumed and calls again; when nothing is consumed it waits for more; a
// full buffer that still makes no key is cut as the kit cuts it; at the end
// of input (and after a timeout) it calls with final = true. Each call gets
// exactly the pending bytes in a buffer of their size, so that a read past
// them is a sanitizer report.
//
// Checks: every call consumes no more than it was given, and at least one
// byte when final; it gives at most two key bytes, none when it consumed
// nothing, two only as 0 and a scan code, one only when it is not 0; no
// endless loop; and without timeouts the keys do not depend on where the
// input was split.
#include <string.h>

#include <vector>

#include "fuzz_support.h"
#include "platform/kit.h"

namespace {

enum : int { PendSize = sizeof(Kit::pend) };

struct Decoder {
  const uint8_t* in;
  size_t arrived = 0, read = 0;  // bytes come in pieces; the kit reads what has come
  uint8_t pend[PendSize];
  int pendLen = 0;
  long calls = 0, limit;
  std::vector<uint8_t> keys;

  Decoder(const uint8_t* data, size_t size) : in(data), limit(4 * (long)size + 64) {}

  bool Fill() {
    size_t n = std::min<size_t>(arrived - read, (size_t)(PendSize - pendLen));
    if (!n) return false;
    memcpy(pend + pendLen, in + read, n);
    pendLen += (int)n;
    read += n;
    return true;
  }

  void Decode(bool final) {
    while (pendLen) {
      std::vector<uint8_t> exact(pend, pend + pendLen);
      uint8_t out[2] = {0xEE, 0xEE};
      int n = -1;
      int used = DecodeKey(exact.data(), pendLen, final, out, n);
      Expect(++calls <= limit, "the decoder makes no progress");
      Expect(used >= 0 && used <= pendLen, "consumed more than it was given", used);
      Expect(n >= 0 && n <= 2, "more than two key bytes", n);
      Expect(n != 2 || out[0] == 0, "two key bytes that are not 0 and a scan code");
      Expect(n != 1 || out[0] != 0, "a lone 0: the next key would be taken as its scan code");
      if (!used) {
        Expect(!final, "final input left unconsumed", pendLen);
        Expect(n == 0, "keys from nothing consumed");
        if (pendLen < PendSize) return;
        // The kit keeps the introducer and a parameter byte no key has, so
        // that the overlong sequence is dropped at its end.
        Expect(pend[0] == 27 && (pend[1] == '[' || pend[1] == 'O'),
               "a full buffer that is not one unfinished sequence");
        pend[2] = '<';
        pendLen = 3;
        return;
      }
      keys.insert(keys.end(), out, out + n);
      pendLen -= used;
      memmove(pend, pend + used, (size_t)pendLen);
    }
  }

  // A piece has come: read and decode while bytes are there. With the
  // pending bytes still short of a key, either the rest comes in time or
  // (timeout) they are decoded as they are.
  void Arrive(size_t upTo, bool timeout) {
    arrived = upTo;
    while (Fill() || pendLen) {
      Decode(false);
      if (!pendLen) continue;
      if (read < arrived) continue;
      if (timeout) Decode(true);
      return;
    }
  }

  void End() {
    Arrive(arrived, true);
    Expect(pendLen == 0 && read == arrived, "input left over at its end");
  }
};

uint32_t Next(uint32_t& x) {
  x ^= x << 13;
  x ^= x >> 17;
  x ^= x << 5;
  return x;
}

std::vector<uint8_t> Split(const uint8_t* data, size_t size, uint8_t steer) {
  Decoder d(data, size);
  uint32_t x = 0x9E3779B9u ^ (steer & 0x7Fu) * 0x01000193u;
  bool timeouts = steer & 0x80;
  for (size_t at = 0; at < size;) {
    uint32_t r = Next(x);
    size_t piece = r & 0x300 ? 1 + r % 6 : 1 + r % 40;
    at = std::min(size, at + piece);
    d.Arrive(at, timeouts && (r >> 16) % 4 == 0);
  }
  d.End();
  return d.keys;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 65536) return 0;
  uint8_t steer = data[0];
  data++, size--;
  std::vector<uint8_t> split = Split(data, size, steer);
  if (steer & 0x80) return 0;
  Decoder whole(data, size);
  whole.Arrive(size, false);
  whole.End();
  Expect(split == whole.keys, "the keys depend on where the input was split");
  return 0;
}
