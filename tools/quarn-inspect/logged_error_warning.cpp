// Logged errors as warnings: a volume's by its name and device, as the drive listing names the volumes it leaves out.
#include "logged_error_warning.h"

#include "terminal_text.h"

#include <tavo/volumes.h>

namespace quarn_inspect {
namespace {

std::string shown(const tavo::String& text) {
  return escapedForTerminal(onOneLine(text.toUTF8()));
}

bool isVolumeName(const tavo::String& path) {
  return path.toUTF8().rfind("\\\\?\\Volume{", 0) == 0;
}

// " (/dev/loop3)", or nothing where the volume's device has no host path or is gone with it.
std::string deviceSuffix(const tavo::String& volumeName) {
  try {
    tavo::String device = tavo::getHostDevicePath(volumeName);
    return device.isEmpty() ? std::string() : " (" + shown(device) + ")";
  } catch (const tavo::CError&) {
    return std::string();
  }
}

}  // namespace

std::string loggedErrorWarning(const tavo::CError& error, const tavo::String& message) {
  tavo::String path = error.getProps().get("path");
  if (isVolumeName(path)) {
    return "the volume " + shown(path) + deviceSuffix(path) +
           " could not be read: " + shown(error.getMessage());
  }
  return shown(message) + ": " + shown(error.toString());
}

}  // namespace quarn_inspect
