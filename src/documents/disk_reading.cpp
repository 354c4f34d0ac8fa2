// Reading a disk through one open handle, by the raw reader or beside the system's reader.
#include "disk_reading.h"

#include "boot_sector_source.h"
#include "drive_path.h"
#include "gpt_header_source.h"
#include "missing_table_reason.h"
#include "open_disk.h"

#include <tavo/volumes.h>

namespace quarn::documents {
namespace {

constexpr const char* kRawReader = "raw";
constexpr const char* kSystemReader = "os";

std::unique_ptr<PartitionContents> probed(tavo::IInStream& disk, quarn::IPartitionTableReader& reader,
                                          std::vector<std::string>& warnings) {
  return std::make_unique<PartitionContents>(probePartitions(disk, reader, warnings));
}

// Why the system's layout lacks a table that the raw reader reads from the same disk, a line for each; the raw
// reader reads the disk only when the layout lacks a table.
std::vector<std::string> missingTables(quarn::IPartitionTableReader& system, const OpenDisk& disk,
                                       const quarn::LayoutFindings& findings) {
  if (system.getMBRTable() && system.getGPTTable()) {
    return {};
  }
  tavo::P<quarn::CPartitionTableReader_Own> raw(new quarn::CPartitionTableReader_Own());
  disk.stream->setPosition(0);
  raw->readFromStream(*disk.stream, *disk.geometry);
  return missingTableReasons(system, *raw, findings);
}

tavo::P<quarn::CGPTHeader> gptHeaderOf(quarn::IPartitionTableReader& reader, const OpenDisk& disk) {
  return reader.getGPTTable() ? loadedGPTHeader(*disk.stream, *disk.geometry) : tavo::P<quarn::CGPTHeader>();
}

// A disk without a table may hold one volume from block 0 on.
void takeWholeDiskVolume(DiskSource& source, const OpenDisk& disk) {
  WholeDiskVolume volume = wholeDiskVolume(*disk.stream, *disk.geometry);
  source.volumeBootSector = volume.bootSectorFamily;
  source.volumeFileSystem = volume.fileSystem;
}

}  // namespace

DiskReading readDiskRaw(const std::string& path, std::uint64_t blockSize, bool probe) {
  tavo::P<quarn::CPartitionTableReader_Own> reader(new quarn::CPartitionTableReader_Own());
  // The check below takes the primary array's CRC from the reader's own read of it.
  reader->setEntryArrayCRCTaken(true);
  OpenDisk disk = openDisk(path, blockSize);
  reader->readFromStream(*disk.stream, *disk.geometry);
  // An image without a whole block reads as no table.
  requireBlocks(path, *disk.geometry);
  DiskReading reading{reader, DiskSource{kRawReader, std::string(), std::string()}, nullptr,
                      checkDisk(disk, reader->getGPTTable()), {}};
  if (!reader->getDefaultTable()) {
    takeWholeDiskVolume(reading.source, disk);
  } else if (probe) {
    // The probe reads each partition's sectors once, and none that the reader or the check read.
    disk.stream->stopKeeping();
    reading.contents = probed(*disk.stream, *reader, reading.warnings);
  }
  reading.source.contents = reading.contents.get();
  reading.source.gptHeader = gptHeaderOf(*reader, disk);
  return reading;
}

DiskReading readDiskFromSystem(const std::string& path, bool probe,
                               const std::function<tavo::P<quarn::CVolumeDiskExtents>()>& mapVolumes) {
  OpenDisk disk = openDisk(path, 0);
  requireBlocks(path, *disk.geometry);
  tavo::String drivePath = drivePathOf(*disk.device);
  tavo::P<quarn::CVolumeDiskExtents> volumeMap = mapVolumes();
  tavo::P<quarn::IPartitionTableReader> reader = quarn::IPartitionTableReader::newPartitionTableReader(volumeMap.get());
  reader->readFromDisk(drivePath);
  DiskReading reading{reader,
                      DiskSource{kSystemReader, shownDrivePath(drivePath), tavo::getHostDevicePath(drivePath).toUTF8()},
                      nullptr, tavo::P<quarn::LayoutFindings>(), {}};
  std::vector<std::string> probeWarnings;
  if (probe) {
    reading.contents = probed(*disk.stream, *reader, probeWarnings);
    reading.source.contents = reading.contents.get();
  }
  if (!reader->getDefaultTable()) {
    takeWholeDiskVolume(reading.source, disk);
  }
  reading.source.gptHeader = gptHeaderOf(*reader, disk);
  reading.findings = checkDisk(disk);
  reading.warnings = missingTables(*reader, disk, *reading.findings);
  reading.warnings.insert(reading.warnings.end(), probeWarnings.begin(), probeWarnings.end());
  return reading;
}

}  // namespace quarn::documents
