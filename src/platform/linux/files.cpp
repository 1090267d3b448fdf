// The Linux layer's files and directories: erased, renamed, made.
#include "platform/linux/host.h"

#include <stdio.h>  // rename() only
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace host;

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
