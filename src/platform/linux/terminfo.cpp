// The Linux layer: TERM's compiled terminfo entry, read once at start: its
// colours, whether it addresses the cursor and sets the cursor's shape, and
// the strings its keys send, which are kept pointing into it. Also the other
// things the environment says about the terminal.
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "platform/linux/tty.h"

namespace tty {

namespace {

enum : int { MaxColors = 13 };  // a number capability

uint8_t entry[4097];    // one NUL more than is read: every string ends inside
int entryLen;           // 0: no entry
int width;              // bytes per number: 2, or 4 in the 32-bit format
int numCount, numAt;    // the numbers
int strCount, strAt;    // the string offsets
int tableAt, tableEnd;  // the strings they point into

int Le(const uint8_t* p, int w) {
  return w == 2 ? (int16_t)(p[0] | p[1] << 8)
                : (int32_t)(p[0] | p[1] << 8 | p[2] << 16 | (uint32_t)p[3] << 24);
}

int Le16(int at) { return Le(entry + at, 2); }

// Finds the parts of an entry of n bytes; false when it is none.
bool Layout(int n) {
  entryLen = 0;
  if (n < 12) return false;
  int magic = Le16(0), names = Le16(2), bools = Le16(4), size = Le16(10);
  width = magic == 0432 ? 2 : magic == 01036 ? 4 : 0;
  numCount = Le16(6);
  strCount = Le16(8);
  if (!width || (names | bools | numCount | strCount | size) < 0) return false;
  numAt = 12 + names + bools;
  numAt += numAt & 1;  // numbers start on an even offset
  strAt = numAt + numCount * width;
  tableAt = strAt + 2 * strCount;
  tableEnd = tableAt + size;
  if (tableEnd > n) return false;
  entryLen = n;
  return true;
}

}  // namespace

bool Contains(const char* s, const char* word) {  // ASCII, ignoring case
  for (; *s; s++) {
    int i = 0;
    while (word[i] && (s[i] | 0x20) == word[i]) i++;
    if (!word[i]) return true;
  }
  return false;
}

const char* Capability(int i) {
  int o = i < strCount && entryLen ? Le16(strAt + 2 * i) : -1;
  return o < 0 || tableAt + o >= tableEnd ? nullptr : (const char*)entry + tableAt + o;
}

namespace {

// Reads the entry from the directory named by the n bytes at dir and then
// more, in its letter or hex subdirectory. A path that would not fit is no
// path: it is never read cut.
bool ReadFrom(const char* dir, int n, const char* more, const char* term) {
  char path[1024];
  int m = (int)strlen(more), t = (int)strlen(term);
  if (!n || n + m + t + 5 > (int)sizeof path) return false;
  memcpy(path, dir, n);
  memcpy(path + n, more, m);
  n += m;
  path[n++] = '/';
  for (int hex = 0; hex < 2; hex++) {
    char* p = path + n;
    if (hex) {
      *p++ = "0123456789abcdef"[(uint8_t)term[0] >> 4];
      *p++ = "0123456789abcdef"[term[0] & 15];
    } else {
      *p++ = term[0];
    }
    *p++ = '/';
    memcpy(p, term, t + 1);
    int fd = open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) continue;
    int r = (int)read(fd, entry, sizeof entry - 1);
    close(fd);
    if (r > 0) entry[r] = 0;
    if (Layout(r)) return true;
  }
  return false;
}

// The system's directories, as TERMINFO_DIRS would name them.
const char SystemDirs[] = "/etc/terminfo:/lib/terminfo:/usr/share/terminfo";

// Each directory of a colon-separated list; an empty one stands for the
// system's.
bool FromList(const char* l, const char* term) {
  for (;; l++) {
    const char* e = l;
    while (*e && *e != ':') e++;
    if (e == l ? FromList(SystemDirs, term) : ReadFrom(l, (int)(e - l), "", term)) return true;
    if (!*e) return false;
    l = e;
  }
}

}  // namespace

// In ncurses's order: TERMINFO, ~/.terminfo, each directory of
// TERMINFO_DIRS, the system's.
bool ReadEntry(const char* term) {
  entryLen = 0;
  if (!*term || strchr(term, '/') || strlen(term) > 128) return false;
  const char* t = getenv("TERMINFO");
  const char* h = getenv("HOME");
  const char* l = getenv("TERMINFO_DIRS");
  return (t && ReadFrom(t, (int)strlen(t), "", term)) ||
         (h && ReadFrom(h, (int)strlen(h), "/.terminfo", term)) || (l && FromList(l, term)) ||
         FromList(SystemDirs, term);
}

bool HaveEntry() { return entryLen; }

// The extended capabilities' names end the entry, each after the NUL that
// ends what precedes it.
bool CanShape() {
  for (int i = tableEnd; i + 4 <= entryLen; i++)
    if (!memcmp(entry + i, "\0Ss", 4)) return true;
  return false;
}

bool Colourless(const char* t, bool dumb) {
  const char* no = getenv("NO_COLOR");
  if (no && *no) return true;
  if (dumb) return true;
  if (t[0] == 'v' && t[1] == 't' && t[2] >= '0' && t[2] <= '9') {
    int n = 0;
    for (const char* s = t + 2; *s >= '0' && *s <= '9' && n < 1000; s++) n = n * 10 + *s - '0';
    if (n >= 52 && n <= 320) return true;
  }
  // A name that says mono (xterm-mono, linux-m) is, entry or none; an
  // unknown terminal is taken to have colour.
  size_t n = strlen(t);
  if ((n > 2 && !strcmp(t + n - 2, "-m")) || (n > 5 && !strcmp(t + n - 5, "-mono"))) return true;
  return entryLen && (numCount <= MaxColors || Le(entry + numAt + MaxColors * width, width) < 8);
}

bool Utf8Locale() {
  const char* names[] = {"LC_ALL", "LC_CTYPE", "LANG"};
  for (const char* n : names) {
    const char* v = getenv(n);
    if (v && *v) return Contains(v, "utf-8") || Contains(v, "utf8");
  }
  return false;
}

}  // namespace tty
