// Scratch folders, zero files and loop devices for the tool's tests.
#include "test_images.h"

#include "tool_process.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <vector>

namespace tool_test {

// Builds disk images for tests by running command-line tools on files in a temporary folder that
// lives as long as its ScratchDir. An image starts as a zero file, and writeLayout then partitions
// or formats it. To format part of an image, formatAt runs mkfs on a separate volume file and
// copies that into place. sfdiskTable reads the resulting table back as JSON.
ScratchDir::ScratchDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "quarn-inspect-test-XXXXXX").string();
  std::vector<char> name(pattern.begin(), pattern.end());
  // mkdtemp replaces the X's in place, so it needs a writable buffer with a terminating zero.
  name.push_back('\0');
  if (mkdtemp(name.data()) == nullptr) {
    throw std::runtime_error("mkdtemp failed for " + pattern);
  }
  path = name.data();
}

ScratchDir::~ScratchDir() {
  // With an error code, a failed removal does not throw out of the destructor.
  std::error_code ignored;
  std::filesystem::remove_all(path, ignored);
}

std::string ScratchDir::file(const std::string& name) const {
  return path + "/" + name;
}

void makeZeroFile(const std::string& path, std::uint64_t sizeBytes) {
  std::filesystem::remove(path);
  std::ofstream(path, std::ios::binary).close();
  std::filesystem::resize_file(path, sizeBytes);
}

void zeroBytes(const std::string& path, std::uint64_t offset, std::uint64_t byteCount) {
  // Opening for both reading and writing keeps the rest of the file; out alone would truncate it.
  std::fstream file(path, std::ios::binary | std::ios::in | std::ios::out);
  file.seekp(static_cast<std::streamoff>(offset));
  std::vector<char> zeros(byteCount, '\0');
  file.write(zeros.data(), static_cast<std::streamsize>(zeros.size()));
  if (!file) {
    throw std::runtime_error("cannot overwrite bytes of " + path);
  }
}

std::unique_ptr<LoopDevice> LoopDevice::attach(const std::string& imagePath, std::uint64_t blockSize) {
  ProcessResult result =
      runProcess({"losetup", "--find", "--show", "--sector-size", std::to_string(blockSize), imagePath});
  if (result.exitCode != 0) {
    return nullptr;
  }
  // Cuts the trailing newline: "/dev/loop7\n" gives "/dev/loop7".
  return std::make_unique<LoopDevice>(result.out.substr(0, result.out.find_last_not_of('\n') + 1));
}

LoopDevice::~LoopDevice() {
  runProcess({"losetup", "--detach", path});
}

void writeLayout(const std::string& target, const std::string& sfdiskScript,
                 const std::vector<std::vector<std::string>>& commands) {
  if (!sfdiskScript.empty()) {
    runChecked({"sfdisk", "--quiet", "--no-reread", "--no-tell-kernel", target}, sfdiskScript);
  }
  // Each command is copied because its "{}" arguments are replaced; only a whole argument matches.
  for (std::vector<std::string> command : commands) {
    for (std::string& arg : command) {
      arg = arg == "{}" ? target : arg;
    }
    runChecked(command);
  }
}

void copyInto(const std::string& image, std::uint64_t offsetBytes, const std::string& volume) {
  // seek counts blocks of 512 bytes, so offset 1048576 becomes 2048 and offsets must be multiples
  // of 512. notrunc keeps what follows the volume; sparse skips zero blocks, so the destination
  // must already be zero there.
  runChecked({"dd", "if=" + volume, "of=" + image, "bs=512", "seek=" + std::to_string(offsetBytes / 512),
              "conv=notrunc,sparse", "status=none"});
}

void formatAt(const std::string& image, std::uint64_t offsetBytes, std::uint64_t sizeBytes,
              const std::vector<std::string>& mkfs) {
  std::string volume = image + ".volume";
  makeZeroFile(volume, sizeBytes);
  writeLayout(volume, "", {mkfs});
  copyInto(image, offsetBytes, volume);
  std::filesystem::remove(volume);
}

nlohmann::ordered_json sfdiskTable(const std::string& target, const std::string& nestedLabel) {
  std::vector<std::string> argv{"sfdisk", "--json"};
  if (!nestedLabel.empty()) {
    argv.insert(argv.end(), {"--label-nested", nestedLabel});
  }
  argv.push_back(target);
  return nlohmann::ordered_json::parse(runChecked(argv)).at("partitiontable");
}

}  // namespace tool_test
