// Reading a disk's identifier: the MBR disk signature or the GPT disk GUID.
#pragma once

#include <quarn/export.h>
#include <quarn/partitions.h>

#include <tavo/base.h>
#include <tavo/streams.h>
#include <tavo/string.h>
#include <tavo/unique_id.h>

namespace quarn {

// Takes the identifier from its place in block 0 or 1 without validating the table around it.
class QUARN_API CDiskSignatureReader : public virtual tavo::CBase {
 public:
  // stream stands at byte 0 of the disk.
  CDiskSignatureReader(tavo::IInStream& stream, CPartition::PartitionFormat partitionTableFormat, int blockSize);
  CDiskSignatureReader(const tavo::String& path, CPartition::PartitionFormat partitionTableFormat, int blockSize);
  CDiskSignatureReader(const CDiskSignatureReader& other);
  CDiskSignatureReader(CDiskSignatureReader&& other);
  CDiskSignatureReader& operator=(const CDiskSignatureReader& other);
  CDiskSignatureReader& operator=(CDiskSignatureReader&& other);
  ~CDiskSignatureReader() override;

  unsigned int getMBRSignature() const;
  tavo::CUniqueID getGPTDiskID() const;
  tavo::String getDiskSignatureString() const;

 protected:
  void construct(tavo::IInStream& stream, CPartition::PartitionFormat partitionTableFormat, int blockSize);

 private:
  unsigned int mbrSignature;
  tavo::CUniqueID gptDiskID;
  tavo::String signatureString;
};

}  // namespace quarn
