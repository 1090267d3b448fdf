// The file work on the container: the head read, and entry extraction (one
// entry of the installer's own file copied into a file of the current
// directory, unscrambled on the way, the bar following).
#include "console/screen.h"
#include "container/container.h"
#include "platform/dos.h"

namespace {

enum : int32_t { ChunkSize = CopyChunkSize };

}  // namespace

int32_t ReadHead(ContainerState& c) {
  return DosRead(c.ContainerHandle, HeadSize, c.InstallerHead);
}

// The counters of a broken header may say anything: done is kept within
// the scale.
uint8_t ProgressCells(const ContainerState& c) {
  if (c.ProgressTotal <= 0) return 0;
  int64_t done = (int64_t)c.ProgressTotal - c.ProgressRemaining;
  return ProgressCellsFor(done < 0                 ? 0
                          : done > c.ProgressTotal ? c.ProgressTotal
                                                   : done,
                          c.ProgressTotal);
}

bool ExtractEntry(Kit& k, ContainerState& c, int n) {
  if (n < 1 || n > EntryCount) return false;
  const NameField& f = EntryNameTable[n];
  Text name = TextOf(f.ch, f.len);
  int16_t out = DosCreate(name);
  if (out < 0) return false;  // nothing to write into: its bytes would only be dropped
  int32_t offset = EntryOffset(c.InstallerHead, n);
  int32_t left = EntrySize(c.InstallerHead, n);
  // A negative size, or an offset no seek can reach, comes only from a
  // broken header: the entry yields an empty file and counts as failed.
  bool whole = left >= 0 && offset >= 0;
  if (!whole) left = 0;
  DosSeek(c.ContainerHandle, offset);
  uint8_t key = c.InstallerHead[EntryKeyPosition(n)];
  // Static: off the stack, and no file bytes.
  static FarBlock<ChunkSize, WorkPlace> buf;
  do {
    FarSize chunk = left > ChunkSize ? (FarSize)ChunkSize : (FarSize)left;
    left -= chunk;
    FarSize got = DosRead(c.ContainerHandle, chunk, buf);
    if (got > chunk) got = chunk;
    XorBlock(buf, buf + got, key);
    FarSize put = DosWrite(out, got, buf);
    int64_t r = (int64_t)c.ProgressRemaining - put;
    c.ProgressRemaining = r < INT32_MIN ? INT32_MIN : (int32_t)r;
    ProgressFill(k, ProgressCells(c));
    // The end of the file or a full disk: whatever follows would be lost or
    // out of place, and an entry reaching past the end must not spin on.
    if (got < chunk || put != got) {
      whole = false;
      break;
    }
  } while (left > 0);
  // Through the handle that wrote it: a file the umask made read-only could
  // not be opened again for its stamp.
  DosSetFileTime(out, ReleaseStampDate, ReleaseStampTime);
  DosClose(out);
  return whole;
}
