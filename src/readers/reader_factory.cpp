// IPartitionTableReader::newPartitionTableReader: the library's reader is the one that asks the operating system.
#include <quarn/readers.h>

namespace quarn {

tavo::P<IPartitionTableReader> IPartitionTableReader::newPartitionTableReader(
    CVolumeDiskExtents* volumeDiskExtents) {
  return newPartitionTableReader(
      tavo::keepReference(volumeDiskExtents, "IPartitionTableReader::newPartitionTableReader"));
}

tavo::P<IPartitionTableReader> IPartitionTableReader::newPartitionTableReader(
    const tavo::P<CVolumeDiskExtents>& volumeDiskExtents) {
  return tavo::make<CPartitionTableReader_Windows>(volumeDiskExtents);
}

}  // namespace quarn
