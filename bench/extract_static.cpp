// The installer's extraction as the static installer runs it: ExtractEntry 1
// to 14 from the code of qninstall, compiled and linked as qninstall is
// (musl, statically), so that bench_extract can time the static build's own
// system-call wrappers beside its in-process run.
//
//   bench_extract_static INSTALLER-FILE OUTPUT-DIR
#include <unistd.h>

#include "container/container.h"
#include "platform/dos.h"
#include "platform/kit.h"

int main(int argc, char** argv) {
  if (argc != 3 || chdir(argv[2]) != 0) return 2;
  static Kit kit;
  static ContainerState c;
  KitInitHeadless(kit);
  c.ContainerHandle = DosOpenRead(T(argv[1]));
  if (c.ContainerHandle < 0 || ReadHead(c) != HeadSize) return 1;
  UnscrambleHeader(c.InstallerHead);
  c.ProgressTotal = TotalSize(c.InstallerHead);
  c.ProgressRemaining = c.ProgressTotal - EntryOffset(c.InstallerHead, 1);
  bool ok = true;
  for (int n = 1; n <= EntryCount; n++) ok = ExtractEntry(kit, c, n) && ok;
  DosClose(c.ContainerHandle);
  return ok && c.ProgressRemaining == 0 ? 0 : 1;
}
