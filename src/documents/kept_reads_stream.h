// A disk stream that keeps the bytes of its first reads and answers a later read within one of them from memory.
#pragma once

#include <tavo/base.h>
#include <tavo/streams.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace quarn::documents {

// The layout check reads block 0, the primary GPT header and the primary entry array again after the reader has
// read them through the same stream; on a device every read goes to the medium, and through a loop device each
// costs as much as the rest of the run's work on a small disk. Reads of at most kMaxKeptReadBytes are kept until
// kKeptBytesBudget is spent, so the memory stays bounded whatever the disk; a read not kept goes to the disk.
class KeptReadsStream : public tavo::CBase, public tavo::IInStream {
 public:
  static constexpr std::size_t kMaxKeptReadBytes = 64 * 1024;
  static constexpr std::size_t kKeptBytesBudget = 256 * 1024;

  // disk must outlive the stream; its alignment needs are the stream's.
  explicit KeptReadsStream(tavo::IInStream& disk);

  // Lets go of what was kept and keeps no further read, for a reader that reads each of its bytes once.
  void stopKeeping();

  std::uint64_t getPosition() const override;
  std::uint64_t getLength() const override;
  bool isEOF() const override;
  void setPosition(std::uint64_t position) override;
  std::size_t read(void* buffer, std::size_t byteCount) override;
  const tavo::IAlignedStreamBase* getAlignedStreamBase() const override;

 private:
  // The bytes a read of bytes.size() at position gave, of which the disk had readBytes (the rest are zeros).
  struct KeptRead {
    std::uint64_t position;
    std::vector<unsigned char> bytes;
    std::size_t readBytes;
  };

  // The kept read that holds the byteCount bytes at position, or null.
  const KeptRead* find(std::uint64_t position, std::size_t byteCount) const;
  void keep(std::uint64_t position, const void* buffer, std::size_t byteCount, std::size_t readBytes);

  tavo::IInStream& disk;
  std::vector<KeptRead> kept;
  std::size_t keptBytes;
  bool keeping;
};

}  // namespace quarn::documents
