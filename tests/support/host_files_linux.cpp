// Device numbers, FIFOs, symbolic links and file-system sizes of a Linux host.
#include "support/host_files.h"

#include <grp.h>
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

// Asks the kernel for device numbers, special files and file-system sizes, and turns a failed call
// into a std::runtime_error carrying the errno text. Work that must not change the test process
// itself, such as a memory limit or a switch of user, runs in a forked child. The child answers
// through its exit status, and outputAsNobody also passes text back through a pipe.
[[noreturn]] void throwLastError(const std::string& what) {
  throw std::runtime_error(what + ": " + std::strerror(errno));
}

}  // namespace

std::uint64_t packedDeviceNumber(const std::string& devicePath) {
  struct stat info {};
  if (::stat(devicePath.c_str(), &info) != 0) {
    throwLastError("stat " + devicePath);
  }
  // st_rdev is the device the node stands for, while st_dev would be the file system holding the
  // node. Device 7:1 gives 7 * 1048576 + 1 = 7340033.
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
  // f_blocks counts units of f_frsize, not of f_bsize.
  return {space.f_frsize, std::uint64_t{space.f_blocks} * space.f_frsize, space.f_namemax};
}

bool passesWithinMemoryBound(const std::function<bool()>& check, [[maybe_unused]] std::uint64_t boundBytes) {
  pid_t child = ::fork();
  if (child < 0) {
    throwLastError("fork");
  }
  if (child == 0) {
#if defined(__SANITIZE_ADDRESS__)
    // AddressSanitizer reserves far more address space than any useful bound.
    static_cast<void>(boundBytes);
#else
    rlimit bound{boundBytes, boundBytes};
    ::setrlimit(RLIMIT_AS, &bound);
#endif
    ::_exit(check() ? 0 : 1);
  }
  int status = 0;
  if (::waitpid(child, &status, 0) != child) {
    throwLastError("waitpid");
  }
  // A child ended by a signal gives false, as does one whose check returned false.
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool runsAsRoot() { return ::geteuid() == 0; }

std::string outputAsNobody(const std::function<std::string()>& produce) {
  constexpr uid_t kNobody = 65534;
  int channel[2];
  if (::pipe(channel) != 0) {
    throwLastError("pipe");
  }
  pid_t child = ::fork();
  if (child < 0) {
    throwLastError("fork");
  }
  if (child == 0) {
    ::close(channel[0]);
    // The user id goes last, since without root the process could no longer change its groups.
    // Setting the real, effective and saved ids leaves no way back to root.
    bool dropped = ::setgroups(0, nullptr) == 0 && ::setresgid(kNobody, kNobody, kNobody) == 0 &&
                   ::setresuid(kNobody, kNobody, kNobody) == 0;
    std::string output = dropped ? produce() : std::string();
    bool sent = dropped && ::write(channel[1], output.data(), output.size()) == static_cast<ssize_t>(output.size());
    ::_exit(sent ? 0 : 1);
  }
  ::close(channel[1]);
  std::string output;
  char piece[4096];
  // Reads before waiting, because a child with more output than the pipe holds would block in
  // write while the parent waited for it. The loop ends once no write end is open, hence the
  // parent closed its own first.
  for (ssize_t got; (got = ::read(channel[0], piece, sizeof piece)) > 0;) {
    output.append(piece, static_cast<std::size_t>(got));
  }
  ::close(channel[0]);
  int status = 0;
  if (::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    throw std::runtime_error("the child process could not become nobody and answer");
  }
  return output;
}

}  // namespace quarn_test
