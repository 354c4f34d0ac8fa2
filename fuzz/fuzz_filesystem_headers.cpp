// Fuzz target: the FAT and exFAT boot sector headers and the NTFS boot sector, load then every getter.
#include "fuzz_input.h"

#include <quarn/filesystems.h>

#include <tavo/errors.h>
#include <tavo/streams.h>

namespace {

// One try block covers the whole sequence, so the first getter to throw tavo::CError skips those
// after it.
void readEveryValue(const quarn::IFileSystemHeader& header) {
  try {
    (void)header.getClusterSizeBytes();
    (void)header.getSectorSizeBytes();
    (void)header.getTotalClusterCount();
    (void)header.getFirstClusterOffsetBytes();
    (void)header.getFirstClusterNumber();
    // The pointer form of the cast gives null for an exFAT header, which skips the FAT-only
    // getters.
    if (const auto* fat = dynamic_cast<const quarn::CFATHeader*>(&header)) {
      (void)fat->getFATType();
      (void)fat->getVolumeLabel().toUTF8();
      (void)fat->getVolumeSerialNumber();
    }
  } catch (const tavo::CError&) {
  }
}

template <class Header>
void loadAndRead(const tavo::TBuffer<unsigned char>& bytes) {
  // The stream needs a buffer it may modify, while bytes is const and is used again for the next
  // header type.
  tavo::TBuffer<unsigned char> copy(bytes);
  tavo::CBufferStream stream(copy, 2.0);
  Header header;
  try {
    header.load(stream);
  } catch (const tavo::CError&) {
  }
  // A header that failed its checks keeps the rejected bytes; its getters must still be safe.
  readEveryValue(header);
}

void readNTFSBootSector(const tavo::TBuffer<unsigned char>& bytes) {
  tavo::TBuffer<unsigned char> copy(bytes);
  tavo::CBufferStream stream(copy, 2.0);
  (void)quarn::CNTFSBootSector::isNTFSBootSector(stream);
  // isNTFSBootSector leaves the position past the sector, and load expects to start at byte 0 of
  // the volume.
  stream.setPosition(0);
  quarn::CNTFSBootSector sector;
  // Unlike in loadAndRead, the getters share the try block with load, so they run only on a sector
  // that load accepted.
  try {
    sector.load(stream);
    (void)sector.getSectorSizeBytes();
    (void)sector.getClusterSizeBytes();
    (void)sector.getTotalSectorCount();
    (void)sector.getTotalClusterCount();
    (void)sector.getMFTClusterNumber();
    (void)sector.getMFTOffsetBytes();
    (void)sector.getVolumeSerialNumber();
  } catch (const tavo::CError&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input input(data, size);
  tavo::TBuffer<unsigned char> bytes = input.rest();
  loadAndRead<quarn::CFATHeader>(bytes);
  loadAndRead<quarn::CExFATHeader>(bytes);
  readNTFSBootSector(bytes);
  // A new header holds 353 zero bytes, so these getters meet zero in each field they read. No try
  // block surrounds them: a throw here ends the run as a failure.
  quarn::CFATHeader fat;
  (void)fat.getNumberOfSectors();
  (void)fat.getSectorsPerFAT();
  return 0;
}
