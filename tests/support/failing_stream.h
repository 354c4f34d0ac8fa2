// A test stream over bytes in memory whose device fails at a chosen byte: every read or write that would touch
// that byte or one after it throws, having moved no byte, as a failing disk does.
#pragma once

#include <tavo/base.h>
#include <tavo/buffer.h>
#include <tavo/streams.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace quarn_test {

class CFailingStream : public tavo::CBase, public tavo::IIOStream {
 public:
  // The message of the error that a failing read or write throws.
  static const char* const kFailureMessage;

  CFailingStream(tavo::TBuffer<unsigned char> content, std::uint64_t failingByte);

  std::uint64_t getPosition() const override;
  std::uint64_t getLength() const override;
  bool isEOF() const override;
  void setPosition(std::uint64_t position) override;
  // Bytes past the end read as zero.
  std::size_t read(void* buffer, std::size_t byteCount) override;
  // Grows the bytes to hold what is written.
  std::size_t write(const void* buffer, std::size_t byteCount, int flags) override;

  tavo::TBuffer<unsigned char>& getBytes();
  // How many reads and writes failed.
  int getFailures() const;

 private:
  // Throws the failure when [position, position + byteCount) reaches the failing byte.
  void failIfReaching(std::size_t byteCount);

  tavo::TBuffer<unsigned char> bytes;
  std::uint64_t failingByte;
  std::uint64_t position;
  int failures;
};

// The message of the tavo::CError that action throws, or "no error".
std::string thrownMessage(const std::function<void()>& action);

}  // namespace quarn_test
