#include "programs.h"

#include <string.h>

#include <algorithm>
#include <vector>

#include "messages.h"
#include "rng.h"

namespace demo {

namespace {

// Byte patterns of 16-bit real-mode code: the compiler's favourite few
// instructions, with operands drawn mostly from small pools (locals, globals,
// runtime entry points), since that is what makes real code compressible.
struct CodeGen {
  Rng& r;
  std::vector<uint16_t> globals, farOffsets, farSegments;
  std::vector<Bytes> idioms;  // sequences a compiler emits again and again

  explicit CodeGen(Rng& rng) : r(rng) {
    for (int i = 0; i < 900; i++) globals.push_back((uint16_t)(0x0040 + 2 * r.Range(0, 3000)));
    for (int i = 0; i < 24; i++) {
      int segment = r.Range(1, 40);
      farSegments.push_back((uint16_t)(0x100 * segment + r.Range(0, 15)));
    }
    for (int i = 0; i < 1200; i++) farOffsets.push_back((uint16_t)r.Range(0x0008, 0x3FF0));
    for (int i = 0; i < 120; i++) {
      Bytes b;
      int n = r.Range(2, 6);
      for (int k = 0; k < n; k++) Statement(b);
      idioms.push_back(b);
    }
  }

  static void W(Bytes& b, uint16_t v) {
    b += (char)(v & 0xFF);
    b += (char)(v >> 8);
  }
  uint8_t Local() {
    static const uint8_t locals[] = {0xFE, 0xFC, 0xFA, 0xF8, 0xF6, 0xF4, 0xF2, 0xF0,
                                     0xEE, 0xEA, 0xE6, 0xE0, 0xDE, 0xD0, 0x00};
    static const uint8_t params[] = {0x06, 0x08, 0x0A, 0x0C, 0x0E, 0x10};
    return r.Chance(65) ? locals[r.Skewed(sizeof locals - 1)] : params[r.Skewed(sizeof params)];
  }
  uint16_t Global() { return globals[r.Below((uint32_t)globals.size())]; }
  uint16_t Imm() {
    static const uint16_t common[] = {0,    1,    2,    0xFFFF, 0x0D, 0x1B,
                                      0x20, 0x50, 0x80, 0x100,  0x0A, 0x19};
    return r.Chance(40) ? common[r.Skewed(sizeof common / 2)] : (uint16_t)r.Range(0, 0x7FFF);
  }
  void FarCall(Bytes& b) {
    b += '\x9A';
    W(b, farOffsets[r.Skewed((uint32_t)farOffsets.size())]);
    W(b, farSegments[r.Skewed((uint32_t)farSegments.size())]);
  }

  // A case a line, as an assembly listing reads.
  // clang-format off
  void Statement(Bytes& b) {
    switch (r.Below(20)) {
      case 0: b += "\x8B\x46"; b += (char)Local(); break;                      // mov ax,[bp+d]
      case 1: b += "\x89\x46"; b += (char)Local(); break;                      // mov [bp+d],ax
      case 2: b += '\xB8'; W(b, Imm()); break;                                 // mov ax,imm
      case 3: b += "\xFF\x76"; b += (char)Local(); break;                      // push [bp+d]
      case 4: {  // call with arguments
        int args = r.Range(0, 3);
        for (int i = 0; i < args; i++) {
          if (r.Chance(50)) { b += "\xFF\x76"; b += (char)Local(); }
          else { b += '\xB8'; W(b, Imm()); b += '\x50'; }
        }
        FarCall(b);
        break;
      }
      case 5: b += '\xA1'; W(b, Global()); break;                              // mov ax,[g]
      case 6: b += '\xA3'; W(b, Global()); break;                              // mov [g],ax
      case 7:  // cmp ax,imm; jcc
        b += '\x3D';
        W(b, Imm());
        b += (char)(0x74 + r.Below(4));
        b += (char)r.Range(2, 40);
        break;
      case 8:  // les di; mov al,es:[di]
        b += "\xC4\x7E";
        b += (char)Local();
        b += "\x26\x8A\x05";
        break;
      case 9: b += "\xFF\x46"; b += (char)Local(); break;                      // inc word [bp+d]
      case 10:  // lea di; push ss; push di
        b += "\x8D\x7E";
        b += (char)Local();
        b += "\x16\x57";
        break;
      case 11: b += "\x31\xC0"; break;                                         // xor ax,ax
      case 12: b += "\x0B\xC0\x75"; b += (char)r.Range(2, 30); break;          // or ax,ax; jnz
      case 13:  // cmp word [bp+d],imm8; jcc
        b += "\x83\x7E";
        b += (char)Local();
        b += (char)r.Range(0, 9);
        b += (char)(0x7C + r.Below(4));
        b += (char)r.Range(2, 60);
        break;
      case 14:  // mov al,[bp+d]; xor ah,ah
        b += "\x8A\x46";
        b += (char)Local();
        b += "\x30\xE4";
        break;
      case 15: b += '\xE8'; W(b, (uint16_t)(0x10000 - r.Range(0x10, 0x1800))); break;  // call near
      case 16:  // mov cx; cld; rep movsb
        b += "\xB9";
        W(b, Imm());
        b += "\xFC\xF3\xA4";
        break;
      case 17:  // cmp byte [g],imm8; jz
        b += "\x80\x3E";
        W(b, Global());
        b += (char)r.Range(0, 1);
        b += "\x74";
        b += (char)r.Range(3, 50);
        break;
      case 18: b += '\xEB'; b += (char)r.Range(2, 90); break;                  // jmp short
      default:  // mov bx,[bp+d]; mov ax,[bx]
        b += "\x8B\x5E";
        b += (char)Local();
        b += "\x8B\x07";
        break;
    }
  }
  // clang-format on

