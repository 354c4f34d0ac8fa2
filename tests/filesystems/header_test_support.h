// Support for the file system header tests: buffers for streams over bytes in memory, the check of the plain
// errors the headers throw, and test names taken from table rows.
#pragma once

#include <tavo/buffer.h>
#include <tavo/errors.h>

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <string>

namespace quarn_test {

// A buffer holding a copy of the bytes, for a tavo::CBufferStream over them.
inline tavo::TBuffer<unsigned char> bufferOf(const unsigned char* bytes, std::size_t count) {
  tavo::TBuffer<unsigned char> buffer(count, -1);
  if (count != 0) {
    std::memcpy(buffer.getData(), bytes, count);
  }
  return buffer;
}

// Expects action to throw a tavo::CError with exactly this message, no second text, code -1 and no properties.
template <class Action>
void expectPlainError(Action action, const std::string& message) {
  try {
    action();
    ADD_FAILURE() << "no error; expected: " << message;
  } catch (const tavo::CError& error) {
    EXPECT_EQ(error.getMessage().toUTF8(), message);
    EXPECT_TRUE(error.getDetails().isEmpty());
    EXPECT_EQ(error.getCode(), -1);
    EXPECT_EQ(error.getProps().getCount(), 0u);
    EXPECT_EQ(error.getInner(), nullptr);
  }
}

// Names each instance of a parameterised test after the name field of its row.
struct RowName {
  template <class Row>
  std::string operator()(const testing::TestParamInfo<Row>& instance) const {
    return instance.param.name;
  }
};

}  // namespace quarn_test
