// What tests ask of the host beyond the standard library: device numbers, FIFOs, symbolic links, a file system's
// sizes and a bounded child process. On Windows, which has the first four in no such form, those calls throw
// std::runtime_error; the tests that make them need a Linux host's loop devices and mounts, and skip before.
#pragma once

#include <cstdint>
#include <functional>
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

// Runs check in a child process whose address space is bounded to boundBytes, where a bound can be set (a Linux
// host, without AddressSanitizer), and says whether it returned true; on Windows check runs in this process.
bool passesWithinMemoryBound(const std::function<bool()>& check, std::uint64_t boundBytes);

// Whether this process runs as root, which may become another user.
bool runsAsRoot();
// Runs produce in a child process that has become the unprivileged user nobody (uid and gid 65534, no
// supplementary groups) and gives what it returned; throws when the child could not become nobody or answer.
std::string outputAsNobody(const std::function<std::string()>& produce);

}  // namespace quarn_test

// Skips the current test on Windows: it shows the Linux host backend itself.
#if defined(_WIN32)
#define QUARN_REQUIRE_LINUX_HOST() GTEST_SKIP() << "shows the Linux host backend, which needs a Linux host"
#else
#define QUARN_REQUIRE_LINUX_HOST() static_cast<void>(0)
#endif
