// The GPT header that a table's loading reads its shape from, for the document's "header" object.
#pragma once

#include <quarn/extents.h>
#include <quarn/gpt.h>

#include <tavo/streams.h>

namespace quarn::documents {

// The primary header when it is valid, else the alternate one in the disk's last block, as the GPT's loading
// chooses; null when neither is valid.
tavo::P<quarn::CGPTHeader> loadedGPTHeader(tavo::IInStream& disk, const quarn::CDiskGeometry& geometry);

}  // namespace quarn::documents
