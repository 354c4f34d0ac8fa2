// The advice for a refused disk on Windows, where only an elevated process opens a physical drive.
#include "device_access_hint.h"

#include "path_kind.h"

#include <winapi/winapi.h>

namespace quarn_inspect {

using namespace quarn::documents;

std::string deviceAccessHint(const tavo::CError& error, const std::string& path) {
  const tavo::CSysError* systemError = dynamic_cast<const tavo::CSysError*>(&error);
  if (systemError == nullptr || systemError->getSystemCode() != ERROR_ACCESS_DENIED || !isDevicePath(path)) {
    return std::string();
  }
  return path + " opens only for an administrator: run quarn-inspect from an elevated prompt";
}

}  // namespace quarn_inspect
