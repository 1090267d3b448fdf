// Writes the seed corpus of the fuzz harnesses:
//
//   fuzz_make_corpus QNPACK QNSEAL CORPUSDIR
//
// Container seeds are installer files that qnpack packs from the harness's
// own program part, turned into harness input (from offset 46,000 on, the
// header unscrambled), then some with header fields broken. Trailer seeds
// are small ZIP archives (made with zip) sealed by qnseal, and trailers at
// the edges of the covered-length window. InstallMemory seeds are typical
// QUARNEL.INS files; key seeds are what terminals send.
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
  Run("cd " + work + " && zip -q -X -0 two.zip README.TXT QN.EXE && " + qnseal + " two.zip >/dev/null");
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
  Seed("memory", "line-255-256", B(std::string(255, 'A') + "\r\n" + std::string(256, 'B') + "\r\n"));
  Seed("memory", "crlf-across-block", B(std::string(511, 'D') + "\r\nC:\\QN\r\n"));
  Seed("memory", "cp437", B("C:\\\x8E\xE1\xFF\r\nC:\\\x81" "BER\r\n"));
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
  Keys("typing", 0x07, "agree\x7F\x08\x7F\x7F\x7F\x7F\x7F""AGREE\r\n");
  Keys("utf8", 0x08, "\xC3\xA4\xC3\xA9\xC3\x9F\xE2\x94\x80\xF0\x9F\x98\x80\x80\xC3x\xED\xA0\x80");
  Keys("alt-esc", 0x09, "\33x\33X\33\33[A\33\33");
  Keys("esc-timeouts", 0x8A, "\33abc\33[\33[1\33O\33\xC3\xA4\33");
  Keys("broken-off", 0x0B, "\33[1\x01" "A\33[2\33[3~\33O\x7F");
  Keys("long-csi", 0x0C, "\33[" + std::string(30, '1') + "A\33O" + std::string(20, ';') + "P");
  Keys("paste-mouse", 0x0D, "\33[200~C:\\QN\33[201~\33[<0;10;5M\33[<0;10;5m\33[M !!");
  Keys("controls", 0x8E, std::string("\0\x03\x1B\x09\x0D\x0A", 6));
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
  printf("seed corpus written to %s\n", corpus.c_str());
  return 0;
}
