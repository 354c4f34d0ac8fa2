// Fuzz target: the block-size detection and the raw reader over an image in memory, which drives the MBR and
// the whole GPT road.
// The first input byte picks the block size (512 or 4096) and whether the disk is as long as the image or
// longer (its last blocks, where the backup GPT lies, then read as zeros); the next eight give that length.
#include "fuzz_input.h"

#include <quarn/partitions.h>
#include <quarn/readers.h>

#include <tavo/errors.h>
#include <tavo/streams.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input input(data, size);
  std::uint8_t mode = input.takeByte();
  std::uint64_t declaredLength = input.takeUInt64();
  std::uint64_t blockSize = (mode & 1) != 0 ? 4096 : 512;
  tavo::TBuffer<unsigned char> image = input.rest();
  std::uint64_t imageBlocks = image.getUsed() / blockSize;
  std::uint64_t diskLength = (mode & 2) != 0 ? declaredLength : imageBlocks;

  tavo::CBufferStream stream(image, 2.0);
  try {
    (void)quarn::detectImageBlockSize(stream);
  } catch (const tavo::CError&) {
  }
  stream.setPosition(0);
  quarn::CPartitionTableReader_Own reader;
  try {
    reader.readFromStream(stream, quarn::CDiskGeometry(diskLength, blockSize));
  } catch (const tavo::CError&) {
    return 0;
  }
  tavo::P<quarn::CPartitionTable> table = reader.getDefaultTable();
  if (table) {
    (void)table->getDiskSignatureString();
    tavo::P<tavo::ITEnum<tavo::P<quarn::CDiskExtent>>> extents = table->getDiskExtents();
    while (extents->next()) {
      tavo::P<quarn::CDiskExtent> extent = extents->current();
      (void)extent->getEndBytes();
      tavo::P<quarn::CGPTPartition> partition = extent.cast<quarn::CGPTPartition>();
      if (partition) {
        (void)partition->getGPTName().toUTF8();
        (void)partition->getGPTType().toString();
      }
    }
  }
  return 0;
}
