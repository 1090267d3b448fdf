// Text files over the handle operations: the same on every platform. Each
// layer opens a file for reading and closes one in its own way (the Linux
// layer follows no link, and reports what close says).
#include "platform/dos.h"

void TextStart(TextFile& f, int16_t handle) {
  f.handle = handle < 0 ? (int16_t)-1 : handle;
  f.result = (uint8_t)(handle < 0 ? -handle : 0);
  f.pos = f.end = 0;
  f.taken = 0;
}

void TextCreate(TextFile& f, const Text& name) { TextStart(f, DosCreate(name)); }

namespace {

// Whether a byte is waiting, reading the next block when the buffer is spent.
bool Fill(TextFile& f) {
  if (f.pos < f.end) return true;
  if (f.handle < 0) {
    f.result = DosInvalidHandle;
    return false;
  }
  // A short read is the end: nothing added to the file later is read, and
  // a regular file of any size ends within DOS's 2 GB.
  if (f.taken >> 31) return false;
  f.pos = 0;
  f.end = (uint16_t)DosRead(f.handle, sizeof f.buf, f.buf);  // at most the buffer
  f.taken = f.end == sizeof f.buf ? f.taken + f.end : ~0u;
  return f.end > 0;
}

// An empty text writes nothing and succeeds: every layer's DosWrite moves
// no byte for a count of 0 (on DOS a write of 0 bytes would cut the file).
void Put(TextFile& f, const void* p, uint16_t n) {
  if (f.handle < 0)
    f.result = DosInvalidHandle;
  else
    f.result = DosWrite(f.handle, n, p) == n ? DosOk : DosAccessDenied;
}

}  // namespace

bool TextEof(TextFile& f) { return !Fill(f); }

void TextReadLine(TextFile& f, Text& line) {
  line.len = 0;
  while (Fill(f)) {
    uint8_t c = f.buf[f.pos++];
    if (c == '\n') break;
    if (c == '\r') {
      if (Fill(f) && f.buf[f.pos] == '\n') f.pos++;
      break;
    }
    AddChar(line, c);  // past 255 the rest of the line is skipped
  }
}

void TextWrite(TextFile& f, const Text& t) { Put(f, t.ch, t.len); }
void TextWriteLn(TextFile& f) { Put(f, "\r\n", 2); }
