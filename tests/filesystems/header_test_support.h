// Support for the file system header tests: headers loaded from bytes in memory, the check of the plain
// errors the headers throw, and test names taken from table rows.
#pragma once

#include "support/sector_builder.h"

#include <tavo/buffer.h>
#include <tavo/errors.h>
#include <tavo/streams.h>

#include <gtest/gtest.h>

#include <string>

namespace quarn_test {

// Loads header from a stream over a copy of the bytes.
template <class Header>
void loadInto(Header& header, const Bytes& bytes) {
  tavo::TBuffer<unsigned char> buffer = toBuffer(bytes);
  tavo::CBufferStream stream(buffer, 2.0);
  header.load(stream);
}

// A header of that class loaded from the bytes.
template <class Header>
Header loaded(const Bytes& bytes) {
  Header header;
  loadInto(header, bytes);
  return header;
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
