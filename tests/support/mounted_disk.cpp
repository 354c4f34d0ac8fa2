// MountedDisk: sfdisk lays out the image, losetup shows it whole and per partition, MountedVolume makes and mounts
// the file systems, blkid reports on them.
#include "support/mounted_disk.h"

#include "support/host_shell.h"
#include "support/sfdisk_listing.h"

#include <cctype>
#include <sstream>

namespace quarn_test {
namespace {

constexpr std::uint64_t kImageBytes = 160ull * 1024 * 1024;

const char kLayoutScript[] =
    "label: dos\\n"
    "start=2048, size=48MiB, type=7\\n"
    "size=48MiB, type=7\\n"
    "size=48MiB, type=83\\n";

std::map<std::string, std::string> blkidProbe(const std::string& device) {
  std::istringstream lines(runCommand("blkid --probe --output export '" + device + "'"));
  std::map<std::string, std::string> values;
  for (std::string line; std::getline(lines, line);) {
    std::size_t equals = line.find('=');
    if (equals == std::string::npos) {
      continue;
    }
    // The export form escapes blanks and other special characters with a backslash.
    std::string value;
    for (std::size_t i = equals + 1; i < line.size(); ++i) {
      if (line[i] == '\\' && i + 1 < line.size()) {
        ++i;
      }
      value += line[i];
    }
    values[line.substr(0, equals)] = value;
  }
  return values;
}

}  // namespace

std::string MountedPartition::mountPoint() const {
  return volume->getMountPoint();
}

std::string MountedPartition::rootPath() const {
  return volume->getMountPoint() + "/";
}

// exFAT's UUID is its serial already; NTFS's is the 64-bit serial, whose low half the system reports; ext4 has no
// such serial.
std::string MountedPartition::serial() const {
  if (fileSystem == MountedFileSystem::Ext4) {
    return std::string();
  }
  std::string hex;
  for (char digit : probed.at("UUID")) {
    if (std::isxdigit(static_cast<unsigned char>(digit))) {
      hex += static_cast<char>(std::toupper(static_cast<unsigned char>(digit)));
    }
  }
  std::string serial = fileSystem == MountedFileSystem::NTFS ? hex.substr(hex.size() - 8) : hex.substr(0, 8);
  return serial.substr(0, 4) + "-" + serial.substr(4);
}

MountedDisk::MountedDisk() {
  for (const char* tool : {"sfdisk", "blkid"}) {
    if (!hasTool(tool)) {
      skipReason = missingToolReason(tool);
      return;
    }
  }
  std::string image = scratch.getFilePath("volumes.img");
  makeSparseFile(image, kImageBytes);
  runCommand(std::string("printf '") + kLayoutScript + "' | sfdisk --quiet '" + image + "'");
  nlohmann::json listed = sfdiskListing(image)["partitions"];
  drive = std::make_unique<LoopDevice>(image);
  if (!drive->isAttached()) {
    skipReason = drive->getSkipReason();
    return;
  }
  const struct {
    MountedFileSystem fileSystem;
    const char* label;
    const char* systemName;
  } rows[] = {{MountedFileSystem::ExFAT, "QEXFAT", "exFAT"},
              {MountedFileSystem::NTFS, "Quarn NTFS", "NTFS"},
              {MountedFileSystem::Ext4, "quarn-ext4", "ext4"}};
  for (std::size_t i = 0; i < 3 && skipReason.empty(); ++i) {
    addPartition(image, MountedPartition{rows[i].fileSystem, rows[i].label, rows[i].systemName,
                                         listed.at(i)["start"].get<std::uint64_t>(),
                                         listed.at(i)["size"].get<std::uint64_t>(), nullptr, nullptr, {}});
  }
}

void MountedDisk::addPartition(const std::string& image, MountedPartition partition) {
  partition.window = std::make_unique<LoopDevice>(
      image, LoopWindow{partition.start * kBlockSize, partition.length * kBlockSize});
  if (!partition.window->isAttached()) {
    skipReason = partition.window->getSkipReason();
    return;
  }
  partition.volume = std::make_unique<MountedVolume>(partition.window->getPath(), partition.fileSystem,
                                                     partition.label);
  if (!partition.volume->isMounted()) {
    skipReason = partition.volume->getSkipReason();
    return;
  }
  partition.probed = blkidProbe(partition.window->getPath());
  partitions.push_back(std::move(partition));
}

// Unmounted before their loop devices go, and all of them before the drive and the image.
MountedDisk::~MountedDisk() {
  while (!partitions.empty()) {
    partitions.pop_back();
  }
}

}  // namespace quarn_test
