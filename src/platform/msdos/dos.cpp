// DOS services through int 21h: the installer's own platform, nothing
// mapped. Names go to DOS as they are, with a terminating zero byte; errors
// come back as DOS reports them. A critical error (a drive not ready) fails
// the call through the stub's int 24h handler, so it too is a result code.
#include <string.h>

#include "platform/dos.h"
#include "platform/msdos/machine.h"

namespace {

// The name as DOS takes it; false when it holds a zero byte, which would
// cut it to name something else.
bool Z(const Text& name, char* out) {
  for (int i = 0; i < name.len; i++)
    if (name.ch[i] == 0) return false;
  ToZ(name, out);
  return true;
}

// An open, create or similar call on a name: AX on success, else the error
// negated.
int16_t HandleCall(const Text& name, uint8_t ah, uint8_t al, uint16_t cx) {
  char z[256];
  if (!Z(name, z)) return -DosPathNotFound;
  DosRegs r = Regs(ah, al);
  r.cx = cx;
  r.dx = Near(z);
  return Dos(r) ? (int16_t)r.ax : (int16_t) - (int16_t)r.ax;
}

uint8_t NameCall(const Text& name, uint8_t ah) {
  char z[256];
  if (!Z(name, z)) return DosPathNotFound;
  DosRegs r = Regs(ah);
  r.dx = Near(z);
  return Dos(r) ? DosOk : (uint8_t)r.ax;
}

// A wildcard in a name to be made: DOSBox would make "A*B" on its host,
// DOS itself refuses it.
bool Wild(const Text& name) {
  for (int i = 0; i < name.len; i++)
    if (name.ch[i] == '*' || name.ch[i] == '?') return true;
  return false;
}

uint16_t Transfer(uint8_t ah, int16_t handle, uint16_t count, uint16_t seg, uint16_t off) {
  if (handle < 0 || count == 0) return 0;  // a write of 0 bytes would cut the file
  DosRegs r = Regs(ah);
  r.bx = (uint16_t)handle;
  r.cx = count;
  r.dx = off;
  r.ds = seg;
  return Dos(r) ? r.ax : 0;
}

}  // namespace

// What DOS writes into. Each buffer holds the longest answer any DOS gives:
// a path of up to 255 characters and its zero byte (DOSBox stops at 80,
// real DOS at 64 for a current directory and 128 for a qualified name), and
// the 43 bytes of a search record. The guard bytes after each stay ours: the
// probe build fills all of them at start and reports at exit how far each
// answer reached.
enum : uint16_t { PathAnswer = 256, SearchAnswer = 43, AnswerGuard = 16 };
struct Answers {
  uint8_t dir[PathAnswer + AnswerGuard];
  uint8_t name[PathAnswer + AnswerGuard];
  uint8_t dta[SearchAnswer + AnswerGuard];
};
extern "C" {
Answers qn_answers;
// For the probe: where each buffer starts, its size, and its size with the
// guard; a null start ends the list.
struct AnswerPlace {
  uint8_t* at;
  uint16_t size, room;
};
extern const AnswerPlace qn_answer_places[];
const AnswerPlace qn_answer_places[] = {{qn_answers.dir, PathAnswer, sizeof qn_answers.dir},
                                        {qn_answers.name, PathAnswer, sizeof qn_answers.name},
                                        {qn_answers.dta, SearchAnswer, sizeof qn_answers.dta},
                                        {nullptr, 0, 0}};
}

// ---- Handles -----------------------------------------------------------------

// Access read and write, or read only; sharing deny-none.
int16_t DosOpen(const Text& name) { return HandleCall(name, 0x3D, 0x42, 0); }
int16_t DosOpenRead(const Text& name) { return HandleCall(name, 0x3D, 0x40, 0); }
int16_t DosCreate(const Text& name) {
  return Wild(name) ? -DosPathNotFound : HandleCall(name, 0x3C, 0, 0x20);
}

void DosSeek(int16_t handle, int32_t offset) {
  DosRegs r = Regs(0x42, 0);
  r.bx = (uint16_t)handle;
  r.cx = (uint16_t)((uint32_t)offset >> 16);
  r.dx = (uint16_t)offset;
  Dos(r);
}

