#include "toolkit.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <string.h>
#include <sys/random.h>
#include <time.h>
#include <unistd.h>

namespace toolkit {

namespace {

const char* tool = "tool";
const char Release[] = " (Quarnel release tools) 1.2\n";

// Writes all of s to fd; a message that cannot be written has nowhere else
// to go.
void WriteOut(int fd, const std::string& s) {
  size_t done = 0;
  while (done < s.size()) {
    ssize_t n = write(fd, s.data() + done, s.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    done += static_cast<size_t>(n);
  }
}

// Six characters for a fresh file name, from the kernel's random source (or,
// where it has none, the clock and the process number).
std::string FreshSuffix() {
  static const char chars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  unsigned char bytes[6];
  if (getrandom(bytes, sizeof bytes, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof bytes)) {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    uint64_t v = static_cast<uint64_t>(ts.tv_nsec) * 2654435761u ^ static_cast<uint64_t>(getpid());
    for (unsigned char& b : bytes) b = static_cast<unsigned char>(v >>= 5);
  }
  std::string s;
  for (unsigned char b : bytes) s += chars[b % (sizeof chars - 1)];
  return s;
}

}  // namespace

void Start(const char* name) {
  tool = name;
  signal(SIGXFSZ, SIG_IGN);
}

int ParseArgs(int argc, char** argv, const char* usage, const std::vector<std::string>& modes,
              Args& out) {
  std::vector<std::string> args(argv + 1, argv + argc);
  for (const std::string& a : args)
    if (a == "--help" || a == "-h") {
      Print(usage);
      return 0;
    }
  for (const std::string& a : args)
    if (a == "--version") {
      Print(tool + std::string(Release));
      return 0;
    }
  size_t first = 0;
  for (const std::string& m : modes)
    if (!args.empty() && args[0] == m) {
      out.mode = m;
      first = 1;
    }
  for (size_t i = first; i < args.size(); i++) {
    if (args[i].size() > 1 && args[i][0] == '-') return UsageError("unknown option " + args[i]);
    out.operands.push_back(args[i]);
  }
  return -1;
}

void Print(const std::string& s) { WriteOut(1, s); }

int Refuse(const std::string& file, const std::string& why, int status) {
  WriteOut(2, tool + (": " + file) + ": " + why + "\n");
  return status;
}

int UsageError(const std::string& what) {
  WriteOut(2, tool + (": " + what) + " (" + tool + " --help for usage)\n");
  return 2;
}

std::string Reason(int err) { return strerror(err); }

Fd::~Fd() {
  if (fd_ >= 0) close(fd_);
}

Fd& Fd::operator=(Fd&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) close(fd_);
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}

Fd OpenRegular(const std::string& path, struct stat& st, std::string& why) {
  if (stat(path.c_str(), &st) != 0) {
    why = "cannot read: " + Reason(errno);
    return Fd();
  }
  if (S_ISDIR(st.st_mode)) {
    why = "cannot read: it is a directory";
    return Fd();
  }
  if (!S_ISREG(st.st_mode)) {
    why = "cannot read: not a regular file";
    return Fd();
  }
  Fd fd(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (!fd.ok()) {
    why = "cannot read: " + Reason(errno);
    return Fd();
  }
  // The name may have been given to something else since the stat.
  if (fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
    why = "cannot read: not a regular file";
    return Fd();
  }
  return fd;
}

bool SameFile(const std::string& path, int fd) {
  struct stat a, b;
  return stat(path.c_str(), &a) == 0 && fstat(fd, &b) == 0 && a.st_dev == b.st_dev &&
         a.st_ino == b.st_ino;
}

bool ReadAt(int fd, void* buf, size_t n, int64_t offset, std::string& why) {
  size_t done = 0;
  while (done < n) {
    ssize_t r =
        pread(fd, static_cast<char*>(buf) + done, n - done, offset + static_cast<int64_t>(done));
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) {
      why = "cannot read: " + Reason(errno);
      return false;
    }
    if (r == 0) {
      why = "cannot read: it shrank while being read";
      return false;
    }
    done += static_cast<size_t>(r);
  }
  return true;
}

Replacement::~Replacement() { Discard(); }

void Replacement::Discard() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  if (!temp_.empty()) unlink(temp_.c_str());
  temp_.clear();
}

bool Replacement::Fail(int err, std::string& why) {
  why = Reason(err);
  Discard();
  return false;
}

bool Replacement::Begin(const std::string& target, std::string& why) {
  Discard();
  target_ = target;
  // Else the temporary file would be made inside it, and the rename's
  // "Directory not empty" would blame that.
  struct stat st;
  if (stat(target.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return Fail(EISDIR, why);
    // The rename would put a plain file in the place of a device or a pipe
    // (root's /dev/null among them): only a regular file is written over.
    if (!S_ISREG(st.st_mode)) {
      why = "not a regular file";
      return false;
    }
  }
  // The target's name, cut where the longest name a directory holds would
  // leave no room for ".tool-XXXXXX".
  size_t slash = target.rfind('/'), base = slash == std::string::npos ? 0 : slash + 1;
  size_t room = NAME_MAX - (strlen(tool) + 8);
  std::string stem = target.substr(0, base) + target.substr(base, room);
  // O_EXCL with O_CREAT never follows a link, O_NOFOLLOW says so again.
  for (int tries = 0; tries < 100; tries++) {
    std::string name = stem + "." + tool + "-" + FreshSuffix();
    int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) {
      fd_ = fd;
      temp_ = name;
      return true;
    }
    if (errno != EEXIST) return Fail(errno, why);
  }
  return Fail(EEXIST, why);
}

bool Replacement::Write(const void* data, size_t n, std::string& why) {
  const char* p = static_cast<const char*>(data);
  size_t done = 0;
  while (done < n) {
    ssize_t w = write(fd_, p + done, n - done);
    if (w < 0 && errno == EINTR) continue;
    if (w < 0) return Fail(errno, why);
    if (w == 0) return Fail(EIO, why);  // nothing written is no progress: never a short file
    done += static_cast<size_t>(w);
  }
  return true;
}

bool Replacement::Commit(mode_t mode, const struct stat* owner, std::string& why) {
  if (fsync(fd_) != 0) return Fail(errno, why);
  // Only root may give the file back to its owner; the mode is kept always.
  if (owner && fchown(fd_, owner->st_uid, owner->st_gid) != 0) {
  }
  if (fchmod(fd_, mode) != 0) return Fail(errno, why);
  int fd = fd_;
  fd_ = -1;
  if (close(fd) != 0) return Fail(errno, why);
  if (rename(temp_.c_str(), target_.c_str()) != 0) return Fail(errno, why);
  temp_.clear();
  return true;
}

}  // namespace toolkit
