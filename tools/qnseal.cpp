// qnseal: gives the release ZIP file its integrity trailer, stored at the
// end of the ZIP archive comment so that the file stays a valid archive,
// and checks a sealed file with the installer's own code.
//
//   qnseal ZIPFILE          seal; a symbolic link seals the file it names,
//                           as zip writes
//   qnseal --check ZIPFILE  exit 0 passes, 1 fails, 2 trouble, as cmp does
//
// The trailer is the last 70 bytes of the comment: positions 1..5 "QNSIG",
// 6..10 the covered length plus 2, 11..26 the four accumulators, 27..70 a
// plain note. A comment the archive already has stays ahead of it; sealing
// again replaces only the trailer. The covered region is the file up to and
// including trailer position 10, so the comment is covered too; the sums
// cannot cover themselves.
#include <errno.h>
#include <limits.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "console/screen.h"
#include "integrity/integrity.h"
#include "integrity/params.h"
#include "platform/dos.h"
#include "platform/kit.h"
#include "toolkit.h"

using toolkit::Fd;
using toolkit::Refuse;

namespace {

const char Usage[] =
    "usage: qnseal ZIPFILE          write the integrity trailer at the end of the archive\n"
    "                               comment, after any comment it has (through a symbolic\n"
    "                               link, into the file it names)\n"
    "       qnseal --check ZIPFILE  run the installer's integrity test on ZIPFILE\n"
    "       qnseal --version        print the version\n"
    "Exit status of --check: 0 passes, 1 fails (no integrity record, or changed since\n"
    "sealing), 2 trouble (missing, unreadable, not a ZIP archive). Sealing: 0 sealed,\n"
    "1 refused, 2 wrong usage.\n";

constexpr int EocdSize = 22;  // end of central directory record, no comment
constexpr int64_t MaxComment = 0xFFFF;
constexpr int CommentSize = TrailerFromEnd;  // the trailer's share of the comment
constexpr int64_t MaxCovered = 0xFFFFF - 2;  // five hex digits state N + 2
constexpr char Note[] = " Quarnel release integrity seal";

using Bytes = std::vector<unsigned char>;

uint32_t Le(const unsigned char* p, int n) {
  uint32_t v = 0;
  for (int i = n - 1; i >= 0; --i) v = v << 8 | p[i];
  return v;
}

// The last `n` bytes of the file (all of it when shorter), and where they
// start.
bool ReadTail(int fd, int64_t size, int64_t n, Bytes& tail, int64_t& start, std::string& why) {
  start = size - std::min(size, n);
  tail.resize(static_cast<size_t>(size - start));
  return toolkit::ReadAt(fd, tail.data(), tail.size(), start, why);
}

// Whether an end of central directory record at file offset e (its bytes at
// p) has its central directory before it.
bool DirectoryBefore(const unsigned char* p, int64_t e) {
  uint32_t cdSize = Le(p + 12, 4), cdOffset = Le(p + 16, 4);
  return cdOffset == 0xFFFFFFFF || static_cast<int64_t>(cdOffset) + cdSize <= e;
}

// Offset of the end of central directory record in a file of `size` bytes
// whose tail (from tailStart) is given: the last "PK\5\6" whose comment
// length reaches exactly to the end of the file and whose central directory
// lies before it. -1 when there is none.
int64_t FindEocd(const Bytes& tail, int64_t tailStart, int64_t size) {
  for (int64_t e = size - EocdSize; e >= tailStart; --e) {
    const unsigned char* p = tail.data() + (e - tailStart);
    if (memcmp(p, "PK\x05\x06", 4) != 0) continue;
    if (e + EocdSize + Le(p + 20, 2) != size) continue;
    if (DirectoryBefore(p, e)) return e;
  }
  return -1;
}

std::string Hex(uint32_t v, int digits) {
  static const char d[] = "0123456789ABCDEF";
  std::string s(static_cast<size_t>(digits), '0');
  for (int i = digits - 1; i >= 0; --i, v >>= 4) s[static_cast<size_t>(i)] = d[v & 15];
  return s;
}

// The installer's accumulators over data, block by block as it reads them.
IntegrityChecksum Sum(const Bytes& data) {
  IntegrityChecksum sum;
  for (int a = 0; a < 4; ++a) sum.acc[a] = ChecksumParams[a].start;
  for (size_t at = 0; at < data.size(); at += BlockSize)
    ChecksumBlock(sum, data.data() + at,
                  static_cast<int32_t>(std::min<size_t>(BlockSize, data.size() - at)));
  return sum;
}

bool IsHex(unsigned char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

// Whether p (n bytes) starts with a record as Seal writes one: "QNSIG" and
// the five and sixteen hexadecimal digits of the length and the sums.
bool IsRecord(const unsigned char* p, int64_t n) {
  if (n < 26 || memcmp(p, "QNSIG", 5) != 0) return false;
  for (int i = 5; i < 26; ++i)
    if (!IsHex(p[i])) return false;
  return true;
}

// The archive comment without a trailer of ours at its end.
Bytes OwnComment(const Bytes& comment) {
  size_t n = comment.size();
  if (n >= static_cast<size_t>(CommentSize) &&
      IsRecord(comment.data() + n - CommentSize, CommentSize))
    n -= CommentSize;
  return Bytes(comment.begin(), comment.begin() + static_cast<std::ptrdiff_t>(n));
}

int Seal(const std::string& path) {
  // Through symbolic links to the file itself: the link stays a link.
  char real[PATH_MAX];
  if (!realpath(path.c_str(), real)) return Refuse(path, "cannot read: " + toolkit::Reason(errno));
  std::string target = real, why;
  struct stat st;
  Fd fd = toolkit::OpenRegular(target, st, why);
  if (!fd.ok()) return Refuse(path, why);
  int64_t size = st.st_size, tailStart;
  Bytes tail;
  if (!ReadTail(fd.get(), size, EocdSize + MaxComment, tail, tailStart, why))
    return Refuse(path, why);
  int64_t e = FindEocd(tail, tailStart, size);
  if (e < 0) return Refuse(path, "not a ZIP archive");
  const auto commentAt = tail.begin() + (e + EocdSize - tailStart);
  Bytes kept = OwnComment(Bytes(commentAt, tail.end()));
  int64_t keptSize = static_cast<int64_t>(kept.size());
  if (keptSize + CommentSize > MaxComment)
    return Refuse(path, "its archive comment of " + std::to_string(keptSize) +
                            " bytes leaves no room for the " + std::to_string(CommentSize) +
                            "-byte integrity record (a comment holds at most " +
                            std::to_string(MaxComment) + " bytes)");
  int64_t covered = e + EocdSize + keptSize + 10;
  if (covered > MaxCovered)
    return Refuse(path, "too long to carry a passing integrity trailer (covered length " +
                            std::to_string(covered) + " > " + std::to_string(MaxCovered) + ")");

  Bytes data(static_cast<size_t>(e + EocdSize));
  if (!toolkit::ReadAt(fd.get(), data.data(), data.size(), 0, why)) return Refuse(path, why);
  int64_t commentSize = keptSize + CommentSize;
  data[static_cast<size_t>(e) + 20] = static_cast<unsigned char>(commentSize & 0xFF);
  data[static_cast<size_t>(e) + 21] = static_cast<unsigned char>(commentSize >> 8);
  data.insert(data.end(), kept.begin(), kept.end());
  std::string trailer = "QNSIG" + Hex(static_cast<uint32_t>(covered + 2), 5);
  data.insert(data.end(), trailer.begin(), trailer.end());
  IntegrityChecksum sum = Sum(data);
  for (int a = 0; a < 4; ++a) trailer += Hex(sum.acc[a], 4);
  trailer += Note;
  trailer.resize(CommentSize, ' ');
  data.insert(data.end(), trailer.begin() + 10, trailer.end());
  // A comment that holds something that reads as an end record could make
  // unzip take it for the archive's own once the trailer is added.
  int64_t newSize = static_cast<int64_t>(data.size());
  if (FindEocd(data, 0, newSize) != e)
    return Refuse(path,
                  "its archive comment holds a ZIP end record; sealing would hide the archive");

  toolkit::Replacement out;
  if (!out.Begin(target, why) || !out.Write(data.data(), data.size(), why) ||
      !out.Commit(st.st_mode & 07777, &st, why))
    return Refuse(path, "cannot write the sealed file: " + why + " (the file is unchanged)");
  std::string kept_note =
      kept.empty() ? "" : ", its comment of " + std::to_string(keptSize) + " bytes kept";
  toolkit::Print(path + ": sealed, " + std::to_string(covered) + " bytes covered" + kept_note +
                 "\n");
  return 0;
}

// Why a file fails the installer's test: 1 with the reason when it is a ZIP
// archive or carries a record, 2 when it is neither. An end record is looked
// for as unzip does, even when bytes were added or cut after it, so that a
// sealed file changed at its end still counts as sealed.
int WhyFailed(int fd, int64_t size, std::string& why) {
  int64_t tailStart;
  Bytes tail;
  if (!ReadTail(fd, size, EocdSize + MaxComment + CommentSize, tail, tailStart, why)) return 2;
  for (int64_t e = size - EocdSize; e >= tailStart; --e) {
    const unsigned char* p = tail.data() + (e - tailStart);
    if (memcmp(p, "PK\x05\x06", 4) != 0 || !DirectoryBefore(p, e)) continue;
    bool sealed = false;
    for (int64_t at = e + EocdSize; at < size && !sealed; ++at)
      sealed = IsRecord(tail.data() + (at - tailStart), size - at);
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
// is not a ZIP archive). The name is the host's, as given: a backslash is
// part of it, not a separator.
int Check(const std::string& path) {
  struct stat st;
  std::string why;
  Fd fd = toolkit::OpenRegular(path, st, why);
  if (!fd.ok()) return Refuse(path, why, 2);
  int64_t size = st.st_size;
  if (size > INT32_MAX) {
    if (WhyFailed(fd.get(), size, why) == 2) return Refuse(path, why, 2);
    toolkit::Print(path + ": FAILED the integrity test: too long for the installer\n");
    return 1;
  }
  // On this host a handle of the DOS layer is the descriptor itself, so the
  // installer's code reads the file opened here, by its host name.
  if (fd.get() > INT16_MAX) return Refuse(path, "cannot read: too many open files", 2);
  int16_t h = static_cast<int16_t>(fd.get());

  static Kit kit;
  KitInitHeadless(kit);
  ProgressBox(kit, T("INTEGRITY TEST"));
  IntegrityTrailer trailer;
  IntegrityChecksum sum{};
  int32_t s = static_cast<int32_t>(size);
  bool have = ReadIntegrityTrailer(h, s, trailer);
  if (have) sum = ComputeIntegrityChecksum(kit, h, CoveredLength(trailer, s));
  if (have && IntegrityMatches(trailer, sum)) {
    toolkit::Print(path + ": passes the integrity test\n");
    return 0;
  }
  int status = WhyFailed(fd.get(), size, why);
  if (status == 2) return Refuse(path, why, 2);
  toolkit::Print(path + ": FAILED the integrity test: " + why + "\n");
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  toolkit::Start("qnseal");
  toolkit::Args args;
  int status = toolkit::ParseArgs(argc, argv, Usage, {"--check"}, args);
  if (status >= 0) return status;
  const std::vector<std::string>& files = args.operands;
  if (args.mode == "--check") {
    if (files.size() != 1) return toolkit::UsageError("--check takes one ZIP file");
    return Check(files[0]);
  }
  if (files.empty()) return toolkit::UsageError("no ZIP file given");
  if (files.size() > 1) return toolkit::UsageError("one ZIP file at a time");
  return Seal(files[0]);
}
