// The release's program files: MZ programs and overlays whose bytes look and
// compress like the code a compiler of the day made.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include "bytes.h"

namespace demo {

// An MZ program of exactly size bytes, its string table made of messages
// (ending with nullptr) and the configuration keywords.
Bytes ProgramFile(uint64_t seed, size_t size, const char* const* messages, int relocs);

// b with a real DOS program at its front that prints one line and ends.
Bytes StandInProgram(Bytes b);

// An overlay file: a small header of its own, a segment table, code and a
// string table.
Bytes OverlayFile(uint64_t seed, size_t size, int number);

}  // namespace demo
