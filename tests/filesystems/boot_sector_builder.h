// Boot sectors for the header tests, built from fields, and one-field changes to them.
#pragma once

#include <disk_layout/little_endian.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace quarn_test {

using Sector = std::vector<unsigned char>;
using SectorChange = std::function<void(Sector&)>;

inline void putBytes(Sector& sector, std::size_t offset, const std::string& bytes) {
  std::memcpy(sector.data() + offset, bytes.data(), bytes.size());
}

inline Sector makeSectorWithJump(const char* name) {
  Sector sector(512, 0);
  putBytes(sector, 0, std::string("\xEB\x3C\x90", 3));
  putBytes(sector, 3, name);
  sector[510] = 0x55;
  sector[511] = 0xAA;
  return sector;
}

// A FAT16 volume: 512-byte sectors, 4 per cluster, 4 reserved, 2 FATs of 250 sectors, 512 root entries and 256,000
// sectors (in the 32-bit field), with the extended boot record a formatter writes: its label covers bytes 43-53.
inline Sector makeFAT16Sector() {
  Sector sector = makeSectorWithJump("TESTFMT ");
  disk_layout::le::store16(&sector[11], 512);
  sector[13] = 4;
  disk_layout::le::store16(&sector[14], 4);
  sector[16] = 2;
  disk_layout::le::store16(&sector[17], 512);
  sector[21] = 0xF8;
  disk_layout::le::store16(&sector[22], 250);
  disk_layout::le::store32(&sector[32], 256000);
  sector[36] = 0x80;
  sector[38] = 0x29;
  disk_layout::le::store32(&sector[39], 0x1234ABCD);
  putBytes(sector, 43, "NO NAME    ");
  putBytes(sector, 54, "FAT16   ");
  return sector;
}

// A FAT32 volume: 512-byte sectors, 8 per cluster, 32 reserved, 2 FATs of 1000 sectors (32-bit field), no root
// entries and 1,000,000 sectors (32-bit field), the root directory at cluster 2 and FSInfo in sector 1.
inline Sector makeFAT32Sector() {
  Sector sector = makeSectorWithJump("TESTFMT ");
  disk_layout::le::store16(&sector[11], 512);
  sector[13] = 8;
  disk_layout::le::store16(&sector[14], 32);
  sector[16] = 2;
  sector[21] = 0xF8;
  disk_layout::le::store32(&sector[32], 1000000);
  disk_layout::le::store32(&sector[36], 1000);
  disk_layout::le::store32(&sector[44], 2);
  disk_layout::le::store16(&sector[48], 1);
  disk_layout::le::store16(&sector[50], 6);
  sector[64] = 0x80;
  sector[66] = 0x29;
  disk_layout::le::store32(&sector[67], 0x1234ABCD);
  putBytes(sector, 71, "NO NAME    ");
  putBytes(sector, 82, "FAT32   ");
  return sector;
}

// An exFAT volume: 512-byte sectors, 8 per cluster, the FAT at sector 128, the cluster heap at sector 2048 with 1000
// clusters, and a volume length of 2048 + 8000 sectors, which the heap fills exactly.
inline Sector makeExFATSector() {
  Sector sector = makeSectorWithJump("EXFAT   ");
  sector[1] = 0x76;
  disk_layout::le::store64(&sector[72], 2048 + 8000);
  disk_layout::le::store32(&sector[80], 128);
  disk_layout::le::store32(&sector[84], 8);
  disk_layout::le::store32(&sector[88], 2048);
  disk_layout::le::store32(&sector[92], 1000);
  disk_layout::le::store32(&sector[96], 4);
  disk_layout::le::store32(&sector[100], 0x1234ABCD);
  disk_layout::le::store16(&sector[104], 0x0100);
  sector[108] = 9;
  sector[109] = 3;
  sector[110] = 1;
  sector[111] = 0x80;
  return sector;
}

inline SectorChange noChange() {
  return [](Sector&) {};
}
inline SectorChange set8(std::size_t offset, std::uint8_t value) {
  return [=](Sector& sector) { sector[offset] = value; };
}
inline SectorChange set16(std::size_t offset, std::uint16_t value) {
  return [=](Sector& sector) { disk_layout::le::store16(&sector[offset], value); };
}
inline SectorChange set32(std::size_t offset, std::uint32_t value) {
  return [=](Sector& sector) { disk_layout::le::store32(&sector[offset], value); };
}
inline SectorChange set64(std::size_t offset, std::uint64_t value) {
  return [=](Sector& sector) { disk_layout::le::store64(&sector[offset], value); };
}
inline SectorChange setBytes(std::size_t offset, const std::string& bytes) {
  return [=](Sector& sector) { putBytes(sector, offset, bytes); };
}
inline SectorChange both(SectorChange first, SectorChange second) {
  return [=](Sector& sector) {
    first(sector);
    second(sector);
  };
}

inline Sector changed(Sector sector, const SectorChange& change) {
  change(sector);
  return sector;
}

}  // namespace quarn_test
