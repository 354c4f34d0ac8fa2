// tavo::getHostDevicePath: the host's own device path beside the volume and drive names of a loop device, and the
// empty path where a name opens no host device.
#include <tavo/volumes.h>

#include "string_printer.h"
#include "support/loop_device.h"
#include "support/tool_image.h"
#include "support/wide_string.h"

#include <winapi/sim.h>

#include <gtest/gtest.h>

#include <string>

namespace {

std::string lowerCase(std::string text) {
  for (char& c : text) {
    c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  }
  return text;
}

TEST(HostDevicePath, NamesTheDeviceOfEachVolumeAndDriveNameAndNothingElse) {
  quarn_test::TempDirectory scratch;
  std::string image = scratch.getFilePath("disk.img");
  quarn_test::makeSparseFile(image, 1ull << 20);
  quarn_test::LoopDevice drive(image);
  QUARN_REQUIRE_LOOP_DEVICE(drive);
  std::string volume = drive.getVolumeName();

  struct Row {
    const char* name;
    std::string path;
    std::string device;
  };
  const Row rows[] = {
      {"a volume name", volume, drive.getPath()},
      {"a volume name without its backslash, in lower case", lowerCase(volume.substr(0, volume.size() - 1)),
       drive.getPath()},
      {"a drive path", drive.getPhysicalDrivePath(), drive.getPath()},
      {"a drive path in lower case", lowerCase(drive.getPhysicalDrivePath()), drive.getPath()},
      {"the drive path of no disk", "\\\\.\\PhysicalDrive0", ""},
      {"a host path", drive.getPath(), ""},
      {"a drive letter", "C:\\", ""},
      {"the volume name of a device that is not there", "\\\\?\\Volume{0FFFFFFF-0000-0000-0000-000000000000}\\", ""},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(tavo::getHostDevicePath(tavo::String(row.path)), tavo::String(row.device)) << row.name;
  }

  // A simulated disk takes the name from the host's: it is no host device.
  std::string drivePath = drive.getPhysicalDrivePath();
  quarn_winapi::sim::ScopedDisk simulated(quarn_test::wideString(tavo::String(drivePath)), quarn_winapi::sim::Disk{});
  EXPECT_EQ(tavo::getHostDevicePath(tavo::String(drivePath)), tavo::String());
}

}  // namespace
