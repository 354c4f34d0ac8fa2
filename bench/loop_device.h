// A read-only loop device over an image file, with a chosen logical block size, gone when the process ends.
#pragma once

#include <cstdint>
#include <string>

namespace bench {

class LoopDevice {
 public:
  // Throws std::runtime_error when the host has no free loop device.
  LoopDevice(const std::string& filePath, std::uint32_t blockSize);
  LoopDevice(const LoopDevice&) = delete;
  LoopDevice& operator=(const LoopDevice&) = delete;
  // The device detaches itself once its last descriptor, this one, is closed.
  ~LoopDevice();

  const std::string& getPath() const { return path; }

 private:
  int deviceFd;
  std::string path;
};

}  // namespace bench
