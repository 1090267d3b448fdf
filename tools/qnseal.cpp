// qnseal: gives the release ZIP file its integrity trailer, stored as the
// ZIP archive comment so that the file stays a valid archive, and checks a
// sealed file with the installer's own code.
//
//   qnseal ZIPFILE          seal (replaces any archive comment)
//   qnseal --check ZIPFILE  exit 0 when the installer's test passes, 1 when not
//
// The comment is exactly 70 bytes, so it is the trailer: positions 1..5
// "QNSIG", 6..10 the covered length plus 2, 11..26 the four accumulators,
// 27..70 a plain note. The covered region is the file up to and including
// comment position 10; the sums cannot cover themselves.
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "console/screen.h"
#include "integrity/integrity.h"
#include "integrity/params.h"
#include "platform/dos.h"
#include "platform/kit.h"

namespace fs = std::filesystem;

namespace {

constexpr int EocdSize = 22;        // end of central directory record, no comment
constexpr int CommentSize = TrailerFromEnd;
constexpr int64_t MaxCovered = 0xFFFFF - 2;  // five hex digits state N + 2
constexpr char Note[] = " Quarnel release integrity seal";

uint32_t Le(const unsigned char* p, int n) {
  uint32_t v = 0;
  for (int i = n - 1; i >= 0; --i) v = v << 8 | p[i];
  return v;
}

bool ReadAt(const std::string& path, int64_t offset, int64_t n, std::vector<unsigned char>& out) {
  std::ifstream f(path, std::ios::binary);
  if (!f) return false;
  out.resize(size_t(n));
  f.seekg(offset);
  f.read(reinterpret_cast<char*>(out.data()), n);
  return f.gcount() == n;
}

// Offset of the end of central directory record: the last "PK\5\6" whose
// comment length reaches exactly to the end of the file and whose central
// directory lies before it. -1 when there is none.
int64_t FindEocd(const std::string& path, int64_t size) {
  if (size < EocdSize) return -1;
  int64_t tailStart = size - std::min<int64_t>(size, EocdSize + 0xFFFF);
  std::vector<unsigned char> tail;
  if (!ReadAt(path, tailStart, size - tailStart, tail)) return -1;
  for (int64_t e = size - EocdSize; e >= tailStart; --e) {
    const unsigned char* p = tail.data() + (e - tailStart);
    if (std::memcmp(p, "PK\x05\x06", 4) != 0) continue;
    if (e + EocdSize + Le(p + 20, 2) != size) continue;
    uint32_t cdSize = Le(p + 12, 4), cdOffset = Le(p + 16, 4);
    if (cdOffset != 0xFFFFFFFF && int64_t(cdOffset) + cdSize > e) continue;
    return e;
  }
  return -1;
}

std::string Hex(uint32_t v, int digits) {
  static const char d[] = "0123456789ABCDEF";
  std::string s(size_t(digits), '0');
  for (int i = digits - 1; i >= 0; --i, v >>= 4) s[size_t(i)] = d[v & 15];
  return s;
}

// The installer's accumulators over data, block by block as it reads them.
IntegrityChecksum Sum(const std::vector<unsigned char>& data) {
  IntegrityChecksum sum;
  for (int a = 0; a < 4; ++a) sum.acc[a] = ChecksumParams[a].start;
  for (size_t at = 0; at < data.size(); at += BlockSize)
    ChecksumBlock(sum, data.data() + at, int32_t(std::min<size_t>(BlockSize, data.size() - at)));
  return sum;
}

int Refuse(const std::string& path, const std::string& why) {
  std::cerr << "qnseal: " << path << ": " << why << "\n";
  return 1;
}

int Seal(const std::string& path) {
  std::error_code ec;
  int64_t size = int64_t(fs::file_size(path, ec));
  if (ec) return Refuse(path, "cannot read: " + ec.message());
  int64_t e = FindEocd(path, size);
  if (e < 0) return Refuse(path, "not a ZIP archive");
  int64_t covered = e + EocdSize + 10;
  if (covered > MaxCovered)
    return Refuse(path, "too long to carry a passing integrity trailer (covered length " +
                            std::to_string(covered) + " > " + std::to_string(MaxCovered) + ")");

  std::vector<unsigned char> data;
  if (!ReadAt(path, 0, e + EocdSize, data)) return Refuse(path, "cannot read");
  data[size_t(e) + 20] = CommentSize & 0xFF;
  data[size_t(e) + 21] = CommentSize >> 8;

  std::string comment = "QNSIG" + Hex(uint32_t(covered + 2), 5);
  data.insert(data.end(), comment.begin(), comment.end());
  IntegrityChecksum sum = Sum(data);
  for (int a = 0; a < 4; ++a) comment += Hex(sum.acc[a], 4);
  comment += Note;
  comment.resize(CommentSize, ' ');
  data.insert(data.end(), comment.begin() + 10, comment.end());

  // Written beside the original and renamed over it, so that a failed write
  // leaves the original whole.
  std::string tmp = path + ".qnseal-tmp";
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
    out.close();
    if (!out) {
      fs::remove(tmp, ec);
      return Refuse(path, "cannot write " + tmp);
    }
  }
  fs::permissions(tmp, fs::status(path).permissions(), ec);
  fs::rename(tmp, path, ec);
  if (ec) {
    fs::remove(tmp, ec);
    return Refuse(path, "cannot replace the file");
  }
  std::cout << path << ": sealed, " << covered << " bytes covered\n";
  return 0;
}

// The installer's own test: trailer, covered length, checksum, comparison.
int Check(const std::string& path) {
  std::error_code ec;
  fs::path full = fs::absolute(path, ec);
  uintmax_t size = fs::file_size(full, ec);
  if (ec) return Refuse(path, "cannot read: " + ec.message());
  if (size > INT32_MAX) return Refuse(path, "FAILED the integrity test (file too long)");
  // The DOS layer takes names of at most 255 characters: open it from its
  // own directory.
  if (chdir(full.parent_path().c_str()) != 0) return Refuse(path, "cannot enter its directory");
  std::string name = ".\\" + full.filename().string();
  if (name.size() > 255) return Refuse(path, "file name too long");
  int16_t h = DosOpenRead(TextOf(name.data(), int(name.size())));
  if (h < 0) return Refuse(path, "cannot open");

  static Kit kit;
  KitInitHeadless(kit);
  ProgressBox(kit, T("INTEGRITY TEST"));
  IntegrityTrailer trailer;
  IntegrityChecksum sum{};
  bool have = ReadIntegrityTrailer(h, int32_t(size), trailer);
  if (have) sum = ComputeIntegrityChecksum(kit, h, CoveredLength(trailer, int32_t(size)));
  DosClose(h);
  if (!have) return Refuse(path, "FAILED the integrity test (no trailer)");
  if (!IntegrityMatches(trailer, sum)) return Refuse(path, "FAILED the integrity test");
  std::cout << path << ": passes the integrity test\n";
  return 0;
}

void Usage(std::ostream& o) {
  o << "usage: qnseal ZIPFILE          write the integrity trailer as the archive comment\n"
       "       qnseal --check ZIPFILE  exit 0 when the installer's integrity test passes,\n"
       "                               1 when it fails\n";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    Usage(std::cout);
    return 0;
  }
  if (argc == 3 && std::strcmp(argv[1], "--check") == 0) return Check(argv[2]);
  if (argc == 2 && argv[1][0] != '-') return Seal(argv[1]);
  Usage(std::cerr);
  return 2;
}
