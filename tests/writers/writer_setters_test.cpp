// The layout writers keep the tables they are given, so a table that new did not make is refused under the
// setter's name, and a P is taken as it is.
#include <quarn/layout_writers.h>
#include <quarn/tables.h>

#include <tavo/errors.h>
#include <tavo/unique_id.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>

namespace {

TEST(LayoutWriterSetters, ATableNotMadeWithNewIsRefusedByTheSetterThatWouldKeepIt) {
  quarn::CGPTPartitionTableWriter gptWriter;
  quarn::CMBRLayoutWriter mbrWriter;
  quarn::CGPTPartitionTable gptOnStack{tavo::CUniqueID()};
  quarn::CMBRPartitionTable mbrOnStack(0);
  const std::pair<const char*, std::function<void()>> refusals[] = {
      {"CGPTPartitionTableWriter::setGPTPartitionTable", [&] { gptWriter.setGPTPartitionTable(&gptOnStack); }},
      {"CGPTPartitionTableWriter::setHybridMBR", [&] { gptWriter.setHybridMBR(&mbrOnStack); }},
      {"CMBRLayoutWriter::setMBRPartitionTable", [&] { mbrWriter.setMBRPartitionTable(&mbrOnStack); }},
  };
  for (const auto& [setter, call] : refusals) {
    SCOPED_TRACE(setter);
    EXPECT_THROW(
        {
          try {
            call();
          } catch (const tavo::CInvalidArgError& error) {
            EXPECT_EQ(error.getFunctionName(), setter);
            throw;
          }
        },
        tavo::CInvalidArgError);
  }
  EXPECT_EQ(gptOnStack.getRefCount(), 0);
  EXPECT_EQ(mbrOnStack.getRefCount(), 0);

  tavo::P<quarn::CMBRPartitionTable> held = tavo::make<quarn::CMBRPartitionTable>(0);
  mbrWriter.setMBRPartitionTable(held);
  gptWriter.setHybridMBR(held);
  EXPECT_EQ(held->getRefCount(), 3);
  gptWriter.setHybridMBR(nullptr);
  EXPECT_EQ(held->getRefCount(), 2);
}

}  // namespace
