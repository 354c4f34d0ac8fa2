// The disk images of the benchmark: where each lies, how it is opened, and the bytes a layout read needs.
#pragma once

#include "loop_device.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace bench {

// A run of bytes that a reader has to fetch.
struct ByteRange {
  std::uint64_t offset;
  std::uint64_t length;
};

struct BenchImage {
  std::string name;
  // The image file.
  std::string filePath;
  // What the by-path contenders open: the file, or a loop device when the blocks are not 512 bytes or the column
  // stands for a host disk.
  std::string devicePath;
  std::uint64_t blockSize;
  std::uint64_t sizeBytes;
  // Every partition, logical drives too, and those that block 0 and the GPT alone describe.
  std::size_t partitionCount;
  std::size_t blockZeroPartitionCount;
  // What the operating-system reader lists: Linux takes no GPT whose primary header fails.
  std::size_t systemPartitionCount;
  // Exactly the bytes a reader needs: block 0, block 1 and the entry array, or, when the primary header is
  // corrupt, also the last block and the backup entry array; on an MBR disk block 0 and the extended boot records.
  std::vector<ByteRange> neededBytes;
  std::shared_ptr<LoopDevice> loop;

  bool isDeviceAFile() const { return devicePath == filePath; }
};

// Whether loadBenchImages leaves out the columns read through a loop device.
enum LoopColumns { kWithLoopColumns, kFileColumnsOnly };

// The images that make_images.sh writes into dir, each checked and measured up.
std::vector<BenchImage> loadBenchImages(const std::string& dir, LoopColumns loops = kWithLoopColumns);

}  // namespace bench
