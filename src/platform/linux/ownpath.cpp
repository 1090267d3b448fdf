// The Linux layer's own path: the name of the program file that is running.
#include "platform/linux/host.h"
#include "platform/linux/sys.h"

#include <link.h>
#include <string.h>
#include <sys/auxv.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

using namespace host;

enum : unsigned { ProcMagic = 0x9FA0 };  // statfs f_type of procfs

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
  bool same =
      fstat(h, &a) == 0 && fstat(fd, &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
  DosClose(h);
  return same;
}

void DosOwnPath(Text& out) {
  out.len = 0;
  struct statfs fs;
  const char* p = "/proc/self/exe";
  // A /proc that is no procfs (a directory where none is mounted) is passed over.
  if (statfs("/proc/self", &fs) != 0 || fs.f_type != ProcMagic)
    p = (const char*)getauxval(AT_EXECFN);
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
