// Device numbers, FIFOs, symbolic links and file-system sizes: a Linux host's, which Windows does not have.
#include "support/host_files.h"

#include <stdexcept>

namespace quarn_test {
namespace {

[[noreturn]] void throwLinuxOnly(const std::string& what) {
  throw std::runtime_error(what + " needs a Linux host");
}

}  // namespace

std::uint64_t packedDeviceNumber(const std::string& devicePath) {
  throwLinuxOnly("the device number of " + devicePath);
}

void makeFifo(const std::string& path) { throwLinuxOnly("the FIFO " + path); }

void makeSymbolicLink(const std::string& /*target*/, const std::string& linkPath) {
  throwLinuxOnly("the symbolic link " + linkPath);
}

HostFileSystemSizes hostFileSystemSizes(const std::string& mountPoint) {
  throwLinuxOnly("the file-system sizes of " + mountPoint);
}

bool passesWithinMemoryBound(const std::function<bool()>& check, std::uint64_t /*boundBytes*/) { return check(); }

bool runsAsRoot() { return false; }

std::string outputAsNobody(const std::function<std::string()>& /*produce*/) {
  throwLinuxOnly("becoming the user nobody");
}

}  // namespace quarn_test
