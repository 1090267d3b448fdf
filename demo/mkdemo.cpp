// mkdemo: writes the fourteen files of a demo Quarnel release into a
// directory. The files are made up but look and compress like the real kind:
// program files with an MZ header, code-like byte patterns, string tables and
// zero runs; text files with DOS line ends. The output depends on nothing but
// this source: a fixed-seed generator, no clock, no locale.
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "container/layout.h"

namespace fs = std::filesystem;

namespace {

using Bytes = std::string;

// ---------------------------------------------------------------- helpers

// splitmix64: small, fast and the same everywhere.
struct Rng {
  uint64_t s;
  explicit Rng(uint64_t seed) : s(seed) {}
  uint64_t Next() {
    uint64_t z = (s += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // 0 .. n-1 (n > 0).
  uint32_t Below(uint32_t n) { return (uint32_t)(((Next() >> 32) * n) >> 32); }
  // lo .. hi inclusive.
  int Range(int lo, int hi) { return lo + (int)Below((uint32_t)(hi - lo + 1)); }
  // 0 .. n-1, small values far more likely: how real programs reuse things.
  uint32_t Skewed(uint32_t n) { return Below(Below(n) + 1); }
  bool Chance(int percent) { return Below(100) < (uint32_t)percent; }
  template <class T, size_t N>
  const T& Pick(const T (&table)[N]) {
    return table[Below((uint32_t)N)];
  }
};

std::string Dec(long v) {
  if (v == 0) return "0";
  bool neg = v < 0;
  unsigned long u = neg ? (unsigned long)(-v) : (unsigned long)v;
  std::string s;
  while (u) {
    s.insert(s.begin(), (char)('0' + u % 10));
    u /= 10;
  }
  return neg ? "-" + s : s;
}

// v in decimal with thousands commas, as file lists show sizes.
std::string Grouped(long v) {
  std::string d = Dec(v), out;
  int n = (int)d.size();
  for (int i = 0; i < n; i++) {
    if (i && (n - i) % 3 == 0) out += ',';
    out += d[i];
  }
  return out;
}

std::string Zero2(int v) { return (v < 10 ? "0" : "") + Dec(v); }

std::string PadR(std::string s, size_t w) {
  if (s.size() < w) s.append(w - s.size(), ' ');
  return s;
}
std::string PadL(std::string s, size_t w) {
  if (s.size() < w) s.insert(0, w - s.size(), ' ');
  return s;
}

// A DOS text: lines end in CR LF.
struct Doc {
  Bytes out;
  void Line(const std::string& s = "") { out += s + "\r\n"; }
  void Lines(const char* const* lines) {
    for (; *lines; ++lines) Line(*lines);
  }
  // Fills words into lines of at most width columns, each line indented.
  void Para(const std::string& text, int indent = 0, int width = 72) {
    std::string line, word;
    std::string pad((size_t)indent, ' ');
    auto flush_word = [&] {
      if (word.empty()) return;
      if (!line.empty() && (int)(indent + line.size() + 1 + word.size()) > width) {
        Line(pad + line);
        line.clear();
      }
      line += (line.empty() ? "" : " ") + word;
      word.clear();
    };
    for (char c : text) {
      if (c == ' ') flush_word();
      else word += c;
    }
    flush_word();
    if (!line.empty()) Line(pad + line);
  }
  void Centre(const std::string& s, int width = 76) {
    int left = (width - (int)s.size()) / 2;
    Line(std::string((size_t)(left > 0 ? left : 0), ' ') + s);
  }
};

// ---------------------------------------------------------------- program files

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
    static const uint16_t common[] = {0, 1, 2, 0xFFFF, 0x0D, 0x1B, 0x20, 0x50, 0x80, 0x100, 0x0A, 0x19};
    return r.Chance(40) ? common[r.Skewed(sizeof common / 2)] : (uint16_t)r.Range(0, 0x7FFF);
  }
  void FarCall(Bytes& b) {
    b += '\x9A';
    W(b, farOffsets[r.Skewed((uint32_t)farOffsets.size())]);
    W(b, farSegments[r.Skewed((uint32_t)farSegments.size())]);
  }

