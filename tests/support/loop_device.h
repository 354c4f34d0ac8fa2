// LoopDevice: an image file attached to a loop device for the lifetime of a test, so that code meets a real
// block device (its logical sector size, unbuffered I/O) without a spare disk.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace quarn_test {

// The part of an image a loop device shows: offsetBytes from the image's start, sizeLimitBytes long (0: up to the
// image's end). The kernel makes no partition devices of loop devices here; a loop device over one partition's
// bytes stands in for one (losetup --offset --sizelimit).
struct LoopWindow {
  std::uint64_t offsetBytes = 0;
  std::uint64_t sizeLimitBytes = 0;
};

class LoopDevice {
 public:
  // Attaches imagePath with losetup; sectorSize 0 keeps losetup's default of 512, scanPartitions makes the kernel
  // add the partitions of the image's table ("/dev/loopNp1", ...). When loop devices cannot be used here, the
  // object stays detached and says why (isAttached, getSkipReason).
  explicit LoopDevice(const std::string& imagePath, unsigned sectorSize = 0, bool scanPartitions = false);
  // Attaches the window of imagePath, in sectors of sectorSize (0: 512).
  LoopDevice(const std::string& imagePath, const LoopWindow& window, unsigned sectorSize = 0);
  ~LoopDevice();
  LoopDevice(const LoopDevice&) = delete;
  LoopDevice& operator=(const LoopDevice&) = delete;

  bool isAttached() const;
  // "/dev/loopN".
  const std::string& getPath() const;
  const std::string& getSkipReason() const;
  // "\\.\PhysicalDriveN" of the device in winapi's numbering (major * 1048576 + minor).
  std::string getPhysicalDrivePath() const;
  // "\\?\Volume{XXXXXXXX-0000-0000-0000-000000000000}\" of the device as a volume: the same number in hex.
  std::string getVolumeName() const;

 private:
  void attach(const std::string& imagePath, const std::string& options);

  std::string path;
  std::string skipReason;
};

}  // namespace quarn_test

// Skips the current test when the loop device could not be attached.
#define QUARN_REQUIRE_LOOP_DEVICE(loop)                 \
  do {                                                  \
    if (!(loop).isAttached()) {                         \
      GTEST_SKIP() << (loop).getSkipReason();           \
    }                                                   \
  } while (0)
