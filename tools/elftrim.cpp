// elftrim FILE: drops what a stripped ELF executable keeps only for tools
// (the section header table and the section names) by cutting the file after
// its last loaded byte. The loader reads program headers alone.
//
// The build runs it on the build host, whatever machine the program is for:
// both classes (32- and 64-bit) and both byte orders are read field by field.
// A file it cannot read as an executable, or one cut short, is refused with
// a message and left as it was.
#include <errno.h>
#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

namespace {

const char* path = "";

int Refuse(const std::string& why) {
  fprintf(stderr, "elftrim: %s: %s\n", path, why.c_str());
  return 1;
}

// Where the fields elftrim needs lie, for one ELF class.
struct Layout {
  int ehsize;                      // size of the file header
  int phoff, shoff, wordSize;      // e_phoff, e_shoff and their width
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
    for (int i = 0; i < n; i++, v >>= 8) p[big ? n - 1 - i : i] = (uint8_t)v;
  }
};

bool ReadAt(int fd, uint8_t* buf, size_t n, uint64_t at) {
  size_t done = 0;
  while (done < n) {
    ssize_t r = pread(fd, buf + done, n - done, (off_t)(at + done));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    done += (size_t)r;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 || !strcmp(argv[1], "--help")) {
    fprintf(argc == 2 ? stdout : stderr, "usage: elftrim FILE\n");
    return argc == 2 ? 0 : 2;
  }
  path = argv[1];
  int fd = open(path, O_RDWR | O_CLOEXEC);
  if (fd < 0) return Refuse(strerror(errno));
  struct stat st;
  if (fstat(fd, &st) != 0) return Refuse(strerror(errno));
  if (!S_ISREG(st.st_mode)) return Refuse("not a regular file");
  uint64_t size = (uint64_t)st.st_size;

  uint8_t eh[64] = {};
  if (size < 16 || !ReadAt(fd, eh, 16, 0) || memcmp(eh, "\x7f" "ELF", 4))
    return Refuse("not an ELF file");
  if (eh[4] != 1 && eh[4] != 2)
    return Refuse("unknown ELF class " + std::to_string(eh[4]) + " (neither 32- nor 64-bit)");
  if (eh[5] != 1 && eh[5] != 2) return Refuse("unknown ELF byte order " + std::to_string(eh[5]));
  if (eh[6] != 1) return Refuse("unknown ELF version " + std::to_string(eh[6]));
  const Layout& L = eh[4] == 1 ? Elf32 : Elf64;
  const Field f{eh[5] == 2};
  if (size < (uint64_t)L.ehsize || !ReadAt(fd, eh, (size_t)L.ehsize, 0))
    return Refuse("cut short inside the ELF header");

  uint64_t type = f.Get(eh + 16, 2);
  if (type != 2 && type != 3) return Refuse("not an executable (ELF type " + std::to_string(type) + ")");
  uint64_t phoff = f.Get(eh + L.phoff, L.wordSize);
  uint64_t phnum = f.Get(eh + L.phnum, 2);
  if (phnum == 0 || phnum == 0xFFFF) return Refuse("no program headers it can read");
  if (f.Get(eh + L.phentsize, 2) != (uint64_t)L.phdrSize) return Refuse("program headers of an unknown size");
  uint64_t tableEnd = phoff + phnum * (uint64_t)L.phdrSize;
  if (phoff > size || tableEnd > size) return Refuse("cut short: the program headers reach past its end");

  // The file keeps everything up to the last byte any segment loads.
  uint64_t end = tableEnd > (uint64_t)L.ehsize ? tableEnd : (uint64_t)L.ehsize;
  for (uint64_t i = 0; i < phnum; i++) {
    uint8_t ph[56];
    if (!ReadAt(fd, ph, (size_t)L.phdrSize, phoff + i * (uint64_t)L.phdrSize))
      return Refuse(strerror(errno ? errno : EIO));
    uint64_t offset = f.Get(ph + L.pOffset, L.wordSize), filesz = f.Get(ph + L.pFilesz, L.wordSize);
    if (offset > size || filesz > size - offset)
      return Refuse("cut short: segment " + std::to_string(i) + " reaches past its end (" +
                    std::to_string(size) + " bytes)");
    if (offset + filesz > end) end = offset + filesz;
  }

  f.Put(eh + L.shoff, L.wordSize, 0);
  f.Put(eh + L.shnum, 2, 0);
  f.Put(eh + L.shstrndx, 2, 0);
  if (pwrite(fd, eh, (size_t)L.ehsize, 0) != L.ehsize || ftruncate(fd, (off_t)end) != 0 || close(fd) != 0)
    return Refuse(std::string("cannot write: ") + strerror(errno));
  return 0;
}
