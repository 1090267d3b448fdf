// The time-zone file reader: the offset from UTC at a moment, as the C
// library would find it.
#include "platform/linux/sys.h"
#include "platform/linux/timezone.h"

#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

namespace {

int64_t Be(const uint8_t* p, int width) {
  // The first byte is taken as signed, which extends the sign to 64 bits: FF FF F1 F0 at width 4
  // gives -3600.
  int64_t v = (int8_t)p[0];
  for (int i = 1; i < width; i++) v = v << 8 | p[i];
  return v;
}

}  // namespace

bool ZoneOffset(int64_t t, int32_t& offset) {
  static uint8_t z[16384];
  char path[4096];
  const char* tz = getenv("TZ");
  if (!tz || !*tz) tz = "/etc/localtime";
  if (*tz == ':') tz++;
  const char* dir = *tz == '/' ? "" : "/usr/share/zoneinfo/";
  int n = 0;
  while (*dir) path[n++] = *dir++;
  while (*tz && n < (int)sizeof path - 1) path[n++] = *tz++;
  path[n] = 0;
  int fd = SysOpen(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  long got = read(fd, z, sizeof z);
  close(fd);
  const uint8_t* p = z;
  // A failed read counts as zero bytes, so the header check below refuses it.
  const uint8_t* end = z + (got > 0 ? got : 0);
  for (int width = 4;; width = 8) {
    if (end - p < 44 || memcmp(p, "TZif", 4)) return false;
    int64_t c[6];
    // The mask drops the sign, so no count can move the pointers below backwards.
    for (int i = 0; i < 6; i++) c[i] = Be(p + 20 + 4 * i, 4) & 0xFFFFFFF;
    const uint8_t* times = p + 44;
    // Each transition takes width bytes for its time and, after all the times, one byte for its
    // type.
    const uint8_t* types = times + c[3] * (width + 1);
    const uint8_t* next = types + c[4] * 6 + c[5] + c[2] * (width + 4) + c[1] + c[0];
    if (next > end) return false;
    // Version 2 and later repeat the data with 64-bit times: take those.
    if (width == 4 && p[4] >= '2') {
      // The second block has its own header, checked afresh at width 8.
      p = next;
      continue;
    }
    int type = 0;
    // The last transition not after t decides: with times 100 and 200, t = 150 takes the first
    // one's type. Before the first, type 0 stands.
    for (int64_t i = 0; i < c[3] && Be(times + i * width, width) <= t; i++) type = times[c[3] * width + i];
    if (type >= c[4]) return false;
    offset = (int32_t)Be(types + type * 6, 4);
    return true;
  }
}
