// qnseal: gives the release ZIP file its integrity trailer, stored as the
// ZIP archive comment so that the file stays a valid archive, and checks a
// sealed file with the installer's own code.
//
//   qnseal ZIPFILE          seal (replaces any archive comment); a symbolic
//                           link seals the file it names, as zip writes
//   qnseal --check ZIPFILE  exit 0 passes, 1 fails, 2 trouble, as cmp does
//
// The comment is exactly 70 bytes, so it is the trailer: positions 1..5
// "QNSIG", 6..10 the covered length plus 2, 11..26 the four accumulators,
// 27..70 a plain note. The covered region is the file up to and including
// comment position 10; the sums cannot cover themselves.
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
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

const char Version[] = "qnseal (Quarnel release tools) 1.1\n";

// One line on stderr, "qnseal: FILE: reason", and the exit status given.
int Refuse(const std::string& path, const std::string& why, int status = 1) {
  std::cerr << "qnseal: " << path << ": " << why << "\n";
  return status;
}

// A command line that makes no sense: one line, exit status 2.
int UsageError(const std::string& what) {
  std::cerr << "qnseal: " << what << " (qnseal --help for usage)\n";
  return 2;
}

std::string Reason(int err) { return std::strerror(err); }

// Writes data as the new content of the regular file `target` (described by
// st): into a file beside it, given its mode and, where allowed, its owner,
// then renamed over it. Any failure, also one that shows only when the file
// is closed, leaves the original as it was. Returns the reason, or "".
std::string Replace(const std::string& target, const struct stat& st,
                    const std::vector<unsigned char>& data) {
  std::string tmp = target + ".qnseal-tmp";
  int fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return "cannot write " + tmp + ": " + Reason(errno);
  size_t done = 0;
  int err = 0;
  while (done < data.size()) {
    ssize_t n = write(fd, data.data() + done, data.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      err = n < 0 ? errno : ENOSPC;
      break;
    }
    done += size_t(n);
  }
  // Only root may give the file back to its owner; the mode is kept always.
  if (fchown(fd, st.st_uid, st.st_gid) != 0) errno = 0;
  if (err == 0 && fchmod(fd, st.st_mode & 07777) != 0) err = errno;
  if (close(fd) != 0 && err == 0) err = errno;
  if (err == 0 && rename(tmp.c_str(), target.c_str()) != 0) err = errno;
  if (err != 0) {
    unlink(tmp.c_str());
    return "cannot write the sealed file: " + Reason(err) + " (the file is unchanged)";
  }
  return "";
}

int Seal(const std::string& path) {
  // Through symbolic links to the file itself: the link stays a link.
  char real[PATH_MAX];
  if (!realpath(path.c_str(), real)) return Refuse(path, "cannot read: " + Reason(errno));
  std::string target = real;
  struct stat st;
  if (stat(target.c_str(), &st) != 0) return Refuse(path, "cannot read: " + Reason(errno));
  if (!S_ISREG(st.st_mode)) return Refuse(path, "not a regular file");
  int64_t size = int64_t(st.st_size);
  if (access(target.c_str(), R_OK) != 0) return Refuse(path, "cannot read: " + Reason(errno));
  int64_t e = FindEocd(target, size);
  if (e < 0) return Refuse(path, "not a ZIP archive");
  int64_t covered = e + EocdSize + 10;
  if (covered > MaxCovered)
    return Refuse(path, "too long to carry a passing integrity trailer (covered length " +
                            std::to_string(covered) + " > " + std::to_string(MaxCovered) + ")");

  std::vector<unsigned char> data;
  if (!ReadAt(target, 0, e + EocdSize, data)) return Refuse(path, "cannot read: read error");
  data[size_t(e) + 20] = CommentSize & 0xFF;
  data[size_t(e) + 21] = CommentSize >> 8;

  std::string comment = "QNSIG" + Hex(uint32_t(covered + 2), 5);
  data.insert(data.end(), comment.begin(), comment.end());
  IntegrityChecksum sum = Sum(data);
  for (int a = 0; a < 4; ++a) comment += Hex(sum.acc[a], 4);
  comment += Note;
  comment.resize(CommentSize, ' ');
  data.insert(data.end(), comment.begin() + 10, comment.end());

  std::string why = Replace(target, st, data);
  if (!why.empty()) return Refuse(path, why);
  std::cout << path << ": sealed, " << covered << " bytes covered\n";
  return 0;
}

