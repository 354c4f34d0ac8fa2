// Host volume names: "\\?\Volume{XXXXXXXX-0000-0000-0000-000000000000}\" where XXXXXXXX is the block device's
// number major * 1048576 + minor in upper-case hex (the packing of physical drive numbers), so the name stays the
// same while the device is there and gives the device back without a table.
#pragma once

#include <string>
#include <sys/types.h>

namespace quarn_winapi {
namespace host {

// The volume name of a block device, with its trailing backslash.
std::u16string volumeNameOf(dev_t device);
// Whether text is a host volume name, in any case, with or without its trailing backslash (which
// hasTrailingBackslash tells); sets device.
bool parseVolumeName(const std::u16string& text, dev_t& device, bool& hasTrailingBackslash);

}  // namespace host
}  // namespace quarn_winapi
