// The release's text files: lists, tables and forms with DOS line ends.
#pragma once
#include <vector>

#include "bytes.h"
#include "zipwriter.h"

namespace demo {

// The members of MCFILES.ZIP.
std::vector<ZipMember> McMembers();
Bytes FileList();
Bytes CostTable();

struct Region {
  const char* file_tag;  // USA, EUR, AUS
  const char* title;
  const char* currency;                // as printed before an amount
  int reg, site, upgrade, disk, post;  // prices in whole units
  const char* address[5];
  const char* pay_by;
  const char* bank;  // account line, or ""
};
extern const Region Regions[3];
Bytes OrderForm(const Region& g);

// A network list in the product's own plain format: one system per line,
// comma-separated, grouped into areas and nets.
Bytes NetworkList();

}  // namespace demo
