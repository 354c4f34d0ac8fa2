// FAT labels and short names are OEM bytes: the volume does not record their code page, and the systems that mount
// it take code page 437 unless told otherwise.
#pragma once

#include <cstddef>
#include <string>

namespace quarn {

// The byteCount bytes of an OEM label as UTF-8 through code page 437, trailing spaces removed; a control byte
// (below 0x20, or 0x7F) is shown as "?".
std::string oemLabelText(const unsigned char* bytes, std::size_t byteCount);

}  // namespace quarn
