// The drive listing's text table and JSON document.
#include "drive_listing_report.h"

#include "json_text.h"
#include "terminal_text.h"
#include "text_table.h"

#include <string>

namespace quarn_inspect {

using namespace quarn::documents;
namespace {

// The places of the columns below, which the fit names; the numbers and the serial are never cut.
enum DriveVolumeColumn : std::size_t { Start, End, Length, Size, FileSystem, Label, Serial, MountedAt, Device, Volume };

const std::vector<Column> kDriveVolumeColumns{
    {"START", true},
    {"END", true},
    {"LENGTH", true},
    {"SIZE", true},
    {"FILE SYSTEM", false, kNarrowestText},
    {"LABEL", false, kNarrowestText},
    {"SERIAL", false},
    {"MOUNTED AT", false, kNarrowestText},
    {"DEVICE", false, kNarrowestText},
    {"VOLUME", false, kNarrowestText}};

// On a terminal the table makes room as the disk's table does: the empty columns go first, then the identifiers
// and numbers that other cells already tell (the volume's identifier, its device, its serial, the length that start
// and end give), then long cells are cut, then the label and the file system. Where each volume lies and where it
// is mounted always stay.
TableFit fitOf(std::size_t terminalWidth) {
  TableFit fit;
  if (terminalWidth == 0) {
    return fit;
  }
  fit.width = terminalWidth;
  fit.dropEmptyColumns = true;
  fit.droppedFirst = {Volume, Device, Serial, Length};
  fit.droppedLast = {Label, FileSystem};
  return fit;
}

// Paths, shown with escapes as every path the tool prints.
std::string mountPointsText(const std::vector<std::string>& mountPoints) {
  std::string text;
  for (const std::string& mountPoint : mountPoints) {
    text += (text.empty() ? "" : ", ") + escapedForTerminal(mountPoint);
  }
  return text;
}

Row rowOf(const VolumeExtentListing& extent) {
  return Row{decimal(extent.start),
             lastBlock(extent.start, extent.length),
             decimal(extent.length),
             humanSize(extent.length, extent.blockSize),
             shownInTable(extent.volume.fileSystem),
             shownInTable(extent.volume.label),
             shownInTable(extent.volume.serialNumber),
             mountPointsText(extent.volume.mountPoints),
             escapedForTerminal(extent.volume.device),
             shownInTable(extent.volume.id)};
}

}  // namespace

void writeDrivesText(std::ostream& out, const std::vector<DriveListing>& drives, std::size_t terminalWidth) {
  if (drives.empty()) {
    out << "No mounted volume lies on a drive.\n";
    return;
  }
  const char* separator = "";
  for (const DriveListing& drive : drives) {
    std::string device = drive.device.empty() ? std::string() : " (" + escapedForTerminal(drive.device) + ")";
    out << separator << "Drive " << escapedForTerminal(drive.path) << device << ": " << geometryText(drive.geometry)
        << '\n';
    writeAlignedTable(
        out, kDriveVolumeColumns,
        [&drive](auto visit) {
          for (const VolumeExtentListing& extent : drive.volumes) {
            visit(rowOf(extent));
          }
        },
        fitOf(terminalWidth));
    separator = "\n";
  }
}

void writeDrivesJson(std::ostream& out, const std::vector<DriveListing>& drives) {
  Json list = Json::array();
  for (const DriveListing& drive : drives) {
    Json volumes = Json::array();
    for (const VolumeExtentListing& extent : drive.volumes) {
      Json volume;
      volume["id"] = extent.volume.id;
      volume["device_path"] = extent.volume.devicePath;
      volume["device"] = extent.volume.device;
      volume["file_system"] = extent.volume.fileSystem;
      volume["label"] = extent.volume.label;
      volume["serial_number"] = extent.volume.serialNumber;
      volume["mount_points"] = extent.volume.mountPoints;
      volumes.push_back(Json{
          {"start", extent.start}, {"length", extent.length}, {"block_size", extent.blockSize}, {"volume", volume}});
    }
    list.push_back(Json{{"path", drive.path},
                        {"device", drive.device},
                        {"geometry", geometryJson(drive.geometry)},
                        {"volumes", volumes}});
  }
  out << dumped(Json{{"drives", list}, {"schema_version", kSchemaVersion}}) << '\n';
}

}  // namespace quarn_inspect
