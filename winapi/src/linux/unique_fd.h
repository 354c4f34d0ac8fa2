// UniqueFd: a file descriptor closed when its owner goes, so that no path can lose one.
#pragma once

#include <unistd.h>

namespace quarn_winapi {
namespace host {

class UniqueFd {
 public:
  explicit UniqueFd(int descriptor = -1) : fd(descriptor) {}
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  UniqueFd(UniqueFd&& other) noexcept : fd(other.release()) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    if (this != &other) {
      reset(other.release());
    }
    return *this;
  }
  ~UniqueFd() { reset(); }

  int get() const { return fd; }
  bool isOpen() const { return fd >= 0; }
  int release() {
    int owned = fd;
    fd = -1;
    return owned;
  }
  void reset(int descriptor = -1) {
    if (fd >= 0) {
      ::close(fd);
    }
    fd = descriptor;
  }

 private:
  int fd;
};

}  // namespace host
}  // namespace quarn_winapi
