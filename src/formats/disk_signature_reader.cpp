// CDiskSignatureReader: a disk's MBR disk signature or GPT disk GUID, taken from its place in block 0 or 1.
#include <quarn/disk_signature.h>
#include <quarn/gpt.h>

#include <disk_layout/little_endian.h>
#include <disk_layout/gpt_offsets.h>
#include <disk_layout/mbr_layout.h>

#include "formats/block_size_check.h"
#include "formats/stream_alignment.h"

#include <tavo/buffer.h>
#include <tavo/disk_stream.h>
#include <tavo/errors.h>

#include <cstddef>

namespace quarn {

namespace le = disk_layout::le;
namespace gpt = disk_layout::gpt;
namespace mbr = disk_layout::mbr;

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
CDiskSignatureReader::CDiskSignatureReader(CDiskSignatureReader&& other)
    : CDiskSignatureReader(static_cast<const CDiskSignatureReader&>(other)) {}
CDiskSignatureReader& CDiskSignatureReader::operator=(const CDiskSignatureReader& other) = default;
CDiskSignatureReader& CDiskSignatureReader::operator=(CDiskSignatureReader&& other) {
  return *this = static_cast<const CDiskSignatureReader&>(other);
}
CDiskSignatureReader::~CDiskSignatureReader() = default;

// Neither the boot signature nor the GPT header's signature or CRC is checked: the bytes in place are taken. The
// members change only once the read has succeeded, so that a failing device leaves them as they were.
void CDiskSignatureReader::construct(tavo::IInStream& stream, CPartition::PartitionFormat partitionTableFormat,
                                     int blockSize) {
  std::size_t blocks = blocksToRead(partitionTableFormat);
  checkBlockSize(kConstructName, blockSize);
  std::size_t blockBytes = static_cast<std::size_t>(blockSize);
  tavo::TBuffer<unsigned char> bytes = readAligned(stream, blocks * blockBytes);
  unsigned int readSignature = 0;
  tavo::CUniqueID readDiskID;
  tavo::String readText;
  if (partitionTableFormat == CPartition::FORMAT_MBR) {
    readSignature = le::load32(bytes.getData() + mbr::kDiskSignatureOffset);
    readText = tavo::String::format("%x", readSignature);
  } else {
    readDiskID.initFromBytesLittleEndian(bytes.getData() + blockBytes + gpt::kDiskGUIDOffset);
    readText = readDiskID.toString();
  }
  signatureString = readText;
  mbrSignature = readSignature;
  gptDiskID = readDiskID;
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
