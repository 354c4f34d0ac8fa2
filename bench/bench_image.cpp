// The benchmark's images: the list make_images.sh writes, and the bytes that reading each one's layout needs.
#include "bench_image.h"

#include "table_names.h"

#include <disk_layout/gpt_offsets.h>
#include <disk_layout/little_endian.h>
#include <disk_layout/mbr_layout.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace bench {

namespace {

struct ImageRow {
  const char* name;
  const char* file;
  std::uint32_t blockSize;
  std::size_t partitionCount;
  std::size_t blockZeroPartitionCount;
  // What the host lists, by the kernel's rules: no GPT where the primary header fails.
  std::size_t systemPartitionCount;
  // Read through a loop device although its blocks are of 512 bytes: how the host shows a disk.
  bool onLoopDevice;
};

// The columns of the table, in order.
const ImageRow kImages[] = {
    {column::kDemo, "demo.img", 512, 3, 3, 3, false},
    {column::kMbr, "mbr.img", 512, 4, 4, 4, false},
    {column::kGpt128, "gpt128.img", 512, 8, 8, 8, false},
    {column::kGpt128Block4096, "gpt128-4k.img", 4096, 8, 8, 8, false},
    {column::kGpt1024, "gpt1024.img", 512, 8, 8, 8, false},
    {column::kGpt4096, "gpt4096.img", 512, 8, 8, 8, false},
    {column::kGpt16384, "gpt16384.img", 512, 8, 8, 8, false},
    {column::kGptBackup, "gpt128-backup.img", 512, 8, 8, 0, false},
    // The primary, the extended partition and its three logical drives; block 0 holds the first two.
    {column::kMbrLogical, "mbr-logical.img", 512, 5, 2, 5, false},
    {column::kMbrLogicalLoop, "mbr-logical.img", 512, 5, 2, 5, true},
    {column::kGpt128Loop, "gpt128.img", 512, 8, 8, 8, true},
};

namespace le = disk_layout::le;
namespace mbr = disk_layout::mbr;
namespace gpt = disk_layout::gpt;

// An extended boot record chain longer than this is no bench image.
constexpr int kMaxExtendedRecords = 64;

class ImageFile {
 public:
  explicit ImageFile(const std::string& path) : fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {
    if (fd < 0) {
      throw std::runtime_error("cannot open " + path + " (run bench/make_images.sh first)");
    }
  }
  ~ImageFile() { ::close(fd); }
  ImageFile(const ImageFile&) = delete;
  ImageFile& operator=(const ImageFile&) = delete;

  std::uint64_t size() const {
    struct stat status;
    ::fstat(fd, &status);
    return static_cast<std::uint64_t>(status.st_size);
  }
  std::vector<unsigned char> read(ByteRange range) const {
    std::vector<unsigned char> bytes(range.length);
    if (::pread(fd, bytes.data(), bytes.size(), static_cast<off_t>(range.offset)) !=
        static_cast<ssize_t>(bytes.size())) {
      throw std::runtime_error("short read of a bench image");
    }
    return bytes;
  }

