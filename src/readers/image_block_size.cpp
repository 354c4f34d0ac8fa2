// detectImageBlockSize: the block size a disk image was written with, by the rule the host's geometry of an image
// file follows too.
#include <quarn/readers.h>

#include "formats/crc32.h"
#include "formats/stream_alignment.h"

#include <disk_layout/image_sector_size.h>

#include <tavo/buffer.h>

#include <cstddef>
#include <cstring>

namespace quarn {
namespace {

// The stream's bytes as the rule reads them, in reads that keep to the stream's alignment; a failing read throws.
class StreamBytes {
 public:
  explicit StreamBytes(tavo::IInStream& input) : stream(input) {}

  std::uint64_t size() const { return stream.getLength(); }

  bool read(std::uint64_t offset, unsigned char* bytes, std::size_t count) {
    stream.setPosition(offset);
    tavo::TBuffer<unsigned char> piece = readAligned(stream, count);
    std::memcpy(bytes, piece.getData(), count);
    return true;
  }

 private:
  tavo::IInStream& stream;
};

}  // namespace

std::uint64_t detectImageBlockSize(tavo::IInStream& stream) {
  StreamBytes bytes(stream);
  return disk_layout::image::findImageSectorSize(bytes, crc32Update);
}

}  // namespace quarn
