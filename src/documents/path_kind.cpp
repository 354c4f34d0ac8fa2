// The kind of file a path names, from the file system's status of it.
#include "path_kind.h"

#include <tavo/errors.h>
#include <tavo/string.h>

#include <filesystem>
#include <system_error>

namespace quarn::documents {
namespace {

// Judges a host path by its file system status: requireDiskOrImage refuses kinds that cannot serve
// as a disk, and isDevicePath tells a device from an image. System paths are recognised by prefix
// alone, before the file system is asked.
const char* kindName(std::filesystem::file_type type) {
  switch (type) {
    case std::filesystem::file_type::fifo:
      return "a FIFO";
    case std::filesystem::file_type::character:
      return "a character device";
    case std::filesystem::file_type::socket:
      return "a socket";
    case std::filesystem::file_type::directory:
      return "a directory";
    default:
      return "neither a regular file nor a block device";
  }
}

bool isSystemPath(const std::string& path) {
  // Searching backwards from position 0 can match only at the start, which makes this a prefix
  // test.
  return path.rfind("\\\\.\\", 0) == 0 || path.rfind("\\\\?\\", 0) == 0;
}

}  // namespace

bool isDevicePath(const std::string& path) {
  std::error_code error;
  // With an error code passed, a failed status query yields false instead of throwing, so a
  // missing path counts as no device.
  return isSystemPath(path) || std::filesystem::is_block_file(std::filesystem::u8path(path), error);
}

void requireDiskOrImage(const std::string& path, bool directoryAllowed) {
  if (isSystemPath(path)) {
    return;
  }
  std::error_code error;
  // status follows symbolic links, so a link to a block device is judged as the device.
  std::filesystem::file_type type = std::filesystem::status(std::filesystem::u8path(path), error).type();
  if (error || type == std::filesystem::file_type::not_found || type == std::filesystem::file_type::regular ||
      type == std::filesystem::file_type::block ||
      (directoryAllowed && type == std::filesystem::file_type::directory)) {
    return;
  }
  throw tavo::CError(tavo::String(path) + " is " + kindName(type) + ", not a disk image or a block device");
}

}  // namespace quarn::documents
