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
    "       qnpack --list FILE          check installer file FILE and list its entries\n";

int Fail(const std::string& message) {
  std::cerr << "qnpack: " << message << "\n";
  return 1;
}

// The whole of a regular file; false when it is not one or cannot be read.
bool ReadWhole(const fs::path& path, std::string& out) {
  std::error_code ec;
  if (!fs::is_regular_file(path, ec)) return false;
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream ss;
  ss << in.rdbuf();
  if (in.bad()) return false;
  out = ss.str();
  return true;
}

std::string Lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = (char)(c - 'A' + 'a');
  return s;
}

// Finds the release file `name` in dir, matching case-insensitively (an exact
// match wins). Returns an error line, or "" with the path in found.
std::string FindRelease(const fs::path& dir, const std::string& name, fs::path& found) {
  std::error_code ec;
  fs::directory_iterator it(dir, ec);
  if (ec) return "cannot read directory " + dir.string();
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
  if (matches == 0) return "release file " + name + " missing from " + dir.string();
  if (matches > 1) return "more than one file in " + dir.string() + " is named " + name;
  return "";
}

void Put32(uint8_t* p, int32_t v) {
  uint32_t u = (uint32_t)v;
  for (int i = 0; i < 4; i++) p[i] = (uint8_t)(u >> (8 * i));
}

// Writes bytes to path with mode 0755, through a temporary file so that a
// failure leaves no half-written installer behind.
std::string WriteInstaller(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::string tmp = path + ".qnpack-tmp";
  int fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0755);
  if (fd < 0) return "cannot write " + path + ": " + std::strerror(errno);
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
    return "cannot write " + path + ": " + std::strerror(err ? err : EIO);
  }
  return "";
}

int Pack(const std::string& program, const std::string& dir, const std::string& output) {
  std::string code;
  if (!ReadWhole(program, code)) return Fail("cannot read program " + program);
  if (code.size() >= (size_t)ContainerOffset)
    return Fail("program " + program + " is " + std::to_string(code.size()) +
                " bytes: it must end before offset " + std::to_string(ContainerOffset));
  if (code.size() < (size_t)MinProgramSize)
    return Fail("program " + program + " is " + std::to_string(code.size()) +
                " bytes: it must be at least " + std::to_string(MinProgramSize) +
                " to hold its own key bytes");

  std::string entries[EntryCount];
  int64_t total = HeadSize;
  for (int n = 1; n <= EntryCount; n++) {
    fs::path found;
    std::string err = FindRelease(dir, ReleaseFileNames[n - 1], found);
    if (!err.empty()) return Fail(err);
    if (!ReadWhole(found, entries[n - 1])) return Fail("cannot read release file " + found.string());
    total += (int64_t)entries[n - 1].size();
  }
  if (total > INT32_MAX) return Fail("the release files are too large for one installer file");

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
  std::string err = WriteInstaller(output, file);
  if (!err.empty()) return Fail(err);
  return 0;
}

int List(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::error_code ec;
  if (!in || !fs::is_regular_file(path, ec)) return Fail("cannot open " + path);
  std::vector<uint8_t> head(HeadSize);
  in.read((char*)head.data(), HeadSize);
  if (in.gcount() != HeadSize) {
    std::cerr << "Release file empty\n";
    return 1;
  }
  UnscrambleHeader(head.data());
  uintmax_t size = fs::file_size(path, ec);
  int32_t total = TotalSize(head.data());
  if (ec || total < 0 || size != (uintmax_t)total) {
    std::cerr << "Release file invalid\n";
    return 1;
  }
  for (int n = 1; n <= EntryCount; n++) {
    const uint8_t* field = head.data() + ContainerOffset + HdrEntryNames + (n - 1) * NameFieldSize;
    std::string name;
    for (int i = 0; i < field[0] && i < NameFieldSize - 1; i++) {
      uint8_t c = field[1 + i];
      name += (c >= 0x20 && c < 0x7F) ? (char)c : '?';
    }
    char line[80];
    std::snprintf(line, sizeof line, "%2d  %-12s  %10d  %10d", n, name.c_str(),
                  (int)EntrySize(head.data(), n), (int)EntryOffset(head.data(), n));
    std::cout << line << "\n";
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::string first = argc > 1 ? argv[1] : "";
  if (argc == 2 && (first == "--help" || first == "-h")) {
    std::cout << Usage;
    return 0;
  }
  if (argc == 3 && first == "--list") return List(argv[2]);
  if (argc == 4 && first.rfind("-", 0) != 0) return Pack(argv[1], argv[2], argv[3]);
  return Fail("usage: qnpack PROGRAM DIR OUTPUT, or qnpack --list FILE (--help for more)") + 1;
}
