// The error log. Failures that the work can go on without are written here.
#pragma once

#include <tavo/errors.h>
#include <tavo/export.h>
#include <tavo/string.h>

#include <functional>

namespace tavo {

typedef std::function<void(const CError& error, const String& message, const String& text)> LogSink;

// Writes the error and message to the installed sink; by default one line on stderr.
TAVO_API void logError(const CError& error, const String& message, const String& text = String());
// Installs a sink for every later logError and returns the one it replaces; an empty sink restores the default.
TAVO_API LogSink setLogSink(LogSink sink);

}  // namespace tavo
