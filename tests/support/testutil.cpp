/*
 * Gives a test its own working directory and environment, and reads a headless kit's screen cells
 * as text. The two guards save process-wide state when constructed and put it back when destroyed,
 * so tests sharing a process must not overlap in using them. The screen checks read the kit's
 * cells directly, without drawing or changing anything.
 */
#include "support/testutil.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

TempDir::TempDir() {
  char buf[] = "/tmp/qntest.XXXXXX";
  path_ = mkdtemp(buf);
  // The old directory is recorded before chdir, since the destructor has to return there; "/"
  // stands in if it cannot be read.
  char cwd[4096];
  previous_ = getcwd(cwd, sizeof cwd) ? cwd : "/";
  if (chdir(path_.c_str()) != 0) abort();
}

TempDir::~TempDir() {
  if (chdir(previous_.c_str()) != 0) {
  }
  std::error_code ec;
  // Restore write permission so that read-only fixtures can go too; never
  // through a link, which may lead out of the directory (to /dev/null).
  for (auto& e : std::filesystem::recursive_directory_iterator(path_, ec))
    if (!e.is_symlink(ec))
      std::filesystem::permissions(e.path(), std::filesystem::perms::owner_all,
                                   std::filesystem::perm_options::add, ec);
  std::filesystem::remove_all(path_, ec);
}

void TempDir::Write(const std::string& name, const std::string& bytes) const {
  std::ofstream(path_ + "/" + name, std::ios::binary) << bytes;
}

// A file that cannot be opened reads as "", just like an empty one; Exists tells them apart.
std::string TempDir::Read(const std::string& name) const {
  std::ifstream in(path_ + "/" + name, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

bool TempDir::Exists(const std::string& name) const {
  return std::filesystem::exists(path_ + "/" + name);
}

std::string Str(const Text& t) { return std::string((const char*)t.ch, t.len); }
Text Txt(const std::string& s) { return TextOf(s.data(), (int)s.size()); }

// A row is 80 pairs of character and attribute bytes, so row 2, column 5 has its character at 2 *
// 160 + 5 * 2 = 330 and its attribute at 331. Reading stops at column 80 rather than running into
// the next row.
std::string RowText(const Kit& k, int row, int col, int len) {
  std::string s;
  for (int c = col; c < col + len && c < 80; c++) s += (char)k.cells[row * 160 + c * 2];
  return s;
}

uint8_t AttrAt(const Kit& k, int row, int col) { return k.cells[row * 160 + col * 2 + 1]; }
uint8_t CharAt(const Kit& k, int row, int col) { return k.cells[row * 160 + col * 2]; }

void ExpectText(const Kit& k, int row, int col, const std::string& text, uint8_t attr) {
  EXPECT_EQ(RowText(k, row, col, (int)text.size()), text) << "row " << row << " col " << col;
  for (size_t i = 0; i < text.size(); i++)
    EXPECT_EQ(AttrAt(k, row, col + (int)i), attr) << "row " << row << " col " << col + i;
}

// Appending n blanks before cutting serves both cases: "AB" to 4 gives "AB  ", "ABCDE" to 4 gives
// "ABCD".
std::string Padded(const std::string& s, size_t n) {
  return (s + std::string(n, ' ')).substr(0, n);
}

Env::Env(const std::vector<std::pair<std::string, const char*>>& vars) {
  for (auto& [name, value] : vars) {
    const char* old = getenv(name.c_str());
    // The value is copied before setenv can invalidate getenv's pointer; nullopt keeps an unset
    // variable distinct from an empty one.
    saved_.push_back({name, old ? std::optional<std::string>(old) : std::nullopt});
    if (value)
      setenv(name.c_str(), value, 1);
    else
      unsetenv(name.c_str());
  }
}

Env::~Env() {
  for (auto& [name, value] : saved_)
    if (value)
      setenv(name.c_str(), value->c_str(), 1);
    else
      unsetenv(name.c_str());
}
