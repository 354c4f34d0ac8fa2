// CPartition: an extent that a partition table declares, with the strings of the volume mounted on it.
#include <quarn/partitions.h>

#include <utility>

namespace quarn {

CPartition::CPartition(std::uint64_t firstBlock, std::uint64_t blockCount, std::uint64_t bytesPerBlock,
                       PartitionFormat format, bool isHiddenPartition, tavo::String displayName,
                       tavo::String fileSystem, tavo::String label, tavo::String serialNumber,
                       const tavo::String& devicePath)
    : CDiskExtent(firstBlock, blockCount, bytesPerBlock, EXTENT_PARTITION),
      partitionFormat(format),
      hidden(isHiddenPartition),
      osDisplayName(std::move(displayName)),
      volumeLabel(std::move(label)),
      volumeFileSystem(std::move(fileSystem)),
      volumeSerialNumber(std::move(serialNumber)),
      volumeDevicePath(devicePath) {}

CPartition::CPartition(const CPartition& other) = default;

// A move copies, so that the moved-from partition keeps its strings.
CPartition::CPartition(CPartition&& other) : CPartition(static_cast<const CPartition&>(other)) {}

CPartition& CPartition::operator=(const CPartition& other) = default;

CPartition& CPartition::operator=(CPartition&& other) { return *this = static_cast<const CPartition&>(other); }

CPartition::~CPartition() = default;

CPartition::PartitionFormat CPartition::getPartitionFormat() const { return partitionFormat; }

bool CPartition::isHidden() const { return hidden; }

tavo::String CPartition::getOSDisplayName() const { return osDisplayName; }

tavo::String CPartition::getVolumeLabel() const { return volumeLabel; }

tavo::String CPartition::getVolumeFileSystem() const { return volumeFileSystem; }

tavo::String CPartition::getVolumeSerialNumber() const { return volumeSerialNumber; }

tavo::String CPartition::getVolumeDevicePath() const { return volumeDevicePath; }

unsigned int CPartition::getEntryNumber() const { return entryNumber; }

void CPartition::setEntryNumber(unsigned int number) { entryNumber = number; }

}  // namespace quarn
