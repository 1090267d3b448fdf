// The Linux layer's drives: the drive table, the current drive and each
// drive's current directory (DosChangeDir, DosCurrentDir).
#include "platform/linux/host.h"
#include "platform/linux/sys.h"

#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

namespace host {

// DOS keeps a current drive and a current directory for each drive; the
// host has one working directory. It follows the current drive, so that
// programs started from here run where DOS would run them.
uint8_t curDrive = DriveC;  // 0 is A:
static char cDir[PathMax];  // C:'s directory while another drive is current
static Text relDir[26];     // mapped drives: host path below the mapping, "" or "/SUB"

// The working directory's host path into out (PathMax bytes); false when it
// cannot be named (removed, outside the root, deeper than PathMax).
bool Cwd(char* out) { return SysGetCwd(out, PathMax) > 0 && out[0] == '/'; }

// The host directory of drive d's root without a trailing '/' ("" for '/'):
// its length, or -1 for a missing drive.
int Root(int d, char* out) {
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
int DriveDir(int d, char* out) {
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

}  // namespace host

using namespace host;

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
  for (const char* p = *dir ? dir + 1 : dir; *p; p++)
    AddChar(out, *p == '/' ? '\\' : Upper((uint8_t)*p));
  return DosOk;
}
