// CDiskSignatureReader: a disk's MBR disk signature or GPT disk GUID, taken from its place in block 0 or 1.
#include <quarn/disk_signature.h>
#include <quarn/gpt.h>

#include "formats/block_size_check.h"
#include "formats/little_endian.h"
#include "formats/mbr_layout.h"
#include "formats/stream_alignment.h"

#include <tavo/buffer.h>
#include <tavo/disk_stream.h>
#include <tavo/errors.h>

#include <cstddef>

namespace quarn {
namespace {

const char* const kConstructName = "CDiskSignatureReader::construct";

// Block 0 holds the MBR signature; the GPT header with the disk GUID is block 1.
std::size_t blocksToRead(CPartition::PartitionFormat format) {
  switch (format) {
    case CPartition::FORMAT_MBR:
      return 1;
    case CPartition::FORMAT_GPT:
      return 2;
  }
  throw tavo::CInvalidArgError(kConstructName,
                               tavo::String::format("Unsupported partitionTableFormat: %d", static_cast<int>(format)));
}

}  // namespace

CDiskSignatureReader::CDiskSignatureReader(tavo::IInStream& stream, CPartition::PartitionFormat partitionTableFormat,
                                           int blockSize)
    : mbrSignature(0) {
  construct(stream, partitionTableFormat, blockSize);
}

CDiskSignatureReader::CDiskSignatureReader(const tavo::String& path, CPartition::PartitionFormat partitionTableFormat,
                                           int blockSize)
    : mbrSignature(0) {
  tavo::P<tavo::CDiskStream> stream(new tavo::CDiskStream(path, tavo::IIOStream::ACCESS_READ, false));
  construct(*stream, partitionTableFormat, blockSize);
}

CDiskSignatureReader::CDiskSignatureReader(const CDiskSignatureReader& other) = default;
CDiskSignatureReader::CDiskSignatureReader(CDiskSignatureReader&& other) noexcept
    : CDiskSignatureReader(static_cast<const CDiskSignatureReader&>(other)) {}
CDiskSignatureReader& CDiskSignatureReader::operator=(const CDiskSignatureReader& other) = default;
CDiskSignatureReader& CDiskSignatureReader::operator=(CDiskSignatureReader&& other) noexcept {
  return *this = static_cast<const CDiskSignatureReader&>(other);
}
CDiskSignatureReader::~CDiskSignatureReader() = default;

// Neither the boot signature nor the GPT header's signature or CRC is checked: the bytes in place are taken.
void CDiskSignatureReader::construct(tavo::IInStream& stream, CPartition::PartitionFormat partitionTableFormat,
                                     int blockSize) {
  mbrSignature = 0;
  gptDiskID = tavo::CUniqueID();
  std::size_t blocks = blocksToRead(partitionTableFormat);
  checkBlockSize(kConstructName, blockSize);
  std::size_t blockBytes = static_cast<std::size_t>(blockSize);
  tavo::TBuffer<unsigned char> bytes = readAligned(stream, blocks * blockBytes);
  if (partitionTableFormat == CPartition::FORMAT_MBR) {
    mbrSignature = le::load32(bytes.getData() + mbr::kDiskSignatureOffset);
    signatureString = tavo::String::format("%x", mbrSignature);
  } else {
    gptDiskID.initFromBytesLittleEndian(bytes.getData() + blockBytes + offsetof(CGPTHeader::Raw, diskGUID));
    signatureString = gptDiskID.toString();
  }
}

unsigned int CDiskSignatureReader::getMBRSignature() const {
  return mbrSignature;
}
tavo::CUniqueID CDiskSignatureReader::getGPTDiskID() const {
  return gptDiskID;
}
tavo::String CDiskSignatureReader::getDiskSignatureString() const {
  return signatureString;
}

}  // namespace quarn
