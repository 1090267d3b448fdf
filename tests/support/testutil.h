// Helpers shared by the unit tests.
#pragma once
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/kit.h"
#include "platform/text.h"

// A fresh temporary directory, made the current directory for the test's
// lifetime and removed afterwards.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  const std::string& path() const { return path_; }
  // Writes a file (relative to the directory) with the given bytes.
  void Write(const std::string& name, const std::string& bytes) const;
  std::string Read(const std::string& name) const;
  bool Exists(const std::string& name) const;

 private:
  std::string path_;
  std::string previous_;
};

std::string Str(const Text& t);
Text Txt(const std::string& s);
// The characters of one 0-based row (80 bytes), or part of it.
std::string RowText(const Kit& k, int row, int col = 0, int len = 80);
uint8_t AttrAt(const Kit& k, int row, int col);
uint8_t CharAt(const Kit& k, int row, int col);
// Expects text at a 0-based position, every cell of it in attribute attr.
void ExpectText(const Kit& k, int row, int col, const std::string& text, uint8_t attr);
// s cut or filled with blanks to n characters, as a field or a row shows it.
std::string Padded(const std::string& s, size_t n);

// Sets environment variables (null: unset) for a test's lifetime.
class Env {
 public:
  explicit Env(const std::vector<std::pair<std::string, const char*>>& vars);
  ~Env();

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};
