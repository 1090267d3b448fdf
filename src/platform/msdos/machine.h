// The DOS layer's way to the machine: DOS through int 21h, other segments,
// and the BIOS services it calls. Only the files of this folder include it.
#pragma once
#include <stdint.h>

// Registers in and out of an int 21h call.
struct DosRegs {
  uint16_t ax, bx, cx, dx, si, di, ds, es;
};

extern "C" {
// Segments, set by the entry stub: the PSP, the program's own segment, the
// far one, and the video memory's (which the kit chooses).
extern uint16_t qn_psp, qn_near_segment, qn_far_segment, qn_video_segment;

// Calls DOS; returns the flags, the carry set on an error (AX the code).
uint16_t Int21(DosRegs* r);
void CopyFromSegment(void* to, uint16_t seg, uint16_t off, uint16_t n);
void CopyToSegment(uint16_t seg, uint16_t off, const void* from, uint16_t n);
// Function 4B00h with the program's path and the parameter block.
void ExecProgram(const char* path, void* block);
}

// A register set for function ah, with DS and ES on our own segment.
inline DosRegs Regs(uint8_t ah, uint8_t al = 0) {
  DosRegs r{};
  r.ax = (uint16_t)(ah << 8 | al);
  r.ds = r.es = qn_near_segment;
  return r;
}
// Calls DOS; true when it reports no error.
inline bool Dos(DosRegs& r) { return !(Int21(&r) & 1); }

// A near pointer as the 16-bit offset DOS takes.
inline uint16_t Near(const void* p) { return (uint16_t)(uintptr_t)p; }