uint16_t DosRead(int16_t handle, uint16_t count, void* buffer) {
  return Transfer(0x3F, handle, count, qn_near_segment, Near(buffer));
}
uint16_t DosWrite(int16_t handle, uint16_t count, const void* buffer) {
  return Transfer(0x40, handle, count, qn_near_segment, Near(buffer));
}
uint16_t DosRead(int16_t handle, uint16_t count, FarByte* buffer) {
  return Transfer(0x3F, handle, count, qn_far_segment, (uint16_t)(uintptr_t)buffer);
}
uint16_t DosWrite(int16_t handle, uint16_t count, const FarByte* buffer) {
  return Transfer(0x40, handle, count, qn_far_segment, (uint16_t)(uintptr_t)buffer);
}

void DosClose(int16_t handle) {
  if (handle < 0) return;
  DosRegs r = Regs(0x3E);
  r.bx = (uint16_t)handle;
  Dos(r);
}

// ---- Files and directories -------------------------------------------------

uint8_t DosErase(const Text& name) { return NameCall(name, 0x41); }
uint8_t DosMakeDir(const Text& name) { return Wild(name) ? DosPathNotFound : NameCall(name, 0x39); }

uint8_t DosRename(const Text& from, const Text& to) {
  char a[256], b[256];
  if (!Z(from, a) || !Z(to, b) || Wild(to)) return DosPathNotFound;
  DosRegs r = Regs(0x56);
  r.dx = Near(a);
  r.di = Near(b);
  return Dos(r) ? DosOk : (uint8_t)r.ax;
}

static uint8_t CurrentDrive() {
  DosRegs r = Regs(0x19);
  Dos(r);
  return (uint8_t)r.ax;
}

uint8_t DosChangeDir(const Text& name) {
  int n = name.len;
  if (n >= 2 && name.ch[1] == ':') {
    uint8_t d = (uint8_t)((name.ch[0] | 0x20) - 'a');
    DosRegs r = Regs(0x0E);
    r.dx = d;
    Dos(r);
    if (CurrentDrive() != d) return DosInvalidDrive;  // a missing drive: nothing changed
    if (n == 2) return DosOk;
  }
  if (n == 0) return DosOk;
  return NameCall(name, 0x3B);
}

uint8_t DosCurrentDir(Text& out) {
  uint8_t* dir = qn_answers.dir;
  out.len = 0;
  DosRegs r = Regs(0x47);
  r.si = Near(dir);
  if (!Dos(r)) return DosPathNotFound;
  // With the drive, colon and backslash before it, it must fit a Text.
  int n = (int)strnlen((const char*)dir, PathAnswer);
  if (n > 252) return DosPathNotFound;
  out = T("C:\\");
  out.ch[0] = (uint8_t)('A' + CurrentDrive());
  out = Cat(out, TextOf(dir, n));
  return DosOk;
}

uint8_t DosFindFirst(const Text& pattern, uint8_t attributes, DosFound& out) {
  uint8_t* dta = qn_answers.dta;
  char z[256];
  if (!Z(pattern, z)) return DosPathNotFound;
  DosRegs r = Regs(0x1A);
  r.dx = Near(dta);
  Dos(r);
  r = Regs(0x4E);
  r.cx = attributes;
  r.dx = Near(z);
  // The DTA stays ours: nothing else searches.
  if (!Dos(r)) return (uint8_t)r.ax;
  int32_t size;
  memcpy(&size, dta + 0x1A, 4);
  out.size = size < 0 ? 0x7FFFFFFF : size;
  out.name = TextOf(dta + 0x1E, (int)strnlen((const char*)dta + 0x1E, 13));
  out.hostName = out.name;
  return DosOk;
}

int32_t DosFreeSpace(int32_t& unit) {
  DosRegs r = Regs(0x36);
  Dos(r);
  // A cluster: sectors per cluster times bytes per sector.
  unit = (int32_t)((uint32_t)r.ax * r.cx);
  if (r.ax == 0xFFFF) return 0;  // no such drive
  uint64_t bytes = (uint64_t)(uint32_t)unit * r.bx;
  return bytes > 0x7FFFFFFF ? 0x7FFFFFFF : (int32_t)bytes;
}

// ---- Environment, the program and programs ---------------------------------

namespace {

// The environment block, read through a small window.
struct EnvReader {
  uint16_t seg;
  uint16_t at = 0xFFFF;  // offset of buf[0]
  uint8_t buf[64];
  uint8_t Byte(uint16_t off) {
    if (off - at >= sizeof buf) {
      at = off;
      CopyFromSegment(buf, seg, off, sizeof buf);
    }
    return buf[off - at];
  }
};

uint16_t EnvSegment() {
  uint16_t seg;
  CopyFromSegment(&seg, qn_psp, 0x2C, 2);
  return seg;
}

// Offset of the string after the one at off (past its zero byte).
uint16_t NextString(EnvReader& e, uint16_t off) {
  while (e.Byte(off) && off < 0x7FFF) off++;
  return (uint16_t)(off + 1);
}

}  // namespace

