// What the Linux layer's DOS services offer beyond dos.h, for this build's
// tests, and what its DOS files (drives, names, errors, handles, files,
// search, own path) share among themselves.
#pragma once
#include <stdint.h>
#include <sys/stat.h>

#include "platform/dos.h"
#include "platform/text.h"

// Host path for a DOS name (the resolution every DOS service uses). Returns
// false for a missing drive. out holds at least 4096 bytes.
bool DosHostPath(const Text& name, char* out, int size);

// DosParamCount finds the parameters where the kernel laid them out at the
// start: argc, the argv pointers, a null, then the environment, where
// environ points until the environment is changed (the installer never
// changes it). A test puts its own in place by pointing environ at the
// environment part of a block laid out the same way.

namespace host {

enum : int { PathMax = 4096, DriveC = 2 };

inline bool IsSep(uint8_t c) { return c == '\\' || c == '/'; }
inline uint8_t Upper(uint8_t c) { return c >= 'a' && c <= 'z' ? (uint8_t)(c - 32) : c; }

// ---- drives.cpp
extern uint8_t curDrive;  // 0 is A:
// The working directory's host path into out (PathMax bytes); false when it
// cannot be named (removed, outside the root, deeper than PathMax).
bool Cwd(char* out);
// The host directory of drive d's root without a trailing '/' ("" for '/'):
// its length, or -1 for a missing drive.
int Root(int d, char* out);
// The host path of drive d's current directory, "" for '/': its length, or
// -1 for a missing drive or a current directory that cannot be named.
int DriveDir(int d, char* out);

// ---- names.cpp
// The host path of a DOS name: DosOk, DosInvalidDrive or DosPathNotFound.
uint8_t Host(const Text& name, char* out, int size);
// The first entry of the directory path names up to name (which follows a
// '/') that matches the c bytes at name: letters in either case, or, given
// st, as a pattern and an ordinary file, whose status goes to st. Its name
// is written over name. 1 found, 0 not, -1 the directory cannot be read.
int Scan(char* path, char* name, int c, struct stat* st);
// Whether the name s matches the n bytes of pattern p, DOS-like.
bool Wild(const char* s, const uint8_t* p, int n);

// ---- errors.cpp
// The DOS code for errno after a host call on path.
uint8_t Fail(char* path);
// DosOk for a host call that returned 0, else the code for its errno.
uint8_t Done(int r, char* path);
// Read-only: this user cannot write it, or nobody may (root sees it too).
bool ReadOnly(const char* path, const struct stat& st);

// ---- handles.cpp
// The file name opened with the open flags: a handle, or a DOS code negated.
int16_t OpenAs(const Text& name, int flags);

}  // namespace host
