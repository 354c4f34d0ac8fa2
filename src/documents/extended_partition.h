// Which partitions of a table hold logical partitions rather than a volume.
#pragma once

#include <quarn/extents.h>
#include <quarn/partitions.h>

namespace quarn::documents {

// Whether extent is an MBR partition whose first block starts a chain of extended boot records (0x05, 0x0F,
// 0x85): the tool shows it as a container, draws it as one and reads no file system in it.
inline bool isExtendedPartition(const quarn::CDiskExtent& extent) {
  const quarn::CMBRPartition* partition = dynamic_cast<const quarn::CMBRPartition*>(&extent);
  return partition != nullptr && partition->isExtendedPartition();
}

}  // namespace quarn::documents