void DosGetEnv(const char* name, Text& out) {
  EnvReader e;
  e.seg = EnvSegment();
  int n = (int)strlen(name);
  out.len = 0;
  for (uint16_t off = 0; e.Byte(off); off = NextString(e, off)) {
    int i = 0;
    while (i < n && e.Byte((uint16_t)(off + i)) == (uint8_t)name[i]) i++;
    if (i < n || e.Byte((uint16_t)(off + n)) != '=') continue;
    for (uint16_t p = (uint16_t)(off + n + 1); e.Byte(p); p++) {
      if (out.len == 255) {  // cut, it would name something else
        out.len = 0;
        return;
      }
      AddChar(out, e.Byte(p));
    }
    return;
  }
}

// The name after the environment is the parent's spelling, which may be
// relative to the start directory; qualified here, once, it still names
// this file after the install-directory screen has changed directory.
void DosOwnPath(Text& out) {
  EnvReader e;
  e.seg = EnvSegment();
  uint16_t off = 0;
  while (e.Byte(off)) off = NextString(e, off);
  off = (uint16_t)(off + 3);  // the block's closing zero, then a count word
  char given[256];
  int n = 0;
  while (uint8_t c = e.Byte(off++)) {
    if (n == 255) break;  // cut: it would name something else
    given[n++] = (char)c;
  }
  given[n] = 0;
  out.len = 0;
  DosRegs r = Regs(0x60);
  r.si = Near(given);
  r.di = Near(qn_answers.name);
  // An empty or failing name opens nothing, and the run is refused.
  if (n == 0 || n == 255 || !Dos(r)) return;
  int len = (int)strnlen((const char*)qn_answers.name, PathAnswer);
  if (len < 256) out = TextOf(qn_answers.name, len);
}

int DosParamCount() {
  uint8_t tail[128];
  CopyFromSegment(tail, qn_psp, 0x80, sizeof tail);
  int count = 0;
  bool word = false;
  for (int i = 1; i <= tail[0] && i < 128 && tail[i] != '\r'; i++) {
    bool blank = tail[i] == ' ' || tail[i] == '\t';
    if (!blank && !word) count++;
    word = !blank;
  }
  return count;
}

void DosExec(const Text& path, const Text& tail) {
  char prog[256];
  if (path.len == 0 || !Z(path, prog)) return;
  // The tail as DOS passes it: a count, a blank, the words, a carriage return.
  uint8_t line[128];
  int n = tail.len < 125 ? tail.len : 125;
  line[0] = (uint8_t)(n + 1);
  line[1] = ' ';
  memcpy(line + 2, tail.ch, n);
  line[n + 2] = '\r';
  struct __attribute__((packed)) {
    uint16_t env;  // 0: a copy of ours
    uint16_t tailOff, tailSeg;
    uint16_t fcb1Off, fcb1Seg, fcb2Off, fcb2Seg;
  } block = {0, Near(line), qn_near_segment, 0x5C, qn_psp, 0x6C, qn_psp};
  ExecProgram(prog, &block);
}

// ---- Date and time -----------------------------------------------------------

uint8_t DosSetFileTime(int16_t handle, uint16_t date, uint16_t time) {
  DosRegs r = Regs(0x57, 1);
  r.bx = (uint16_t)handle;
  r.cx = time;
  r.dx = date;
  return Dos(r) ? DosOk : (uint8_t)r.ax;
}

uint8_t DosGetFileTime(int16_t handle, uint16_t& date, uint16_t& time) {
  DosRegs r = Regs(0x57, 0);
  r.bx = (uint16_t)handle;
  if (!Dos(r)) return (uint8_t)r.ax;
  time = r.cx;
  date = r.dx;
  return DosOk;
}

// ---- Text files ------------------------------------------------------------

void TextOpenRead(TextFile& f, const Text& name) { TextStart(f, DosOpenRead(name)); }

void TextClose(TextFile& f) {
  DosClose(f.handle);
  f.result = f.handle < 0 ? DosInvalidHandle : DosOk;
  f.handle = -1;
}
