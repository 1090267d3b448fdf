// The Linux layer's directory search and free space.
#include "platform/linux/host.h"

#include <string.h>
#include <sys/stat.h>
#include <sys/statfs.h>

using namespace host;

uint8_t DosFindFirst(const Text& pattern, uint8_t attributes, DosFound& out) {
  (void)attributes;          // only DosSearchFiles is asked for
  char host[PathMax + 256];  // room for a found name longer than the pattern
  uint8_t code = Host(pattern, host, PathMax);
  if (code) return code;
  int n = pattern.len;
  if (n == 0 || IsSep(pattern.ch[n - 1]) || pattern.ch[n - 1] == ':') return DosFileNotFound;
  char* name = strrchr(host, '/') + 1;
  struct stat st;
  if (stat(host, &st) != 0 || !S_ISREG(st.st_mode)) {
    // No exact file: the first ordinary file in the directory that matches.
    int found = Scan(host, name, (int)strnlen(name, 255), &st);
    if (found <= 0) return found < 0 ? DosPathNotFound : DosFileNotFound;
  }
  out.size = st.st_size > 0x7FFFFFFF ? 0x7FFFFFFF : (int32_t)st.st_size;
  out.hostName = out.name = T(name);
  for (int i = 0; i < out.name.len; i++) out.name.ch[i] = Upper(out.name.ch[i]);
  return DosOk;
}

int32_t DosFreeSpace(int32_t& unit) {
  // The host's working directory is always the current drive's, named or not.
  // statfs, not statvfs: the conversion between them is all statvfs adds.
  // Kernels before 2.6 leave the fragment size 0; the block size holds.
  // The fragment is the unit a file's space is counted in.
  struct statfs v;
  unit = 0;
  if (statfs(".", &v) != 0) return 0;
  uint64_t frag = (uint64_t)(v.f_frsize ? v.f_frsize : v.f_bsize);
  unit = frag > 0x7FFFFFFF ? 0x7FFFFFFF : (int32_t)frag;
  if (!frag) return 0;
  if (v.f_bavail > 0x7FFFFFFFu / frag) return 0x7FFFFFFF;
  return (int32_t)(v.f_bavail * frag);
}
