// FAT labels and short names are OEM bytes: the volume does not record their code page.
#pragma once

#include <cstddef>
#include <string>

namespace quarn {

// The byteCount bytes of an OEM label as UTF-8, trailing spaces removed; printable ASCII is kept and any other
// byte shown as "?".
std::string oemLabelText(const unsigned char* bytes, std::size_t byteCount);

}  // namespace quarn
