// Device numbers, FIFOs, symbolic links and file-system sizes of a Linux host.
#include "support/host_files.h"

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace quarn_test {
namespace {

[[noreturn]] void throwLastError(const std::string& what) {
  throw std::runtime_error(what + ": " + std::strerror(errno));
}

}  // namespace

std::uint64_t packedDeviceNumber(const std::string& devicePath) {
  struct stat info {};
  if (::stat(devicePath.c_str(), &info) != 0) {
    throwLastError("stat " + devicePath);
  }
  return (std::uint64_t{major(info.st_rdev)} << 20) | minor(info.st_rdev);
}

void makeFifo(const std::string& path) {
  if (::mkfifo(path.c_str(), 0600) != 0) {
    throwLastError("mkfifo " + path);
  }
}

void makeSymbolicLink(const std::string& target, const std::string& linkPath) {
  if (::symlink(target.c_str(), linkPath.c_str()) != 0) {
    throwLastError("symlink " + linkPath);
  }
}

HostFileSystemSizes hostFileSystemSizes(const std::string& mountPoint) {
  struct statvfs space {};
  if (::statvfs(mountPoint.c_str(), &space) != 0) {
    throwLastError("statvfs " + mountPoint);
  }
  return {space.f_frsize, std::uint64_t{space.f_blocks} * space.f_frsize, space.f_namemax};
}

bool passesWithinMemoryBound(const std::function<bool()>& check, [[maybe_unused]] std::uint64_t boundBytes) {
  pid_t child = ::fork();
  if (child < 0) {
    throwLastError("fork");
  }
  if (child == 0) {
#if !defined(__SANITIZE_ADDRESS__)
    rlimit bound{boundBytes, boundBytes};
    ::setrlimit(RLIMIT_AS, &bound);
#endif
    ::_exit(check() ? 0 : 1);
  }
  int status = 0;
  if (::waitpid(child, &status, 0) != child) {
    throwLastError("waitpid");
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace quarn_test
