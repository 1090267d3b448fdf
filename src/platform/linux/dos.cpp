// DOS services over POSIX: drives, names, handles, directories, programs,
// time stamps, and opening and closing text files.
//
// Drive C: is the host's root; QN_DRIVE_D=/dir (E to Z likewise) maps
// another drive, every other drive is missing. Each component of a name is
// matched against the host directory case-insensitively for ASCII letters
// (an exact match wins, and along the current directory its own spelling
// wins over both); a component that does not exist keeps the spelling
// given. Bytes pass unchanged, 0xFF included. A name relative to a current
// directory that cannot be named is not found: it never falls back to
// another directory.
//
// Only regular files open, and no open waits; a name being created that
// holds a link or a special file is replaced, never written through. Hidden
// and system attributes have no host equivalent: no file is hidden. A file
// is read-only when this user cannot write it, or when it has no write
// permission bit at all (so that root, who may write anything, still sees
// the read-only attribute).
#include "platform/dos.h"
#include "platform/linux/host.h"
#include "platform/linux/sys.h"
#include "platform/linux/timezone.h"

#include <dirent.h>
#include <link.h>
#include <errno.h>
#include <signal.h>
#include <fcntl.h>
#include <stdio.h>  // rename() only
#include <stdlib.h>
#include <string.h>
#include <sys/auxv.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

enum : int { PathMax = 4096, DriveC = 2 };
enum : unsigned { ProcMagic = 0x9FA0 };  // statfs f_type of procfs

// ---- Drive table -----------------------------------------------------------
// DOS keeps a current drive and a current directory for each drive; the
// host has one working directory. It follows the current drive, so that
// programs started from here run where DOS would run them.
static uint8_t curDrive = DriveC;  // 0 is A:
static char cDir[PathMax];         // C:'s directory while another drive is current
static Text relDir[26];            // mapped drives: host path below the mapping, "" or "/SUB"
alignas(8) static uint8_t dents[4096];  // directory reads (opendir allocates)

// The working directory's host path into out (PathMax bytes); false when it
// cannot be named (removed, outside the root, deeper than PathMax).
static bool Cwd(char* out) { return SysGetCwd(out, PathMax) > 0 && out[0] == '/'; }

static bool IsSep(uint8_t c) { return c == '\\' || c == '/'; }
static uint8_t Upper(uint8_t c) { return c >= 'a' && c <= 'z' ? (uint8_t)(c - 32) : c; }

// The host directory of drive d's root without a trailing '/' ("" for '/'):
// its length, or -1 for a missing drive.
static int Root(int d, char* out) {
  out[0] = 0;
  if (d == DriveC) return 0;
  if (d < 3 || d > 25) return -1;
  char var[] = "QN_DRIVE_D";
  var[9] = (char)('A' + d);
  const char* v = getenv(var);
  if (!v || v[0] != '/') return -1;  // a relative mapping would move with the cwd
  int n = (int)strnlen(v, PathMax);
  if (n > PathMax - 300) return -1;
  memcpy(out, v, (size_t)n);
  while (n > 0 && out[n - 1] == '/') n--;
  out[n] = 0;
  return n;
}

// The host path of drive d's current directory, "" for '/': its length, or
// -1 for a missing drive or a current directory that cannot be named (removed,
// or deeper than the host can name).
static int DriveDir(int d, char* out) {
  int n = Root(d, out);
  if (n < 0) return -1;
  if (d == DriveC) {
    if (curDrive != DriveC) {
      memcpy(out, cDir, sizeof cDir);
    } else if (!Cwd(out)) {
      out[0] = 0;
      return -1;
    }
    n = (int)strlen(out);
    if (n == 1) n = out[0] = 0;
  } else {
    memcpy(out + n, relDir[d].ch, relDir[d].len);
    n += relDir[d].len;
    out[n] = 0;
  }
  return n;
}

// ---- Names -----------------------------------------------------------------

