// qnpack: writes the installer file from the installer program and the
// fourteen release files, or checks an installer file as the installer does
// and lists its entries.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "container/container.h"

namespace fs = std::filesystem;

namespace {

const char Usage[] =
    "usage: qnpack PROGRAM DIR OUTPUT   write installer file OUTPUT from PROGRAM and the\n"
    "                                   release files in DIR (names in any case)\n"
    "       qnpack --list FILE          check installer file FILE and list its entries\n"
    "       qnpack --version            print the version\n"
    "Exit status: 0 done, 1 refused (a damaged or unreadable file), 2 wrong usage.\n";
const char Version[] = "qnpack (Quarnel release tools) 1.1\n";

// One line on stderr, "qnpack: FILE: reason"; exit status 1.
int Fail(const std::string& file, const std::string& reason) {
  std::cerr << "qnpack: " << file << ": " << reason << "\n";
  return 1;
}

// A command line that makes no sense: one line, exit status 2.
int UsageError(const std::string& what) {
  std::cerr << "qnpack: " << what << " (qnpack --help for usage)\n";
  return 2;
}

// The whole of a regular file, or the reason it cannot be had.
std::string ReadWhole(const fs::path& path, std::string& out) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return std::string("cannot read: ") + std::strerror(errno);
  if (S_ISDIR(st.st_mode)) return "cannot read: it is a directory";
  if (!S_ISREG(st.st_mode)) return "cannot read: not a regular file";
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::string("cannot read: ") + std::strerror(errno);
  std::ostringstream ss;
  ss << in.rdbuf();
  if (in.bad()) return "cannot read: read error";
  out = ss.str();
  return "";
}

std::string Lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = (char)(c - 'A' + 'a');
  return s;
}

// Finds the release file `name` in dir, matching case-insensitively (an exact
// match wins). Returns the reason it cannot, or "" with the path in found.
std::string FindRelease(const fs::path& dir, const std::string& name, fs::path& found) {
  std::error_code ec;
  fs::directory_iterator it(dir, ec);
  if (ec) return "cannot read the directory: " + ec.message();
  int matches = 0;
  for (const fs::directory_entry& e : it) {
    std::string have = e.path().filename().string();
    if (have == name) {
      found = e.path();
      return "";
    }
    if (Lower(have) == Lower(name)) {
      found = e.path();
      matches++;
    }
  }
  if (matches == 0) return "release file " + name + " missing";
  if (matches > 1) return "more than one file is named " + name + " (in different cases)";
  return "";
}

void Put32(uint8_t* p, int32_t v) {
  uint32_t u = (uint32_t)v;
  for (int i = 0; i < 4; i++) p[i] = (uint8_t)(u >> (8 * i));
}

// Writes bytes to path with mode 0755, through a temporary file so that a
// failure leaves no half-written installer behind. Returns the reason of a
// failure, or "".
std::string WriteInstaller(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::string tmp = path + ".qnpack-tmp";
  int fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0755);
  if (fd < 0) return std::string("cannot write: ") + std::strerror(errno);
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += (size_t)n;
  }
  int err = done < bytes.size() ? errno : 0;
  if (fchmod(fd, 0755) != 0 && err == 0) err = errno;
  if (close(fd) != 0 && err == 0) err = errno;
  if (err == 0 && rename(tmp.c_str(), path.c_str()) != 0) err = errno;
  if (err != 0) {
    unlink(tmp.c_str());
    return std::string("cannot write: ") + std::strerror(err ? err : EIO);
  }
  return "";
}

int Pack(const std::string& program, const std::string& dir, const std::string& output) {
  std::string code;
  std::string why = ReadWhole(program, code);
  if (!why.empty()) return Fail(program, why);
  if (code.size() >= (size_t)ContainerOffset)
    return Fail(program, std::to_string(code.size()) +
                             " bytes: the program must end before offset " +
                             std::to_string(ContainerOffset));
  if (code.size() < (size_t)MinProgramSize)
    return Fail(program, std::to_string(code.size()) + " bytes: the program must be at least " +
                             std::to_string(MinProgramSize) + " to hold its own key bytes");

  std::string entries[EntryCount];
  int64_t total = HeadSize;
  for (int n = 1; n <= EntryCount; n++) {
    fs::path found;
    why = FindRelease(dir, ReleaseFileNames[n - 1], found);
    if (!why.empty()) return Fail(dir, why);
    why = ReadWhole(found, entries[n - 1]);
    if (!why.empty()) return Fail(found.string(), why);
    total += (int64_t)entries[n - 1].size();
  }
  if (total > INT32_MAX)
    return Fail(dir, "the release files come to " + std::to_string(total - HeadSize) +
                         " bytes, too many for one installer file");

  // Program, zero fill, plain header.
  std::vector<uint8_t> file(HeadSize, 0);
  std::memcpy(file.data(), code.data(), code.size());
  uint8_t* hdr = file.data() + ContainerOffset;
  Put32(hdr + HdrTotalSize, (int32_t)total);
  int32_t offset = HeadSize;
  for (int n = 1; n <= EntryCount; n++) {
    const char* name = ReleaseFileNames[n - 1];
    uint8_t* field = hdr + HdrEntryNames + (n - 1) * NameFieldSize;
    field[0] = (uint8_t)std::strlen(name);
    std::memcpy(field + 1, name, field[0]);
    int32_t size = (int32_t)entries[n - 1].size();
    Put32(hdr + HdrEntrySizes + (n - 1) * 4, size);
    Put32(hdr + HdrEntryOffsets + (n - 1) * 4, offset);
    offset += size;
  }
  // The scramble is its own inverse, keyed by the program bytes before it.
  UnscrambleHeader(file.data());

  file.reserve((size_t)total);
  for (int n = 1; n <= EntryCount; n++) {
    uint8_t key = file[(size_t)EntryKeyPosition(n)];
    for (char ch : entries[n - 1]) file.push_back((uint8_t)((uint8_t)ch ^ key));
  }
  why = WriteInstaller(output, file);
  if (!why.empty()) return Fail(output, why);
  return 0;
}

