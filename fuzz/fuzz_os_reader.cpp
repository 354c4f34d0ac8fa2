// Fuzz target: the reader that takes the layout from the operating system, over a simulated disk whose drive
// layout answer is raw input bytes. The first byte picks the block size (512 or 4096); the next four give the
// length of the layout answer that follows; the rest is the disk's image, where a GPT layout's headers are read.
// One volume lies on bytes 32 KiB to 64 KiB of the disk, so that the volume lookup finds something to enrich.
#include "fuzz_input.h"

#include <quarn/partitions.h>
#include <quarn/readers.h>
#include <quarn/volumes.h>

#include <tavo/errors.h>
#include <tavo/log.h>

#include <winapi/sim.h>
#include <winapi/winapi.h>

#include <algorithm>

namespace {

namespace sim = quarn_winapi::sim;

const WCHAR kDrivePath[] = WINAPI_TEXT("\\\\.\\PhysicalDrive4242");
const WCHAR kVolumeName[] = WINAPI_TEXT("\\\\?\\Volume{f0220000-0000-0000-0000-000000000001}\\");

tavo::String textOf(const WCHAR* text) {
  std::u16string units = quarn_winapi::toU16String(text, std::char_traits<WCHAR>::length(text));
  return tavo::String::fromUTF16(units.data(), units.size());
}

// The map with the one volume, made once; the disk it lies on is registered anew for every input.
constexpr std::size_t kMinImageBytes = 64 * 1024;

quarn::CVolumeDiskExtents* volumeMap() {
  static tavo::P<quarn::CVolumeDiskExtents> map = [] {
    tavo::setLogSink([](const tavo::CError&, const tavo::String&, const tavo::String&) {});
    sim::Volume volume;
    volume.name = kVolumeName;
    volume.device.image.resize(4096);
    DISK_EXTENT extent{};
    extent.DiskNumber = 4242;
    extent.StartingOffset.QuadPart = kMinImageBytes / 2;
    extent.ExtentLength.QuadPart = kMinImageBytes / 2;
    volume.device.volumeExtents = {extent};
    volume.fileSystem = WINAPI_TEXT("NTFS");
    volume.label = WINAPI_TEXT("FUZZ");
    volume.mountPoints = {WINAPI_TEXT("Z:\\")};
    sim::registerVolume(volume);
    sim::Disk disk;
    disk.image.resize(kMinImageBytes);
    sim::registerDisk(kDrivePath, disk);
    tavo::P<quarn::CVolumeDiskExtents> made(new quarn::CVolumeDiskExtents());
    made->addFromVolume(tavo::CVolumePointer(tavo::CVolumeID(textOf(kVolumeName))));
    return made;
  }();
  return map.get();
}

void walk(quarn::CPartitionTable& table) {
  tavo::P<tavo::ITEnum<tavo::P<quarn::CDiskExtent>>> extents = table.getDiskExtents();
  while (extents->next()) {
    tavo::P<quarn::CDiskExtent> extent = extents->current();
    (void)extent->getEnd();
    if (tavo::P<quarn::CPartition> partition = extent.cast<quarn::CPartition>()) {
      (void)partition->getOSDisplayName().toUTF8();
      (void)partition->getVolumeLabel().toUTF8();
    }
    if (tavo::P<quarn::CGPTPartition> gpt = extent.cast<quarn::CGPTPartition>()) {
      (void)gpt->getGPTName().toUTF8();
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  quarn::CVolumeDiskExtents* map = volumeMap();
  fuzz::Input input(data, size);
  std::uint8_t mode = input.takeByte();
  std::uint32_t layoutBytes = 0;
  for (int i = 0; i < 4; ++i) {
    layoutBytes |= static_cast<std::uint32_t>(input.takeByte()) << (8 * i);
  }
  tavo::TBuffer<unsigned char> rest = input.rest();
  std::size_t layoutSize = std::min<std::size_t>(layoutBytes, rest.getUsed());

  sim::Disk disk;
  disk.bytesPerSector = (mode & 1) != 0 ? 4096 : 512;
  disk.driveLayout.assign(rest.getData(), rest.getData() + layoutSize);
  disk.image.assign(rest.getData() + layoutSize, rest.getData() + rest.getUsed());
  // The volume's blocks lie on the disk whatever the image's size.
  disk.image.resize(std::max(disk.image.size(), kMinImageBytes));
  sim::registerDisk(kDrivePath, disk);

  tavo::P<quarn::CPartitionTableReader_Windows> reader(new quarn::CPartitionTableReader_Windows(map));
  try {
    reader->readFromDisk(textOf(kDrivePath));
  } catch (const tavo::CError&) {
    return 0;
  }
  if (tavo::P<quarn::CPartitionTable> table = reader->getDefaultTable()) {
    walk(*table);
  }
  return 0;
}