// Whether the first c bytes of a and b agree, ASCII letters in either case.
static bool Folded(const char* a, const char* b, int c) {
  int i = 0;
  while (i < c && Upper((uint8_t)a[i]) == Upper((uint8_t)b[i])) i++;
  return i == c;
}

static bool Wild(const char* s, const uint8_t* p, int n);

// The first entry of the directory path names up to name (which follows a
// '/') that matches the c bytes at name: letters in either case, or, given
// st, as a pattern and an ordinary file, whose status goes to st. Its name
// is written over name. 1 found, 0 not, -1 the directory cannot be read.
static int Scan(char* path, char* name, int c, struct stat* st) {
  name[-1] = 0;
  int fd = SysOpen(name == path + 1 ? "/" : path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  name[-1] = '/';
  if (fd < 0) return -1;
  int found = 0;
  long got;
  while (!found && (got = getdents64(fd, (dirent64*)dents, sizeof dents)) > 0) {
    for (long o = 0; o < got && !found; o += ((dirent64*)(dents + o))->d_reclen) {
      const char* e = ((dirent64*)(dents + o))->d_name;
      if (st ? Wild(e, (const uint8_t*)name, c) && fstatat(fd, e, st, 0) == 0 && S_ISREG(st->st_mode)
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
static uint8_t Host(const Text& name, char* out, int size) {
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

bool DosHostPath(const Text& name, char* out, int size) { return Host(name, out, size) == DosOk; }

// The DOS code for errno after a host call on path.
static uint8_t Fail(char* path) {
  int e = errno;
  if (e == ENOENT) {
    char* slash = strrchr(path, '/');
    struct stat st;
    if (!slash || slash == path) return DosFileNotFound;
    *slash = 0;
    bool dir = stat(path, &st) == 0 && S_ISDIR(st.st_mode);
    *slash = '/';
    return dir ? DosFileNotFound : DosPathNotFound;
  }
  if (e == ENOTDIR || e == ENAMETOOLONG || e == ELOOP) return DosPathNotFound;
  if (e == EMFILE || e == ENFILE) return DosTooManyFiles;
  if (e == EEXIST) return DosFileExists;
  if (e == EBADF) return DosInvalidHandle;
  return DosAccessDenied;
}

// DosOk for a host call that returned 0, else the code for its errno.
static uint8_t Done(int r, char* path) { return r == 0 ? (uint8_t)DosOk : Fail(path); }

// Read-only: this user cannot write it, or nobody may (root sees it too). A
// link is a name of its own, never read-only: what it names is not asked.
static bool ReadOnly(const char* path, const struct stat& st) {
  return !(st.st_mode & 0222) || !SysMayWrite(path, S_ISLNK(st.st_mode));
}

// ---- Handles ---------------------------------------------------------------

// Only regular files are opened, and no open waits (a FIFO would). Reading
// follows a link; writing never does: a link or special file under a name
// being created is replaced, so what it names keeps its bytes.
static int16_t OpenAs(const Text& name, int flags) {
  char host[PathMax];
  uint8_t code = Host(name, host, PathMax);
  if (code) return (int16_t)-code;
  bool write = (flags & O_ACCMODE) != O_RDONLY;
  struct stat st;
  // Judged before opening, so that a refused create truncates nothing. A
  // directory is refused by the open itself or by the check after it.
  if (lstat(host, &st) == 0) {
    if (!S_ISREG(st.st_mode)) {
      if (flags & O_CREAT) unlink(host);
    } else if (write && ReadOnly(host, st)) {
      return -DosAccessDenied;
    }
  }
  int fd = SysOpen(host, flags | O_CLOEXEC | O_NONBLOCK | (write ? O_NOFOLLOW : 0), 0666);
  if (fd < 0) return (int16_t)-Fail(host);
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && fd <= 0x7FFF) return (int16_t)fd;
  close(fd);
  return -DosAccessDenied;
}

int16_t DosOpen(const Text& name) { return OpenAs(name, O_RDWR); }
int16_t DosOpenRead(const Text& name) { return OpenAs(name, O_RDONLY); }
int16_t DosCreate(const Text& name) { return OpenAs(name, O_RDWR | O_CREAT | O_TRUNC); }

void DosSeek(int16_t handle, int32_t offset) { lseek(handle, offset, SEEK_SET); }

// Moves count bytes, over short host transfers, until done, end of file or
// an error: the count moved.
static FarSize Transfer(int16_t handle, FarSize count, uint8_t* b, bool out) {
  FarSize done = 0;
  while (done < count) {
    long r = out ? write(handle, b + done, count - done) : read(handle, b + done, count - done);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) break;
    done = (FarSize)(done + r);
  }
  return done;
}

FarSize DosRead(int16_t handle, FarSize count, void* buffer) {
  return Transfer(handle, count, (uint8_t*)buffer, false);
}
FarSize DosWrite(int16_t handle, FarSize count, const void* buffer) {
  return Transfer(handle, count, (uint8_t*)buffer, true);
}

void DosClose(int16_t handle) {
  if (handle >= 0) close(handle);
}

// ---- Files and directories -------------------------------------------------

uint8_t DosErase(const Text& name) {
  char host[PathMax];
  uint8_t code = Host(name, host, PathMax);
  if (code) return code;
  struct stat st;
  if (lstat(host, &st) == 0 && (S_ISDIR(st.st_mode) || ReadOnly(host, st)))
    return DosAccessDenied;  // DOS erases neither directories nor read-only files
  return Done(unlink(host), host);
}

uint8_t DosRename(const Text& from, const Text& to) {
  char a[PathMax], b[PathMax];
  uint8_t code = Host(from, a, PathMax);
  if (!code) code = Host(to, b, PathMax);
  if (code) return code;
  struct stat st;
  if (strcmp(a, b) == 0) return Done(lstat(a, &st), a);
  // The host would replace an existing file; DOS refuses.
  if (lstat(b, &st) == 0) return DosFileExists;
  return Done(rename(a, b), a);
}

uint8_t DosMakeDir(const Text& name) {
  char host[PathMax];
  uint8_t code = Host(name, host, PathMax);
  if (code) return code;
  // The host would make "A*B"; DOS makes no name with a wildcard.
  if (memchr(name.ch, '*', name.len) || memchr(name.ch, '?', name.len)) return DosPathNotFound;
  return Done(mkdir(host, 0777), host);
}

// Makes drive d current, entering its current directory (its root when
// that has gone).
static uint8_t SelectDrive(int d) {
  char dir[PathMax];
  if (d == curDrive) return DosOk;
  if (DriveDir(d, dir) < 0) return DosInvalidDrive;
  char here[PathMax];
  if (!Cwd(here)) strcpy(here, "/");
  if (chdir(*dir ? dir : "/") != 0) {
    relDir[d].len = 0;
    Root(d, dir);
    if (chdir(*dir ? dir : "/") != 0) return DosInvalidDrive;
  }
  if (curDrive == DriveC) memcpy(cDir, here, sizeof cDir);
  curDrive = (uint8_t)d;
  return DosOk;
}

uint8_t DosChangeDir(const Text& name) {
  int n = name.len;
  if (n >= 2 && name.ch[1] == ':') {
    uint8_t code = SelectDrive(Upper(name.ch[0]) - 'A');
    if (code || n == 2) return code;
  }
  if (n == 0) return DosOk;
  char host[PathMax], root[PathMax];
  uint8_t code = Host(name, host, PathMax);
  if (code) return code;
  int r = Root(curDrive, root);
  int rel = host[1] ? (int)strlen(host) - r : 0;  // "/" is a mapping's root too
  if (curDrive != DriveC && rel > 255) return DosPathNotFound;
  if (chdir(host) != 0) return errno == EACCES ? DosAccessDenied : DosPathNotFound;
  if (curDrive != DriveC) relDir[curDrive] = TextOf(host + r, rel);
  return DosOk;
}

uint8_t DosCurrentDir(Text& out) {
  char dir[PathMax];
  out.len = 0;
  if (curDrive == DriveC) {
    if (DriveDir(DriveC, dir) < 0) return DosPathNotFound;
  } else {
    ToZ(relDir[curDrive], dir);
  }
  if (strlen(dir) > 253) return DosPathNotFound;  // its DOS form would be cut
  out = T("C:\\");
  out.ch[0] = (uint8_t)('A' + curDrive);
  for (const char* p = *dir ? dir + 1 : dir; *p; p++) AddChar(out, *p == '/' ? '\\' : Upper((uint8_t)*p));
  return DosOk;
}

// ---- Directory search ------------------------------------------------------

// DOS-like wildcards, ASCII letters in either case: '*' any run, '?' any one
// character; what is left of the pattern at the name's end may be made of
// '*', '?' and '.' only ("*.*" finds names without a dot too).
static bool Wild(const char* s, const uint8_t* p, int n) {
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

uint8_t DosFindFirst(const Text& pattern, uint8_t attributes, DosFound& out) {
  (void)attributes;  // only 0x20 is asked for: ordinary files, read-only ones too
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

// ---- Environment and programs ----------------------------------------------

void DosGetEnv(const char* name, Text& out) {
  const char* v = getenv(name);
  out = T(v ? v : "");
  if (out.len == 255 && v[255]) out.len = 0;  // cut, it would name something else
}

void DosExec(const Text& path, const Text& tail) {
  if (path.len == 0) return;
  char prog[256], args[256];
  char* argv[130];  // the program, at most 128 words of a 255-byte tail, the end
  ToZ(path, prog);
  ToZ(tail, args);
  int n = 0;
  argv[n++] = prog;
  for (char* p = args; *p;) {
    while (*p == ' ') *p++ = 0;
    if (!*p) break;
    argv[n++] = p;
    while (*p && *p != ' ') p++;
  }
  argv[n] = nullptr;
  // Ctrl+C typed while the program runs is the program's, not ours: the
  // installer waits it out as a shell's system() does. The program gets
  // what the installer was given: ignored stays ignored (a background job).
  struct sigaction ignore = {}, oldInt, oldQuit;
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGINT, &ignore, &oldInt);
  sigaction(SIGQUIT, &ignore, &oldQuit);
  pid_t pid = (pid_t)SysFork();
  if (pid == 0) {
    ignore.sa_handler = SIG_DFL;
    if (oldInt.sa_handler != SIG_IGN) sigaction(SIGINT, &ignore, nullptr);
    if (oldQuit.sa_handler != SIG_IGN) sigaction(SIGQUIT, &ignore, nullptr);
    execv(prog, argv);
    _exit(127);  // nothing to run: DOS reports nothing either
  }
  int status;
  if (pid > 0)
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  sigaction(SIGINT, &oldInt, nullptr);
  sigaction(SIGQUIT, &oldQuit, nullptr);
}

// ---- Date and time ---------------------------------------------------------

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

// ---- The program -----------------------------------------------------------

// Appends len bytes of s to out (PathMax bytes) at n, a '/' only where out
// does not end in one already: the new length, or -1 when it does not fit.
static int Append(char* out, int n, const char* s, size_t len) {
  if (len == 1 && *s == '/' && n > 0 && out[n - 1] == '/') return n;
  if (n < 0 || len >= (size_t)(PathMax - n)) return -1;
  memcpy(out + n, s, len);
  out[n + len] = 0;
  return n + (int)len;
}

// The installer's own file is the running executable and no other. argv[0]
// and PATH are the caller's to choose, and the text of /proc/self/exe is no
// name (a '\' in a directory would split it, " (deleted)" would name
// another file), so /proc/self/exe itself is the name. Without /proc it is
// the path the kernel recorded for the exec, once the file it names is the
// one its DOS form opens and holds the program that is running.

extern "C" const ElfW(Ehdr) __ehdr_start;  // the loaded file header (the linker's)

// Whether the file open on fd holds this program's unwritable loaded bytes
// (code, constants, the headers) at their file offsets. It reads memory
// that belongs to no object (headers, the gaps between constants), which a
// sanitizer build would take for an overflow.
__attribute__((no_sanitize("address", "undefined"))) static bool RunsFrom(int fd) {
  const ElfW(Ehdr)& eh = __ehdr_start;
  const auto* ph = (const ElfW(Phdr)*)((const uint8_t*)&eh + eh.e_phoff);
  uintptr_t bias = 0;  // where a position-independent build was put
  for (int i = 0; i < eh.e_phnum; i++)
    if (ph[i].p_type == PT_LOAD && ph[i].p_offset == 0) bias = (uintptr_t)&eh - ph[i].p_vaddr;
  bool any = false;
  uint8_t buf[1024];
  for (int i = 0; i < eh.e_phnum; i++) {
    if (ph[i].p_type != PT_LOAD || (ph[i].p_flags & PF_W)) continue;
    for (size_t at = 0, n; at < ph[i].p_filesz; at += n) {
      n = ph[i].p_filesz - at < sizeof buf ? ph[i].p_filesz - at : sizeof buf;
      if (pread(fd, buf, n, (off_t)(ph[i].p_offset + at)) != (ssize_t)n) return false;
      // By hand: the C library's memcmp would be checked all the same.
      const uint8_t* mem = (const uint8_t*)(bias + ph[i].p_vaddr + at);
      for (size_t j = 0; j < n; j++)
        if (buf[j] != mem[j]) return false;
    }
    any = true;
  }
  return any;
}

// Whether the DOS name opens the file open on fd.
static bool Names(const Text& name, int fd) {
  int16_t h = DosOpenRead(name);
  if (h < 0) return false;
  struct stat a, b;
  bool same = fstat(h, &a) == 0 && fstat(fd, &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
  DosClose(h);
  return same;
}

void DosOwnPath(Text& out) {
  out.len = 0;
  struct statfs fs;
  const char* p = "/proc/self/exe";
  // A /proc that is no procfs (a directory where none is mounted) is passed over.
  if (statfs("/proc/self", &fs) != 0 || fs.f_type != ProcMagic) p = (const char*)getauxval(AT_EXECFN);
  // Relative to the start directory, which the working directory still is.
  char path[PathMax];
  int n = !p ? -1 : p[0] == '/' ? 0 : Cwd(path) ? Append(path, (int)strlen(path), "/", 1) : -1;
  n = Append(path, n, p, n < 0 ? 0 : strlen(p));
  if (n < 0 || n > 253) return;
  int fd = SysOpen(p, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return;
  if (RunsFrom(fd)) {
    out = T("C:");
    for (const char* c = path; *c; c++) AddChar(out, *c == '/' ? '\\' : (uint8_t)*c);
    if (!Names(out, fd)) out.len = 0;
  }
  close(fd);
}

// Walking back from the null before the environment (host.h), the first
// slot that holds its own distance is argc: the others are addresses.
int DosParamCount() {
  char** env = environ;
  long n = 0;
  while ((long)env[-2 - n] != n) n++;
  int count = 0;
  for (char** a = env - n; a < env - 1; a++) {
    bool word = false;
    for (const char* p = *a; *p; p++) {
      bool blank = *p == ' ' || *p == '\t';
      if (!blank && !word) count++;
      word = !blank;
    }
  }
  return count;
}

// ---- Text files ------------------------------------------------------------

// A text file is shown and copied back into a file of ours: a link under its
// name would bring another directory's file (as root, any file) onto the
// screen, so it is not followed.
void TextOpenRead(TextFile& f, const Text& name) { TextStart(f, OpenAs(name, O_RDONLY | O_NOFOLLOW)); }

void TextClose(TextFile& f) {
  f.result = f.handle < 0 ? DosInvalidHandle : close(f.handle) == 0 ? DosOk : DosAccessDenied;
  f.handle = -1;
}
