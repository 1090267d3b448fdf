// The Linux layer's handles: files opened, read, written and closed, text
// files among them. Only regular files open, and no open waits; a name
// being created that holds a link or a special file is replaced, never
// written through. Hidden and system attributes have no host equivalent:
// no file is hidden.
#include "platform/linux/host.h"
#include "platform/linux/sys.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace host;

namespace host {

// Only regular files are opened, and no open waits (a FIFO would). Reading
// follows a link; writing never does: a link or special file under a name
// being created is replaced, so what it names keeps its bytes.
int16_t OpenAs(const Text& name, int flags) {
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

}  // namespace host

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

// A text file is shown and copied back into a file of ours: a link under its
// name would bring another directory's file (as root, any file) onto the
// screen, so it is not followed.
void TextOpenRead(TextFile& f, const Text& name) {
  TextStart(f, OpenAs(name, O_RDONLY | O_NOFOLLOW));
}

void TextClose(TextFile& f) {
  f.result = f.handle < 0 ? DosInvalidHandle : close(f.handle) == 0 ? DosOk : DosAccessDenied;
  f.handle = -1;
}
