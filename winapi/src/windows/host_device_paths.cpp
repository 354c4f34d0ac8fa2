// Host device paths on Windows: the system names its devices by the volume and drive names themselves, so no other
// path stands beside them.
#include "device.h"

namespace quarn_winapi {
namespace detail {

std::string hostDevicePathOf(const WideString& /*name*/) { return std::string(); }

}  // namespace detail
}  // namespace quarn_winapi
