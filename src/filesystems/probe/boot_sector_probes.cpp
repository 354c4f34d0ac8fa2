// The formats that begin with a boot sector: FAT12/16/32, exFAT and NTFS through their header classes, and
// BitLocker by the name its boot sector carries.
#include "filesystems/probe/format_probes.h"

#include "filesystems/probe/identity_text.h"
#include "filesystems/probe/superblock_fields.h"
#include "filesystems/probe/volume_labels.h"

#include <quarn/filesystems.h>

#include <disk_layout/boot_sector_layout.h>

#include <tavo/buffer.h>
#include <tavo/errors.h>
#include <tavo/streams.h>

#include <cstring>

namespace quarn {
namespace {

namespace boot_sector = disk_layout::boot_sector;

constexpr std::size_t kBootSectorBytes = 512;
constexpr std::size_t kBootSignature = 510;
constexpr std::uint16_t kBootSignatureValue = 0xAA55;
const char kBitLockerName[] = "-FVE-FS-";

// The header loaded from the sector the window already holds; a sector the class refuses is not its format.
template <class Header>
bool loadsFromBootSector(const unsigned char* sector, Header& header) {
  tavo::TBuffer<unsigned char> bytes(kBootSectorBytes, 1);
  std::memcpy(bytes.getData(), sector, kBootSectorBytes);
  tavo::CBufferStream stream(bytes, 1.0);
  try {
    header.load(stream);
  } catch (const tavo::CError&) {
    return false;
  }
  return true;
}

const unsigned char* signedBootSector(ProbeWindow& window) {
  const unsigned char* sector = window.prefix(0, kBootSectorBytes);
  return sector != nullptr && le::load16(sector + kBootSignature) == kBootSignatureValue ? sector : nullptr;
}

// A jump, and the parameter block a FAT formatter writes, as the whole-disk volume test has it (which also wants
// the short jump's 0x90, to tell a volume from MBR boot code; a partition's content is no MBR).
bool looksLikeFATBootSector(const unsigned char* sector) {
  return (sector[0] == 0xEB || sector[0] == 0xE9) && boot_sector::hasFormattedFatParameterBlock(sector);
}

CFileSystemProbe::FileSystem fatFileSystem(int fatType) {
  if (fatType == 12) {
    return CFileSystemProbe::FILE_SYSTEM_FAT12;
  }
  return fatType == 16 ? CFileSystemProbe::FILE_SYSTEM_FAT16 : CFileSystemProbe::FILE_SYSTEM_FAT32;
}

}  // namespace

// Each names its format and identifier before it reads further for the label, so that a failing read keeps them.
bool probeFAT(ProbeWindow& window, ProbeFindings& findings) {
  const unsigned char* sector = signedBootSector(window);
  CFATHeader header;
  if (sector == nullptr || !loadsFromBootSector(sector, header) || !looksLikeFATBootSector(sector)) {
    return false;
  }
  findings.fileSystem = fatFileSystem(header.getFATType());
  findings.uuid = volumeIDText(header.getVolumeSerialNumber());
  findings.label = fatVolumeLabel(window, header);
  return true;
}

bool probeExFAT(ProbeWindow& window, ProbeFindings& findings) {
  const unsigned char* sector = signedBootSector(window);
  CExFATHeader header;
  if (sector == nullptr || !boot_sector::hasFileSystemId(sector, boot_sector::kExFatFileSystemId) || !loadsFromBootSector(sector, header)) {
    return false;
  }
  findings.fileSystem = CFileSystemProbe::FILE_SYSTEM_EXFAT;
  findings.uuid = volumeIDText(le::load32(header.getRaw().volumeSerialNumber));
  findings.label = exFATVolumeLabel(window, header.getRaw());
  return true;
}

bool probeNTFS(ProbeWindow& window, ProbeFindings& findings) {
  const unsigned char* sector = window.prefix(0, kBootSectorBytes);
  CNTFSBootSector bootSector;
  if (sector == nullptr || !boot_sector::hasFileSystemId(sector, boot_sector::kNtfsFileSystemId) || !loadsFromBootSector(sector, bootSector)) {
    return false;
  }
  findings.fileSystem = CFileSystemProbe::FILE_SYSTEM_NTFS;
  findings.uuid = serialNumberText(bootSector.getVolumeSerialNumber());
  findings.label = ntfsVolumeName(window, bootSector);
  return true;
}

bool probeBitLocker(ProbeWindow& window, ProbeFindings& findings) {
  const unsigned char* sector = signedBootSector(window);
  if (sector == nullptr || !hasMagic(sector + boot_sector::kFileSystemIdOffset, kBitLockerName)) {
    return false;
  }
  findings.fileSystem = CFileSystemProbe::FILE_SYSTEM_BITLOCKER;
  return true;
}

}  // namespace quarn