  void Statement(Bytes& b) {
    switch (r.Below(20)) {
      case 0: b += "\x8B\x46"; b += (char)Local(); break;                      // mov ax,[bp+d]
      case 1: b += "\x89\x46"; b += (char)Local(); break;                      // mov [bp+d],ax
      case 2: b += '\xB8'; W(b, Imm()); break;                                 // mov ax,imm
      case 3: b += "\xFF\x76"; b += (char)Local(); break;                      // push [bp+d]
      case 4: {                                                                // call with arguments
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
      case 7: b += '\x3D'; W(b, Imm()); b += (char)(0x74 + r.Below(4)); b += (char)r.Range(2, 40); break;
      case 8: b += "\xC4\x7E"; b += (char)Local(); b += "\x26\x8A\x05"; break;  // les di; mov al,es:[di]
      case 9: b += "\xFF\x46"; b += (char)Local(); break;                      // inc word [bp+d]
      case 10: b += "\x8D\x7E"; b += (char)Local(); b += "\x16\x57"; break;    // lea di; push ss; push di
      case 11: b += "\x31\xC0"; break;                                         // xor ax,ax
      case 12: b += "\x0B\xC0\x75"; b += (char)r.Range(2, 30); break;          // or ax,ax; jnz
      case 13: b += "\x83\x7E"; b += (char)Local(); b += (char)r.Range(0, 9); b += (char)(0x7C + r.Below(4)); b += (char)r.Range(2, 60); break;
      case 14: b += "\x8A\x46"; b += (char)Local(); b += "\x30\xE4"; break;    // mov al,[bp+d]; xor ah,ah
      case 15: b += '\xE8'; W(b, (uint16_t)(0x10000 - r.Range(0x10, 0x1800))); break;  // call near
      case 16: b += "\xB9"; W(b, Imm()); b += "\xFC\xF3\xA4"; break;           // mov cx; cld; rep movsb
      case 17: b += "\x80\x3E"; W(b, Global()); b += (char)r.Range(0, 1); b += "\x74"; b += (char)r.Range(3, 50); break;
      case 18: b += '\xEB'; b += (char)r.Range(2, 90); break;                  // jmp short
      default: b += "\x8B\x5E"; b += (char)Local(); b += "\x8B\x07"; break;    // mov bx,[bp+d]; mov ax,[bx]
    }
  }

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
      if (r.Chance(6)) b += idioms[r.Skewed((uint32_t)idioms.size())];
      else Statement(b);
    }
    b += "\x89\xEC\x5D";  // mov sp,bp; pop bp
    int params = r.Range(0, 5);
    if (params == 0) b += '\xCB';
    else { b += '\xCA'; W(b, (uint16_t)(2 * params)); }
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
          b += (char)((i >= 'A' && i <= 'Z') ? 1 : (i >= 'a' && i <= 'z') ? 2 : (i >= '0' && i <= '9') ? 4 : (i == ' ') ? 8 : 0);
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

const char* const QnMessages[] = {
    "Quarnel single-line mailer",
    "Pelworth Edition",
    "Copyright (C) 1992 Orvandel. All rights reserved.",
    "Unregistered evaluation copy - please see ORDER-QN",
    "Waiting for a call or an event",
    "Dialling ",
    "Connected at ",
    " bps",
    "No carrier",
    "Line busy",
    "No dial tone",
    "No answer",
    "Modem does not respond",
    "Answering incoming call",
    "Call from ",
    "Session with ",
    "Session ended normally",
    "Session aborted",
    "Sending ",
    "Receiving ",
    "File request from ",
    "Request denied: file not in the request list",
    "Password mismatch with ",
    "Event started: ",
    "Event ended: ",
    "Outbound queue is empty",
    "Outbound queue: ",
    " messages, ",
    " files",
    "Scanning the outbound area",
    "Cost so far today: ",
    "Cost table USA-EAST.COS not found, costs are not counted",
    "Network list index is older than QNNET list, run QNUTIL COMPILE",
    "Network list index not found",
    "Address not in the network list: ",
    "Configuration saved",
    "Configuration exported to ",
    "Configuration imported from ",
    "Upgrade found: reading QUARNEL.AUT",
    "Cannot create file ",
    "Cannot open file ",
    "Disk full while receiving ",
    "Receive path is not a directory",
    "Overlay file missing: ",
    "Overlay file damaged: ",
    "Not enough memory for the overlay buffer",
    "Press Esc to leave, F1 for help",
    "F1 Help  F2 Send  F3 Poll  F4 Queue  F5 Events  F9 Setup  F10 Exit",
    "Setup: addresses",
    "Setup: modem",
    "Setup: paths",
    "Setup: events",
    "Setup: routing",
    "Setup: costs",
    "Leave Quarnel? (Y/N)",
    "Hang up now? (Y/N)",
    "Runtime error ",
    " at ",
    "QNHELP.TXT",
    "QUARNEL.AUT",
    "QUARNEL.DSI",
    "QUARNEL.FCN",
    "QNNL.AUT",
    "ATZ|",
    "ATDT",
    "ATH0|",
    "ATA|",
    "CONNECT",
    "RING",
    "NO CARRIER",
    "BUSY",
    "NO DIALTONE",
    "OK",
    "ERROR",
    nullptr};

const char* const QnKeywords[] = {
    "ADDRESS", "ALIAS", "SYSTEM", "OPERATOR", "LOCATION", "PORT", "SPEED", "LOCKED", "INIT",
    "DIALPREFIX", "DIALSUFFIX", "HANGUP", "ANSWER", "RINGS", "INBOUND", "OUTBOUND",
    "NETLIST", "COSTS", "EVENT", "ROUTE", "HOLD", "CRASH", "DIRECT", "NORMAL", "POLL",
    "REQUEST", "PASSWORD", "LOG", "SCREENBLANK", "COLOURS", "MONO", "SNOOP", "EXPORT",
    "IMPORT", "TIMEOUT", "RETRIES", "COSTLIMIT", "NOREQUESTS", "MAXREQUESTS", nullptr};

const char* const UtilMessages[] = {
    "QNUTIL - the Quarnel utility program",
    "Copyright (C) 1992 Orvandel. All rights reserved.",
    "Usage: QNUTIL command [options]",
    "Commands: COMPILE  PACK  PURGE  REPORT  COSTS  CHECK",
    "Compiling the network list ",
    "Reading ",
    " entries",
    "Writing QNNODEL.DAT and QNNODEL.IX",
    "Index written: ",
    "Duplicate address: ",
    "Line too long in ",
    "Unknown keyword in line ",
    "Packing the message base",
    "Messages removed: ",
    "Purging files older than ",
    " days",
    "Cost report for ",
    "Total calls: ",
    "Total cost: ",
    "No log file found",
    "Checking the installation",
    "All program files present",
    "Missing: ",
    "Done.",
    nullptr};

const char* const OverlayMessages[] = {
    "Overlay for Quarnel 1063",
    "Copyright (C) 1992 Orvandel.",
    "Protocol: ",
    "Block ",
    " of ",
    "Retry ",
    "Checksum error",
    "Timeout",
    "Remote cancelled the transfer",
    "Resuming at byte ",
    "Batch complete",
    "Editor: ",
    "Line ",
    " col ",
    "Insert",
    "Overwrite",
    "Search for: ",
    "Not found",
    "Report",
    "Event schedule",
    "Routing rules",
    nullptr};

// An MZ program of exactly size bytes.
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
  put(20, 0x0000);                          // entry offset
  put(22, (uint16_t)((seg_starts.back() - 512) / 16));  // entry: the last code segment, as Pascal puts its main block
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
const uint8_t StandInCode[] = {0x0E, 0x1F, 0xBA, 0x0E, 0x00, 0xB4, 0x09, 0xCD, 0x21,
                               0xB8, 0x00, 0x4C, 0xCD, 0x21};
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
  put(6, 0);       // no relocations
  put(10, 0x20);   // minalloc and maxalloc: 512 bytes of stack
  put(12, 0x20);
  put(14, 0);      // SS:SP just past the code and its stack
  put(16, (uint16_t)((code.size() + 15) / 16 * 16 + 0x20 * 16));
  put(20, 0);      // CS:IP: the code's first byte
  put(22, 0);
  return b;
}

// An overlay file: a small header of its own, a segment table, code and a
// string table.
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

// ---------------------------------------------------------------- ZIP archive

uint32_t Crc32(const Bytes& data) {
  uint32_t table[256];
  for (uint32_t i = 0; i < 256; i++) {
    uint32_t c = i;
    for (int k = 0; k < 8; k++) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    table[i] = c;
  }
  uint32_t crc = 0xFFFFFFFFu;
  for (unsigned char ch : data) crc = table[(crc ^ ch) & 0xFF] ^ (crc >> 8);
  return crc ^ 0xFFFFFFFFu;
}

struct ZipMember {
  std::string name;
  Bytes data;
  uint16_t dos_time, dos_date;
};

void Put16(Bytes& b, uint32_t v) {
  b += (char)(v & 0xFF);
  b += (char)((v >> 8) & 0xFF);
}
void Put32(Bytes& b, uint32_t v) {
  Put16(b, v & 0xFFFF);
  Put16(b, v >> 16);
}

// A ZIP archive of stored (uncompressed) members, as any unzip accepts.
Bytes StoredZip(const std::vector<ZipMember>& members) {
  Bytes zip, central;
  for (const ZipMember& m : members) {
    uint32_t crc = Crc32(m.data);
    uint32_t offset = (uint32_t)zip.size();
    Put32(zip, 0x04034B50);
    Put16(zip, 10);  // version needed: 1.0
    Put16(zip, 0);   // flags
    Put16(zip, 0);   // stored
    Put16(zip, m.dos_time);
    Put16(zip, m.dos_date);
    Put32(zip, crc);
    Put32(zip, (uint32_t)m.data.size());
    Put32(zip, (uint32_t)m.data.size());
    Put16(zip, (uint32_t)m.name.size());
    Put16(zip, 0);
    zip += m.name;
    zip += m.data;

    Put32(central, 0x02014B50);
    Put16(central, 10);  // made by: MS-DOS, 1.0
    Put16(central, 10);
    Put16(central, 0);
    Put16(central, 0);
    Put16(central, m.dos_time);
    Put16(central, m.dos_date);
    Put32(central, crc);
    Put32(central, (uint32_t)m.data.size());
    Put32(central, (uint32_t)m.data.size());
    Put16(central, (uint32_t)m.name.size());
    Put16(central, 0);  // extra
    Put16(central, 0);  // comment
    Put16(central, 0);  // disk
    Put16(central, 1);  // internal attributes: text
    Put32(central, 0x20);  // archive attribute
    Put32(central, offset);
    central += m.name;
  }
  uint32_t central_at = (uint32_t)zip.size();
  zip += central;
  Put32(zip, 0x06054B50);
  Put16(zip, 0);
  Put16(zip, 0);
  Put16(zip, (uint32_t)members.size());
  Put16(zip, (uint32_t)members.size());
  Put32(zip, (uint32_t)central.size());
  Put32(zip, central_at);
  Put16(zip, 0);
  return zip;
}

constexpr uint16_t DosDate(int y, int m, int d) { return (uint16_t)(((y - 1980) << 9) | (m << 5) | d); }
constexpr uint16_t DosTime(int h, int m, int s) { return (uint16_t)((h << 11) | (m << 5) | (s / 2)); }

// ---------------------------------------------------------------- made-up names

const char* const Syllables[] = {"ar", "bel", "cor", "dan", "el", "fen", "gar", "hol", "is", "jor",
                                 "kel", "lin", "mor", "nor", "ost", "pel", "quin", "ram", "sel",
                                 "tor", "ul", "ven", "wes", "yar", "zan", "brook", "ford", "ton",
                                 "wick", "dale", "mere", "stead", "haven", "by", "ley", "mouth"};
const char* const Given[] = {"Ann", "Ben", "Cara", "Dov", "Edna", "Finn", "Greta", "Hal", "Ines",
                             "Jon", "Kira", "Lev", "Mona", "Nils", "Olga", "Per", "Rosa", "Sam",
                             "Tess", "Ugo", "Vera", "Walt", "Yusuf", "Zora"};

std::string Capital(std::string s) {
  if (!s.empty() && s[0] >= 'a' && s[0] <= 'z') s[0] = (char)(s[0] - 32);
  return s;
}
std::string PlaceName(Rng& r) {
  std::string s = r.Pick(Syllables);
  s += r.Pick(Syllables);
  if (r.Chance(30)) s += r.Pick(Syllables);
  return Capital(s);
}
// Every draw is a statement of its own, never one of two operands: C++ leaves
// the order of operands open, and each compiler would draw another demo.
// The order is the one the first builds (g++ on x86-64) happened to take.
std::string PersonName(Rng& r) {
  std::string family = PlaceName(r);
  return std::string(r.Pick(Given)) + " " + family;
}

std::string Underscored(std::string s) {
  for (char& c : s)
    if (c == ' ') c = '_';
  return s;
}

// ---------------------------------------------------------------- text files

Bytes McReadMe() {
  Doc d;
  d.Line("MCFILES - sample mailer control files for Quarnel 1063");
  d.Line();
  d.Para("These files show how routing rules and the event schedule are written. Copy the ones you want "
         "into the Quarnel directory, rename them to QUARNEL.RTE and QUARNEL.EVT, and edit them with any "
         "text editor. Quarnel reads them when it starts and whenever you leave the setup screens.");
  return d.out;
}

Bytes McRoute() {
  Doc d;
  d.Line("; Sample routing rules. The first rule that matches a message wins.");
  d.Line("; ROUTE <how> <destination pattern> [via <address>]");
  d.Line(";");
  d.Line("ROUTE DIRECT 2:411/*");
  d.Line("ROUTE NORMAL 2:*     via 2:411/0");
  d.Line("ROUTE HOLD   1:*     via 1:1/10");
  d.Line("ROUTE HOLD   *");
  d.Line("POLL         2:411/0 every 4 hours");
  return d.out;
}

Bytes McEvents() {
  Doc d;
  d.Line("; Sample event schedule. Times are local; days as Mon..Sun or ALL.");
  d.Line("; EVENT <days> <start> <end> <kind> [options]");
  d.Line(";");
  d.Line("EVENT ALL     03:00 03:45 MAIL      NOREQUESTS  COSTLIMIT 200");
  d.Line("EVENT Mon-Fri 08:00 17:59 USER      NOCALLS");
  d.Line("EVENT Sat,Sun 09:00 21:00 MAIL      MAXREQUESTS 5");
  d.Line("EVENT ALL     23:30 23:40 EXTERNAL  EXIT 40");
  return d.out;
}

std::vector<ZipMember> McMembers() {
  return {{"MCFILES.TXT", McReadMe(), DosTime(22, 14, 6), DosDate(1992, 3, 20)},
          {"ROUTE.MC", McRoute(), DosTime(21, 52, 40), DosDate(1992, 3, 18)},
          {"EVENTS.MC", McEvents(), DosTime(21, 58, 12), DosDate(1992, 3, 18)}};
}

std::string ListDate(int y, int m, int d) { return Zero2(m) + "-" + Zero2(d) + "-" + Zero2(y % 100); }

Bytes FileList() {
  Rng r(0x4C53540001ull);
  Doc d;
  d.Line("============================================================================");
  d.Line("  MCFILES.LST   Files for Quarnel users, as of 25 March 1992");
  d.Line("============================================================================");
  d.Line();
  d.Para("The first group is in MCFILES.ZIP, which comes with every release. Everything else can be "
         "requested from the Orvandel support system by file request, or downloaded by hand. Request "
         "names as listed; the magic name FILES gets you a fresh copy of this list.", 2);
  d.Line();
  d.Line("  In MCFILES.ZIP");
  d.Line("  ----------------------------------------------------------------------");
  for (const ZipMember& m : McMembers()) {
    int day = m.dos_date & 31, mon = (m.dos_date >> 5) & 15, year = 1980 + (m.dos_date >> 9);
    d.Line("  " + PadR(m.name, 13) + PadL(Grouped((long)m.data.size()), 8) + "  " + ListDate(year, mon, day) +
           "  " + (m.name == "ROUTE.MC" ? "Sample routing rules" : m.name == "EVENTS.MC" ? "Sample event schedule" : "What these files are"));
  }
  d.Line();
  static const char* const groups[] = {"Quarnel add-ons", "Network lists and cost tables", "Utilities by users",
                                       "Documentation"};
  static const char* const what[] = {"Event editor", "Cost table", "Network list segment", "Log analyser",
                                     "Message reader", "Colour set", "Modem setup notes", "Script samples",
                                     "Outbound viewer", "Request list builder", "Number translator",
                                     "Session statistics", "Holiday calendar", "Mail packer", "Area manager"};
  static const char* const detail[] = {"for Quarnel 1063", "with source", "shareware", "for 2400 bps modems",
                                       "for high-speed modems", "updated weekly", "in plain text",
                                       "by a Quarnel user", "revised", "for the EUR region", "for the AUS region",
                                       "for the USA East tariff", "fix for 1062", "short guide"};
  for (const char* group : groups) {
    d.Line("  " + std::string(group));
    d.Line("  ----------------------------------------------------------------------");
    int n = r.Range(24, 34);
    for (int i = 0; i < n; i++) {
      std::string name = "QN";
      for (int k = 0; k < 4; k++) name += (char)(r.Chance(60) ? 'A' + r.Below(26) : '0' + r.Below(10));
      name += r.Chance(80) ? ".ZIP" : ".TXT";
      long size = r.Range(1200, 240000);
      int month = r.Range(1, 12);
      int year = month > 3 ? 1991 : r.Chance(50) ? 1992 : 1991;
      int day = r.Range(1, year == 1992 && month == 3 ? 24 : 28);  // nothing after the list's date
      std::string also = r.Pick(detail);
      std::string desc = std::string(r.Pick(what)) + ", " + also;
      d.Line("  " + PadR(name, 13) + PadL(Grouped(size), 8) + "  " + ListDate(year, month, day) + "  " + desc);
    }
    d.Line();
  }
  d.Line("  End of list.");
  return d.out;
}

Bytes CostTable() {
  Rng r(0xC057ull);
  Doc d;
  d.Line("; USA-EAST.COS  Call cost table for Quarnel 1063");
  d.Line(";");
  d.Line("; Costs are in cents: the first minute, then each further minute,");
  d.Line("; for the three periods below. The longest matching prefix wins.");
  d.Line("; These are sample figures for the demonstration release: put in your");
  d.Line("; own carrier's rates before you rely on the cost limits of your events.");
  d.Line(";");
  d.Line("TARIFF   \"USA East sample\"");
  d.Line("CURRENCY cents");
  d.Line("UNIT     60");
  d.Line("PERIOD   DAY     Mon-Fri 08:00 16:59");
  d.Line("PERIOD   EVENING Mon-Fri 17:00 22:59");
  d.Line("PERIOD   NIGHT   ALL     23:00 07:59");
  d.Line("PERIOD   NIGHT   Sat,Sun 08:00 22:59");
  d.Line("LOCAL    1-201-555  0 0 0  0 0 0");
  d.Line(";");
  d.Line(";prefix        day first/next  evening first/next  night first/next");
  for (int area = 201; area <= 989; area++) {
    if (area % 100 == 0 || area % 100 == 11 || r.Chance(35)) continue;
    int band = 1 + (area * 7 + area / 10) % 6;
    int exchanges = r.Chance(25) ? r.Range(2, 5) : 1;
    for (int e = 0; e < exchanges; e++) {
      std::string prefix = "1-" + Dec(area);
      if (exchanges > 1) prefix += "-" + Dec(2 + e * 2);
      int day1 = 18 + band * 4 + r.Range(0, 5);
      int day = day1 - r.Range(2, 6);
      int eve1 = day1 * 2 / 3 + r.Range(-1, 1), eve = day * 2 / 3 - r.Range(0, 2);
      int nig1 = day1 / 2 + r.Range(-1, 2), nig = day / 2 - r.Range(0, 2);
      std::string line = PadR(prefix, 16) + PadL(Dec(day1), 4) + PadL(Dec(day), 4) + "    " + PadL(Dec(eve1), 8) +
                         PadL(Dec(eve), 4) + "    " + PadL(Dec(nig1), 8) + PadL(Dec(nig), 4);
      if (e == 0) line += "   ; band " + Dec(band);
      d.Line(line);
    }
  }
  d.Line(PadR("1", 16) + "  44  40          30  27          22  20   ; any other number");
  d.Line("; end of table");
  return d.out;
}

struct Region {
  const char* file_tag;      // USA, EUR, AUS
  const char* title;
  const char* currency;      // as printed before an amount
  int reg, site, upgrade, disk, post;  // prices in whole units
  const char* address[5];
  const char* pay_by;
  const char* bank;  // account line, or ""
};

const Region Regions[] = {
    {"USA", "North America", "US$", 45, 160, 20, 8, 4,
     {"Orvandel", "Order Desk QN", "1063 Harrow Lane, Suite 25", "Pelworth, NH 03299", "USA"},
     "cheque or money order in US dollars drawn on a US bank, or credit card", ""},
    {"EUR", "Europe", "ECU ", 42, 150, 19, 7, 5,
     {"Orvandel Europe", "Bestellungen / Orders QN", "Pelwerthstraat 92", "NL-9163 Ostbroek", "The Netherlands"},
     "Eurocheque, bank transfer to the account below, or credit card",
     "Account 1063.25.392 of Orvandel Europe at the Ostbroek Savings Bank; please put your system name "
     "in the transfer's reference so that we can match it to this form."},
    {"AUS", "Australia and New Zealand", "A$", 59, 210, 26, 10, 6,
     {"Orvandel Pacific", "Orders QN", "PO Box 1063", "Pelworth North  NSW 2799", "Australia"},
     "cheque in Australian dollars, bankcard, or credit card", ""},
};

std::string Money(const Region& g, int v) { return std::string(g.currency) + Dec(v) + ".00"; }

Bytes OrderForm(const Region& g) {
  Doc d;
  d.Line("=============================================================================");
  d.Centre(std::string("QUARNEL 1063 ORDER FORM - ") + g.title, 77);
  d.Line("=============================================================================");
  d.Line();
  d.Line("  Send this form to:");
  d.Line();
  for (const char* line : g.address) d.Line("        " + std::string(line));
  d.Line();
  d.Para("Quarnel is shareware: you may try it for thirty days before you pay for it. If you go on using it "
         "after that, please register. Registered users get a personal key that removes the evaluation "
         "notice, the printed manual, and notice of every new release by mail.", 2, 77);
  d.Line();
  d.Line("  ---------------------------------------------------------------------------");
  d.Line("  " + PadR("Item", 42) + PadL("Each", 11) + "    Qty" + PadL("Amount", 16));
  d.Line("  ---------------------------------------------------------------------------");
  auto item = [&](const std::string& what, const std::string& price, const char* qty) {
    d.Line("  " + PadR(what, 42) + PadL(price, 11) + qty + "___________");
  };
  item("Quarnel registration, one system", Money(g, g.reg), "    ____    ");
  item("Quarnel site licence, up to 10 systems", Money(g, g.site), "    ____    ");
  item("Upgrade from an earlier registration", Money(g, g.upgrade), "    ____    ");
  item("Latest release on disk (5.25\" or 3.5\")", Money(g, g.disk), "    ____    ");
  item("Printed manual", "included", "            ");
  item("Postage and handling", Money(g, g.post), "            ");
  d.Line("                                                                 ___________");
  d.Line("  TOTAL                                                          ___________");
  d.Line();
  d.Line("  Disk wanted:  [ ] 5.25\" 360K  [ ] 5.25\" 1.2M  [ ] 3.5\" 720K  [ ] 3.5\" 1.44M");
  d.Line();
  d.Line("  Name    ______________________________________________________________");
  d.Line("  Company ______________________________________________________________");
  d.Line("  Address ______________________________________________________________");
  d.Line("          ______________________________________________________________");
  d.Line("          ______________________________________________________________");
  d.Line("  Phone   ________________________  Network address  ___________________");
  d.Line("  System name as Quarnel shows it  _____________________________________");
  d.Line();
  d.Para(std::string("Payment: ") + g.pay_by + ".", 2, 77);
  if (*g.bank) d.Para(g.bank, 2, 77);
  d.Line();
  d.Line("  Card: [ ] Visa  [ ] MasterCard      Number _____________________________");
  d.Line("  Expires ______   Name on card ______________________  Signature _________");
  d.Line();
  d.Para("Where did you get your copy of Quarnel? __________________________________", 2, 77);
  d.Line();
  d.Para("Your key is made from the system name exactly as you write it above, so please print clearly. "
         "Orders with a network address are answered by netmail within a week of arrival; others by "
         "mail. Prices are valid until 31 December 1992.", 2, 77);
  d.Line();
  d.Line("  Thank you for supporting Quarnel.");
  d.out += '\x1A';  // the end-of-file mark DOS editors leave
  return d.out;
}

// A network list in the product's own plain format: one system per line,
// comma-separated, grouped into areas and nets.
Bytes NetworkList() {
  Rng r(0x066066ull);
  Doc d;
  d.Line(";Q Quarnel network list for Friday, 6 March 1992 -- day number 066");
  d.Line(";Q");
  d.Line(";Q Compile it with QNUTIL COMPILE QNNET.066 before Quarnel can dial from it.");
  d.Line(";Q Fields: kind,number,system,place,operator,phone,speed,flags");
  d.Line(";Q Kinds: Area (a group of nets), Net (its host), Hub, Hold, Down, or empty");
  d.Line(";Q for an ordinary system. Spaces in names are written as underscores.");
  d.Line(";Q");
  static const char* const speeds[] = {"2400", "2400", "2400", "9600", "1200", "14400", "9600"};
  static const char* const flags[] = {"CM", "XA", "XW", "V32", "V42", "MNP", "HST", "V32B", "LO", "QR"};
  const int areas = 6;
  for (int a = 1; a <= areas; a++) {
    int area_code = 200 + r.Range(1, 99) * 3 + a;
    std::string region = PlaceName(r);
    d.Line(";");
    d.Line(";A Area " + Dec(a) + ": " + region + " and around");
    int gatePhone = 1000 + r.Range(0, 8999);
    std::string gateHost = PersonName(r);
    d.Line("Area," + Dec(a) + "," + Underscored(region + " Area Gate") + "," + region + "," +
           Underscored(gateHost) + ",1-" + Dec(area_code) + "-555-" + Dec(gatePhone) + ",9600,CM,XA,V32");
    int nets = r.Range(7, 11);
    for (int n = 0; n < nets; n++) {
      int net = a * 100 + n * 7 + r.Range(0, 6);
      std::string town = PlaceName(r);
      int code = area_code + r.Range(0, 30);
      int netPhone = 1000 + r.Range(0, 8999);
      std::string netHost = PersonName(r);
      d.Line("Net," + Dec(net) + "," + Underscored(town + " Net") + "," + town + "," + Underscored(netHost) +
             ",1-" + Dec(code) + "-555-" + Dec(netPhone) + ",9600,CM,XA");
      int nodes = r.Range(45, 120);
      int number = 1;
      for (int k = 0; k < nodes; k++) {
        number += r.Chance(80) ? 1 : r.Range(2, 9);
        std::string kind = r.Chance(6) ? "Hub" : r.Chance(4) ? "Hold" : r.Chance(3) ? "Down" : "";
        std::string place = r.Chance(60) ? town : PlaceName(r);
        std::string speed = r.Pick(speeds);
        int phone = 1000 + r.Range(0, 8999);
        int exchange = 200 + r.Range(0, 799);
        std::string sysop = PersonName(r);
        std::string kindOfSystem = r.Chance(50) ? " BBS" : r.Chance(50) ? " Point" : " Mail";
        std::string system = PlaceName(r) + kindOfSystem;
        std::string line = kind + "," + Dec(number) + "," + Underscored(system) + "," + place + "," +
                           Underscored(sysop) + ",1-" + Dec(code) + "-" + Dec(exchange) + "-" + Dec(phone) + "," +
                           speed;
        unsigned used = 0;  // each flag once, in table order
        int nf = r.Range(0, 3);
        for (int f = 0; f < nf; f++) used |= 1u << r.Skewed(sizeof flags / sizeof *flags);
        for (unsigned f = 0; f < sizeof flags / sizeof *flags; f++)
          if (used & (1u << f)) line += std::string(",") + flags[f];
        d.Line(line);
      }
    }
  }
  d.Line(";");
  d.Line(";Q End of list");
  return d.out;
}

// ---------------------------------------------------------------- the help text

struct Section {
  const char* title;
  const char* const* paras;  // ends with nullptr; a leading '|' keeps a line as it is
};

const char* const HelpIntro[] = {
    "Quarnel is a mailer: a program that sits by your modem, calls other systems to exchange mail and "
    "files with them, and answers when they call you. It handles one telephone line, which it watches "
    "from the moment you start it until you leave it. Everything it does is driven by three things you "
    "give it: your own network address, a schedule of events that says what may happen at what time of "
    "day, and a set of routing rules that say which mail goes where.",
    "This file explains how to set Quarnel up, how to work with its screens, and what to do when "
    "something goes wrong. Read sections 1 to 5 before you start Quarnel for the first time; the "
    "rest can wait until you need it. QNHELP.TXT is also the text that Quarnel shows when you press F1, "
    "so whatever you find here you can find again on the screen.",
    "Quarnel 1063 is the Pelworth Edition. If you are upgrading from an earlier release, the installer "
    "has kept your configuration: it asked the old program to export it to QUARNEL.AUT, saved a copy in "
    "OLD-CFG.ZIP, and left the marker file QUARNEL.FCN behind. The first time the new Quarnel starts it "
    "sees the marker, reads QUARNEL.AUT back in, and removes the marker. You do not need to do anything.",
    nullptr};

const char* const HelpFiles[] = {
    "The release consists of these files. All of them belong in the same directory, the one you gave the "
    "installer; Quarnel looks for its overlays and tables next to QN.EXE.",
    "|  QN.EXE        the mailer itself",
    "|  QN01.131      overlay: file transfer protocols",
    "|  QN03.131      overlay: the setup screens and the event editor",
    "|  QN04.131      overlay: reports and the log viewer",
    "|  QN05.131      overlay: the message reader and editor",
    "|  QNUTIL.EXE    the utility program (network list, message base, reports)",
    "|  QNNET.066     the network list of day 066, in plain text",
    "|  USA-EAST.COS  a sample call cost table",
    "|  MCFILES.ZIP   sample mailer control files (routing rules, events)",
    "|  MCFILES.LST   the list of files you can request from the support system",
    "|  ORDER-QN.USA  order forms for North America,",
    "|  ORDER-QN.EUR  Europe,",
    "|  ORDER-QN.AUS  and Australia and New Zealand",
    "|  QNHELP.TXT    this text",
    "The overlay files carry the release number 131 as their extension. An overlay from another release "
    "is refused with the message \"Overlay file damaged\"; if you see it, run the installer again rather "
    "than copying single files around.",
    "Quarnel creates further files as it runs: QUARNEL.DSI holds your configuration, QUARNEL.LOG the "
    "session log, QNNODEL.DAT and QNNODEL.IX the compiled network list, and QNQUEUE.DAT and QNQUEUE.IX "
    "the outbound queue. Releases before 1060 kept the network list in NODELIST.AUT; the installer "
    "renames that file to QNNL.AUT, which Quarnel imports once and then ignores.",
    nullptr};

const char* const HelpFirstStart[] = {
    "Type QN and press Enter in the Quarnel directory. The first time, Quarnel finds no configuration and "
    "opens the setup screens by itself. Work through them in order: Addresses, Modem, Paths. You can "
    "leave Events, Routing and Costs for later; Quarnel starts with a single event that allows mail at "
    "any hour and a single routing rule that holds all mail until you send it yourself.",
    "On the Addresses screen give your network address in the form area:net/number, your system's name "
    "as other operators should see it, your own name, and your location. If you have been given more than "
    "one address, enter the main one first and the others as aliases; Quarnel answers to all of them but "
    "presents the first one when it calls.",
    "On the Modem screen choose the serial port (COM1 to COM4) and the highest speed at which your "
    "computer talks to the modem. With an error-correcting modem, lock the port speed and let the modem "
    "deal with the line speed; Quarnel then shows the line speed the modem reports in its CONNECT "
    "message. The initialisation string is sent every time Quarnel starts and after every call. The bar "
    "character | stands for a carriage return, and a tilde ~ for a pause of half a second.",
    "On the Paths screen give the directories for inbound files, outbound mail and the message base. "
    "Quarnel creates them if they do not exist. Keep the inbound directory apart from everything else: "
    "Quarnel writes whatever other systems send into it, and a file that arrives with the name of one "
    "of yours would otherwise replace it.",
    "Press F10 to save and leave the setup. Quarnel initialises the modem, shows the main screen, and "
    "from then on waits for a call or for the next event.",
    nullptr};

const char* const HelpMainScreen[] = {
    "The main screen has four parts. The top line shows your address, the time, and the event that is "
    "running. The large window in the middle is the activity log: every call, every file and every "
    "error is written there, and the same lines go to QUARNEL.LOG. Below it the queue window lists the "
    "systems that have mail or files waiting, with the way each is to be sent. The bottom line lists the "
    "function keys.",
    "|  F1   this help text           F6   log viewer",
    "|  F2   send a file              F7   message reader",
    "|  F3   poll a system            F8   modem terminal",
    "|  F4   the outbound queue       F9   setup screens",
    "|  F5   the event schedule       F10  leave Quarnel",
    "|  Alt+H  hang up now            Alt+J  shell to DOS",
    "|  Alt+B  blank the screen       Alt+C  clear the log window",
    "While a session is running, only Esc (abort the session), Alt+H and Alt+B do anything: the other "
    "keys wait until the line is free again. A session aborted with Esc is logged as aborted, and "
    "anything that was half received is kept in the inbound directory with the extension changed to "
    "$$$ so that the transfer can resume on the next call.",
    "When you shell to DOS with Alt+J, Quarnel takes the modem off the hook first so that nobody calls "
    "into a system that cannot answer, and puts it back when you type EXIT. Do not start a second copy "
    "of Quarnel from the shell: both would try to use the same port.",
    nullptr};

const char* const HelpCalling[] = {
    "Quarnel calls out for three reasons: you asked it to (F3, or F2 with the \"crash\" option), an event "
    "tells it to send the mail that is waiting, or a routing rule says a system is to be polled at a "
    "fixed interval. Before each call it looks up the number in the compiled network list, applies your "
    "dial prefix and suffix, and checks the cost table and the cost limit of the running event.",
    "A call that fails is tried again later. After a busy line Quarnel waits a minute or two; after no "
    "carrier, longer; after a call that connected but broke off, it waits a quarter of an hour so that "
    "the other side can recover. After the number of tries set on the Modem screen (eight, unless you "
    "change it) Quarnel marks the entry in the queue as undialable and calls it no more until you reset "
    "it on the queue screen with the Ctrl+R key.",
    "When a call comes in, the modem reports RING and Quarnel answers after the number of rings you set. "
    "The two mailers then introduce themselves, compare passwords if you have set one for that system, "
    "and exchange what each has waiting for the other. Files that the caller requests are sent only if "
    "they appear in your request list and the running event allows requests.",
    "The session log line shows, for each file, its name, its size, the time it took and the effective "
    "speed. An effective speed far below the connect speed usually means a noisy line; it is often worth "
    "lowering the speed on the Modem screen rather than letting the protocol retry every block.",
    nullptr};

const char* const HelpEvents[] = {
    "The event schedule divides the week into periods, each with its own rules. An event has days, a "
    "start and an end time, a kind, and options. The kinds are:",
    "|  MAIL      send and receive mail; Quarnel dials out for the queue",
    "|  USER      the line is for people: Quarnel dials only when asked to",
    "|  EXTERNAL  Quarnel leaves with the given exit code for a batch file",
    "|  QUIET     Quarnel neither dials nor answers",
    "Options limit what an event allows. NOREQUESTS refuses file requests; MAXREQUESTS n allows at most n "
    "per session; COSTLIMIT n stops dialling once the day's calls have cost n cents; NOCALLS forbids "
    "outgoing calls altogether. Events must not overlap: if two do, the one that starts later wins, and "
    "Quarnel notes the overlap in the log when it loads the schedule.",
    "Edit the schedule with F5, or in a text editor as QUARNEL.EVT. The file EVENTS.MC in MCFILES.ZIP is "
    "a sample with one event of each kind, and the comments in it explain the syntax.",
    "An EXTERNAL event ends Quarnel with an exit code, which a batch file can test with IF ERRORLEVEL. "
    "A typical use is to run a message packer every night and then start Quarnel again:",
    "|  :again",
    "|  QN",
    "|  IF ERRORLEVEL 40 GOTO pack",
    "|  GOTO end",
    "|  :pack",
    "|  QNUTIL PACK",
    "|  GOTO again",
    "|  :end",
    nullptr};

const char* const HelpRouting[] = {
    "Routing rules decide how a message reaches its destination. Each rule names a way of sending, a "
    "destination pattern, and optionally the system through which the mail should go. The first rule "
    "that matches a message decides; a message that matches none is held.",
    "|  DIRECT  call the destination itself",
    "|  NORMAL  send it with the next event that allows mail",
    "|  CRASH   call now, whatever the event says (only costs count)",
    "|  HOLD    keep it until the destination calls you",
    "A pattern is an address in which any part may be an asterisk: 2:411/* matches every system of net "
    "411, 2:* every system of area 2. Rules are read from QUARNEL.RTE; ROUTE.MC in MCFILES.ZIP is a "
    "sample. A POLL line makes Quarnel call a system at a fixed interval even when nothing is waiting, "
    "which is how you pick up mail from a hub that holds it for you.",
    nullptr};

const char* const HelpNetList[] = {
    "The network list says, for every system of the network, its number, name, place, operator, phone "
    "number, speed and abilities. It comes as a plain text file whose extension is the day of the year "
    "on which it was published: QNNET.066 is the list of 6 March. Quarnel cannot dial from the text "
    "itself; QNUTIL turns it into the compiled index that Quarnel reads:",
    "|  QNUTIL COMPILE QNNET.066",
    "The compiled list is written to QNNODEL.DAT and QNNODEL.IX, replacing the old ones. Compiling takes "
    "under a minute on most machines. When a new list arrives, compile it and delete the old text; "
    "Quarnel warns at start-up when the compiled list is older than the newest text list it finds.",
    "Each line of the text list has the form kind,number,system,place,operator,phone,speed,flags. Lines "
    "starting with a semicolon are comments. The kind is Area or Net for the systems that lead a group, "
    "Hub for a system that collects mail for part of a net, Hold or Down for systems that are not to be "
    "called, and empty for everybody else. The flags tell Quarnel what a modem can do; CM means the "
    "system accepts calls at any time.",
    "You can add private entries in a file QNNET.PVT in the same format. QNUTIL compiles it along with "
    "the list, and its entries win where both name the same address.",
    nullptr};

const char* const HelpCosts[] = {
    "Quarnel counts what each call costs if you give it a cost table. USA-EAST.COS is a sample for an "
    "east-coast carrier in the USA; its figures are illustrations only. A cost table lists phone number "
    "prefixes with six prices: the first and each further minute in the day, evening and night periods. "
    "The periods are defined at the top of the table. The longest prefix that matches a number decides "
    "its price, and a line with the prefix 1 alone catches every number nothing else matches.",
    "The cost of every call appears in the log, and QNUTIL REPORT adds them up per system, per day and "
    "per month. The COSTLIMIT option of an event uses the same figures, so a table that is wrong can "
    "stop Quarnel from calling when it should, or let it call when it should not. Check a new table with:",
    "|  QNUTIL COSTS 1-555-0100",
    "which prints the price that the table gives for that number in each period.",
    nullptr};

const char* const HelpRequests[] = {
    "Other systems can ask yours for files by name; this is a file request. Quarnel answers requests "
    "from the request list, a text file QUARNEL.REQ in which each line names a directory or a single "
    "file that may be sent. Names are matched without regard to case, and wildcards are allowed. A "
    "request for a file that is not in the list is refused and logged.",
    "Magic names are request names that stand for something else: a line such as",
    "|  MAGIC FILES C:\\QN\\MCFILES.LST",
    "sends MCFILES.LST to anyone who requests FILES. Keep your list of files up to date if you offer "
    "it: callers who request a file that is no longer there pay for a call that brings them nothing.",
    "To request files from another system, press F2 and choose Request, give the address and the file "
    "names, and decide whether to call now or with the next mail event. MCFILES.LST lists what the "
    "Orvandel support system offers.",
    nullptr};

const char* const HelpQnutil[] = {
    "QNUTIL does the work that does not need the modem. Run it from the Quarnel directory while Quarnel "
    "is not running, or from an EXTERNAL event.",
    "|  QNUTIL COMPILE [list]  compile the network list (default: the newest)",
    "|  QNUTIL PACK            remove deleted messages from the message base",
    "|  QNUTIL PURGE days      delete received files older than that many days",
    "|  QNUTIL REPORT [month]  call and cost report from QUARNEL.LOG",
    "|  QNUTIL COSTS number    price of a number in each period of the cost table",
    "|  QNUTIL CHECK           check that every program file is there",
    "QNUTIL writes its report to the screen; add >REPORT.TXT to the command line to keep it in a file. "
    "Its exit code is 0 when all went well and 1 when it could not do what was asked, so batch files can "
    "test it.",
    "QN itself takes a few commands too. QN EXPORT file writes the whole configuration as text, QN "
    "IMPORT file reads it back; the installer uses the first when it upgrades an older release. QN "
    "TERMINAL starts with the modem terminal instead of the main screen.",
    nullptr};

const char* const HelpTrouble[] = {
    "Modem does not respond. Quarnel sent the initialisation string and got no OK back. Check that the "
    "modem is switched on and connected to the port you chose, that no other program (a mouse driver, "
    "for instance) uses that port, and that the speed on the Modem screen is one the modem accepts.",
    "No dial tone. The modem is not connected to the telephone line, or the line is in use. A modem on "
    "a line that is shared with a telephone needs an event schedule that keeps Quarnel quiet while "
    "people use the phone.",
    "Sessions fail right after CONNECT. The other system did not answer Quarnel's greeting in time. "
    "Raise the TIMEOUT value on the Modem screen, and make sure that error correction is switched on in "
    "the modem's initialisation string if both modems support it.",
    "Files arrive with the extension $$$. A transfer was broken off. Quarnel keeps the partial file and "
    "resumes it when the same file is sent again; you may delete such files once the complete one has "
    "arrived.",
    "Network list index not found, or older than the list. Run QNUTIL COMPILE. Until you do, Quarnel "
    "can answer calls but cannot dial anyone it finds only in the list.",
    "Overlay file missing or damaged. One of the QN*.131 files is not in the Quarnel directory, or is "
    "from another release. Run the installer of this release again; it replaces all program files and "
    "keeps your configuration.",
    "Runtime error. Quarnel stopped because of a fault it did not expect. Note the two numbers it shows, "
    "and the last lines of QUARNEL.LOG, and send them to the address on the order form; a report with "
    "the exact message is worth ten that say \"it crashed\".",
    nullptr};

const char* const HelpOrdering[] = {
    "Quarnel is shareware. You may use it for thirty days to see whether it suits you. After that, "
    "register it or stop using it. The order forms ORDER-QN.USA, ORDER-QN.EUR and ORDER-QN.AUS hold the "
    "prices and addresses for each region; print the one for your region, fill it in, and send it with "
    "your payment.",
    "Registration gives you a key made from your system name. Enter it on the Addresses screen of the "
    "setup, and the evaluation notice at start-up goes away. The key fits every later release, so you "
    "register once. Upgrades are free to download; the disk and the printed manual cost only what the "
    "order form says.",
    "You may pass the unmodified release ZIP file on to others, as long as no fee beyond the cost of "
    "copying is asked for it. Please keep the files together and unchanged: the installer checks the "
    "ZIP file, and a release that fails its integrity test should not be passed on.",
    nullptr};

const char* const HelpInstalling[] = {
    "The release comes as one file, QN-1063Z.ZIP, which holds the installer QN-1063Z.EXE. Unpack the "
    "ZIP file into an empty directory, keep the ZIP file itself there as well, and run QN-1063Z.EXE "
    "without parameters. The installer needs a screen of 80 columns by 25 lines and about one and a "
    "half megabytes of free disk space on the drive you install to.",
    "After the title screen it shows the terms of use; type AGREE to accept them, or press Esc to leave "
    "without installing anything. The next screen asks for the directory that holds QN-1063Z.ZIP. Press "
    "F10 there and the installer tests the ZIP file against the check record that Orvandel puts at its "
    "end, so you know that the copy you have is the one that was released. A release that fails the "
    "test can still be installed, but please do not pass it on. Press Esc on this screen to skip the "
    "test.",
    "Then give the directory to install into, and press F10. The installer creates the directory if it "
    "does not exist (one level at a time: the directory above it must exist already), copies the "
    "fourteen files of the release into it while a bar shows the progress, and types QN for you so that "
    "Quarnel starts as soon as the installer ends. The two directories you chose are remembered in "
    "QUARNEL.INS, both where you started the installer and in the Quarnel directory, and offered again "
    "the next time.",
    "All installed files carry the date of the release, 25 March 1992, 1:01 in the morning, so that "
    "you can tell them from files of any other release at a glance in a directory listing.",
    nullptr};

const char* const HelpUpgrading[] = {
    "Install a new release into the directory of the old one. The installer recognises an upgrade by "
    "the QN.EXE it finds there. Before it copies anything it runs the old QN with the command EXPORT, "
    "which writes your configuration to QUARNEL.AUT, and then packs QUARNEL.AUT and the other *.AUT and "
    "*.DSI files into OLD-CFG.ZIP with PKZIP, if PKZIP is on your path. Then it deletes the old program "
    "files, copies in the new ones, and leaves the empty file QUARNEL.FCN as a sign for the new "
    "Quarnel to import QUARNEL.AUT when it first starts.",
    "The installer also removes files that this release no longer uses: the old database files "
    "DATABASE.DAT and DATABASE.IX, the compiled network list QNNODEL.DAT and QNNODEL.IX (run QNUTIL "
    "COMPILE again after the upgrade), and the outbound queue index QNQUEUE.DAT and QNQUEUE.IX, which "
    "Quarnel rebuilds from the outbound directory. Your messages, your inbound files and your logs are "
    "not touched.",
    "If something goes wrong with the new release, OLD-CFG.ZIP holds the configuration as it was. "
    "Unpack it into the Quarnel directory and run QN IMPORT QUARNEL.AUT to go back to it.",
    nullptr};

const char* const HelpMessages[] = {
    "F7 opens the message reader. The left column lists the message areas with the number of new "
    "messages in each; Enter opens an area, and the arrow keys move through its messages. Netmail, the "
    "mail addressed to you or written by you to a single system, is always the first area.",
    "To write a message press Ins in the reader. Give the name of the person, the address of the "
    "system, and a subject; the editor then takes the text. Ctrl+Z or F10 saves the message and puts it "
    "in the outbound queue, where the routing rules decide how it travels. Esc leaves the editor and "
    "asks whether the message is to be thrown away.",
    "The editor wraps lines as you type and keeps paragraphs together when you insert words. Alt+R "
    "quotes the message you are answering, with the initials of its writer before each line; delete the "
    "parts you are not answering, since every line you keep is a line someone pays to receive.",
    "Attach a file to a message with Alt+A: the file travels with the message to the same destination "
    "and is deleted from your outbound directory once it has been sent, unless you mark it to be kept.",
    nullptr};

const char* const HelpLog[] = {
    "QUARNEL.LOG gets one line for everything Quarnel does. Each line starts with a mark, the date and "
    "the time; the mark tells you at a glance what kind of line it is:",
    "|  +  a session began or ended, or an event changed",
    "|  :  a file was sent or received",
    "|  #  a call was made or answered",
    "|  !  something went wrong",
    "|  -  anything else worth knowing",
    "A short extract:",
    "|  # 25 Mar 03:00:12 Dialling 2:411/0 (1-555-0143)",
    "|  # 25 Mar 03:00:41 Connected at 2400 bps",
    "|  + 25 Mar 03:00:44 Session with Ostbroek Gate, Ann Pelwick",
    "|  : 25 Mar 03:01:52 Received QN-1063Z.ZIP, 812,331 bytes, 221 cps",
    "|  + 25 Mar 03:02:05 Session ended normally, cost 56",
    "QNUTIL REPORT reads the log to make its reports. The log grows without end; QNUTIL PURGE shortens it "
    "to the lines of the last sixty days along with the files it purges.",
    nullptr};

const char* const HelpScreen[] = {
    "Quarnel finds out at start-up whether it runs on a colour or a monochrome display, and uses the "
    "matching colour set. On a monochrome display, or on a laptop whose screen shows colours as shades "
    "that are hard to tell apart, put MONO in the configuration to get the monochrome set anyway.",
    "The screen blanker switches the screen off after the number of minutes given by SCREENBLANK, "
    "without a key pressed. A call still shows the session window, so you can see what happens; any key "
    "brings the screen back. Set SCREENBLANK to 0 to switch the blanker off.",
    "The colours of each part of the screen can be changed on the Screen page of the setup. The changes "
    "show at once, so you can try them; Esc on that page puts back the colours it started with.",
    nullptr};

const char* const HelpQuestions[] = {
    "Can Quarnel share the line with a bulletin board program? Yes. Give the board the hours of a USER "
    "event, and let an EXTERNAL event end Quarnel when a caller presses Esc twice at the greeting: "
    "Quarnel leaves with the exit code you gave the event, and your batch file starts the board.",
    "Can I run Quarnel under a multitasker? Yes, as long as it has its own serial port and enough time "
    "given to it. Sessions break off when the mailer gets too little of the processor to answer in "
    "time; if the log shows many aborted sessions, give Quarnel a larger share.",
    "Why does Quarnel not call at once when I write a message? Because the routing rules say NORMAL for "
    "that destination, so the message waits for the next mail event. Change the rule to DIRECT or "
    "CRASH, or send it with F3 and the crash option.",
    "Where do received files go? Into the inbound directory given on the Paths screen. Files whose name "
    "is already taken there get a digit as the last character of their extension, so nothing already "
    "there is replaced.",
    "How do I move Quarnel to another directory? Copy the whole directory, then run the setup and "
    "correct the paths on the Paths screen. The configuration keeps full paths, so the new copy would "
    "otherwise go on writing into the old directories.",
    nullptr};

const Section HelpSections[] = {
    {"About Quarnel", HelpIntro},
    {"Installing Quarnel", HelpInstalling},
    {"Upgrading from an earlier release", HelpUpgrading},
    {"The files of the release", HelpFiles},
    {"Starting Quarnel for the first time", HelpFirstStart},
    {"The main screen and its keys", HelpMainScreen},
    {"Calling and answering", HelpCalling},
    {"The event schedule", HelpEvents},
    {"Routing mail", HelpRouting},
    {"Messages", HelpMessages},
    {"The network list", HelpNetList},
    {"Call costs", HelpCosts},
    {"File requests", HelpRequests},
    {"QNUTIL and the commands of QN", HelpQnutil},
    {"The log file", HelpLog},
    {"Screen and colours", HelpScreen},
    {"Questions often asked", HelpQuestions},
    {"When something goes wrong", HelpTrouble},
    {"Registering Quarnel", HelpOrdering},
};

// The configuration keywords with one line each: the reference part of the
// help text.
const char* const KeywordHelp[][2] = {
    {"ADDRESS", "your main network address, area:net/number"},
    {"ALIAS", "a further address Quarnel answers to; up to eight"},
    {"SYSTEM", "your system's name as other operators see it"},
    {"OPERATOR", "your own name"},
    {"LOCATION", "the place your system is in"},
    {"PORT", "the serial port, 1 to 4"},
    {"SPEED", "the port speed, 300 to 38400"},
    {"LOCKED", "keep the port at SPEED whatever the connect speed"},
    {"INIT", "the modem initialisation string"},
    {"DIALPREFIX", "sent before every number, usually ATDT"},
    {"DIALSUFFIX", "sent after every number, usually |"},
    {"HANGUP", "the string that hangs the modem up"},
    {"ANSWER", "the string that answers a call, usually ATA|"},
    {"RINGS", "how many rings before Quarnel answers"},
    {"INBOUND", "the directory for received files"},
    {"OUTBOUND", "the directory for the outbound queue"},
    {"NETLIST", "where the network list and its index are"},
    {"COSTS", "the cost table file"},
    {"TIMEOUT", "seconds to wait for the other mailer's greeting"},
    {"RETRIES", "calls to try before an entry is marked undialable"},
    {"COLOURS", "the screen colours, as eight pairs of numbers"},
    {"MONO", "use the monochrome colour set"},
    {"SCREENBLANK", "minutes without a key before the screen is blanked"},
    {"SNOOP", "show the modem's dialogue in the log window"},
    {"LOG", "the log file, or NONE"},
};

Bytes HelpText() {
  Doc d;
  d.Line("============================================================================");
  d.Centre("QUARNEL 1063  -  Pelworth Edition");
  d.Centre("The single-line mailer");
  d.Centre("Help and reference");
  d.Line("============================================================================");
  d.Line();
  d.Line("  Contents");
  d.Line();
  int n = 1;
  for (const Section& s : HelpSections) d.Line("    " + PadL(Dec(n++), 2) + ". " + s.title);
  d.Line("    " + PadL(Dec(n), 2) + ". Configuration keywords");
  d.Line();
  n = 1;
  for (const Section& s : HelpSections) {
    d.Line();
    std::string head = Dec(n++) + ". " + s.title;
    d.Line(head);
    d.Line(std::string(head.size(), '-'));
    d.Line();
    for (const char* const* p = s.paras; *p; ++p) {
      if (**p == '|') {
        d.Line("  " + std::string(*p + 1));
        if (!p[1] || *p[1] != '|') d.Line();
      } else {
        d.Para(*p, 0, 76);
        d.Line();
      }
    }
  }
  d.Line();
  std::string head = Dec(n) + ". Configuration keywords";
  d.Line(head);
  d.Line(std::string(head.size(), '-'));
  d.Line();
  d.Para("QN EXPORT writes the configuration as lines of a keyword and a value; QN IMPORT reads such a "
         "file. The keywords are:", 0, 76);
  d.Line();
  for (const auto& k : KeywordHelp) d.Line("  " + PadR(k[0], 13) + k[1]);
  d.Line();
  d.Para("Lines of an imported file that Quarnel does not know are skipped and listed in the log, so an "
         "export from a newer release can be read by an older one.", 0, 76);
  d.Line();
  d.Line("End of QNHELP.TXT");
  return d.out;
}

// ---------------------------------------------------------------- the release

// Sizes of the program files: about what a compiler of the day would make of
// the product.
constexpr size_t QnSize = 431217, UtilSize = 162893;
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
  d.Para("QN-1063Z.EXE installs Quarnel. Run it without parameters from the directory that holds this ZIP "
         "file, type AGREE to accept the terms, let it test QN-1063Z.ZIP, and name the directory to install "
         "into. An earlier release found there is upgraded and its configuration kept.");
  d.Line();
  d.Para("This is a demonstration: the program files are made up and do nothing.");
  return d.out;
}

bool WriteFile(const fs::path& path, const Bytes& data) {
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = fwrite(data.data(), 1, data.size(), f) == data.size();
  return (fclose(f) == 0) && ok;
}

const char Usage[] =
    "usage: mkdemo DIR            write the fourteen demo release files into DIR\n"
    "       mkdemo --readme FILE  write the README.TXT of the demo release ZIP file\n"
    "       mkdemo --help         show this text\n"
    "The output is the same, byte for byte, on every run.\n";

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
    if (!WriteFile(argv[2], ReadMe())) return Fail(std::string("cannot write ") + argv[2] + ": " + strerror(errno));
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
    if (!WriteFile(path, ReleaseFile(n))) return Fail("cannot write " + path.string() + ": " + strerror(errno));
  }
  return 0;
}
