// The error log: an installed sink receives every entry, and the default writes one line to stderr.
#include <tavo/log.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Puts a lambda in place of the log sink that flattens each entry to UTF-8 strings, so the tests
// compare plain text. setLogSink returns the sink it replaces, and both the fixture and the second
// test use that to put sinks back. The lambda captures the fixture, so TearDown has to take it out
// before the fixture is destroyed.
struct LoggedEntry {
  std::string error;
  std::string message;
  std::string text;
};

// Installs a recording sink for one test and puts the previous sink back afterwards.
class LogTest : public testing::Test {
 protected:
  void SetUp() override {
    previous = tavo::setLogSink([this](const tavo::CError& error, const tavo::String& message,
                                       const tavo::String& text) {
      entries.push_back({error.toString().toUTF8(), message.toUTF8(), text.toUTF8()});
    });
  }
  void TearDown() override { tavo::setLogSink(previous); }

  tavo::LogSink previous;
  std::vector<LoggedEntry> entries;
};

TEST_F(LogTest, InstalledSinkReceivesEveryEntry) {
  tavo::logError(tavo::CError("no volume", "", -1, tavo::CProps().add("path", "X")), "volume information");
  tavo::logError(tavo::CError("second"), "other", "extra");
  ASSERT_EQ(2u, entries.size());
  EXPECT_EQ("no volume (path=X)", entries[0].error);
  EXPECT_EQ("volume information", entries[0].message);
  EXPECT_EQ("", entries[0].text);
  EXPECT_EQ("extra", entries[1].text);
}

TEST_F(LogTest, EmptySinkRestoresTheStderrLine) {
  tavo::LogSink recording = tavo::setLogSink(tavo::LogSink());
  testing::internal::CaptureStderr();
  tavo::logError(tavo::CError("Access is denied", "", 5), "cannot read the volume");
  // The line is the prefix, the message and the error text; the code 5 does not appear in it.
  EXPECT_EQ("quarn: cannot read the volume: Access is denied\n", testing::internal::GetCapturedStderr());
  EXPECT_TRUE(entries.empty());

  tavo::LogSink stderrSink = tavo::setLogSink(recording);
  tavo::logError(tavo::CError("again"), "m");
  EXPECT_EQ(1u, entries.size());
  // What came back for the default is a callable sink, not the empty one passed in.
  ASSERT_TRUE(static_cast<bool>(stderrSink));
}

}  // namespace
