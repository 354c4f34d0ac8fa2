// A simulated NTFS-like volume with every piece of information set, for the volume service tests.
#pragma once

#include <winapi/sim.h>

#include <cstddef>
#include <string>

namespace tavo_test {

namespace sim = quarn_winapi::sim;

// "\\?\Volume{<tag padded to a GUID>}\"
inline WideString volumeName(const WideString& tag) {
  return WINAPI_TEXT("\\\\?\\Volume{") + tag + WINAPI_TEXT("-0000-0000-0000-000000000000}\\");
}

inline sim::Volume makeVolume(const WideString& name, std::size_t imageBytes = 0) {
  sim::Volume volume;
  volume.name = name;
  volume.device.image.resize(imageBytes);
  for (std::size_t index = 0; index < imageBytes; ++index) {
    volume.device.image[index] = static_cast<unsigned char>(index * 7 + index / 256);
  }
  volume.fileSystem = WINAPI_TEXT("NTFS");
  volume.label = WINAPI_TEXT("DATA");
  volume.serialNumber = 0x1A2B3C4D;
  volume.mountPoints = {WINAPI_TEXT("E:\\"), WINAPI_TEXT("/mnt/data/")};
  volume.sectorsPerCluster = 8;
  volume.bytesPerSector = 512;
  volume.totalClusters = 2621440;
  volume.freeClusters = 1000;
  volume.totalBytes = 10737418240ull;
  volume.freeBytes = 4096000;
  return volume;
}

}  // namespace tavo_test
