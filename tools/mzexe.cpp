// mzexe ELF OUTPUT: writes the DOS program OUTPUT (an MZ executable) from
// the 32-bit ELF file the linker made of the DOS build with cmake/msdos.ld.
//
// The program is one segment from offset 0: the load image is the ELF's
// loaded sections up to __image_end; bss and stack (up to __near_end) are
// memory DOS adds behind it (minalloc); the stack pointer starts at
// __stack_top and the code at _start. No relocations: the code never names
// a segment. Refuses, with a message and no output, when the program file
// would reach the container offset (46,000 bytes) or the segment would not
// fit 64 KB. Prints the figures.
#include <errno.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "container/layout.h"

namespace {

const char* path = "";

int Refuse(const std::string& why) {
  fprintf(stderr, "mzexe: %s: %s\n", path, why.c_str());
  return 1;
}

uint32_t Get(const std::vector<uint8_t>& f, size_t at, int n) {
  uint32_t v = 0;
  for (int i = n - 1; i >= 0; i--) v = v << 8 | f[at + i];
  return v;
}

void Put16(std::vector<uint8_t>& out, size_t at, uint32_t v) {
  out[at] = (uint8_t)v;
  out[at + 1] = (uint8_t)(v >> 8);
}

enum : uint32_t { HeaderBytes = 32, SegmentBytes = 65536, ShtProgbits = 1, ShtSymtab = 2,
                  ShtNobits = 8, ShfAlloc = 2 };

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && !strcmp(argv[1], "--help")) {
    printf("usage: mzexe ELF OUTPUT\nWrites the DOS program OUTPUT from the DOS build's ELF file.\n");
    return 0;
  }
  if (argc == 2 && !strcmp(argv[1], "--version")) {
    printf("mzexe 1.0\n");
    return 0;
  }
  if (argc != 3) {
    fprintf(stderr, "usage: mzexe ELF OUTPUT\n");
    return 2;
  }
  path = argv[1];
  std::ifstream in(path, std::ios::binary);
  if (!in) return Refuse(strerror(errno));
  std::vector<uint8_t> f((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (f.size() < 52 || memcmp(f.data(), "\x7f" "ELF\x01\x01", 6) || Get(f, 18, 2) != 3)
    return Refuse("not a 32-bit little-endian x86 ELF file");
  uint32_t shoff = Get(f, 32, 4), shentsize = Get(f, 46, 2), shnum = Get(f, 48, 2);
  if (shentsize < 40 || shoff + (uint64_t)shnum * shentsize > f.size())
    return Refuse("its section table is cut short");
  auto section = [&](uint32_t i, int field) { return Get(f, shoff + i * shentsize + field, 4); };

  // The symbols the linker script defines.
  std::map<std::string, uint32_t> sym;
  for (uint32_t i = 0; i < shnum; i++) {
    if (section(i, 4) != ShtSymtab) continue;
    uint32_t off = section(i, 16), size = section(i, 20), strs = section(i, 24);
    uint32_t stroff = section(strs, 16), strsize = section(strs, 20);
    if (off + (uint64_t)size > f.size() || stroff + (uint64_t)strsize > f.size())
      return Refuse("its symbol table is cut short");
    for (uint32_t s = off; s + 16 <= off + size; s += 16) {
      uint32_t name = Get(f, s, 4);
      if (name >= strsize) continue;
      const char* n = (const char*)f.data() + stroff + name;
      sym[std::string(n, strnlen(n, strsize - name))] = Get(f, s + 4, 4);
    }
  }
  for (const char* need : {"_start", "__image_end", "__near_end", "__stack_top", "__stack_bottom"})
    if (!sym.count(need)) return Refuse(std::string("no symbol ") + need + " (not linked with msdos.ld?)");
  uint32_t image = sym["__image_end"], nearEnd = sym["__near_end"];
  uint32_t stack = sym["__stack_top"] - sym["__stack_bottom"];

  std::vector<uint8_t> out(HeaderBytes + image, 0);
  for (uint32_t i = 0; i < shnum; i++) {
    uint32_t type = section(i, 4), flags = section(i, 8), addr = section(i, 12);
    uint32_t off = section(i, 16), size = section(i, 20);
    if (!(flags & ShfAlloc) || type == ShtNobits || size == 0) continue;
    if (type != ShtProgbits) continue;
    if (addr + (uint64_t)size > image) return Refuse("a loaded section lies past __image_end");
    if (off + (uint64_t)size > f.size()) return Refuse("a section is cut short");
    memcpy(out.data() + HeaderBytes + addr, f.data() + off, size);
  }

  uint32_t fileSize = (uint32_t)out.size();
  printf("mzexe: load image %u bytes (program file %u, limit %d), near segment %u of %u bytes"
         " (bss %u, stack %u)\n",
         image, fileSize, ContainerOffset, nearEnd, SegmentBytes, nearEnd - image - stack, stack);
  if (fileSize >= (uint32_t)ContainerOffset)
    return Refuse("the program file is " + std::to_string(fileSize) + " bytes: it must stay below " +
                  std::to_string(ContainerOffset));
  if (nearEnd > SegmentBytes - 16)
    return Refuse("the near segment (image, bss and stack) is " + std::to_string(nearEnd) +
                  " bytes: it must fit 64 KB");

  uint32_t loadParas = (image + 15) / 16, nearParas = (nearEnd + 15) / 16;
  out[0] = 'M';
  out[1] = 'Z';
  Put16(out, 2, fileSize % 512);           // bytes in the last page
  Put16(out, 4, (fileSize + 511) / 512);   // pages: only the image is loaded
  Put16(out, 6, 0);                        // no relocations
  Put16(out, 8, HeaderBytes / 16);         // header paragraphs
  Put16(out, 10, nearParas - loadParas);   // minalloc: bss and stack
  Put16(out, 12, 0xFFFF);                  // maxalloc: all; the stub gives back the rest
  Put16(out, 14, 0);                       // SS
  Put16(out, 16, sym["__stack_top"]);      // SP
  Put16(out, 20, sym["_start"]);           // IP
  Put16(out, 22, 0);                       // CS
  Put16(out, 24, 0x1C);                    // relocation table (empty)

  std::string tmp = std::string(argv[2]) + ".part";
  {
    std::ofstream o(tmp, std::ios::binary | std::ios::trunc);
    o.write((const char*)out.data(), (std::streamsize)out.size());
    if (!o.flush()) {
      path = argv[2];
      remove(tmp.c_str());
      return Refuse("cannot write it");
    }
  }
  if (rename(tmp.c_str(), argv[2]) != 0) {
    path = argv[2];
    return Refuse(strerror(errno));
  }
  return 0;
}