// A name field as text, bytes outside printable ASCII as \xNN.
std::string Shown(const uint8_t* field) {
  std::string name;
  for (int i = 0; i < field[0] && i < NameFieldSize - 1; i++) {
    uint8_t c = field[1 + i];
    if (c >= 0x20 && c < 0x7F && c != '\\') {
      name += (char)c;
    } else {
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      name += hex;
    }
  }
  return name;
}

// Why the unscrambled head does not describe an installer file of `size`
// bytes as qnpack writes it, or "" when it does. The installer itself tests
// only the total size; the rest keeps it from reading past an entry or from
// writing files it does not name.
std::string Damage(const uint8_t* head, uintmax_t size) {
  int32_t total = TotalSize(head);
  if (total < 0 || (uintmax_t)total != size)
    return "the header gives a total size of " + std::to_string(total) + " bytes, the file has " +
           std::to_string(size);
  int64_t expected = HeadSize;  // where entry n must start
  for (int n = 1; n <= EntryCount; n++) {
    const uint8_t* field = head + ContainerOffset + HdrEntryNames + (n - 1) * NameFieldSize;
    uint8_t plain[NameFieldSize] = {};
    plain[0] = (uint8_t)std::strlen(ReleaseFileNames[n - 1]);
    std::memcpy(plain + 1, ReleaseFileNames[n - 1], plain[0]);
    std::string entry = "entry " + std::to_string(n);
    if (std::memcmp(field, plain, NameFieldSize) != 0) {
      if (field[0] < NameFieldSize && std::memcmp(field, plain, (size_t)field[0] + 1) == 0)
        return entry + " has bytes other than zero after its name";
      return entry + " is named \"" + Shown(field) + "\", not " + ReleaseFileNames[n - 1];
    }
    int32_t entrySize = EntrySize(head, n), at = EntryOffset(head, n);
    if (entrySize < 0) return entry + " has a negative size (" + std::to_string(entrySize) + ")";
    if (at != expected) {
      std::string where = entry + " starts at " + std::to_string(at) + ", not at " +
                          std::to_string(expected);
      if (n == 1) return where;
      return where + " where entry " + std::to_string(n - 1) + " ends";
    }
    expected = (int64_t)at + entrySize;
  }
  if (expected != total)
    return "entry " + std::to_string(EntryCount) + " ends at " + std::to_string(expected) +
           ", not at the total size " + std::to_string(total);
  return "";
}

int List(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0)
    return Fail(path, std::string("cannot open: ") + std::strerror(errno));
  if (!S_ISREG(st.st_mode)) return Fail(path, "cannot open: not a regular file");
  std::ifstream in(path, std::ios::binary);
  if (!in) return Fail(path, std::string("cannot open: ") + std::strerror(errno));
  std::vector<uint8_t> head(HeadSize);
  in.read((char*)head.data(), HeadSize);
  if (in.gcount() != HeadSize)
    return Fail(path, std::to_string(in.gcount()) + " bytes, too short for an installer file (" +
                          "its header ends at " + std::to_string(HeadSize) + ")");
  UnscrambleHeader(head.data());
  std::string why = Damage(head.data(), (uintmax_t)st.st_size);
  if (!why.empty()) return Fail(path, why);
  char line[80];
  std::snprintf(line, sizeof line, "%2s  %-12s  %10s  %10s", "#", "Name", "Size", "Offset");
  std::cout << line << "\n";
  for (int n = 1; n <= EntryCount; n++) {
    std::snprintf(line, sizeof line, "%2d  %-12s  %10d  %10d", n, ReleaseFileNames[n - 1],
                  (int)EntrySize(head.data(), n), (int)EntryOffset(head.data(), n));
    std::cout << line << "\n";
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  for (const std::string& a : args)
    if (a == "--help" || a == "-h") {
      std::cout << Usage;
      return 0;
    }
  for (const std::string& a : args)
    if (a == "--version") {
      std::cout << Version;
      return 0;
    }
  bool list = !args.empty() && args[0] == "--list";
  for (size_t i = list ? 1 : 0; i < args.size(); i++)
    if (args[i].size() > 1 && args[i][0] == '-') return UsageError("unknown option " + args[i]);
  if (list) {
    if (args.size() != 2) return UsageError("--list takes one installer file");
    return List(args[1]);
  }
  if (args.size() != 3) return UsageError("expected PROGRAM DIR OUTPUT, or --list FILE");
  return Pack(args[0], args[1], args[2]);
}
