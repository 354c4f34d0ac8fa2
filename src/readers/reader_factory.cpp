// IPartitionTableReader::newPartitionTableReader: the library's reader is the one that asks the operating system.
#include <quarn/readers.h>

namespace quarn {

tavo::P<IPartitionTableReader> IPartitionTableReader::newPartitionTableReader(
    CVolumeDiskExtents* volumeDiskExtents) {
  return tavo::P<IPartitionTableReader>(new CPartitionTableReader_Windows(volumeDiskExtents));
}

}  // namespace quarn
