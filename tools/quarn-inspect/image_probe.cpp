// File system recognition from the first bytes of an image, through the library's boot-sector tests.
#include "image_probe.h"

#include <quarn/filesystems.h>

#include <tavo/errors.h>

namespace quarn_inspect {

bool isExFATBootSector(tavo::IInStream& stream, std::uint64_t position) {
  stream.setPosition(position);
  return quarn::CExFATHeader::isExFATBootSector(stream);
}

bool isNTFSBootSector(tavo::IInStream& stream, std::uint64_t position) {
  stream.setPosition(position);
  return quarn::CNTFSBootSector::isNTFSBootSector(stream);
}

// exFAT and NTFS name themselves; a FAT boot sector is known by a BIOS parameter block the FAT header accepts.
const char* volumeBootSectorName(tavo::IInStream& stream) {
  if (isExFATBootSector(stream)) {
    return "exFAT";
  }
  if (isNTFSBootSector(stream)) {
    return "NTFS";
  }
  stream.setPosition(0);
  try {
    tavo::P<quarn::CFATHeader> header(new quarn::CFATHeader());
    header->load(stream);
    return "FAT";
  } catch (const tavo::CError&) {
    return nullptr;
  }
}

}  // namespace quarn_inspect
