// What a user whom the system refused a disk device can do about it.
#pragma once

#include <tavo/errors.h>

#include <string>

namespace quarn_inspect {

// One line of advice when error is the system's refusal to open the device at path (a host block device, or a
// system path of one) for want of permission and the tool does not run with the rights that would open it: run
// with them, or join the group the device lets read. Empty for any other error or path.
std::string deviceAccessHint(const tavo::CError& error, const std::string& path);

}  // namespace quarn_inspect
