// CGPTPartition: a GPT entry's partition, with its type GUID, name and attribute flags.
#include <quarn/partitions.h>

#include <cstddef>

namespace quarn {

namespace {

// Bit 0, the GPT attribute Required Partition; the bit 62 that hides basic data partitions does not count.
constexpr std::uint64_t kHiddenFlag = 1;

}  // namespace

CGPTPartition::CGPTPartition(std::uint64_t firstBlock, std::uint64_t blockCount, std::uint64_t bytesPerBlock,
                             tavo::CUniqueID typeID, tavo::String name, std::uint64_t flags, tavo::String displayName,
                             tavo::String fileSystem, tavo::String label, tavo::String serialNumber,
                             const tavo::String& devicePath)
    : CPartition(firstBlock, blockCount, bytesPerBlock, FORMAT_GPT, (flags & kHiddenFlag) != 0, displayName,
                 fileSystem, label, serialNumber, devicePath, name),
      gptType(typeID),
      gptFlags(flags) {}

CGPTPartition::CGPTPartition(std::uint64_t firstBlock, std::uint64_t blockCount, std::uint64_t bytesPerBlock,
                             tavo::CUniqueID typeID, const char16_t* nameUnits, std::size_t nameCount,
                             std::uint64_t flags)
    : CPartition(firstBlock, blockCount, bytesPerBlock, FORMAT_GPT, (flags & kHiddenFlag) != 0),
      gptType(typeID),
      gptFlags(flags) {
  setFormatTextFromUTF16(nameUnits, nameCount);
}

CGPTPartition::CGPTPartition(const CGPTPartition& other) = default;

// A move copies, so that the moved-from partition keeps its name.
CGPTPartition::CGPTPartition(CGPTPartition&& other)
    : CGPTPartition(static_cast<const CGPTPartition&>(other)) {}

CGPTPartition& CGPTPartition::operator=(const CGPTPartition& other) = default;

CGPTPartition& CGPTPartition::operator=(CGPTPartition&& other) {
  return *this = static_cast<const CGPTPartition&>(other);
}

CGPTPartition::~CGPTPartition() = default;

tavo::CUniqueID CGPTPartition::getGPTType() const { return gptType; }

tavo::String CGPTPartition::getGPTName() const { return getFormatText(); }

std::uint64_t CGPTPartition::getGPTFlags() const { return gptFlags; }

tavo::CUniqueID CGPTPartition::getGPTID() const { return gptID; }

void CGPTPartition::setGPTID(const tavo::CUniqueID& id) { gptID = id; }

bool CGPTPartition::isContainerPartition() const { return false; }

}  // namespace quarn
