// Fuzz target: parseMBRSector on one block, and a walk of the table it gives.
#include "fuzz_input.h"

#include <quarn/mbr.h>
#include <quarn/partitions.h>

// The first byte picks the block size, the next bytes form one sector, and a table parsed from it
// is walked extent by extent.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input input(data, size);
  int blockSize = (input.takeByte() & 1) != 0 ? 4096 : 512;
  // parseMBRSector gets a bare pointer, so a full block must exist: 100 remaining bytes with
  // 512-byte blocks are followed by 412 zeros.
  tavo::TBuffer<unsigned char> sector = input.rest(static_cast<std::size_t>(blockSize));
  int accepted = 0;
  bool protective = false;
  tavo::P<quarn::CMBRPartitionTable> table = quarn::parseMBRSector(sector.getData(), blockSize, accepted,
                                                                   protective);
  if (table) {
    tavo::P<tavo::ITEnum<tavo::P<quarn::CDiskExtent>>> extents = table->getDiskExtents();
    while (extents->next()) {
      // The extents also include the MBR sector itself, for which this cast gives null.
      tavo::P<quarn::CMBRPartition> partition = extents->current().cast<quarn::CMBRPartition>();
      if (partition) {
        (void)partition->getEndBytes();
        (void)partition->isHidden();
        (void)partition->isContainerPartition();
      }
    }
    (void)table->getDiskSignatureString();
  }
  return 0;
}
