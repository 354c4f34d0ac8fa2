// CNTFSHeader: the layout numbers of an NTFS volume as the system reports them; nothing is read from the disk.
#include <quarn/filesystems.h>

namespace quarn {

CNTFSHeader::CNTFSHeader(int clusterBytes, int sectorBytes, std::int64_t clusterCount)
    : clusterSizeBytes(clusterBytes), sectorSizeBytes(sectorBytes), totalClusterCount(clusterCount) {}
CNTFSHeader::CNTFSHeader(const CNTFSHeader& other) = default;
CNTFSHeader::CNTFSHeader(CNTFSHeader&& other) noexcept = default;
CNTFSHeader& CNTFSHeader::operator=(const CNTFSHeader& other) = default;
CNTFSHeader& CNTFSHeader::operator=(CNTFSHeader&& other) noexcept = default;
CNTFSHeader::~CNTFSHeader() = default;

// The values came with the constructor, so the stream is left as it is.
void CNTFSHeader::load(tavo::IInStream&) {}

int CNTFSHeader::getClusterSizeBytes() const {
  return clusterSizeBytes;
}

int CNTFSHeader::getSectorSizeBytes() const {
  return sectorSizeBytes;
}

std::int64_t CNTFSHeader::getTotalClusterCount() const {
  return totalClusterCount;
}

// The volume's clusters are numbered from 0 at its byte 0.
int CNTFSHeader::getFirstClusterOffsetBytes() const {
  return 0;
}

int CNTFSHeader::getFirstClusterNumber() const {
  return 0;
}

}  // namespace quarn