bool IsHex(unsigned char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

// Whether p (n bytes) starts with a record as Seal writes one: "QNSIG" and
// the five and sixteen hexadecimal digits of the length and the sums.
bool IsRecord(const unsigned char* p, int64_t n) {
  if (n < 26 || std::memcmp(p, "QNSIG", 5) != 0) return false;
  for (int i = 5; i < 26; ++i)
    if (!IsHex(p[i])) return false;
  return true;
}

// Why a file fails the installer's test: 1 with the reason when it is a ZIP
// archive or carries a record, 2 when it is neither. An end record is looked
// for as unzip does, even when bytes were added or cut after it, so that a
// sealed file changed at its end still counts as sealed.
int WhyFailed(const std::string& path, int64_t size, std::string& why) {
  int64_t tailStart = size - std::min<int64_t>(size, EocdSize + 0xFFFF + CommentSize);
  std::vector<unsigned char> tail;
  if (!ReadAt(path, tailStart, size - tailStart, tail)) {
    why = "cannot read: read error";
    return 2;
  }
  for (int64_t e = size - EocdSize; e >= tailStart; --e) {
    const unsigned char* p = tail.data() + (e - tailStart);
    if (std::memcmp(p, "PK\x05\x06", 4) != 0) continue;
    uint32_t cdSize = Le(p + 12, 4), cdOffset = Le(p + 16, 4);
    if (cdOffset != 0xFFFFFFFF && int64_t(cdOffset) + cdSize > e) continue;
    bool sealed = IsRecord(p + EocdSize, size - e - EocdSize);
    why = sealed ? "changed since sealing" : "no integrity record";
    return 1;
  }
  // Not a ZIP archive, but perhaps what is left of a sealed one.
  for (int64_t at = std::max<int64_t>(tailStart, size - CommentSize); at < size; ++at)
    if (IsRecord(tail.data() + (at - tailStart), size - at)) {
      why = "changed since sealing";
      return 1;
    }
  why = "not a ZIP archive";
  return 2;
}

// The installer's own test: trailer, covered length, checksum, comparison.
// Exit status 0 passes, 1 fails, 2 trouble (the file cannot be read, or it
// is not a ZIP archive).
int Check(const std::string& path) {
  std::error_code ec;
  fs::path full = fs::absolute(path, ec);
  struct stat st;
  if (ec || stat(full.c_str(), &st) != 0) return Refuse(path, "cannot read: " + Reason(errno), 2);
  if (S_ISDIR(st.st_mode)) return Refuse(path, "cannot read: it is a directory", 2);
  if (!S_ISREG(st.st_mode)) return Refuse(path, "not a regular file", 2);
  int fd = open(full.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return Refuse(path, "cannot read: " + Reason(errno), 2);
  close(fd);
  int64_t size = int64_t(st.st_size);
  std::string why;
  if (size > INT32_MAX) {
    if (WhyFailed(full, size, why) == 2) return Refuse(path, why, 2);
    std::cout << path << ": FAILED the integrity test: too long for the installer\n";
    return 1;
  }
  // The DOS layer takes names of at most 255 characters: open it from its
  // own directory.
  if (chdir(full.parent_path().c_str()) != 0)
    return Refuse(path, "cannot enter its directory: " + Reason(errno), 2);
  std::string name = ".\\" + full.filename().string();
  if (name.size() > 255) return Refuse(path, "file name too long", 2);
  int16_t h = DosOpenRead(TextOf(name.data(), int(name.size())));
  if (h < 0) return Refuse(path, "cannot read", 2);

  static Kit kit;
  KitInitHeadless(kit);
  ProgressBox(kit, T("INTEGRITY TEST"));
  IntegrityTrailer trailer;
  IntegrityChecksum sum{};
  bool have = ReadIntegrityTrailer(h, int32_t(size), trailer);
  if (have) sum = ComputeIntegrityChecksum(kit, h, CoveredLength(trailer, int32_t(size)));
  DosClose(h);
  if (have && IntegrityMatches(trailer, sum)) {
    std::cout << path << ": passes the integrity test\n";
    return 0;
  }
  int status = WhyFailed(full, size, why);
  if (status == 2) return Refuse(path, why, 2);
  std::cout << path << ": FAILED the integrity test: " << why << "\n";
  return 1;
}

void Usage(std::ostream& o) {
  o << "usage: qnseal ZIPFILE          write the integrity trailer as the archive comment\n"
       "                               (through a symbolic link, into the file it names)\n"
       "       qnseal --check ZIPFILE  run the installer's integrity test on ZIPFILE\n"
       "       qnseal --version        print the version\n"
       "Exit status of --check: 0 passes, 1 fails (no integrity record, or changed since\n"
       "sealing), 2 trouble (missing, unreadable, not a ZIP archive). Sealing: 0 sealed,\n"
       "1 refused, 2 wrong usage.\n";
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  for (const std::string& a : args)
    if (a == "--help" || a == "-h") {
      Usage(std::cout);
      return 0;
    }
  for (const std::string& a : args)
    if (a == "--version") {
      std::cout << Version;
      return 0;
    }
  bool check = !args.empty() && args[0] == "--check";
  for (size_t i = check ? 1 : 0; i < args.size(); i++)
    if (args[i].size() > 1 && args[i][0] == '-') return UsageError("unknown option " + args[i]);
  if (check) {
    if (args.size() != 2) return UsageError("--check takes one ZIP file");
    return Check(args[1]);
  }
  if (args.empty()) return UsageError("no ZIP file given");
  if (args.size() > 1) return UsageError("one ZIP file at a time");
  return Seal(args[0]);
}
