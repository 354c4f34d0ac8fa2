// What tests ask of the host's file system and devices beyond the standard library: device numbers, FIFOs,
// symbolic links and a file system's sizes. On Windows, which has none of them in this form, each call throws
// std::runtime_error; the tests that make them need a Linux host's loop devices and mounts, and skip before.
#pragma once

#include <cstdint>
#include <string>

namespace quarn_test {

// The device number of a device node, packed as winapi numbers physical drives (major * 1048576 + minor).
std::uint64_t packedDeviceNumber(const std::string& devicePath);
void makeFifo(const std::string& path);
void makeSymbolicLink(const std::string& target, const std::string& linkPath);

struct HostFileSystemSizes {
  std::uint64_t fragmentBytes;
  std::uint64_t totalBytes;
  std::uint64_t maximumNameLength;
};

// The sizes statvfs gives for the file system mounted at mountPoint.
HostFileSystemSizes hostFileSystemSizes(const std::string& mountPoint);

}  // namespace quarn_test

// Skips the current test on Windows: it shows the Linux host backend itself.
#if defined(_WIN32)
#define QUARN_REQUIRE_LINUX_HOST() GTEST_SKIP() << "shows the Linux host backend, which needs a Linux host"
#else
#define QUARN_REQUIRE_LINUX_HOST() static_cast<void>(0)
#endif
