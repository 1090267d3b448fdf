// Loaded with LD_PRELOAD into a tool: once QN_WRITE_LIMIT bytes have gone
// to regular files, every further write to one reports 0 bytes written, as
// a device that accepts nothing more may. Standard streams pass.
#include <dlfcn.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using WriteFn = ssize_t (*)(int, const void*, size_t);

size_t written = 0;

}  // namespace

extern "C" ssize_t write(int fd, const void* buf, size_t n) {
  static WriteFn real = reinterpret_cast<WriteFn>(dlsym(RTLD_NEXT, "write"));
  const char* limit = getenv("QN_WRITE_LIMIT");
  struct stat st;
  if (fd <= 2 || !limit || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return real(fd, buf, n);
  size_t cap = strtoul(limit, nullptr, 10);
  if (written >= cap) return 0;
  if (n > cap - written) n = cap - written;
  ssize_t w = real(fd, buf, n);
  if (w > 0) written += static_cast<size_t>(w);
  return w;
}
