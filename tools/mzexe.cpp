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
#include <string.h>
#include <sys/stat.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "container/layout.h"
#include "toolkit.h"

using toolkit::Refuse;

namespace {

const char Usage[] =
    "usage: mzexe ELF OUTPUT   write the DOS program OUTPUT (an MZ executable) from the\n"
    "                          32-bit ELF file the DOS build links with cmake/msdos.ld\n";

uint32_t Get(const std::vector<uint8_t>& f, size_t at, int n) {
  uint32_t v = 0;
  for (int i = n - 1; i >= 0; i--) v = v << 8 | f[at + i];
  return v;
}

void Put16(std::vector<uint8_t>& out, size_t at, uint32_t v) {
  out[at] = (uint8_t)v;
  out[at + 1] = (uint8_t)(v >> 8);
}

enum : uint32_t {
  HeaderBytes = 32,
  SegmentBytes = 65536,
  ShtProgbits = 1,
  ShtSymtab = 2,
  ShfAlloc = 2
};

std::string Num(uint32_t v) { return std::to_string(v); }

// The program's image, or a refusal in why.
bool Image(const std::vector<uint8_t>& f, std::map<std::string, uint32_t>& sym,
           std::vector<uint8_t>& out, std::string& why) {
  if (f.size() < 52 ||
      memcmp(f.data(),
             "\x7f"
             "ELF\x01\x01",
             6) ||
      Get(f, 18, 2) != 3) {
    why = "not a 32-bit little-endian x86 ELF file";
    return false;
  }
  uint32_t shoff = Get(f, 32, 4), shentsize = Get(f, 46, 2), shnum = Get(f, 48, 2);
  if (shentsize < 40 || shoff + (uint64_t)shnum * shentsize > f.size()) {
    why = "its section table is cut short";
    return false;
  }
  auto section = [&](uint32_t i, int field) { return Get(f, shoff + i * shentsize + field, 4); };
  // The symbols the linker script defines.
  for (uint32_t i = 0; i < shnum; i++) {
    if (section(i, 4) != ShtSymtab) continue;
    uint32_t off = section(i, 16), size = section(i, 20), strs = section(i, 24);
    if (strs >= shnum) continue;
    uint32_t stroff = section(strs, 16), strsize = section(strs, 20);
    if (off + (uint64_t)size > f.size() || stroff + (uint64_t)strsize > f.size()) {
      why = "its symbol table is cut short";
      return false;
    }
    for (uint32_t at = off; at + 16 <= off + size; at += 16) {
      uint32_t name = Get(f, at, 4);
      if (name >= strsize) continue;
      const char* n = (const char*)f.data() + stroff + name;
      sym[std::string(n, strnlen(n, strsize - name))] = Get(f, at + 4, 4);
    }
  }
  for (const char* need : {"_start", "__image_end", "__near_end", "__stack_top", "__stack_bottom"})
    if (!sym.count(need)) {
      why = std::string("no symbol ") + need + " (not linked with cmake/msdos.ld?)";
      return false;
    }
  uint32_t image = sym["__image_end"];
  if (image >= SegmentBytes) {
    why = "its image (" + Num(image) + " bytes) does not fit one segment";
    return false;
  }
  out.assign(HeaderBytes + image, 0);
  for (uint32_t i = 0; i < shnum; i++) {
    uint32_t type = section(i, 4), flags = section(i, 8), addr = section(i, 12);
    uint32_t off = section(i, 16), size = section(i, 20);
    if (!(flags & ShfAlloc) || type != ShtProgbits || size == 0) continue;
    if (addr + (uint64_t)size > image) {
      why = "a loaded section lies past __image_end";
      return false;
    }
    if (off + (uint64_t)size > f.size()) {
      why = "a section is cut short";
      return false;
    }
    memcpy(out.data() + HeaderBytes + addr, f.data() + off, size);
  }
  return true;
}

int Write(const std::string& elf, const std::string& output) {
  struct stat st;
  std::string why;
  toolkit::Fd in = toolkit::OpenRegular(elf, st, why);
  if (!in.ok()) return Refuse(elf, why);
  std::vector<uint8_t> f((size_t)st.st_size);
  if (!toolkit::ReadAt(in.get(), f.data(), f.size(), 0, why)) return Refuse(elf, why);
  std::map<std::string, uint32_t> sym;
  std::vector<uint8_t> out;
  if (!Image(f, sym, out, why)) return Refuse(elf, why);
  uint32_t image = sym["__image_end"], nearEnd = sym["__near_end"];
  uint32_t stack = sym["__stack_top"] - sym["__stack_bottom"];
  uint32_t fileSize = (uint32_t)out.size();
  toolkit::Print("mzexe: load image " + Num(image) + " bytes (program file " + Num(fileSize) +
                 ", limit " + Num(ContainerOffset) + "), near segment " + Num(nearEnd) + " of " +
                 Num(SegmentBytes) + " bytes (bss " + Num(nearEnd - image - stack) + ", stack " +
                 Num(stack) + ")\n");
  if (fileSize >= (uint32_t)ContainerOffset)
    return Refuse(elf, "the program file would be " + Num(fileSize) +
                           " bytes: it must stay below " + Num(ContainerOffset) +
                           ", where the container starts");
  // The stack pointer starts at a 16-bit offset and the upper half of ESP
  // must stay 0: the top 16 bytes of the segment stay unused.
  if (nearEnd > SegmentBytes - 16 || sym["__stack_top"] > nearEnd)
    return Refuse(elf, "the near segment (image, bss and stack) is " + Num(nearEnd) +
                           " bytes: it must fit 64 KB");

  uint32_t loadParas = (image + 15) / 16, nearParas = (nearEnd + 15) / 16;
  out[0] = 'M';
  out[1] = 'Z';
  Put16(out, 2, fileSize % 512);          // bytes in the last page
  Put16(out, 4, (fileSize + 511) / 512);  // pages: only the image is loaded
  Put16(out, 6, 0);                       // no relocations
  Put16(out, 8, HeaderBytes / 16);        // header paragraphs
  Put16(out, 10, nearParas - loadParas);  // minalloc: bss and stack
  Put16(out, 12, 0xFFFF);                 // maxalloc: all; the stub gives back the rest
  Put16(out, 14, 0);                      // SS
  Put16(out, 16, sym["__stack_top"]);     // SP
  Put16(out, 20, sym["_start"]);          // IP
  Put16(out, 22, 0);                      // CS
  Put16(out, 24, 0x1C);                   // relocation table (empty)

  toolkit::Replacement r;
  if (!r.Begin(output, why) || !r.Write(out.data(), out.size(), why) ||
      !r.Commit(0644, nullptr, why))
    return Refuse(output, "cannot write: " + why);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  toolkit::Start("mzexe");
  toolkit::Args args;
  int status = toolkit::ParseArgs(argc, argv, Usage, {}, args);
  if (status >= 0) return status;
  if (args.operands.size() != 2) return toolkit::UsageError("expected ELF OUTPUT");
  return Write(args.operands[0], args.operands[1]);
}
