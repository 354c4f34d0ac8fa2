// Random identities for what an input leaves without one, as the partitioning tools make them.
#pragma once

#include <tavo/unique_id.h>

#include <cstdint>

namespace quarn::layout_input {

// A version 4 (random) GUID from the system's random source.
tavo::CUniqueID randomGUID();
std::uint32_t randomSignature();

}  // namespace quarn::layout_input
