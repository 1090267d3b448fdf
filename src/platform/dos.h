// DOS services: the calls the installer makes of its operating system,
// with DOS's meanings on every platform (the DOS layer asks DOS itself; the
// Linux layer maps them onto the host, as the heads of its files say:
// linux/names.cpp for names and drives).
//
// Names are DOS paths: an optional drive letter and colon, components
// separated by '\' or '/', '.' and '..' as in DOS. A name holding a NUL is no
// name (path not found).
//
// Handle operations return a handle (0 or more) or a DOS error code negated.
// Nothing here aborts the program.
#pragma once
#include <stdint.h>

#include "platform/far.h"
#include "platform/text.h"

// DOS error codes.
enum : uint8_t {
  DosOk = 0,
  DosFileNotFound = 2,
  DosPathNotFound = 3,
  DosTooManyFiles = 4,
  DosAccessDenied = 5,
  DosInvalidHandle = 6,
  DosInvalidDrive = 15,
  DosNoMoreFiles = 18,
  DosFileExists = 80,
};

// Handle operations.
int16_t DosOpen(const Text& name);      // read and write
int16_t DosOpenRead(const Text& name);  // read only
int16_t DosCreate(const Text& name);    // an existing file is cut to length 0
void DosSeek(int16_t handle, int32_t offset);
FarSize DosRead(int16_t handle, FarSize count, void* buffer);         // count read; 0 on error
FarSize DosWrite(int16_t handle, FarSize count, const void* buffer);  // count written
void DosClose(int16_t handle);
#ifdef QN_MSDOS
// The same into and out of the far segment.
FarSize DosRead(int16_t handle, FarSize count, FarByte* buffer);
FarSize DosWrite(int16_t handle, FarSize count, const FarByte* buffer);
#endif

// Files and directories; each returns a DOS result code (0 is success).
uint8_t DosErase(const Text& name);
uint8_t DosRename(const Text& from, const Text& to);
uint8_t DosMakeDir(const Text& name);
// With a drive letter, changes the current drive too; a missing drive
// changes nothing. "D:" alone only selects the drive.
uint8_t DosChangeDir(const Text& name);
// Current directory of the current drive: "C:\HOME\ANN", a root as "C:\".
// DosPathNotFound (and out empty) when it cannot be named: removed, deeper
// than the host can name, or longer than a Text.
uint8_t DosCurrentDir(Text& out);

// Find-first directory search (no wildcards needed by the installer; '?' and
// '*' are honoured in the last component all the same). The installer asks
// with DosSearchFiles only: ordinary files, read-only ones too; directories
// never match.
enum : uint8_t { DosSearchFiles = 0x20 };  // the attribute mask: the archive bit
struct DosFound {
  int32_t size;   // file size, at most 2,147,483,647
  Text name;      // the host's name, upper-cased
  Text hostName;  // the host's name as spelled: opens exactly this entry
};
uint8_t DosFindFirst(const Text& pattern, uint8_t attributes, DosFound& out);

// Free bytes of the current drive (the file system of the directory the
// installer is in, named or not) for an unprivileged user, at most 2^31 - 1;
// 0 when the host cannot tell. unit: the drive's allocation unit in bytes
// (what one file takes at least), 0 or less when the host cannot tell.
int32_t DosFreeSpace(int32_t& unit);

// Environment: the value, or empty when unset or longer than a Text.
void DosGetEnv(const char* name, Text& out);

// Runs the host program at path with the tail split at blanks into
// arguments, with the installer's standard streams; waits for it. An empty
// path, or one that cannot be started, runs nothing.
void DosExec(const Text& path, const Text& tail);

// Date and time, packed as DOS packs them (local time).
inline uint16_t DosPackDate(int year, int month, int day) {
  return (uint16_t)((year - 1980) << 9 | month << 5 | day);
}
inline uint16_t DosPackTime(int hours, int minutes, int seconds) {
  return (uint16_t)(hours << 11 | minutes << 5 | seconds / 2);
}
uint8_t DosSetFileTime(int16_t handle, uint16_t date, uint16_t time);
uint8_t DosGetFileTime(int16_t handle, uint16_t& date, uint16_t& time);

// The program's own full path, with a drive letter: a name that opens the
// program file that is running and no other, or empty where the host gives
// none that can be trusted.
void DosOwnPath(Text& out);
// Parameters as DOS counts them: the blank-separated words of the command
// line the program was started with (each layer keeps it from its start).
int DosParamCount();

// Text files: one line at a time, at most 255 characters a line (the rest
// of a longer line is skipped); CR LF and LF both end a line. Each step
// leaves its result code in `result`.
struct TextFile {
  int16_t handle;     // -1 when not open
  uint8_t result;     // last DOS result code
  uint16_t pos, end;  // read buffer window
  uint32_t taken;     // bytes read; from 2^31 on, the end was met
  uint8_t buf[512];
};
void TextOpenRead(TextFile& f, const Text& name);
void TextCreate(TextFile& f, const Text& name);
bool TextEof(TextFile& f);
void TextReadLine(TextFile& f, Text& line);
void TextWrite(TextFile& f, const Text& t);
void TextWriteLn(TextFile& f);  // carriage return, line feed
void TextClose(TextFile& f);
// For the layers' TextOpenRead: the file starts on a handle just opened, or
// on a DOS error code negated.
void TextStart(TextFile& f, int16_t handle);
