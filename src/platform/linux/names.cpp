// The Linux layer's DOS names: a DOS name resolved to the host path every
// DOS service uses (DosHostPath), and the DOS-like wildcards.
//
// Drive C: is the host's root; QN_DRIVE_D=/dir (E to Z likewise) maps
// another drive, every other drive is missing. Each component of a name is
// matched against the host directory case-insensitively for ASCII letters
// (an exact match wins, and along the current directory its own spelling
// wins over both); a component that does not exist keeps the spelling
// given. Bytes pass unchanged, 0xFF included. A name relative to a current
// directory that cannot be named is not found: it never falls back to
// another directory.
#include "platform/linux/host.h"
#include "platform/linux/sys.h"

#include <dirent.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

namespace host {

alignas(8) static uint8_t dents[4096];  // directory reads (opendir allocates)

// Whether the first c bytes of a and b agree, ASCII letters in either case.
static bool Folded(const char* a, const char* b, int c) {
  int i = 0;
  while (i < c && Upper((uint8_t)a[i]) == Upper((uint8_t)b[i])) i++;
  return i == c;
}

// The first entry of the directory path names up to name (which follows a
// '/') that matches the c bytes at name: letters in either case, or, given
// st, as a pattern and an ordinary file, whose status goes to st. Its name
// is written over name. 1 found, 0 not, -1 the directory cannot be read.
int Scan(char* path, char* name, int c, struct stat* st) {
  name[-1] = 0;
  int fd = SysOpen(name == path + 1 ? "/" : path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  name[-1] = '/';
  if (fd < 0) return -1;
  int found = 0;
  long got;
  while (!found && (got = getdents64(fd, (dirent64*)dents, sizeof dents)) > 0) {
    for (long o = 0; o < got && !found; o += ((dirent64*)(dents + o))->d_reclen) {
      const char* e = ((dirent64*)(dents + o))->d_name;
      if (st ? Wild(e, (const uint8_t*)name, c) && fstatat(fd, e, st, 0) == 0 &&
                   S_ISREG(st->st_mode)
             : Folded(e, name, c) && !e[c]) {
        strcpy(name, e);
        found = 1;
      }
    }
  }
  close(fd);
  return found;
}

// Whether path (dir at path[0..len), then '/' and c bytes of name) names an
// entry; a case-insensitive match rewrites the name in the host's spelling.
// here is the drive's current directory ("" when it cannot be named).
static bool Lookup(char* path, int len, int c, const char* here) {
  char* name = path + len + 1;
  // Along the current directory its own spelling wins, even over an exact
  // match: the DOS form of where we are must name it beside a case twin.
  // (A prefix that folds to the current directory's is already spelled as
  // it is, each component having been taken from it.)
  int n = len + 1 + c;
  if (Folded(here, path, n) && (!here[n] || here[n] == '/')) {
    memcpy(name, here + len + 1, (size_t)c);
    return true;
  }
  struct stat st;
  if (lstat(path, &st) == 0) return true;  // an exact match wins
  return Scan(path, name, c, nullptr) > 0;
}

// The host path of a DOS name: DosOk, DosInvalidDrive or DosPathNotFound
// (longer than the host takes, holding a NUL the host cannot carry, or
// relative to a current directory that cannot be named: never another one).
uint8_t Host(const Text& name, char* out, int size) {
  const uint8_t* p = name.ch;
  int n = name.len, i = 0, d = curDrive;
  if (memchr(p, 0, (size_t)n)) return DosPathNotFound;
  if (n >= 2 && p[1] == ':') {
    d = Upper(p[0]) - 'A';
    i = 2;
  }
  int root = Root(d, out);
  if (root < 0) return DosInvalidDrive;
  char here[PathMax];
  int len = DriveDir(d, here);
  if (i < n && IsSep(p[i]))
    len = root;
  else if (len < 0)
    return DosPathNotFound;
  else
    memcpy(out, here, (size_t)len + 1);
  int miss = -1;  // where the first component not on the host begins
  while (i < n) {
    int j = i;
    while (j < n && !IsSep(p[j])) j++;
    int c = j - i;
    if (c == 2 && p[i] == '.' && p[i + 1] == '.') {
      while (len > root && out[--len] != '/') {
      }
      if (len <= miss) miss = -1;
    } else if (c > 0 && !(c == 1 && p[i] == '.')) {
      if (len + c + 2 > size) return DosPathNotFound;
      out[len] = '/';
      memcpy(out + len + 1, p + i, (size_t)c);
      out[len + 1 + c] = 0;
      if (miss < 0 && !Lookup(out, len, c, here)) miss = len;
      len += 1 + c;
    }
    out[len] = 0;
    i = j + 1;
  }
  if (len == 0) out[len++] = '/';
  out[len] = 0;
  return DosOk;
}

// DOS-like wildcards, ASCII letters in either case: '*' any run, '?' any one
// character; what is left of the pattern at the name's end may be made of
// '*', '?' and '.' only ("*.*" finds names without a dot too).
bool Wild(const char* s, const uint8_t* p, int n) {
  int si = 0, pi = 0, starP = -1, starS = 0;
  while (s[si]) {
    if (pi < n && p[pi] == '*') {
      starP = ++pi;
      starS = si;
    } else if (pi < n && (p[pi] == '?' || Upper(p[pi]) == Upper((uint8_t)s[si]))) {
      si++;
      pi++;
    } else if (starP >= 0) {
      pi = starP;
      si = ++starS;
    } else {
      return false;
    }
  }
  while (pi < n && (p[pi] == '*' || p[pi] == '?' || p[pi] == '.')) pi++;
  return pi == n;
}

}  // namespace host

bool DosHostPath(const Text& name, char* out, int size) {
  return host::Host(name, out, size) == DosOk;
}
