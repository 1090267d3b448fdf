// mkdemo: writes the fourteen files of a demo Quarnel release into a
// directory. The files are made up but look and compress like the real kind:
// program files with an MZ header, code-like byte patterns, string tables and
// zero runs; text files with DOS line ends. The output depends on nothing but
// these sources: a fixed-seed generator, no clock, no locale.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "container/layout.h"
#include "doc.h"
#include "helptext.h"
#include "messages.h"
#include "programs.h"
#include "textfiles.h"
#include "zipwriter.h"

namespace fs = std::filesystem;

namespace {

using namespace demo;

// Sizes of the program files: about what a compiler of the day would make of
// the product.
constexpr size_t QnSize = 431217, UtilSize = 162893;
// The four entries belong to overlays 1, 3, 4 and 5, in that order; there is no overlay 2, so the
// index is not the overlay number. OverlayFile cuts or fills to exactly these sizes.
constexpr size_t OverlaySize[4] = {148224, 104361, 65926, 125583};

Bytes ReleaseFile(int n) {
  switch (n) {
    case 1: return StandInProgram(ProgramFile(0x51E1, QnSize, QnMessages, 112));
    case 2: return ProgramFile(0x5107, UtilSize, UtilMessages, 40);
    case 3: return OverlayFile(0x0131 + 1, OverlaySize[0], 1);
    case 4: return OverlayFile(0x0131 + 3, OverlaySize[1], 3);
    case 5: return OverlayFile(0x0131 + 4, OverlaySize[2], 4);
    case 6: return OverlayFile(0x0131 + 5, OverlaySize[3], 5);
    case 7: return StoredZip(McMembers());
    case 8: return FileList();
    case 9: return CostTable();
    case 10: return OrderForm(Regions[0]);
    case 11: return OrderForm(Regions[1]);
    case 12: return OrderForm(Regions[2]);
    case 13: return NetworkList();
    default: return HelpText();
  }
}

Bytes ReadMe() {
  Doc d;
  d.Line("Quarnel 1063 - Pelworth Edition - demonstration release");
  d.Line();
  d.Para(
      "QN-1063Z.EXE installs Quarnel. Run it without parameters from the directory that holds "
      "this ZIP file, type AGREE to accept the terms, let it test QN-1063Z.ZIP, and name the "
      "directory to install into. An earlier release found there is upgraded and its "
      "configuration kept.");
  d.Line();
  d.Para("This is a demonstration: the program files are made up and do nothing.");
  return d.out;
}

// Replaces a file that is already there. Binary mode is needed both for the program files and to
// keep the CR LF pairs of the texts as they are. When a write fails, the part already written
// stays on the disk.
bool WriteFile(const fs::path& path, const Bytes& data) {
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = fwrite(data.data(), 1, data.size(), f) == data.size();
  // A full disk may show only when the buffer is flushed, so the result of fclose counts too. It
  // stands first, so the file is closed even after a short write. Empty data counts as success.
  return (fclose(f) == 0) && ok;
}

const char Usage[] =
    "usage: mkdemo DIR            write the fourteen demo release files into DIR\n       mkdemo "
    "--readme FILE  write the README.TXT of the demo release ZIP file\n       mkdemo "
    "--help         show this text\nThe output is the same, byte for byte, on every run.\n";

// Returns the exit code so that main can report and leave in one statement. Code 1 means that
// something could not be written; wrong arguments give 2.
int Fail(const std::string& message) {
  fprintf(stderr, "mkdemo: %s\n", message.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && (!strcmp(argv[1], "--help") || !strcmp(argv[1], "-h"))) {
    fputs(Usage, stdout);
    return 0;
  }
  if (argc == 3 && !strcmp(argv[1], "--readme")) {
    if (!WriteFile(argv[2], ReadMe()))
      return Fail(std::string("cannot write ") + argv[2] + ": " + strerror(errno));
    return 0;
  }
  if (argc != 2 || argv[1][0] == '-') {
    fputs(Usage, stderr);
    return 2;
  }
  fs::path dir = argv[1];
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec || !fs::is_directory(dir)) return Fail("cannot make directory " + dir.string());
  for (int n = 1; n <= EntryCount; n++) {
    fs::path path = dir / ReleaseFileNames[n - 1];
    if (!WriteFile(path, ReleaseFile(n)))
      return Fail("cannot write " + path.string() + ": " + strerror(errno));
  }
  return 0;
}
