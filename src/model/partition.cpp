// CPartition: an extent that a partition table declares, with the strings of the volume mounted on it.
#include <quarn/partitions.h>

namespace quarn {

// Both other value constructors end up here; this one leaves the texts alone.
CPartition::CPartition(std::uint64_t firstBlock, std::uint64_t blockCount, std::uint64_t bytesPerBlock,
                       PartitionFormat format, bool isHiddenPartition)
    : CDiskExtent(firstBlock, blockCount, bytesPerBlock, EXTENT_PARTITION),
      partitionFormat(format),
      hidden(isHiddenPartition) {}

// For formats without a text of their own, such as MBR: the format slot gets a default string.
CPartition::CPartition(std::uint64_t firstBlock, std::uint64_t blockCount, std::uint64_t bytesPerBlock,
                       PartitionFormat format, bool isHiddenPartition, tavo::String displayName,
                       tavo::String fileSystem, tavo::String label, tavo::String serialNumber,
                       const tavo::String& devicePath)
    : CPartition(firstBlock, blockCount, bytesPerBlock, format, isHiddenPartition, displayName, fileSystem, label,
                 serialNumber, devicePath, tavo::String()) {}

// All strings share one buffer, texts, and textEnds holds the exclusive end of each slot. Display
// name "Data", label "Work" and file system "NTFS" give the ends 4, 8 and 12.
CPartition::CPartition(std::uint64_t firstBlock, std::uint64_t blockCount, std::uint64_t bytesPerBlock,
                       PartitionFormat format, bool isHiddenPartition, const tavo::String& displayName,
                       const tavo::String& fileSystem, const tavo::String& label, const tavo::String& serialNumber,
                       const tavo::String& devicePath, const tavo::String& formatText)
    : CPartition(firstBlock, blockCount, bytesPerBlock, format, isHiddenPartition) {
  // In slot order.
  const tavo::String* slotTexts[TEXT_SLOT_COUNT] = {&displayName, &label,      &fileSystem,
                                                    &serialNumber, &devicePath, &formatText};
  // The total is summed first so that the buffer is reserved once, not grown for each string.
  std::size_t textsLength = 0;
  for (const tavo::String* text : slotTexts) {
    textsLength += text->getLength();
  }
  texts.reserve(textsLength);
  // The order of slotTexts must match the TextSlot values, because getText finds a string by its
  // slot number alone.
  for (std::size_t slot = 0; slot < TEXT_SLOT_COUNT; ++slot) {
    texts.append(slotTexts[slot]->toWChar(), slotTexts[slot]->getLength());
    textEnds[slot] = texts.size();
  }
}

CPartition::CPartition(const CPartition& other) = default;

// A move copies, so that the moved-from partition keeps its strings.
CPartition::CPartition(CPartition&& other) : CPartition(static_cast<const CPartition&>(other)) {}

CPartition& CPartition::operator=(const CPartition& other) = default;

// The cast picks the copy assignment, for the same reason as in the move constructor.
CPartition& CPartition::operator=(CPartition&& other) { return *this = static_cast<const CPartition&>(other); }

CPartition::~CPartition() = default;

// The format's text is the last slot, so that setting it leaves the others where they are.
void CPartition::setFormatTextFromUTF16(const char16_t* units, std::size_t count) {
  // Cuts the buffer back to the end of the slot before, so a second call replaces the earlier
  // format text instead of adding to it. A slot added after TEXT_FORMAT would be cut off too.
  texts.resize(textEnds[TEXT_FORMAT - 1]);
  tavo::String::appendUTF16ToWide(texts, units, count);
  // Taken from the buffer, not from count: the conversion need not give one wide character per
  // UTF-16 unit.
  textEnds[TEXT_FORMAT] = texts.size();
}

tavo::String CPartition::getFormatText() const { return getText(TEXT_FORMAT); }

// A slot starts where the one before it ends, and slot 0 at 0. With ends 4 and 8, slot 1 is the 4
// characters from position 4. No terminator separates the slots, so the length has to be passed
// along; equal ends give an empty string.
tavo::String CPartition::getText(TextSlot slot) const {
  std::size_t begin = slot == 0 ? 0 : textEnds[slot - 1];
  return tavo::String(texts.data() + begin, textEnds[slot] - begin);
}

CPartition::PartitionFormat CPartition::getPartitionFormat() const { return partitionFormat; }

// Decided by the derived class at construction: CGPTPartition tests a flag bit, CMBRPartition
// looks up the type byte.
bool CPartition::isHidden() const { return hidden; }

tavo::String CPartition::getOSDisplayName() const { return getText(TEXT_OS_DISPLAY_NAME); }

tavo::String CPartition::getVolumeLabel() const { return getText(TEXT_VOLUME_LABEL); }

tavo::String CPartition::getVolumeFileSystem() const { return getText(TEXT_VOLUME_FILE_SYSTEM); }

tavo::String CPartition::getVolumeSerialNumber() const { return getText(TEXT_VOLUME_SERIAL_NUMBER); }

tavo::String CPartition::getVolumeDevicePath() const { return getText(TEXT_VOLUME_DEVICE_PATH); }

unsigned int CPartition::getEntryNumber() const { return entryNumber; }

// The constructors take no entry number; parseMBRSector sets it once the partition exists.
void CPartition::setEntryNumber(unsigned int number) { entryNumber = number; }

}  // namespace quarn
