// Fuzz target: the block-size detection and the raw reader over an image in memory (fuzz::takeDiskImage), which
// drives the MBR and the whole GPT road.
#include "fuzz_input.h"

#include <quarn/partitions.h>
#include <quarn/readers.h>

#include <tavo/errors.h>
#include <tavo/streams.h>

// Runs block-size detection and then the raw reader over the same stream, and walks the resulting
// table. The two are independent: the reader uses the block size from the input's mode byte, not
// the detected one.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input input(data, size);
  fuzz::DiskImage disk = fuzz::takeDiskImage(input);
  tavo::CBufferStream stream(disk.image, 2.0);
  try {
    (void)quarn::detectImageBlockSize(stream);
  } catch (const tavo::CError&) {
  }
  // Detection may have moved the position, even when it threw, so the reader is put back at byte
  // 0.
  stream.setPosition(0);
  quarn::CPartitionTableReader_Own reader;
  try {
    reader.readFromStream(stream, quarn::CDiskGeometry(disk.diskLength, disk.blockSize));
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
      // MBR partitions and extents that hold the partition table give null here, so the GPT
      // getters run only on GPT partitions.
      tavo::P<quarn::CGPTPartition> partition = extent.cast<quarn::CGPTPartition>();
      if (partition) {
        (void)partition->getGPTName().toUTF8();
        (void)partition->getGPTType().toString();
      }
    }
  }
  return 0;
}
