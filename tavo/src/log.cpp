// The error log: one sink for the process, by default a line on stderr.
#include <tavo/log.h>

#include <cstdio>
#include <mutex>

namespace tavo {

namespace {

void writeToStderr(const CError& error, const String& message, const String& text) {
  String line = "quarn: " + message + ": " + error.toString();
  if (!text.isEmpty()) {
    line += ": " + text;
  }
  std::fprintf(stderr, "%s\n", line.toUTF8().c_str());
}

// Recursive so that a sink may log or install another sink without deadlocking.
std::recursive_mutex& getLogMutex() {
  static std::recursive_mutex mutex;
  return mutex;
}

LogSink& getInstalledSink() {
  static LogSink sink(writeToStderr);
  return sink;
}

}  // namespace

void logError(const CError& error, const String& message, const String& text) {
  std::lock_guard<std::recursive_mutex> lock(getLogMutex());
  // A copy, so that a sink replacing itself is not destroyed while it runs.
  LogSink sink = getInstalledSink();
  sink(error, message, text);
}

LogSink setLogSink(LogSink sink) {
  std::lock_guard<std::recursive_mutex> lock(getLogMutex());
  LogSink previous = getInstalledSink();
  getInstalledSink() = sink ? std::move(sink) : LogSink(writeToStderr);
  return previous;
}

}  // namespace tavo
