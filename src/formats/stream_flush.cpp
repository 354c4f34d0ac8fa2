// flushStream: FlushFileBuffers on the handle of a disk stream.
#include "formats/stream_flush.h"

#include <tavo/disk_stream.h>
#include <tavo/errors.h>

#include <winapi/winapi.h>

namespace quarn {

void flushStream(tavo::IOutStream& stream) {
  auto* disk = dynamic_cast<tavo::CDiskStream*>(&stream);
  if (disk == nullptr) {
    return;
  }
  if (!FlushFileBuffers(disk->getHandle())) {
    tavo::throwSysError(tavo::getLastSysError(), tavo::CProps()
                                                     .add("func", "FlushFileBuffers")
                                                     .add("action", "quarn::flushStream")
                                                     .add("path", disk->getPath()));
  }
}

}  // namespace quarn
