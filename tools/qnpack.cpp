// qnpack: writes the installer file from the installer program and the
// fourteen release files, or checks an installer file as the installer does
// and lists its entries.
#include <dirent.h>
#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "container/container.h"
#include "toolkit.h"

using toolkit::Fd;
using toolkit::Refuse;

namespace {

const char Usage[] =
    "usage: qnpack PROGRAM DIR OUTPUT   write installer file OUTPUT from PROGRAM and the\n"
    "                                   release files in DIR (names in any case)\n"
    "       qnpack --for PLATFORM DIR OUTPUT\n"
    "                                   the same with the installed installer program of\n"
    "                                   PLATFORM: dos, linux-x86_64 or linux-aarch64\n"
    "       qnpack --list FILE          check installer file FILE, say its platform and\n"
    "                                   list its entries\n"
    "       qnpack --version            print the version\n"
    "Exit status: 0 done, 1 refused (a damaged or unreadable file), 2 wrong usage.\n";

// Entries are copied through a buffer of this size, whatever their size.
constexpr size_t CopyBlock = 1 << 16;

// The platforms an installer program is built for. An installed kit keeps
// each one's program in ../share/quarnel/ beside qnpack's own directory,
// under "qninstall-" and the platform's name (the install rules use the same
// names); the header tells which platform a program is for.
struct Platform {
  const char* name;     // as --for takes it
  const char* file;     // in share/quarnel/
  const char* what;     // "a DOS program"
  uint16_t elfMachine;  // e_machine of a 64-bit ELF program, 0 for an MZ one
  const char* kind;     // as --list shows it
  const char* needs;    // what the kit's build needs to make it
};
// clang-format off
const Platform Platforms[] = {
    {"dos", "qninstall-dos.exe", "a DOS program", 0, "MZ", "clang and nasm"},
    {"linux-x86_64", "qninstall-linux-x86_64", "an x86-64 Linux program", 62, "ELF, x86-64",
     "an x86-64 machine with musl (musl-tools musl-dev)"},
    {"linux-aarch64", "qninstall-linux-aarch64", "an aarch64 Linux program", 183, "ELF, aarch64",
     "g++-aarch64-linux-gnu and musl-dev:arm64"},
};
// clang-format on
constexpr size_t PlatformCount = sizeof Platforms / sizeof Platforms[0];
// Enough of a program's start to tell MZ from ELF and read e_machine.
constexpr size_t ProgramHead = 20;

// The platform a program's first bytes say it is for, or null; `kind`
// describes it either way ("ELF, x86-64").
const Platform* PlatformOf(const uint8_t* p, size_t n, std::string& kind) {
  if (n >= 2 && p[0] == 'M' && p[1] == 'Z') {
    kind = Platforms[0].kind;
    return &Platforms[0];
  }
  if (n < ProgramHead || memcmp(p, "\177ELF", 4) != 0) {
    kind = "neither MZ nor ELF";
    return nullptr;
  }
  if (p[4] != 2 || p[5] != 1) {
    kind = p[4] == 1 ? "ELF, 32-bit" : "ELF, not 64-bit little-endian";
    return nullptr;
  }
  uint16_t machine = static_cast<uint16_t>(p[18] | p[19] << 8);
  for (const Platform& pf : Platforms)
    if (pf.elfMachine != 0 && pf.elfMachine == machine) {
      kind = pf.kind;
      return &pf;
    }
  kind = "ELF, machine " + std::to_string(machine);
  return nullptr;
}

// The directory of the running qnpack, links resolved, or "" (its installed
// programs are in ../share/quarnel/ from there).
std::string OwnDirectory(const char* argv0) {
  char buf[4096];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  std::string self;
  if (n > 0) {
    self.assign(buf, static_cast<size_t>(n));
  } else if (strchr(argv0, '/') && realpath(argv0, buf)) {
    self = buf;  // no /proc: the name it was started by
  }
  size_t slash = self.rfind('/');
  return slash == std::string::npos ? "" : self.substr(0, slash);
}

// Finds the installed program for platform `name` and checks by its header
// that it is one. Returns -1 with its path in `program`, or the exit status
// after saying why not.
int InstalledProgram(const std::string& name, const char* argv0, std::string& program) {
  const Platform* want = nullptr;
  std::string names;
  for (size_t i = 0; i < PlatformCount; i++) {
    if (name == Platforms[i].name) want = &Platforms[i];
    names += std::string(i == 0 ? "" : i + 1 == PlatformCount ? " or " : ", ") + Platforms[i].name;
  }
  if (!want) return toolkit::UsageError("--for " + name + ": no such platform (" + names + ")");
  std::string dir = OwnDirectory(argv0);
  if (dir.empty()) return Refuse(argv0, "cannot tell where qnpack is installed");
  program = dir.substr(0, dir.rfind('/')) + "/share/quarnel/" + want->file;
  struct stat st = {};
  if (stat(program.c_str(), &st) != 0 && errno == ENOENT)
    return Refuse(program, std::string("no installer program for ") + want->name +
                               " installed here: build the kit with -DQN_KIT=ON (" + want->name +
                               " needs " + want->needs + ") and install it");
  std::string why;
  Fd fd = toolkit::OpenRegular(program, st, why);
  if (!fd.ok()) return Refuse(program, why);
  uint8_t head[ProgramHead] = {};
  size_t n = static_cast<size_t>(std::min<off_t>(st.st_size, sizeof head));
  if (!toolkit::ReadAt(fd.get(), head, n, 0, why)) return Refuse(program, why);
  std::string kind;
  if (PlatformOf(head, n, kind) != want)
    return Refuse(program, std::string("not ") + want->what + " (" + kind + ")");
  return -1;
}

std::string Lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// Finds the release file `name` in dir, matching case-insensitively. Two
// names that differ only in case are refused: which one is meant is not
// for qnpack to guess. Returns the reason it cannot, or "" with the path in
// found.
std::string FindRelease(const std::string& dir, const std::string& name, std::string& found) {
  DIR* d = opendir(dir.c_str());
  if (!d) return "cannot read the directory: " + toolkit::Reason(errno);
  std::vector<std::string> matches;
  errno = 0;
  while (struct dirent* e = readdir(d))
    if (Lower(e->d_name) == Lower(name)) matches.push_back(e->d_name);
  int err = errno;
  closedir(d);
  if (err != 0) return "cannot read the directory: " + toolkit::Reason(err);
  if (matches.empty()) return "release file " + name + " missing";
  if (matches.size() > 1) {
    std::sort(matches.begin(), matches.end());
    std::string all;
    for (size_t i = 0; i < matches.size(); i++)
      all += (i == 0 ? "" : i + 1 == matches.size() ? " and " : ", ") + matches[i];
    return "release file " + name + " is there under " + std::to_string(matches.size()) +
           " names: " + all + " (keep one)";
  }
  found = dir + "/" + matches[0];
  return "";
}

void Put32(uint8_t* p, int32_t v) {
  uint32_t u = static_cast<uint32_t>(v);
  for (int i = 0; i < 4; i++) p[i] = static_cast<uint8_t>(u >> (8 * i));
}

// An input file, open, with the size it had when it was opened.
struct Input {
  std::string path;
  Fd fd;
  int64_t size = 0;
};

// Opens a regular file and takes its size; nothing is read yet.
std::string OpenInput(const std::string& path, Input& in) {
  struct stat st = {};
  std::string why;
  in.path = path;
  in.fd = toolkit::OpenRegular(path, st, why);
  in.size = st.st_size;
  return why;
}

// Whether the file still ends where it ended when it was opened.
bool EndsAt(const Input& in, std::string& why) {
  char extra;
  ssize_t n = pread(in.fd.get(), &extra, 1, in.size);
  if (n < 0) {
    why = "cannot read: " + toolkit::Reason(errno);
    return false;
  }
  if (n > 0) why = "cannot read: it grew while being read";
  return n == 0;
}

// Copies the entry into out, each byte XOR key, one block at a time. False
// with the file to blame and the reason.
bool CopyEntry(const Input& in, uint8_t key, toolkit::Replacement& out, const std::string& output,
               std::string& file, std::string& why) {
  static uint8_t block[CopyBlock];
  file = in.path;
  for (int64_t at = 0; at < in.size;) {
    size_t n = static_cast<size_t>(std::min<int64_t>(CopyBlock, in.size - at));
    if (!toolkit::ReadAt(in.fd.get(), block, n, at, why)) return false;
    for (size_t i = 0; i < n; i++) block[i] ^= key;
    if (!out.Write(block, n, why)) {
      file = output;
      why = "cannot write: " + why;
      return false;
    }
    at += static_cast<int64_t>(n);
  }
  return EndsAt(in, why);
}

// The head: program, zero fill and the scrambled header for entries of
// these sizes. False with the reason when the program cannot be read.
bool BuildHead(const Input& program, const Input* entries, std::vector<uint8_t>& head,
               std::string& why) {
  head.assign(HeadSize, 0);
  if (!toolkit::ReadAt(program.fd.get(), head.data(), static_cast<size_t>(program.size), 0, why) ||
      !EndsAt(program, why))
    return false;
  uint8_t* hdr = head.data() + ContainerOffset;
  int32_t offset = HeadSize;
  for (int n = 1; n <= EntryCount; n++) {
    const char* name = ReleaseFileNames[n - 1];
    uint8_t* field = hdr + HdrEntryNames + (n - 1) * NameFieldSize;
    field[0] = static_cast<uint8_t>(strlen(name));
    memcpy(field + 1, name, field[0]);
    int32_t size = static_cast<int32_t>(entries[n - 1].size);
    Put32(hdr + HdrEntrySizes + (n - 1) * 4, size);
    Put32(hdr + HdrEntryOffsets + (n - 1) * 4, offset);
    offset += size;
  }
  Put32(hdr + HdrTotalSize, offset);
  // The scramble is its own inverse, keyed by the program bytes before it.
  UnscrambleHeader(head.data());
  return true;
}

int Pack(const std::string& programPath, const std::string& dir, const std::string& output) {
  // Every size is known, and every limit tested, before a byte is read.
  Input program;
  std::string why = OpenInput(programPath, program);
  if (!why.empty()) return Refuse(programPath, why);
  if (program.size >= ContainerOffset)
    return Refuse(programPath, std::to_string(program.size) +
                                   " bytes: the program must end before offset " +
                                   std::to_string(ContainerOffset));
  if (program.size < MinProgramSize)
    return Refuse(programPath, std::to_string(program.size) +
                                   " bytes: the program must be at least " +
                                   std::to_string(MinProgramSize) + " to hold its own key bytes");
  Input entries[EntryCount];
  int64_t total = 0;
  for (int n = 1; n <= EntryCount; n++) {
    std::string found;
    why = FindRelease(dir, ReleaseFileNames[n - 1], found);
    if (!why.empty()) return Refuse(dir, why);
    why = OpenInput(found, entries[n - 1]);
    if (!why.empty()) return Refuse(found, why);
    total += entries[n - 1].size;
  }
  if (total > INT32_MAX - HeadSize)
    return Refuse(dir, "the release files come to " + std::to_string(total) +
                           " bytes, too many for one installer file (at most " +
                           std::to_string(INT32_MAX - HeadSize) + ")");

  // Written over one of its inputs, the installer file would take the place
  // of the program or of a release file that the next run packs again.
  if (toolkit::SameFile(output, program.fd.get()))
    return Refuse(output, "the output is the program " + programPath + " itself; nothing written");
  for (const Input& in : entries)
    if (toolkit::SameFile(output, in.fd.get()))
      return Refuse(output,
                    "the output is the release file " + in.path + " itself; nothing written");

  std::vector<uint8_t> head;
  if (!BuildHead(program, entries, head, why)) return Refuse(programPath, why);
  toolkit::Replacement out;
  if (!out.Begin(output, why) || !out.Write(head.data(), head.size(), why))
    return Refuse(output, "cannot write: " + why);
  for (int n = 1; n <= EntryCount; n++) {
    std::string file;
    uint8_t key = head[static_cast<size_t>(EntryKeyPosition(n))];
    if (!CopyEntry(entries[n - 1], key, out, output, file, why)) return Refuse(file, why);
  }
  if (!out.Commit(0755, nullptr, why)) return Refuse(output, "cannot write: " + why);
  return 0;
}

// A name field as text, bytes outside printable ASCII as \xNN.
std::string Shown(const uint8_t* field) {
  std::string name;
  for (int i = 0; i < field[0] && i < NameFieldSize - 1; i++) {
    uint8_t c = field[1 + i];
    if (c >= 0x20 && c < 0x7F && c != '\\') {
      name += static_cast<char>(c);
    } else {
      char hex[5];
      snprintf(hex, sizeof hex, "\\x%02X", c);
      name += hex;
    }
  }
  return name;
}

// The name field qnpack writes for entry n.
bool NameIsRight(const uint8_t* head, int n) {
  uint8_t plain[NameFieldSize] = {};
  plain[0] = static_cast<uint8_t>(strlen(ReleaseFileNames[n - 1]));
  memcpy(plain + 1, ReleaseFileNames[n - 1], plain[0]);
  return memcmp(head + ContainerOffset + HdrEntryNames + (n - 1) * NameFieldSize, plain,
                NameFieldSize) == 0;
}

// Why the unscrambled head does not describe an installer file of `size`
// bytes as qnpack writes it, or "" when it does. The installer itself tests
// only the total size; the rest keeps it from reading past an entry or from
// writing files it does not name.
std::string Damage(const uint8_t* head, int64_t size) {
  int32_t total = TotalSize(head);
  if (total < 0 || total != size) {
    std::string figures = "the header gives a total size of " + std::to_string(total) +
                          " bytes, the file has " + std::to_string(size);
    // Not one of the fourteen names where they belong: this was never an
    // installer file, rather than one that was damaged.
    bool anyName = false;
    for (int n = 1; n <= EntryCount; n++) anyName = anyName || NameIsRight(head, n);
    return anyName ? figures : "not an installer file: " + figures;
  }
  int64_t expected = HeadSize;  // where entry n must start
  for (int n = 1; n <= EntryCount; n++) {
    const uint8_t* field = head + ContainerOffset + HdrEntryNames + (n - 1) * NameFieldSize;
    std::string entry = "entry " + std::to_string(n);
    if (!NameIsRight(head, n)) {
      size_t len = strlen(ReleaseFileNames[n - 1]);
      if (field[0] == len && memcmp(field + 1, ReleaseFileNames[n - 1], len) == 0)
        return entry + " has bytes other than zero after its name";
      return entry + " is named \"" + Shown(field) + "\", not " + ReleaseFileNames[n - 1];
    }
    int32_t entrySize = EntrySize(head, n), at = EntryOffset(head, n);
    if (entrySize < 0) return entry + " has a negative size (" + std::to_string(entrySize) + ")";
    if (at != expected) {
      std::string where =
          entry + " starts at " + std::to_string(at) + ", not at " + std::to_string(expected);
      if (n == 1) return where;
      return where + " where entry " + std::to_string(n - 1) + " ends";
    }
    expected = static_cast<int64_t>(at) + entrySize;
  }
  if (expected != total)
    return "entry " + std::to_string(EntryCount) + " ends at " + std::to_string(expected) +
           ", not at the total size " + std::to_string(total);
  return "";
}

int List(const std::string& path) {
  Input in;
  std::string why = OpenInput(path, in);
  if (!why.empty()) return Refuse(path, why);
  if (in.size < HeadSize)
    return Refuse(path, std::to_string(in.size) + " bytes, too short for an installer file (" +
                            "its header ends at " + std::to_string(HeadSize) + ")");
  std::vector<uint8_t> head(HeadSize);
  if (!toolkit::ReadAt(in.fd.get(), head.data(), head.size(), 0, why)) return Refuse(path, why);
  UnscrambleHeader(head.data());
  why = Damage(head.data(), in.size);
  if (!why.empty()) return Refuse(path, why);
  std::string kind;
  const Platform* pf = PlatformOf(head.data(), head.size(), kind);
  std::string text =
      std::string("Program: ") + (pf ? pf->name : "no platform qnpack knows") + " (" + kind + ")\n";
  char line[80];
  snprintf(line, sizeof line, "%2s  %-12s  %10s  %10s\n", "#", "Name", "Size", "Offset");
  text += line;
  for (int n = 1; n <= EntryCount; n++) {
    snprintf(line, sizeof line, "%2d  %-12s  %10d  %10d\n", n, ReleaseFileNames[n - 1],
             EntrySize(head.data(), n), EntryOffset(head.data(), n));
    text += line;
  }
  toolkit::Print(text);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  toolkit::Start("qnpack");
  toolkit::Args args;
  int status = toolkit::ParseArgs(argc, argv, Usage, {"--list", "--for"}, args);
  if (status >= 0) return status;
  const std::vector<std::string>& files = args.operands;
  if (args.mode == "--list") {
    if (files.size() != 1) return toolkit::UsageError("--list takes one installer file");
    return List(files[0]);
  }
  if (args.mode == "--for") {
    if (files.size() != 3) return toolkit::UsageError("expected --for PLATFORM DIR OUTPUT");
    std::string program;
    status = InstalledProgram(files[0], argv[0], program);
    if (status >= 0) return status;
    return Pack(program, files[1], files[2]);
  }
  if (files.size() != 3)
    return toolkit::UsageError(
        "expected PROGRAM DIR OUTPUT, --for PLATFORM DIR OUTPUT or --list FILE");
  return Pack(files[0], files[1], files[2]);
}
