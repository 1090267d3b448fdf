// The path this program was started by, resolved as the shell resolved it:
// the installer's own path where /proc is not mounted (a chroot, a minimal
// container) and /proc/self/exe cannot say.
#ifndef QN_PLATFORM_LINUX_STARTED_H
#define QN_PLATFORM_LINUX_STARTED_H

// argv0 against the start directory here when it names a directory (holds
// a '/'); otherwise the first regular file of that name along path (PATH's
// value) that this user may run, an empty or relative entry counting from
// here. here is the start directory's host path, or null when it cannot be
// named (a relative answer then fails). Writes the host path into out
// (4096 bytes) and returns its length, or 0 when there is none.
int StartedPath(const char* argv0, const char* here, const char* path, char* out);

#endif
