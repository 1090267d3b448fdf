// A writer of ZIP archives whose members are stored, not compressed.
#pragma once
#include <stdint.h>

#include <string>
#include <vector>

#include "bytes.h"

namespace demo {

struct ZipMember {
  std::string name;
  Bytes data;
  uint16_t dos_time, dos_date;
};

// A ZIP archive of stored (uncompressed) members, as any unzip accepts.
Bytes StoredZip(const std::vector<ZipMember>& members);

}  // namespace demo
