// The floor: pread of exactly the bytes a layout read needs, from an open descriptor, and with its open and close:
// a read by path opens the disk once.
#include "contender.h"
#include "table_names.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace bench {

namespace {

int openDevice(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    throw std::runtime_error("open " + path + ": " + std::strerror(errno));
  }
  return fd;
}

class FloorContender : public Contender {
 public:
  void open(const BenchImage& bench) override {
    Contender::open(bench);
    std::uint64_t largest = 0;
    for (const ByteRange& range : bench.neededBytes) {
      largest = std::max(largest, range.length);
    }
    buffer.assign(largest, 0);
  }

 protected:
  // The walk of the floor is nothing: it only fetches the bytes.
  std::size_t readNeededBytes(int fd) {
    for (const ByteRange& range : image().neededBytes) {
      if (::pread(fd, buffer.data(), range.length, static_cast<off_t>(range.offset)) !=
          static_cast<ssize_t>(range.length)) {
        throw std::runtime_error("short pread from " + image().devicePath);
      }
      fold(buffer[0]);
    }
    return kNotCounted;
  }

 private:
  std::vector<unsigned char> buffer;
};

class PreadFloorContender : public FloorContender {
 public:
  std::string getLabel() const override { return row::kPreadFloor; }
  void open(const BenchImage& bench) override {
    FloorContender::open(bench);
    fd = openDevice(bench.devicePath);
  }
  void close() override { ::close(fd); }
  std::size_t read() override { return readNeededBytes(fd); }

 private:
  int fd = -1;
};

class OpenPreadFloorContender : public FloorContender {
 public:
  std::string getLabel() const override { return row::kOpenPreadFloor; }
  std::size_t read() override {
    int fd = openDevice(image().devicePath);
    std::size_t result = readNeededBytes(fd);
    ::close(fd);
    return result;
  }
};

}  // namespace

std::unique_ptr<Contender> makePreadFloorContender() { return std::make_unique<PreadFloorContender>(); }
std::unique_ptr<Contender> makeOpenPreadFloorContender() { return std::make_unique<OpenPreadFloorContender>(); }

}  // namespace bench
