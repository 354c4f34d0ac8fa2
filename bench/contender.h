// A contender of the benchmark: one way a caller reads a disk image's layout and walks its partitions.
#pragma once

#include "bench_image.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace bench {

class Contender {
 public:
  // read() of a contender that cannot count what it read.
  static constexpr std::size_t kNotCounted = static_cast<std::size_t>(-1);

  virtual ~Contender() = default;
  virtual std::string getLabel() const = 0;
  // Takes what a caller holds before the timed reads (an open descriptor, a stream); the default holds nothing.
  virtual void open(const BenchImage& image) { current = &image; }
  virtual void close() {}
  // Reads the layout once and walks every partition; returns how many partitions it walked.
  virtual std::size_t read() = 0;
  // How many partitions read() walks on image: all of them unless the reader reads no extended boot record.
  virtual std::size_t getExpectedCount(const BenchImage& image) const { return image.partitionCount; }
  // The largest resident set of a child process, in KiB; 0 when the contender runs in this process.
  virtual long getPeakRssKiB() const { return 0; }
  // The least time one repetition reads for: enough reads that their mean is steady.
  virtual double getSecondsPerRepetition() const { return 0.05; }

 protected:
  const BenchImage& image() const { return *current; }
  // Folds what a walk saw into one number, so that the compiler keeps every field read.
  void fold(std::uint64_t value) { sink = sink * 31 + value; }
  void fold(const char* text) { fold(text == nullptr ? 0 : std::char_traits<char>::length(text)); }

 private:
  std::uint64_t sink = 0;
  const BenchImage* current = nullptr;
};

std::unique_ptr<Contender> makeQuarnPathContender();
std::unique_ptr<Contender> makeQuarnStreamContender();
std::unique_ptr<Contender> makeQuarnStreamProbeContender();
std::unique_ptr<Contender> makeQuarnOsPathContender();
std::unique_ptr<Contender> makeBlkidContender();
std::unique_ptr<Contender> makeFdiskContender();
std::unique_ptr<Contender> makePreadFloorContender();
std::unique_ptr<Contender> makeOpenPreadFloorContender();
// Runs a program with the image path as its last argument (after options, and --block-size N for a file of other
// than 512-byte blocks, when passBlockSize), once per read; its peak resident set comes from the probe, when there
// is one.
std::unique_ptr<Contender> makeProcessContender(const std::string& label, const std::string& program,
                                                bool passBlockSize, const std::string& probe,
                                                const std::vector<std::string>& options = {});

}  // namespace bench
