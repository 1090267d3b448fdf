// The release container appended to the installer file: header access and
// entry extraction. Whether a header fits its file (its total size against
// the file's) is the main sequence's start-up check.
#pragma once
#include <stdint.h>

#include "container/layout.h"
#include "platform/far.h"
#include "platform/kit.h"
#include "platform/text.h"

// The installer-file state that the main sequence owns.
struct ContainerState {
  int16_t ContainerHandle;                      // own file, or a DOS error negated
  FarBlock<HeadSize, HeadPlace> InstallerHead;  // first 46,298 bytes of the file
  int32_t ProgressTotal;                        // whole of the progress scale
  int32_t ProgressRemaining;                    // bytes still to be written
};

// A name field: length byte and 12 characters.
struct NameField {
  uint8_t len;
  char ch[12];
};
// The names the entries are written under, made from ReleaseFileNames when
// the installer is compiled: EntryNameTable[n] for entry n = 1..14 (entry 0
// is never used).
struct EntryNames {
  NameField entry[EntryCount + 1];
  constexpr const NameField& operator[](int n) const { return entry[n]; }
};
extern const EntryNames EntryNameTable;

// Unscrambles (or scrambles: it is its own inverse) the header in a head
// copy of HeadSize bytes.
void UnscrambleHeader(FarByte* head);
// Little-endian signed 32-bit field at offset off of the header.
int32_t HeaderField(const FarByte* head, int off);
int32_t TotalSize(const FarByte* head);
int32_t EntrySize(const FarByte* head, int n);    // n = 1..14
int32_t EntryOffset(const FarByte* head, int n);  // n = 1..14

// Reads the head from the open handle. Returns the count DOS reported.
int32_t ReadHead(ContainerState& c);

// Copies entry n into a file of the current directory named
// EntryNameTable[n], advancing the progress bar after every chunk. Returns
// true when the file was created and every byte read was written.
bool ExtractEntry(Kit& k, ContainerState& c, int n);

// Bar cells for the current counters, 0 to 57.
uint8_t ProgressCells(const ContainerState& c);
