// A stream over bytes in memory that fails at a chosen byte.
#include "support/failing_stream.h"

#include <tavo/errors.h>

#include <algorithm>
#include <cstring>
#include <utility>

namespace quarn_test {

// Reads and writes share one position and both pass through failIfReaching before they touch
// anything. A call that fails therefore leaves the position and the bytes as they were, and only
// the failure count changes.
const char* const CFailingStream::kFailureMessage = "The test device fails at this byte.";

CFailingStream::CFailingStream(tavo::TBuffer<unsigned char> content, std::uint64_t failing)
    : bytes(std::move(content)), failingByte(failing), position(0), failures(0) {}

std::uint64_t CFailingStream::getPosition() const {
  return position;
}
std::uint64_t CFailingStream::getLength() const {
  return bytes.getUsed();
}
bool CFailingStream::isEOF() const {
  return position >= bytes.getUsed();
}
void CFailingStream::setPosition(std::uint64_t newPosition) {
  position = newPosition;
}

void CFailingStream::failIfReaching(std::size_t byteCount) {
  // The first test keeps failingByte - position from wrapping, and subtracting avoids a sum that
  // could overflow. With failingByte 100 and position 96, 4 bytes pass and 5 fail; an empty
  // transfer never fails.
  if (byteCount != 0 && (position >= failingByte || byteCount > failingByte - position)) {
    ++failures;
    throw tavo::CError(kFailureMessage);
  }
}

std::size_t CFailingStream::read(void* buffer, std::size_t byteCount) {
  failIfReaching(byteCount);
  std::size_t available = position < bytes.getUsed() ? bytes.getUsed() - static_cast<std::size_t>(position) : 0;
  std::size_t copied = std::min(byteCount, available);
  if (copied != 0) {
    std::memcpy(buffer, bytes.getData() + position, copied);
  }
  std::memset(static_cast<unsigned char*>(buffer) + copied, 0, byteCount - copied);
  position += byteCount;
  return copied;
}

std::size_t CFailingStream::write(const void* buffer, std::size_t byteCount, int) {
  failIfReaching(byteCount);
  std::size_t end = static_cast<std::size_t>(position) + byteCount;
  // Only ever grows: 4 bytes written at position 2 of 10 overwrite the middle and keep the length
  // at 10.
  if (end > bytes.getUsed()) {
    bytes.setUsed(end);
  }
  std::memcpy(bytes.getData() + position, buffer, byteCount);
  position = end;
  return byteCount;
}

tavo::TBuffer<unsigned char>& CFailingStream::getBytes() {
  return bytes;
}

int CFailingStream::getFailures() const {
  return failures;
}

// Catches tavo::CError alone; an exception of another type passes through to the caller.
std::string thrownMessage(const std::function<void()>& action) {
  try {
    action();
  } catch (const tavo::CError& error) {
    return error.getMessage().toUTF8();
  }
  return "no error";
}

}  // namespace quarn_test
