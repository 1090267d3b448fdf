// The installer's extraction as the static installer runs it: ExtractEntry 1
// to 14 from the code of qninstall, compiled and linked as qninstall is
// (musl, statically), so that bench_extract can time the static build's own
// system-call wrappers beside its in-process run.
//
//   bench_extract_static INSTALLER-FILE OUTPUT-DIR
#include <unistd.h>

#include "extract_all.h"

int main(int argc, char** argv) {
  if (argc != 3 || chdir(argv[2]) != 0) return 2;
  static Kit kit;
  static ContainerState c;
  KitInitHeadless(kit);
  return ExtractAll(kit, c, T(argv[1])) ? 0 : 1;
}
