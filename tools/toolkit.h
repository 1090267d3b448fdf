// What the release tools share: the command line, the one-line refusal,
// plain reads and the safe replacement of a file. All file work is POSIX
// descriptors; nothing here buffers.
//
// Messages: "tool: FILE: reason" on stderr for a file, "tool: what (tool
// --help for usage)" for a command line that makes no sense. Exit status:
// 0 done, 1 refused, 2 wrong usage (a tool may give its own meaning to 1
// and 2, as qnseal --check does).
#pragma once
#include <stddef.h>
#include <stdint.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <string>
#include <vector>

namespace toolkit {

// Names the tool in every message, and makes a write past a file-size limit
// fail with EFBIG instead of ending the tool with SIGXFSZ.
void Start(const char* name);

// The command line: --help or -h anywhere prints the usage, --version
// anywhere the version (both exit 0). The first argument may be one of
// `modes` (such as "--list"); any other argument that starts with '-' is
// an unknown option.
struct Args {
  std::string mode;                   // the mode given, or empty
  std::vector<std::string> operands;  // everything else, in order
};
// Returns -1 when the tool goes on with `out`, or the exit status to end
// with (the text has been written).
int ParseArgs(int argc, char** argv, const char* usage, const std::vector<std::string>& modes,
              Args& out);

// Writes s to standard output as it is.
void Print(const std::string& s);
// "tool: file: why" on stderr; returns status.
int Refuse(const std::string& file, const std::string& why, int status = 1);
// "tool: what (tool --help for usage)" on stderr; returns 2.
int UsageError(const std::string& what);
// strerror's text for err.
std::string Reason(int err);

// A descriptor closed when it goes out of scope.
class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  ~Fd();
  Fd(Fd&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  Fd& operator=(Fd&& other) noexcept;
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  bool ok() const { return fd_ >= 0; }

 private:
  int fd_;
};

// Opens a file for reading that must be a regular file; st describes it.
// On failure `why` says so ("cannot read: ...") and the Fd is not open.
// The file is not opened at all when it is not a regular file, so that a
// FIFO never blocks.
Fd OpenRegular(const std::string& path, struct stat& st, std::string& why);

// Whether path names, through any links, the file open on fd (the same
// device and inode): an output that would be written over one of the inputs.
bool SameFile(const std::string& path, int fd);

// Reads exactly n bytes at offset. False with `why` on a read error or when
// the file ends first.
bool ReadAt(int fd, void* buf, size_t n, int64_t offset, std::string& why);

// The new content of a file, made beside it and renamed over it only when
// it is whole. The temporary file has a fresh name in the target's
// directory, made exclusively (never through a link planted there). Until
// Commit succeeds the target is untouched; a Replacement dropped without a
// successful Commit removes its temporary file.
class Replacement {
 public:
  Replacement() = default;
  ~Replacement();
  Replacement(const Replacement&) = delete;
  Replacement& operator=(const Replacement&) = delete;

  // Each step returns false with `why` (the system's reason, such as "File
  // too large") on failure, after which the temporary file is already gone.
  bool Begin(const std::string& target, std::string& why);
  bool Write(const void* data, size_t n, std::string& why);
  // Flushes to disk, gives the file `mode` (and, when owner is given and
  // the user may, its owner), closes it and renames it over the target.
  bool Commit(mode_t mode, const struct stat* owner, std::string& why);

 private:
  bool Fail(int err, std::string& why);
  void Discard();

  std::string target_, temp_;
  int fd_ = -1;
};

}  // namespace toolkit