  // One procedure: frame, body, return.
  void Procedure(Bytes& b) {
    b += "\x55\x89\xE5";  // push bp; mov bp,sp
    if (r.Chance(60)) {
      b += '\xB8';
      W(b, (uint16_t)(2 * r.Range(1, 64)));
      b += "\x9A";  // the stack check of the runtime: same call every time
      W(b, farOffsets[0]);
      W(b, farSegments[0]);
      b += "\x83\xEC";
      b += (char)(2 * r.Range(1, 60));
    }
    int statements = r.Range(4, 48);
    for (int i = 0; i < statements; i++) {
      if (r.Chance(6))
        b += idioms[r.Skewed((uint32_t)idioms.size())];
      else
        Statement(b);
    }
    b += "\x89\xEC\x5D";  // mov sp,bp; pop bp
    int params = r.Range(0, 5);
    if (params == 0)
      b += '\xCB';
    else {
      b += '\xCA';
      W(b, (uint16_t)(2 * params));
    }
  }
};

// Pads b with zeros to a multiple of n.
void Align(Bytes& b, size_t n) {
  while (b.size() % n) b += '\0';
}

// Messages and keywords become a string table: Pascal strings (a length byte
// first), as the product's compiler stores them.
void StringTable(Bytes& b, const char* const* texts) {
  for (; *texts; ++texts) {
    size_t n = strlen(*texts);
    b += (char)n;
    b.append(*texts, n);
  }
}

// Tables a program carries: jump tables, small lookup tables, bit sets.
void DataTables(Rng& r, Bytes& b, int count) {
  for (int t = 0; t < count; t++) {
    switch (r.Below(3)) {
      case 0: {  // jump table: rising offsets
        uint16_t at = (uint16_t)r.Range(0x100, 0x3000);
        int n = r.Range(8, 40);
        for (int i = 0; i < n; i++) {
          CodeGen::W(b, at);
          at = (uint16_t)(at + r.Range(6, 60));
        }
        break;
      }
      case 1: {  // character class table
        for (int i = 0; i < 256; i++)
          b += (char)((i >= 'A' && i <= 'Z')   ? 1
                      : (i >= 'a' && i <= 'z') ? 2
                      : (i >= '0' && i <= '9') ? 4
                      : (i == ' ')             ? 8
                                               : 0);
        break;
      }
      default: {  // record defaults: mostly zero words, a few set
        int n = r.Range(16, 96);
        for (int i = 0; i < n; i++) CodeGen::W(b, r.Chance(70) ? 0 : (uint16_t)r.Range(1, 4000));
        break;
      }
    }
  }
}

// Code in segments of a few kilobytes, each padded to a paragraph, until
// the budget is used.
void CodeSegments(CodeGen& g, Bytes& b, size_t budget, std::vector<uint32_t>* starts) {
  size_t end = b.size() + budget;
  while (b.size() < end) {
    if (starts) starts->push_back((uint32_t)b.size());
    size_t seg_end = b.size() + (size_t)g.r.Range(4096, 24576);
    while (b.size() < seg_end && b.size() < end) g.Procedure(b);
    Align(b, 16);
  }
}

}  // namespace

Bytes ProgramFile(uint64_t seed, size_t size, const char* const* messages, int relocs) {
  Rng r(seed);
  CodeGen g(r);
  Bytes b(512, '\0');  // header page; filled in at the end
  std::vector<uint32_t> seg_starts;
  size_t data_budget = size / 6;
  size_t zero_budget = size / 9;
  size_t code_budget = size - 512 - data_budget - zero_budget;
  CodeSegments(g, b, code_budget, &seg_starts);
  // The data segment: initialised tables, strings, then cleared arrays.
  size_t data_start = b.size();
  StringTable(b, messages);
  StringTable(b, QnKeywords);
  while (b.size() - data_start < data_budget) DataTables(r, b, 1);
  Align(b, 16);
  while (b.size() < size - 64) {
    size_t zeros = (size_t)r.Range(256, 8192);
    if (b.size() + zeros > size - 64) zeros = size - 64 - b.size();
    b.append(zeros, '\0');
    if (b.size() < size - 64) DataTables(r, b, 1);
  }
  b.resize(size, '\0');

  // The header: load image size, relocations into the code segments.
  auto put = [&](int off, uint16_t v) {
    b[(size_t)off] = (char)(v & 0xFF);
    b[(size_t)off + 1] = (char)(v >> 8);
  };
  b[0] = 'M';
  b[1] = 'Z';
  put(2, (uint16_t)(size % 512));
  put(4, (uint16_t)((size + 511) / 512));
  put(6, (uint16_t)relocs);
  put(8, 512 / 16);
  put(10, (uint16_t)((zero_budget / 16) & 0xFFFF));  // extra paragraphs for the heap
  put(12, 0xFFFF);
  put(14, (uint16_t)((size - 512) / 16));  // stack segment past the image
  put(16, 0x4000);
  put(20, 0x0000);  // entry offset
  // entry: the last code segment, as Pascal puts its main block
  put(22, (uint16_t)((seg_starts.back() - 512) / 16));
  put(24, 0x1C);
  for (int i = 0; i < relocs && 0x1C + 4 * i + 4 <= 512; i++) {
    uint32_t seg = seg_starts[(size_t)i % seg_starts.size()];
    put(0x1C + 4 * i, (uint16_t)(r.Range(3, 4000) & 0xFFFE));
    put(0x1C + 4 * i + 2, (uint16_t)((seg - 512) / 16));
  }
  return b;
}

// The demo's QN.EXE: a real DOS program at the front, so that the keys a
// fresh installation leaves for DOS run something that ends; the generated
// bytes after it stay as the file's data (an overlay, as DOS programs carry
// them), so the release keeps its size. The code is spelled out here, the
// same from every compiler:
//     push cs / pop ds / mov dx, Message / mov ah, 9 / int 21h
//     mov ax, 4C00h / int 21h
const uint8_t StandInCode[] = {0x0E, 0x1F, 0xBA, 0x0E, 0x00, 0xB4, 0x09,
                               0xCD, 0x21, 0xB8, 0x00, 0x4C, 0xCD, 0x21};
const char StandInMessage[] =
    "This QN.EXE is the Quarnel demo release's stand-in for the mailer: it does nothing.\r\n$";

Bytes StandInProgram(Bytes b) {
  auto put = [&](int off, uint16_t v) {
    b[(size_t)off] = (char)(v & 0xFF);
    b[(size_t)off + 1] = (char)(v >> 8);
  };
  Bytes code((const char*)StandInCode, sizeof StandInCode);
  code += StandInMessage;
  size_t image = 512 + code.size();  // the header page, then the code
  b.replace(512, code.size(), code);
  std::fill(b.begin() + 0x1C, b.begin() + 512, '\0');
  put(2, (uint16_t)(image % 512));
  put(4, (uint16_t)((image + 511) / 512));
  put(6, 0);      // no relocations
  put(10, 0x20);  // minalloc and maxalloc: 512 bytes of stack
  put(12, 0x20);
  put(14, 0);  // SS:SP just past the code and its stack
  put(16, (uint16_t)((code.size() + 15) / 16 * 16 + 0x20 * 16));
  put(20, 0);  // CS:IP: the code's first byte
  put(22, 0);
  return b;
}

Bytes OverlayFile(uint64_t seed, size_t size, int number) {
  Rng r(seed);
  CodeGen g(r);
  Bytes b = "QNOV";
  CodeGen::W(b, 1063);
  CodeGen::W(b, (uint16_t)number);
  Bytes body;
  std::vector<uint32_t> starts;
  size_t code_budget = size - size / 8 - 256;
  CodeSegments(g, body, code_budget, &starts);
  StringTable(body, OverlayMessages);
  DataTables(r, body, 6);
  CodeGen::W(b, (uint16_t)starts.size());
  for (uint32_t s : starts) {
    CodeGen::W(b, (uint16_t)(s & 0xFFFF));
    CodeGen::W(b, (uint16_t)(s >> 16));
  }
  Align(b, 16);
  b += body;
  while (b.size() < size) {
    b.append((size_t)r.Range(128, 2048), '\0');
    DataTables(r, b, 1);
  }
  b.resize(size);
  return b;
}

}  // namespace demo
