#include "zipwriter.h"

namespace demo {

namespace {

uint32_t Crc32(const Bytes& data) {
  uint32_t table[256];
  for (uint32_t i = 0; i < 256; i++) {
    uint32_t c = i;
    for (int k = 0; k < 8; k++) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    table[i] = c;
  }
  uint32_t crc = 0xFFFFFFFFu;
  for (unsigned char ch : data) crc = table[(crc ^ ch) & 0xFF] ^ (crc >> 8);
  return crc ^ 0xFFFFFFFFu;
}

void Put16(Bytes& b, uint32_t v) {
  b += (char)(v & 0xFF);
  b += (char)((v >> 8) & 0xFF);
}
void Put32(Bytes& b, uint32_t v) {
  Put16(b, v & 0xFFFF);
  Put16(b, v >> 16);
}

}  // namespace

Bytes StoredZip(const std::vector<ZipMember>& members) {
  Bytes zip, central;
  for (const ZipMember& m : members) {
    uint32_t crc = Crc32(m.data);
    uint32_t offset = (uint32_t)zip.size();
    Put32(zip, 0x04034B50);
    Put16(zip, 10);  // version needed: 1.0
    Put16(zip, 0);   // flags
    Put16(zip, 0);   // stored
    Put16(zip, m.dos_time);
    Put16(zip, m.dos_date);
    Put32(zip, crc);
    Put32(zip, (uint32_t)m.data.size());
    Put32(zip, (uint32_t)m.data.size());
    Put16(zip, (uint32_t)m.name.size());
    Put16(zip, 0);
    zip += m.name;
    zip += m.data;

    Put32(central, 0x02014B50);
    Put16(central, 10);  // made by: MS-DOS, 1.0
    Put16(central, 10);
    Put16(central, 0);
    Put16(central, 0);
    Put16(central, m.dos_time);
    Put16(central, m.dos_date);
    Put32(central, crc);
    Put32(central, (uint32_t)m.data.size());
    Put32(central, (uint32_t)m.data.size());
    Put16(central, (uint32_t)m.name.size());
    Put16(central, 0);     // extra
    Put16(central, 0);     // comment
    Put16(central, 0);     // disk
    Put16(central, 1);     // internal attributes: text
    Put32(central, 0x20);  // archive attribute
    Put32(central, offset);
    central += m.name;
  }
  uint32_t central_at = (uint32_t)zip.size();
  zip += central;
  Put32(zip, 0x06054B50);
  Put16(zip, 0);
  Put16(zip, 0);
  Put16(zip, (uint32_t)members.size());
  Put16(zip, (uint32_t)members.size());
  Put32(zip, (uint32_t)central.size());
  Put32(zip, central_at);
  Put16(zip, 0);
  return zip;
}

}  // namespace demo
