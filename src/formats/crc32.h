// crc32Update: the CRC-32 of GPT headers and entry arrays, as the byte layouts define it for every reader.
#pragma once

#include <disk_layout/crc32.h>

namespace quarn {

using disk_layout::crc32Update;
using disk_layout::crc32UpdateVisiting;

}  // namespace quarn
