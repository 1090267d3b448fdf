// The Linux layer's errors: the DOS code for what a host call met, and the
// read-only attribute. A file is read-only when this user cannot write it,
// or when it has no write permission bit at all (so that root, who may
// write anything, still sees the read-only attribute).
#include "platform/linux/host.h"
#include "platform/linux/sys.h"

#include <errno.h>
#include <string.h>
#include <sys/stat.h>

namespace host {

// The DOS code for errno after a host call on path.
uint8_t Fail(char* path) {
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
uint8_t Done(int r, char* path) { return r == 0 ? (uint8_t)DosOk : Fail(path); }

// Read-only: this user cannot write it, or nobody may (root sees it too). A
// link is a name of its own, never read-only: what it names is not asked.
bool ReadOnly(const char* path, const struct stat& st) {
  return !(st.st_mode & 0222) || !SysMayWrite(path, S_ISLNK(st.st_mode));
}

}  // namespace host
