// elftrim FILE: drops what a stripped ELF executable keeps only for tools
// (the section header table and the section names) by cutting the file after
// its last loaded byte. The loader reads program headers alone.
#include <elf.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <string>

int main(int argc, char** argv) {
  if (argc != 2 || !strcmp(argv[1], "--help")) {
    fprintf(argc == 2 ? stdout : stderr, "usage: elftrim FILE\n");
    return argc == 2 ? 0 : 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  std::string b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  Elf64_Ehdr eh;
  if (b.size() < sizeof eh || memcmp(b.data(), ELFMAG, SELFMAG) || b[EI_CLASS] != ELFCLASS64) {
    fprintf(stderr, "elftrim: %s: not a 64-bit ELF file\n", argv[1]);
    return 1;
  }
  memcpy(&eh, b.data(), sizeof eh);
  size_t end = eh.e_phoff + (size_t)eh.e_phnum * eh.e_phentsize;
  for (int i = 0; i < eh.e_phnum; i++) {
    Elf64_Phdr ph;
    size_t at = eh.e_phoff + (size_t)i * eh.e_phentsize;
    if (at + sizeof ph > b.size()) {
      fprintf(stderr, "elftrim: %s: program headers past the end\n", argv[1]);
      return 1;
    }
    memcpy(&ph, b.data() + at, sizeof ph);
    if (ph.p_offset + ph.p_filesz > end) end = ph.p_offset + ph.p_filesz;
  }
  if (end > b.size()) {
    fprintf(stderr, "elftrim: %s: a segment reaches past the end\n", argv[1]);
    return 1;
  }
  eh.e_shoff = 0;
  eh.e_shnum = 0;
  eh.e_shstrndx = 0;
  memcpy(&b[0], &eh, sizeof eh);
  b.resize(end);
  std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
  out.write(b.data(), (std::streamsize)b.size());
  if (!out) {
    fprintf(stderr, "elftrim: %s: cannot write\n", argv[1]);
    return 1;
  }
  return 0;
}
