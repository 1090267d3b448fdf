// Writes the seed corpus of the fuzz harnesses:
//
//   fuzz_make_corpus QNPACK QNSEAL CORPUSDIR
//
// Container seeds are installer files that qnpack packs from the harness's
// own program part, turned into harness input (from offset 46,000 on, the
// header unscrambled), then some with header fields broken. Trailer seeds
// are small ZIP archives (made with zip) sealed by qnseal, and trailers at
// the edges of the covered-length window. InstallMemory seeds are typical
// QUARNEL.INS files; key seeds are what terminals send. Terminfo seeds are
// this machine's compiled entries of a few terminals and entries compiled
// with tic, some of them broken on purpose, each with keys to type.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <filesystem>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "integrity/integrity.h"
#include "integrity/params.h"

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

namespace {

std::string corpus;

Bytes B(const std::string& s) { return Bytes(s.begin(), s.end()); }

void Seed(const char* harness, const std::string& name, const Bytes& b) {
  fs::create_directories(corpus + "/" + harness);
  WriteFile(corpus + "/" + harness + "/" + name, b.data(), b.size());
}

void Run(const std::string& cmd) {
  if (system(cmd.c_str()) != 0) {
    fprintf(stderr, "failed: %s\n", cmd.c_str());
    exit(1);
  }
}

Bytes Read(const std::string& path) {
  Bytes b;
  if (!ReadFile(path, b)) FuzzFail("cannot read a made file");
  return b;
}

// ---- container --------------------------------------------------------------

void Put32(Bytes& b, size_t at, int32_t v) {
  for (int i = 0; i < 4; i++) b[at + i] = (uint8_t)((uint32_t)v >> (8 * i));
}
int32_t Get32(const Bytes& b, size_t at) {
  return (int32_t)((uint32_t)b[at] | (uint32_t)b[at + 1] << 8 | (uint32_t)b[at + 2] << 16 |
                   (uint32_t)b[at + 3] << 24);
}
void SetSize(Bytes& in, int n, int32_t v) { Put32(in, HdrEntrySizes + (n - 1) * 4, v); }
void SetOffset(Bytes& in, int n, int32_t v) { Put32(in, HdrEntryOffsets + (n - 1) * 4, v); }
void SetTotal(Bytes& in) { Put32(in, HdrTotalSize, (int32_t)(ContainerOffset + in.size())); }

// Packs fourteen entries of the given sizes with qnpack; returns harness input.
Bytes Packed(const std::string& qnpack, const std::string& work, const std::vector<size_t>& sizes) {
  fs::remove_all(work);
  fs::create_directories(work + "/rel");
  const Bytes& program = FuzzProgram();
  WriteFile(work + "/program", program.data(), FuzzProgramSize);
  for (int n = 0; n < EntryCount; n++) {
    Bytes e(sizes[n]);
    for (size_t i = 0; i < e.size(); i++) e[i] = (uint8_t)("Quarnel release file "[i % 21] + n);
    WriteFile(work + "/rel/" + ReleaseFileNames[n], e.data(), e.size());
  }
  Run(qnpack + " " + work + "/program " + work + "/rel " + work + "/out.exe");
  Bytes file = Read(work + "/out.exe");
  if (file.size() < (size_t)HeadSize || memcmp(file.data(), program.data(), ContainerOffset) != 0)
    FuzzFail("qnpack wrote another program part than the harness builds");
  ScrambleHeaderBytes(file);  // its own inverse: back to the plain header
  return Bytes(file.begin() + ContainerOffset, file.end());
}

void ContainerSeeds(const std::string& qnpack, const std::string& work) {
  std::vector<size_t> small = {300, 120, 0, 1, 64, 64, 200, 33, 17, 90, 90, 90, 5, 400};
  Bytes packed = Packed(qnpack, work, small);
  Seed("container", "packed-small", packed);
  Seed("container", "packed-chunk-edges",
       Packed(qnpack, work, {16384, 16385, 0, 1, 3, 7, 2, 100, 16383, 11, 0, 9, 4, 250}));
  Seed("container", "packed-all-empty", Packed(qnpack, work, std::vector<size_t>(14, 0)));
  Seed("container", "short-head", Bytes(packed.begin(), packed.begin() + 150));

  Bytes longer = packed;
  longer.push_back('x');
  Seed("container", "one-byte-appended", longer);
  Bytes cut(packed.begin(), packed.end() - 10);
  Seed("container", "ten-bytes-cut", cut);
  SetTotal(cut);
  Seed("container", "cut-total-fixed", cut);

  // Limits broken in every way, with a TotalSize that passes.
  Bytes broken = packed;
  SetSize(broken, 1, -1);
  SetOffset(broken, 2, -5);
  SetSize(broken, 3, INT32_MAX);
  SetOffset(broken, 4, INT32_MAX);
  SetOffset(broken, 5, 0);  // the program's own bytes
  SetSize(broken, 5, 20000);
  SetSize(broken, 6, INT32_MIN);
  SetOffset(broken, 7, Get32(broken, HdrEntryOffsets));  // overlaps entry 1
  SetOffset(broken, 8, ContainerOffset + (int32_t)broken.size() - 3);
  SetSize(broken, 8, 16385);  // reaches past the end
  SetTotal(broken);
  Seed("container", "limits-broken", broken);

  // Entry 1 far below zero: the bar's start moves out of 32-bit range.
  Bytes low = packed;
  SetOffset(low, 1, INT32_MIN);
  Seed("container", "first-offset-min", low);
}

// ---- trailer ---------------------------------------------------------------

std::string Hex(uint32_t v, int digits) {
  std::string s((size_t)digits, '0');
  for (int i = digits - 1; i >= 0; i--, v >>= 4) s[(size_t)i] = "0123456789ABCDEF"[v & 15];
  return s;
}

IntegrityChecksum Sum(const Bytes& b, size_t n) {
  IntegrityChecksum s;
  for (int a = 0; a < 4; a++) s.acc[a] = ChecksumParams[a].start;
  for (size_t at = 0; at < n; at += BlockSize)
    ChecksumBlock(s, b.data() + at, (int32_t)std::min<size_t>(BlockSize, n - at));
  return s;
}

// A file of size s whose trailer states covered length n, and the sums over
// its first n bytes (which must stop before the sums).
Bytes Stated(size_t s, int64_t n) {
  Bytes b(s);
  for (size_t i = 0; i < s; i++) b[i] = (uint8_t)(i * 131 + i / 97);
  size_t t = s - TrailerFromEnd;
  std::string head = "QNSIG" + Hex((uint32_t)(n + 2), 5);
  memcpy(&b[t], head.data(), 10);
  IntegrityChecksum sum = Sum(b, (size_t)std::min<int64_t>(n, (int64_t)s));
  for (int a = 0; a < 4; a++) memcpy(&b[t + 10 + 4 * a], Hex(sum.acc[a], 4).data(), 4);
  return b;
}

void TrailerSeeds(const std::string& qnseal, const std::string& work) {
  fs::remove_all(work);
  fs::create_directories(work);
  std::string readme = "Quarnel 1.06.3 release notes.\r\n";
  for (int i = 0; i < 40; i++) readme += "Line " + std::to_string(i) + " of the release notes.\r\n";
  WriteFile(work + "/README.TXT", B(readme).data(), readme.size());
  Bytes big(20000);
  for (size_t i = 0; i < big.size(); i++) big[i] = (uint8_t)(i * 7 + i / 300);
  WriteFile(work + "/QN.EXE", big.data(), big.size());
  auto stamp = fs::file_time_type::clock::now();
  fs::last_write_time(work + "/README.TXT", stamp);
  fs::last_write_time(work + "/QN.EXE", stamp);

  Run("cd " + work + " && zip -q -X small.zip README.TXT && " + qnseal + " small.zip >/dev/null");
  Run("cd " + work + " && zip -q -X -0 two.zip README.TXT QN.EXE && " + qnseal +
      " two.zip >/dev/null");
  Bytes sealed = Read(work + "/small.zip");
  Seed("trailer", "sealed-small", sealed);
  Seed("trailer", "sealed-two-blocks", Read(work + "/two.zip"));

  Bytes tampered = sealed;
  tampered[tampered.size() / 2] ^= 0x20;
  Seed("trailer", "sealed-one-byte-changed", tampered);

  Bytes lower = sealed;
  for (size_t i = lower.size() - 65; i < lower.size() - 44; i++)
    if (lower[i] >= 'A' && lower[i] <= 'F') lower[i] = (uint8_t)(lower[i] + 32);
  Seed("trailer", "sealed-lower-case", lower);

  Bytes blanks = sealed;
  memset(&blanks[blanks.size() - 65], ' ', 5);
  Seed("trailer", "length-blanks", blanks);
  Bytes gees = sealed;
  memcpy(&gees[gees.size() - 60], "G000", 4);
  Seed("trailer", "sum-g000", gees);

  Seed("trailer", "window-lowest", Stated(9000, 9000 - 8192));
  Seed("trailer", "window-below", Stated(9000, 9000 - 8193));
  Seed("trailer", "window-above", Stated(9000, 9001));
  Seed("trailer", "covered-zero", Stated(600, 0));
  Seed("trailer", "short-69", Bytes(69, '0'));
  Seed("trailer", "exactly-70", Bytes(70, '0'));
}

// ---- InstallMemory -----------------------------------------------------------

void MemorySeeds() {
  Seed("memory", "two-lines", B("C:\\QN\\RELEASE\r\nC:\\QN\r\n"));
  Seed("memory", "lf-lines", B("C:\\DL\nD:\\QUARNEL\n"));
  Seed("memory", "one-line-no-end", B("C:\\DL"));
  Seed("memory", "empty-first-line", B("\r\nC:\\QN\r\n"));
  Seed("memory", "empty", B(""));
  Seed("memory", "lone-cr", B("A:\\\rB:\\"));
  Seed("memory", "three-lines-ctrl-z", B("C:\\A\r\nC:\\B\r\nC:\\C\r\n\x1A"));
  Seed("memory", "long-line", B(std::string(300, 'X') + "\r\nC:\\QN\r\n"));
  Seed("memory", "line-255-256",
       B(std::string(255, 'A') + "\r\n" + std::string(256, 'B') + "\r\n"));
  Seed("memory", "crlf-across-block", B(std::string(511, 'D') + "\r\nC:\\QN\r\n"));
  Seed("memory", "cp437",
       B("C:\\\x8E\xE1\xFF\r\nC:\\\x81"
         "BER\r\n"));
}

// ---- keys --------------------------------------------------------------------

// Byte 0 steers the splits; bit 7 allows timeouts.
void Keys(const std::string& name, uint8_t steer, const std::string& in) {
  Seed("keys", name, B(std::string(1, (char)steer) + in));
}

void KeySeeds() {
  Keys("xterm-cursor", 0x01, "\33[A\33[B\33[C\33[D\33[H\33[F\33OA\33OB\33OC\33OD\33OH\33OF");
  Keys("xterm-f-keys", 0x02,
       "\33OP\33OQ\33OR\33OS\33[15~\33[17~\33[18~\33[19~\33[20~\33[21~\33[2~\33[3~\33[5~\33[6~");
  Keys("vt220-rxvt", 0x03, "\33[1~\33[4~\33[11~\33[12~\33[13~\33[14~\33[7~\33[8~");
  Keys("linux-console", 0x04, "\33[[A\33[[B\33[[C\33[[D\33[[E");
  Keys("modified", 0x05, "\33[1;5A\33[1;2P\33[3;5~\33[1;3D");
  Keys("keypad", 0x06, "\33OM\33Oj\33Ok\33Om\33On\33Oo\33Op\33Oy");
  Keys("typing", 0x07,
       "agree\x7F\x08\x7F\x7F\x7F\x7F\x7F"
       "AGREE\r\n");
  Keys("utf8", 0x08, "\xC3\xA4\xC3\xA9\xC3\x9F\xE2\x94\x80\xF0\x9F\x98\x80\x80\xC3x\xED\xA0\x80");
  Keys("alt-esc", 0x09, "\33x\33X\33\33[A\33\33");
  Keys("esc-timeouts", 0x8A, "\33abc\33[\33[1\33O\33\xC3\xA4\33");
  Keys("broken-off", 0x0B,
       "\33[1\x01"
       "A\33[2\33[3~\33O\x7F");
  Keys("long-csi", 0x0C, "\33[" + std::string(30, '1') + "A\33O" + std::string(20, ';') + "P");
  Keys("paste-mouse", 0x0D, "\33[200~C:\\QN\33[201~\33[<0;10;5M\33[<0;10;5m\33[M !!");
  Keys("controls", 0x8E, std::string("\0\x03\x1B\x09\x0D\x0A", 6));
}

// ---- terminfo ------------------------------------------------------------------

// Byte 0: where the entry lies (bits 0 and 1), TERM (bits 2 and 3, and bit
// 6 for "-m"), how the tree is named (bits 4 and 5), byte 1 steers the
// decoding, bytes 2 and 3 the entry's length; then the entry and the keys
// typed.
constexpr uint8_t Letter = 0, HexDir = 1, HalfInLetter = 2, DirInTheWay = 3;
constexpr uint8_t QnFuzz = 0 << 2, HighByte = 1 << 2, Vt100Qn = 2 << 2, Linux = 3 << 2,
                  Mono = 1 << 6;
constexpr uint8_t ByTerminfo = 0 << 4, ByHome = 1 << 4, ByDirs = 2 << 4, ByTooLong = 3 << 4;

void Terminfo(const std::string& name, int where, uint8_t steer, const Bytes& entry,
              const std::string& typed) {
  Bytes b = {(uint8_t)where, steer, (uint8_t)(entry.size() & 0xFF), (uint8_t)(entry.size() >> 8)};
  b.insert(b.end(), entry.begin(), entry.end());
  b.insert(b.end(), typed.begin(), typed.end());
  if (b.size() > 65535) FuzzFail("a terminfo seed over 64 KB");
  Seed("terminfo", name, b);
}

// A compiled entry as this machine has it; empty when it has none.
Bytes SystemEntry(const std::string& term) {
  for (const char* d : {"/etc/terminfo", "/lib/terminfo", "/usr/share/terminfo"}) {
    Bytes b;
    if (ReadFile(std::string(d) + "/" + term[0] + "/" + term, b)) return b;
  }
  return {};
}

// An entry compiled by tic from source, which names it first.
Bytes Compiled(const std::string& work, const std::string& source) {
  fs::remove_all(work);
  fs::create_directories(work);
  std::string term = source.substr(0, source.find('|'));
  WriteFile(work + "/entry.src", (const uint8_t*)source.data(), source.size());
  Run("tic -o '" + work + "' '" + work + "/entry.src' 2>/dev/null");
  return Read(work + "/" + term[0] + "/" + term);
}

int16_t Get16(const Bytes& b, size_t at) { return (int16_t)(b[at] | b[at + 1] << 8); }
void Put16(Bytes& b, size_t at, int v) {
  b[at] = (uint8_t)v;
  b[at + 1] = (uint8_t)(v >> 8);
}
// Where string i's offset lies.
size_t StringSlot(const Bytes& e, int i) {
  int width = Get16(e, 0) == 01036 ? 4 : 2;
  size_t numAt = 12 + Get16(e, 2) + Get16(e, 4);
  numAt += numAt & 1;
  return numAt + Get16(e, 6) * width + 2 * i;
}
// What a string starting just past the table would read: the bytes there
// up to a NUL.
std::string PastTheTable(const Bytes& e) {
  std::string s;
  for (size_t at = StringSlot(e, Get16(e, 8)) + Get16(e, 10); at < e.size() && e[at]; at++)
    s += (char)e[at];
  return s;
}

void TerminfoSeeds(const std::string& work) {
  enum { Kf1 = 66, Kf10 = 67, Kcuu1 = 87 };
  const char* real[] = {"xterm-256color", "linux", "vt220", "cons25", "sun", "xterm-direct"};
  Bytes xterm = SystemEntry(real[0]), linux = SystemEntry(real[1]);
  for (const char* t : real)
    if (SystemEntry(t).empty())
      fprintf(stderr, "no terminfo entry for %s here: its seed is left out\n", t);
  if (!xterm.empty()) {
    Terminfo("xterm-256color", Letter | QnFuzz, 0x01, xterm,
             "\33OP\33[21~\33OA\33[B\33[3~\33[2~\33OH\33[F\33[5~\33[6~agree\x7F\r");
    Bytes cut(xterm.begin(), xterm.begin() + 1500);
    Terminfo("cut", Letter | QnFuzz, 0x02, cut, "\33OP\33[21~x");
    Bytes padded = xterm;
    padded.resize(4096 + 900, 0);
    Terminfo("over-4096-bytes", HexDir | QnFuzz, 0x03, padded, "\33[21~\33OA");
    Bytes magic = xterm;
    Put16(magic, 0, 0433);
    Terminfo("bad-magic", Letter | QnFuzz, 0x04, magic, "\33[21~");
    Bytes past = xterm;
    int size = Get16(past, 10);
    Put16(past, StringSlot(past, Kf10), size);  // just past the table
    Put16(past, StringSlot(past, Kf1), 32767);
    Put16(past, StringSlot(past, Kcuu1), -2);  // cancelled
    Terminfo("offsets-past-end", Letter | QnFuzz, 0x05, past,
             "\33OP\33[21~\33OA" + PastTheTable(past));
  }
  if (!linux.empty()) {
    Terminfo("linux", HexDir | Linux, 0x06, linux, "\33[[A\33[[E\33[21~\33[A\33[1~\33[4~\x7F");
    Bytes cut(linux.begin(), linux.begin() + linux.size() / 2);
    Terminfo("cut-then-the-system-linux", Letter | Linux, 0x07, cut, "\33[[A\33[21~");
    Bytes negative = linux;
    Put16(negative, 6, -1);
    Terminfo("negative-number-count", Letter | QnFuzz, 0x08, negative, "\33[[E");
    negative = linux;
    Put16(negative, 10, -3);
    Terminfo("negative-table-size", HalfInLetter | QnFuzz, 0x09, negative, "\33[[E");
  }
  if (Bytes e = SystemEntry(real[2]); !e.empty())
    Terminfo("vt220", Letter | Vt100Qn, 0x0A, e, "\33OP\33[21~\33[A\x7F\x08");
  if (Bytes e = SystemEntry(real[3]); !e.empty())
    Terminfo("cons25", HalfInLetter | QnFuzz, 0x0B, e, "\33[V\33[L\x7F\x08\33[M\33[A");
  if (Bytes e = SystemEntry(real[4]); !e.empty())
    Terminfo("sun", DirInTheWay | HighByte, 0x0C, e, "\33[233z\33[220z\33[214z\33[A");
  if (Bytes e = SystemEntry(real[5]); !e.empty())
    Terminfo("xterm-direct", Letter | QnFuzz, 0x8D, e, "\33[21~\33OF\33\33[\33OP");

  std::string tic = work + "/tic";
  Terminfo(
      "empty-strings", Letter | QnFuzz, 0x0E,
      Compiled(
          tic,
          "qn-empty|empty key strings,\n\tkf10=, kcuu1=, kf1=\\EOP, cup=\\E[%i%p1%d;%p2%dH,\n"),
      "\33OP\33[21~\33OA");
  Terminfo("prefix-and-shared", Letter | QnFuzz, 0x0F,
           Compiled(tic,
                    "qn-prefix|one key string begins another; two keys share one,\n"
                    "\tkf2=\\EF, kf3=\\EFA, kf4=\\EFAB, kdch1=\\EFA, kbs=^H, kf9=^H,\n"),
           "\33FA\33F\33FAB\33Fx\x08");
  Terminfo("dumb-two-colours", Letter | QnFuzz, 0x10,
           Compiled(tic, "qn-dumb|no cursor addressing; two colours,\n\tcolors#2, kf10=\\E[21~,\n"),
           "\33[21~");
  // Strings the built-in sequences do not know (Esc and a colon is dropped
  // as an Alt combination): each key comes from its own string or not at all.
  std::string source = "qn-own|every key's string its own,\n\tcolors#8, cup=\\E[%i%p1%d;%p2%dH,",
              typed;
  const char* caps[] = {"kbs",   "kdch1", "kcud1", "kf1", "kf10",  "kf5",   "khome",
                        "kich1", "kcub1", "knp",   "kpp", "kcuf1", "kcuu1", "kend",
                        "kf2",   "kf3",   "kf4",   "kf6", "kf7",   "kf8",   "kf9"};
  for (int i = 0; i < 21; i++) {
    source += std::string(" ") + caps[i] + "=\\E:" + (char)('a' + i) + ",";
    typed += std::string("\33:") + (char)('a' + i);
  }
  Terminfo("every-key-its-own-string", HexDir | HighByte, 0x13, Compiled(tic, source + "\n"),
           typed);
  Bytes direct = Compiled(tic,
                          "qn-direct|32-bit numbers; no cursor addressing,\n"
                          "\tcolors#0x1000000, kf10=\\E[V, kcuu1=\\E:m,\n");
  if (Get16(direct, 0) != 01036) FuzzFail("tic wrote no 32-bit numbers for 0x1000000 colours");
  Terminfo("32-bit-numbers", Letter | QnFuzz, 0x14, direct, "\33[V\33:m\33[21~");
  // Longer than the kit's input buffer: never a key; 16 bytes just fit.
  Terminfo("long-key-strings", HexDir | QnFuzz, 0x11,
           Compiled(tic,
                    "qn-long|a key string longer than the input buffer; one that fills it,\n"
                    "\tkf1=abcdefghijklmnopqrstu, kf10=\\E[1;2;3;4;5;6;7~,\n"),
           "abcdefghijklmnopqrstu\33[1;2;3;4;5;6;7~");
  // The string that ends the table runs on to the end of the file.
  Bytes open = Compiled(tic, "qn-open|the table's last string without its NUL,\n\tkf10=\\E[21~,\n");
  open.back() = 'X';
  Terminfo("last-string-unended", Letter | QnFuzz, 0x12, open, "\33[21~X\33[21~");
  // Esc alone as a key string is no key; nor is what the kit could keep of
  // an over-long sequence; a terminal's late answer types nothing.
  Terminfo("esc-alone", Letter | QnFuzz, 0x15,
           Compiled(tic, "qn-esc|Esc alone as F10,\n\tkf10=\\E, kf1=\\EOP,\n"),
           "\33\33[21~\33OP\33");
  Terminfo(
      "overlong-like-a-key-string", Letter | QnFuzz, 0x16,
      Compiled(
          tic,
          "qn-cut|strings like the start of any sequence,\n\tkf10=\\E[<, kf1=\\EO<, kf2=\\E[1;,\n"),
      "\33[1;2;3;4;5;6;7;8;9~x\33O1;2;3;4;5;6;7;8;9Py\33[<\33O<\33[1;2~");
  Terminfo("late-answers", Letter | QnFuzz, 0x17,
           Compiled(tic, "qn-late|F10 of its own,\n\tkf10=\\EP,\n"),
           "\33P1$r2 q\33\\x\33[?64;1;2;6;9;15;16;17;18;21;22;28cy\33P0$r\33\\\33P\33P1" +
               std::string(20, 'z'));
  // Where the tree is named: HOME, TERMINFO_DIRS after an empty element, a
  // TERMINFO too long to be a path (an entry that differs from none in
  // every way the harness sees); a name that says mono.
  Bytes where = Compiled(
      tic,
      "qn-where|no cursor addressing; two colours; F10 of its own,\n\tcolors#2, kf10=\\E[V,\n");
  Terminfo("home-terminfo", Letter | QnFuzz | ByHome, 0x18, where, "\33[V\33[21~");
  Terminfo("terminfo-dirs", HexDir | QnFuzz | ByDirs, 0x19, where, "\33[V\33[21~");
  Terminfo("terminfo-too-long", Letter | QnFuzz | ByTooLong, 0x1A, where, "\33[V\33[21~");
  if (!xterm.empty()) Terminfo("mono-by-name", Letter | QnFuzz | Mono, 0x1B, xterm, "\33[21~");
  if (!linux.empty())
    Terminfo("linux-m-after-the-system", Letter | Linux | Mono | ByDirs, 0x1C, linux, "\33[[A");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    fprintf(stderr, "usage: fuzz_make_corpus QNPACK QNSEAL CORPUSDIR\n");
    return 2;
  }
  corpus = argv[3];
  Scratch work("corpus");
  ContainerSeeds(fs::absolute(argv[1]).string(), work.path() + "/pack");
  TrailerSeeds(fs::absolute(argv[2]).string(), work.path() + "/zip");
  MemorySeeds();
  KeySeeds();
  TerminfoSeeds(work.path());
  printf("seed corpus written to %s\n", corpus.c_str());
  return 0;
}
