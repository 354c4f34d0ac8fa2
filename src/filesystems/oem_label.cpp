// OEM label bytes as text.
#include "filesystems/oem_label.h"

namespace quarn {

std::string oemLabelText(const unsigned char* bytes, std::size_t byteCount) {
  std::string label;
  for (std::size_t i = 0; i < byteCount; ++i) {
    unsigned char byte = bytes[i];
    label += byte >= 0x20 && byte < 0x7F ? static_cast<char>(byte) : '?';
  }
  // In an all-space or empty label find_last_not_of returns npos, and npos + 1 wraps to 0, leaving
  // an empty string.
  label.erase(label.find_last_not_of(' ') + 1);
  return label;
}

}  // namespace quarn
