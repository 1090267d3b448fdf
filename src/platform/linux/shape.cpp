// The Linux layer: the cursor's shape the terminal had at start, asked of
// the terminal, so that the shape set for the screens can be given back.
#include <poll.h>
#include <unistd.h>

#include "platform/linux/tty.h"

// The device attributes are asked after the shape: every terminal answers
// them, and in order, so their answer ends the wait; one that does not
// answer the shape (tmux, VTE, Konsole) has its user's own shape, DECSCUSR
// 0. Half a second from the question, whatever comes meanwhile, ends the
// wait for a terminal that says nothing. Read a byte at a time, so that the
// answer to the attributes is read whole and nothing after it. Both answers
// are dropped; the keys typed meanwhile stay pending for the decoder, and
// an answer that comes later is dropped there.
int tty::AskShape(Kit& k) {
  static const char ask[] = "\33P$q q\33\\\33[c";
  KitLayer& l = k.layer;
  if (write(l.outFd, ask, sizeof ask - 1) != sizeof ask - 1) return -1;
  uint64_t last = 0, end = MonotonicMs() + 500;  // last: the latest eight bytes, the latest lowest
  int shape = -1;
  while (l.pendLen < sizeof l.pend) {
    int64_t left = (int64_t)(end - MonotonicMs());
    pollfd p = {l.inFd, POLLIN, 0};
    uint8_t c;
    int ready = left > 0 ? poll(&p, 1, (int)left) : 0;
    if (ready < 0) continue;  // a signal came: only the time left counts
    if (!ready || read(l.inFd, &c, 1) != 1) return -1;
    if ((last & 0xFFFFFF) == 0x1B5B3F) {  // ESC [ ?: the attributes, to their final byte
      if (c >= 0x40) return shape < 0 ? 0 : shape;
    } else {
      l.pend[l.pendLen++] = c;
      last = last << 8 | c;
      if ((last & 0xFFFFFF) == 0x1B5B3F) l.pendLen = (uint8_t)(l.pendLen - 3);
      // ESC P 1 $ r Ps SP q: Ps is the shape. The answer is no key: only
      // its ESC backslash is left, which the decoder drops.
      unsigned ps = (unsigned)(last >> 16 & 0xFF) - '0';
      if ((last & 0xFFFFFFFFFF00FFFF) == 0x1B50312472002071 && ps <= 6) {
        shape = (int)ps;
        l.pendLen = (uint8_t)(l.pendLen - 8);
      }
    }
  }
  return -1;
}
