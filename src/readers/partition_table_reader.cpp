// IPartitionTableReader: the reader interface.
#include <quarn/readers.h>

namespace quarn {

IPartitionTableReader::~IPartitionTableReader() = default;

}  // namespace quarn
