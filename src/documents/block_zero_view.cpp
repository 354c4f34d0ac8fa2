// blockZeroKind: block 0 told by the tables the reader made of it. A GPT comes only through an MBR with a
// protective entry; where the reader kept that MBR as a table, its other entries made it hybrid.
#include "block_zero_view.h"

namespace quarn::documents {

const char* blockZeroKind(quarn::IPartitionTableReader& reader, const DiskSource& source) {
  bool gpt = static_cast<bool>(reader.getGPTTable());
  bool mbr = static_cast<bool>(reader.getMBRTable());
  if (gpt) {
    return mbr ? "hybrid" : "protective";
  }
  if (mbr) {
    return "mbr";
  }
  return source.volumeBootSector != nullptr || !source.volumeFileSystem.empty() ? "volume" : "none";
}

}  // namespace quarn::documents
