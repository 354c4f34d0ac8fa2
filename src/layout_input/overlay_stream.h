// A disk seen as it would be after a write, without writing it: the writes are kept in memory over the disk's own
// bytes.
#pragma once

#include <tavo/base.h>
#include <tavo/streams.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace quarn::layout_input {

// Reads give the disk's bytes with every write made so far laid over them, in the order they were made. The disk
// keeps its length: a write past its end is refused. What the writers write (the table areas) is small, and the
// writes' total is bounded.
class OverlayStream : public tavo::CBase, public tavo::IIOStream {
 public:
  static constexpr std::size_t kMaxWrittenBytes = 64u * 1024 * 1024;

  // disk must outlive the stream; its alignment needs are the stream's.
  explicit OverlayStream(tavo::IInStream& disk);

  std::uint64_t getPosition() const override;
  std::uint64_t getLength() const override;
  bool isEOF() const override;
  void setPosition(std::uint64_t position) override;
  std::size_t read(void* buffer, std::size_t byteCount) override;
  std::size_t write(const void* buffer, std::size_t byteCount, int flags) override;
  const tavo::IAlignedStreamBase* getAlignedStreamBase() const override;

 private:
  struct Written {
    std::uint64_t position;
    std::vector<unsigned char> bytes;
  };

  tavo::IInStream& disk;
  std::vector<Written> writes;
  std::size_t writtenBytes;
  std::uint64_t position;
};

}  // namespace quarn::layout_input
