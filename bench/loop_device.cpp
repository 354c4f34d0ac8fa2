// A read-only loop device over an image file, attached with LOOP_CONFIGURE and cleared automatically.
#include "loop_device.h"

#include <fcntl.h>
#include <linux/loop.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace bench {

namespace {

// Another process may take the free device between asking and attaching; try a few.
constexpr int kAttachAttempts = 8;

std::runtime_error loopError(const std::string& what) {
  return std::runtime_error("loop device: " + what + ": " + std::strerror(errno));
}

}  // namespace

// Asks the control device for a free number, opens that device and attaches the file to it, all in
// a bounded retry loop. deviceFd stays -1 until an attach succeeds, which both ends the loop and
// tells success from failure afterwards.
LoopDevice::LoopDevice(const std::string& filePath, std::uint32_t blockSize) : deviceFd(-1) {
  int backingFd = ::open(filePath.c_str(), O_RDONLY | O_CLOEXEC);
  if (backingFd < 0) {
    throw loopError("open " + filePath);
  }
  int controlFd = ::open("/dev/loop-control", O_RDWR | O_CLOEXEC);
  if (controlFd < 0) {
    ::close(backingFd);
    throw loopError("open /dev/loop-control");
  }
  for (int attempt = 0; attempt < kAttachAttempts && deviceFd < 0; ++attempt) {
    // The number is only a suggestion and reserves nothing, so the configure step below can still
    // lose the device to another process.
    int number = ::ioctl(controlFd, LOOP_CTL_GET_FREE);
    if (number < 0) {
      break;
    }
    std::string candidate = "/dev/loop" + std::to_string(number);
    int fd = ::open(candidate.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
      continue;
    }
    loop_config config;
    // Zeroed offset and size limit mean that the device covers the whole file.
    std::memset(&config, 0, sizeof config);
    // The kernel takes its own reference to the backing file, so backingFd can be closed after the
    // loop.
    config.fd = static_cast<std::uint32_t>(backingFd);
    config.block_size = blockSize;
    config.info.lo_flags = LO_FLAGS_READ_ONLY | LO_FLAGS_AUTOCLEAR;
    if (::ioctl(fd, LOOP_CONFIGURE, &config) == 0) {
      // Keeping this descriptor open is what holds the autoclear device attached.
      deviceFd = fd;
      path = candidate;
    } else {
      ::close(fd);
    }
  }
  ::close(controlFd);
  ::close(backingFd);
  if (deviceFd < 0) {
    throw loopError("attach " + filePath);
  }
}

// A constructor that throws leaves no object to destroy, so deviceFd is valid here.
LoopDevice::~LoopDevice() { ::close(deviceFd); }

}  // namespace bench
