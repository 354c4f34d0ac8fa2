// UTF-8 text of the host (labels, partition names, mount points) as the UTF-16 the Win32 calls hand out.
#pragma once

#include <string>

namespace quarn_winapi {
namespace host {

// Invalid UTF-8 sequences become U+FFFD, so a damaged label still shows.
std::u16string utf8ToUtf16(const std::string& utf8);

}  // namespace host
}  // namespace quarn_winapi
