// Disk and volume images made at test time by the field's own tools, in a scratch folder, and loop devices.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace tool_test {

// A fresh folder under the system's temporary folder, removed with everything in it.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  // The path of name inside the folder.
  std::string file(const std::string& name) const;

 private:
  std::string path;
};

// A sparse file of sizeBytes zero bytes, replacing any file at path.
void makeZeroFile(const std::string& path, std::uint64_t sizeBytes);
// Overwrites byteCount bytes at offset with zeros.
void zeroBytes(const std::string& path, std::uint64_t offset, std::uint64_t byteCount);

// An image file attached as a loop device of the given logical block size; detached on destruction.
class LoopDevice {
 public:
  // Null when this machine does not let a test attach loop devices.
  static std::unique_ptr<LoopDevice> attach(const std::string& imagePath, std::uint64_t blockSize);
  explicit LoopDevice(std::string devicePath) : path(std::move(devicePath)) {}
  ~LoopDevice();
  LoopDevice(const LoopDevice&) = delete;
  LoopDevice& operator=(const LoopDevice&) = delete;
  const std::string& getPath() const { return path; }

 private:
  std::string path;
};

// Writes a layout on target: sfdiskScript through sfdisk when it is not empty, then each command, in which "{}"
// stands for target.
void writeLayout(const std::string& target, const std::string& sfdiskScript,
                 const std::vector<std::vector<std::string>>& commands);

// Copies the volume file into image at offsetBytes, leaving holes where the volume has zeros.
void copyInto(const std::string& image, std::uint64_t offsetBytes, const std::string& volume);
// Formats sizeBytes of image at offsetBytes: mkfs, in which "{}" stands for a volume file of that size made beside
// the image, then the volume copied into place.
void formatAt(const std::string& image, std::uint64_t offsetBytes, std::uint64_t sizeBytes,
              const std::vector<std::string>& mkfs);

// The "partitiontable" object of `sfdisk --json` on target; nestedLabel "dos" reads the MBR under a GPT.
nlohmann::ordered_json sfdiskTable(const std::string& target, const std::string& nestedLabel = std::string());

}  // namespace tool_test
