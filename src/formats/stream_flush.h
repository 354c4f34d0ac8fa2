// Making written bytes reach the disk itself before the next step of a write that must survive an interruption.
#pragma once

#include <tavo/streams.h>

namespace quarn {

// Flushes what was written through a stream over a drive or an image file (a tavo::CDiskStream) to the device,
// through the system; throws the system's error when the device refuses. Other streams hold their bytes where
// they are written, so there is nothing to flush.
void flushStream(tavo::IOutStream& stream);

}  // namespace quarn
