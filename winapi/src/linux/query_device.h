// A block device opened with desired access 0 by a user who may not open it for reading: such a handle only asks
// what needs no access to the device, and sysfs answers that.
#pragma once

#include "device.h"

#include <memory>
#include <string>
#include <sys/types.h>

namespace quarn_winapi {
namespace host {

// Opens the node at path without access to its data (O_PATH). ERROR_SUCCESS with the device when the node is a
// block device (with the number expectedDevice, unless that is 0); refusedError, the error of the open that asked
// for access, when it is anything else.
DWORD openQueryDevice(const std::string& path, dev_t expectedDevice, DWORD refusedError,
                      std::unique_ptr<detail::Device>& device);

}  // namespace host
}  // namespace quarn_winapi
