// System calls made directly, where the C library's wrapper brings more
// than the call into the static installer: musl's getcwd its allocator,
// fork its handlers and locks for threads, clock_gettime the vDSO lookup,
// faccessat, utimensat and pipe2 their emulations for older kernels, open
// an fcntl after every open for kernels before 2.6.23. Each
// returns what syscall() returns: the kernel's result, or -1 with errno.
#ifndef QN_PLATFORM_LINUX_SYS_H
#define QN_PLATFORM_LINUX_SYS_H

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#ifndef SYS_faccessat2
#define SYS_faccessat2 439  // Linux 5.8; the same number on every architecture
#endif

// The working directory into out (size bytes): its length with the zero,
// or -1. The kernel's own, so "(unreachable)..." for a directory outside
// the root: callers test for the leading '/'.
inline long SysGetCwd(char* out, long size) { return syscall(SYS_getcwd, out, size); }

// A copy of this process, as fork() makes it: the child's pid, 0 in the
// child, or -1. The child only resets signals and runs a program.
inline long SysFork() { return syscall(SYS_clone, SIGCHLD, 0, 0, 0, 0); }

// Whether this user may write the file at path; a symbolic link is asked
// about itself. Kernels before 5.8 (and some container filters) lack
// faccessat2: there a link is writable, as the kernel says of any link,
// and another file is asked about by name.
inline bool SysMayWrite(const char* path, bool link) {
  if (syscall(SYS_faccessat2, AT_FDCWD, path, W_OK, AT_SYMLINK_NOFOLLOW) == 0) return true;
  if (errno != ENOSYS && errno != EPERM) return false;
  return link || syscall(SYS_faccessat, AT_FDCWD, path, W_OK) == 0;
}

// Sets both times of the file open on fd.
inline long SysFutimens(int fd, const struct timespec ts[2]) {
  return syscall(SYS_utimensat, fd, 0, ts, 0);
}

inline long SysMonotonic(struct timespec* t) {
  return syscall(SYS_clock_gettime, CLOCK_MONOTONIC, t);
}

// open(path, flags, mode): a descriptor, or -1.
inline int SysOpen(const char* path, int flags, int mode = 0) {
  return (int)syscall(SYS_openat, AT_FDCWD, path, flags, mode);
}

inline long SysPipe2(int fds[2], int flags) { return syscall(SYS_pipe2, fds, flags); }

#endif
