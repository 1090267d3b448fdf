// The Linux layer's time: the time-zone file reader (the offset from UTC at
// a moment, as the C library would find it), and the DOS date and time of
// a file, in local time.
#include "platform/dos.h"
#include "platform/linux/sys.h"
#include "platform/linux/timezone.h"

#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

namespace {

int64_t Be(const uint8_t* p, int width) {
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
  const uint8_t* end = z + (got > 0 ? got : 0);
  for (int width = 4;; width = 8) {
    if (end - p < 44 || memcmp(p, "TZif", 4)) return false;
    int64_t c[6];
    for (int i = 0; i < 6; i++) c[i] = Be(p + 20 + 4 * i, 4) & 0xFFFFFFF;
    const uint8_t* times = p + 44;
    const uint8_t* types = times + c[3] * (width + 1);
    const uint8_t* next = types + c[4] * 6 + c[5] + c[2] * (width + 4) + c[1] + c[0];
    if (next > end) return false;
    // Version 2 and later repeat the data with 64-bit times: take those.
    if (width == 4 && p[4] >= '2') {
      p = next;
      continue;
    }
    int type = 0;
    for (int64_t i = 0; i < c[3] && Be(times + i * width, width) <= t; i++)
      type = times[c[3] * width + i];
    if (type >= c[4]) return false;
    offset = (int32_t)Be(types + type * 6, 4);
    return true;
  }
}

// ---- File times ------------------------------------------------------------

namespace {

// Days since 1970-01-01 of a date from 1980 on.
int64_t DayNumber(int y, int m, int d) {
  if (m <= 2) y--;
  int yoe = y % 400, doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  return (int64_t)(y / 400) * 146097 + yoe * 365 + yoe / 4 - yoe / 100 + doy - 719468;
}

}  // namespace

uint8_t DosSetFileTime(int16_t handle, uint16_t date, uint16_t time) {
  // The local time read as UTC, then moved by the zone's offset at that
  // moment (asked twice, so that a change of offset near it is met). No
  // zone file: UTC, as the C library would take it.
  int64_t local = DayNumber(1980 + (date >> 9), date >> 5 & 15, date & 31) * 86400 +
                  (time >> 11) * 3600 + (time >> 5 & 63) * 60 + (time & 31) * 2;
  int32_t offset = 0;
  if (ZoneOffset(local, offset)) ZoneOffset(local - offset, offset);
  struct timespec ts[2];
  ts[0].tv_sec = local - offset;
  ts[0].tv_nsec = 0;
  ts[1] = ts[0];
  if (SysFutimens(handle, ts) == 0) return DosOk;
  return errno == EBADF ? DosInvalidHandle : DosAccessDenied;
}

uint8_t DosGetFileTime(int16_t handle, uint16_t& date, uint16_t& time) {
  struct stat st;
  struct tm tm;
  if (fstat(handle, &st) != 0) return DosInvalidHandle;
  localtime_r(&st.st_mtime, &tm);
  if (tm.tm_year < 80) {  // before DOS's epoch: its first day
    date = DosPackDate(1980, 1, 1);
    time = 0;
    return DosOk;
  }
  date = DosPackDate(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
  time = DosPackTime(tm.tm_hour, tm.tm_min, tm.tm_sec);
  return DosOk;
}
