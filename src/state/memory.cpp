// The install memory: read at start-up, written when the install directory
// is confirmed and again into it after the extraction.
#include "state/memory.h"

#include "platform/dos.h"

namespace {

const char InstallMemoryName[] = "QUARNEL.INS";

}  // namespace

void RecallInstallMemory(Installer& s) {
  TextFile f;
  TextOpenRead(f, T(InstallMemoryName));
  if (f.result != DosOk) return;
  if (!TextEof(f)) TextReadLine(f, s.ReleaseDir);
  if (!TextEof(f)) TextReadLine(f, s.InstallDir);
  TextClose(f);
}

void SaveInstallMemory(Installer& s) {
  TextFile f;
  TextCreate(f, T(InstallMemoryName));
  if (f.result != DosOk) return;
  TextWrite(f, s.ReleaseDir);
  TextWriteLn(f);
  TextWrite(f, s.InstallDir);
  TextWriteLn(f);
  TextClose(f);
}
