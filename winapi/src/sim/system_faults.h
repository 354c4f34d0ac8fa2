// The failures a test has set for the calls that concern no one disk or volume (setSystemFault).
#pragma once

#include <winapi/sim.h>

namespace quarn_winapi {
namespace detail {

// The error that call is set to fail with, or ERROR_SUCCESS.
DWORD simulatedSystemFault(sim::SystemCall call);

}  // namespace detail
}  // namespace quarn_winapi