 private:
  int fd;
};

bool isProtectiveMbr(const std::vector<unsigned char>& block0) {
  for (std::size_t entry = 0; entry < mbr::kEntryCount; ++entry) {
    if (mbr::entryAt(block0.data(), entry)[mbr::kEntryType] == mbr::kProtectiveType) {
      return true;
    }
  }
  return false;
}

// The first entry of an MBR or extended boot record of an extended type, as its start field; 0 for none.
std::uint64_t extendedStartOf(const std::vector<unsigned char>& record) {
  for (std::size_t entry = 0; entry < mbr::kEntryCount; ++entry) {
    const unsigned char* field = mbr::entryAt(record.data(), entry);
    if (mbr::isExtendedType(field[mbr::kEntryType])) {
      return le::load32(field + mbr::kEntryFirstLBA);
    }
  }
  return 0;
}

// The extended boot records: the first at the extended partition's start, each next one relative to it.
void addExtendedRecords(const ImageFile& file, std::uint64_t blockSize, const std::vector<unsigned char>& block0,
                        std::vector<ByteRange>& needed) {
  std::uint64_t container = extendedStartOf(block0);
  std::uint64_t next = container;
  for (int count = 0; next != 0 && count < kMaxExtendedRecords; ++count) {
    needed.push_back({next * blockSize, blockSize});
    std::uint64_t link = extendedStartOf(file.read(needed.back()));
    next = link == 0 ? 0 : container + link;
  }
}

bool isValidGptHeader(std::vector<unsigned char> header) {
  std::uint32_t headerSize = le::load32(&header[gpt::kHeaderSizeOffset]);
  if (le::load64(&header[gpt::kHeaderSignatureOffset]) != gpt::kHeaderSignature || headerSize < gpt::kHeaderBytes ||
      headerSize > header.size()) {
    return false;
  }
  std::uint32_t stored = le::load32(&header[gpt::kHeaderCRCOffset]);
  std::memset(&header[gpt::kHeaderCRCOffset], 0, 4);
  return crc32(0, header.data(), headerSize) == stored;
}

ByteRange entryArrayOf(const std::vector<unsigned char>& header, std::uint64_t blockSize) {
  std::uint64_t arrayBytes =
      std::uint64_t{le::load32(&header[gpt::kEntryCountOffset])} * le::load32(&header[gpt::kEntrySizeOffset]);
  std::uint64_t blocks = (arrayBytes + blockSize - 1) / blockSize;
  return {le::load64(&header[gpt::kEntryArrayLBAOffset]) * blockSize, blocks * blockSize};
}

std::vector<ByteRange> findNeededBytes(const ImageFile& file, std::uint64_t blockSize, std::uint64_t sizeBytes) {
  std::vector<ByteRange> needed{{0, blockSize}};
  std::vector<unsigned char> block0 = file.read(needed.back());
  if (!isProtectiveMbr(block0)) {
    addExtendedRecords(file, blockSize, block0, needed);
    return needed;
  }
  needed.push_back({blockSize, blockSize});
  std::vector<unsigned char> header = file.read(needed.back());
  if (!isValidGptHeader(header)) {
    needed.push_back({sizeBytes - blockSize, blockSize});
    header = file.read(needed.back());
    if (!isValidGptHeader(header)) {
      throw std::runtime_error("bench image with no valid GPT header");
    }
  }
  needed.push_back(entryArrayOf(header, blockSize));
  return needed;
}

// An image file tells no block size; a device of that block size is what such a disk looks like. Without loop
// devices the by-path contenders get the file and, where their API takes one, the block size.
void attachLoopDevice(BenchImage& image) {
  try {
    image.loop = std::make_shared<LoopDevice>(image.filePath, static_cast<std::uint32_t>(image.blockSize));
    image.devicePath = image.loop->getPath();
  } catch (const std::runtime_error& error) {
    std::fprintf(stderr, "bench: %s; %s is read as a file\n", error.what(), image.filePath.c_str());
  }
}

}  // namespace

std::vector<BenchImage> loadBenchImages(const std::string& dir, LoopColumns loops) {
  std::vector<BenchImage> images;
  for (const ImageRow& row : kImages) {
    bool onLoopDevice = row.blockSize != 512 || row.onLoopDevice;
    if (onLoopDevice && loops == kFileColumnsOnly) {
      continue;
    }
    BenchImage image;
    image.name = row.name;
    image.filePath = dir + "/" + row.file;
    image.devicePath = image.filePath;
    image.blockSize = row.blockSize;
    image.partitionCount = row.partitionCount;
    image.blockZeroPartitionCount = row.blockZeroPartitionCount;
    image.systemPartitionCount = row.systemPartitionCount;
    ImageFile file(image.filePath);
    image.sizeBytes = file.size();
    image.neededBytes = findNeededBytes(file, image.blockSize, image.sizeBytes);
    if (onLoopDevice) {
      attachLoopDevice(image);
    }
    images.push_back(std::move(image));
  }
  return images;
}

}  // namespace bench
