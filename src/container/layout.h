// Where things lie in an installer file. Shared by the installer and the
// packing tool, which must agree byte for byte.
#pragma once
#include <stdint.h>

enum : int32_t {
  ContainerOffset = 46000,  // the program must end before this
  HeaderSize = 298,
  HeadSize = ContainerOffset + HeaderSize,  // 46,298: program, fill, header
  EntryCount = 14,
  NameFieldSize = 13,  // length byte + 12 characters
  HdrTotalSize = 0,
  HdrEntryNames = 4,
  HdrEntrySizes = 4 + EntryCount * NameFieldSize,    // 186
  HdrEntryOffsets = HdrEntrySizes + EntryCount * 4,  // 242
  // Each header byte is XORed with the file byte this far before it. The
  // key bytes (offsets 5,500 to 5,797) lie inside the program's code, never
  // in the zero fill, so any program change rescrambles the header.
  HeaderKeyDistance = 40500,
  // Entry n is XORed with the file byte at EntryKeyBase + n * EntryKeyStride,
  // again inside the program's code (offsets 4,731 to 6,486).
  EntryKeyBase = 4596,
  EntryKeyStride = 135,
  // A program must be at least this long for every key byte to be its own.
  MinProgramSize = EntryKeyBase + EntryCount * EntryKeyStride + 1,
};

inline int32_t EntryKeyPosition(int n) { return EntryKeyBase + n * EntryKeyStride; }

// The release's own time stamp, which every file the installer writes
// carries: packed as DOS packs them. The build, the demo and the tests read
// the two numbers from here.
enum : uint16_t {
  ReleaseStampDate = 6265,  // 25 March 1992
  ReleaseStampTime = 2080,  // 01:01:00
};

// The release files, entry 1 first; the installer writes these names and
// the packing tool reads them. The one list of them: the build, the demo and
// the tests read it from here, one "NAME.EXT", a line.
// clang-format off
inline constexpr const char* ReleaseFileNames[EntryCount] = {
    "QN.EXE",
    "QNUTIL.EXE",
    "QN01.131",
    "QN03.131",
    "QN04.131",
    "QN05.131",
    "MCFILES.ZIP",
    "MCFILES.LST",
    "USA-EAST.COS",
    "ORDER-QN.USA",
    "ORDER-QN.EUR",
    "ORDER-QN.AUS",
    "QNNET.066",
    "QNHELP.TXT",
};
// clang-format on
