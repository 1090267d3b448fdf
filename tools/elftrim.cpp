// elftrim FILE: drops what a stripped ELF executable keeps only for tools
// (the section header table and the section names) by cutting the file after
// its last loaded byte. The loader reads program headers alone.
//
// The build runs it on the build host, whatever machine the program is for:
// both classes (32- and 64-bit) and both byte orders are read field by field.
// A file it cannot read as an executable, or one cut short, is refused with
// a message and left as it was.
#include <errno.h>
#include <limits.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "toolkit.h"

namespace {

const char Usage[] =
    "usage: elftrim FILE   cut the stripped ELF executable FILE after its last loaded byte\n"
    "                      (a symbolic link trims the file it names)\n"
    "       elftrim --version\n"
    "Exit status: 0 trimmed, 1 refused (the file is left as it was), 2 wrong usage.\n";

// Where the fields elftrim needs lie, for one ELF class.
struct Layout {
  int ehsize;                  // size of the file header
  int phoff, shoff, wordSize;  // e_phoff, e_shoff and their width
  int phentsize, phnum, shnum, shstrndx;
  int phdrSize, pOffset, pFilesz;  // one program header and its fields
};
const Layout Elf32 = {52, 28, 32, 4, 42, 44, 48, 50, 32, 4, 16};
const Layout Elf64 = {64, 32, 40, 8, 54, 56, 60, 62, 56, 8, 32};

struct Field {
  bool big;  // most significant byte first
  uint64_t Get(const uint8_t* p, int n) const {
    uint64_t v = 0;
    for (int i = 0; i < n; i++) v = v << 8 | p[big ? i : n - 1 - i];
    return v;
  }
  void Put(uint8_t* p, int n, uint64_t v) const {
    for (int i = 0; i < n; i++, v >>= 8) p[big ? n - 1 - i : i] = static_cast<uint8_t>(v);
  }
};

// Whether bytes [from, to) of the file meet the n bytes at field.
bool Meets(uint64_t from, uint64_t to, int field, int n) {
  return from < static_cast<uint64_t>(field + n) && to > static_cast<uint64_t>(field);
}

// Trims the file at path (already resolved through links). Returns the
// reason it is refused, or "".
std::string Trim(const std::string& path) {
  struct stat st;
  std::string why;
  toolkit::Fd fd = toolkit::OpenRegular(path, st, why);
  if (!fd.ok()) return why;
  uint64_t size = static_cast<uint64_t>(st.st_size);

  uint8_t eh[64] = {};
  if (size < 16 || !toolkit::ReadAt(fd.get(), eh, 16, 0, why) ||
      memcmp(eh,
             "\x7f"
             "ELF",
             4))
    return "not an ELF file";
  if (eh[4] != 1 && eh[4] != 2)
    return "unknown ELF class " + std::to_string(eh[4]) + " (neither 32- nor 64-bit)";
  if (eh[5] != 1 && eh[5] != 2) return "unknown ELF byte order " + std::to_string(eh[5]);
  if (eh[6] != 1) return "unknown ELF version " + std::to_string(eh[6]);
  const Layout& L = eh[4] == 1 ? Elf32 : Elf64;
  const Field f{eh[5] == 2};
  const uint64_t ehsize = static_cast<uint64_t>(L.ehsize),
                 phdrSize = static_cast<uint64_t>(L.phdrSize);
  if (size < ehsize || !toolkit::ReadAt(fd.get(), eh, ehsize, 0, why))
    return "cut short inside the ELF header";

  uint64_t type = f.Get(eh + 16, 2);
  if (type != 2 && type != 3) return "not an executable (ELF type " + std::to_string(type) + ")";
  uint64_t phoff = f.Get(eh + L.phoff, L.wordSize);
  uint64_t phnum = f.Get(eh + L.phnum, 2);
  if (phnum == 0 || phnum == 0xFFFF) return "no program headers it can read";
  if (f.Get(eh + L.phentsize, 2) != phdrSize) return "program headers of an unknown size";
  uint64_t tableEnd = phoff + phnum * phdrSize;
  if (phoff > size || tableEnd > size) return "cut short: the program headers reach past its end";
  // Clearing a field the loader reads as part of a program header would
  // change a segment, and the cut below is measured from those headers.
  if (Meets(phoff, tableEnd, L.shoff, L.wordSize) || Meets(phoff, tableEnd, L.shnum, 2) ||
      Meets(phoff, tableEnd, L.shstrndx, 2))
    return "the program headers overlap the section header fields of the ELF header";

  // The file keeps everything up to the last byte any segment loads.
  uint64_t end = tableEnd > ehsize ? tableEnd : ehsize;
  for (uint64_t i = 0; i < phnum; i++) {
    uint8_t ph[56];
    if (!toolkit::ReadAt(fd.get(), ph, phdrSize, static_cast<int64_t>(phoff + i * phdrSize), why))
      return why;
    uint64_t offset = f.Get(ph + L.pOffset, L.wordSize), filesz = f.Get(ph + L.pFilesz, L.wordSize);
    if (offset > size || filesz > size - offset)
      return "cut short: segment " + std::to_string(i) + " reaches past its end (" +
             std::to_string(size) + " bytes)";
    if (offset + filesz > end) end = offset + filesz;
  }

  std::vector<uint8_t> kept(end);
  if (!toolkit::ReadAt(fd.get(), kept.data(), kept.size(), 0, why)) return why;
  f.Put(kept.data() + L.shoff, L.wordSize, 0);
  f.Put(kept.data() + L.shnum, 2, 0);
  f.Put(kept.data() + L.shstrndx, 2, 0);
  toolkit::Replacement out;
  if (!out.Begin(path, why) || !out.Write(kept.data(), kept.size(), why) ||
      !out.Commit(st.st_mode & 07777, &st, why))
    return "cannot write: " + why + " (the file is unchanged)";
  return "";
}

}  // namespace

int main(int argc, char** argv) {
  toolkit::Start("elftrim");
  toolkit::Args args;
  int status = toolkit::ParseArgs(argc, argv, Usage, {}, args);
  if (status >= 0) return status;
  if (args.operands.size() != 1) return toolkit::UsageError("expected one FILE");
  const std::string& path = args.operands[0];
  char real[PATH_MAX];
  if (!realpath(path.c_str(), real))
    return toolkit::Refuse(path, "cannot read: " + toolkit::Reason(errno));
  std::string why = Trim(real);
  return why.empty() ? 0 : toolkit::Refuse(path, why);
}
