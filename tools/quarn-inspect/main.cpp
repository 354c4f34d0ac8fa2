// quarn-inspect: prints the partition tables of a disk image or device, the drives that hold mounted volumes, or
// the boot sector values of a volume.
#include "drive_listing.h"
#include "drive_path.h"
#include "findings_report.h"
#include "image_probe.h"
#include "json_report.h"
#include "kept_reads_stream.h"
#include "map_input.h"
#include "map_terminal.h"
#include "missing_table_reason.h"
#include "path_kind.h"
#include "svg_report.h"
#include "terminal_text.h"
#include "text_report.h"
#include "volume_map.h"

#include <quarn/extents.h>
#include <quarn/layout_check.h>
#include <quarn/readers.h>
#include <quarn/stream_geometry.h>
#include <quarn/version.h>
#include <quarn/volumes.h>

#include <tavo/disk_stream.h>
#include <tavo/errors.h>
#include <tavo/log.h>
#include <tavo/string.h>

#include <CLI/CLI.hpp>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <exception>
#include <iostream>
#include <string>
#include <vector>

namespace {

constexpr int kExitSuccess = 0;
constexpr int kExitError = 1;
constexpr int kExitUsage = 2;
// --check found a finding of severity error.
constexpr int kExitLayoutError = 3;
// Not an exit code: the command line asks for a disk, the drives or a boot sector to be read.
constexpr int kContinue = -1;
constexpr const char* kRawReader = "raw";
constexpr const char* kSystemReader = "os";
// The --svg file name that stands for standard output.
constexpr const char* kStandardOutput = "-";

struct Options {
  std::string path;
  bool json = false;
  bool bootSector = false;
  bool system = false;
  bool drives = false;
  bool check = false;
  bool map = false;
  bool svg = false;
  // Where the SVG map goes: a file, or standard output as "-".
  std::string svgPath;
  // 0: the block size the library finds, the image's own or the device's.
  std::uint64_t blockSize = 0;
  // --no-probe: the partitions' file systems are not read.
  bool noProbe = false;
  // --partition: the entry number of the partition whose boot sector --boot-sector reads; 0 for the whole path.
  unsigned partition = 0;
};

// A disk needs one whole block to be read at all. A device without one has nothing attached, as a loop device
// without a backing file: its own path says which, not the drive path the system knows it by.
void requireBlocks(const std::string& path, const quarn::CDiskGeometry& geometry) {
  if (geometry.getLength() != 0) {
    return;
  }
  if (quarn_inspect::isDevicePath(path)) {
    throw tavo::CError(tavo::String(path) + " has no medium: the device holds no block");
  }
  throw tavo::CError("the image is smaller than one block of " + tavo::String::fromUInt64(geometry.getBlockSize()) +
                     " bytes");
}

// The geometry of the disk at path, as the library reads it; a disk without a block has none to read.
tavo::P<quarn::CDiskGeometry> requireDisk(const std::string& path) {
  tavo::P<quarn::CDiskGeometry> geometry = quarn::CDiskGeometry::readFromDisk(tavo::String(path));
  requireBlocks(path, *geometry);
  return geometry;
}

// A disk read through one handle for the whole run: the reader, the check and the probe share it, so that the disk
// is opened once, a block device keeps its cache from one of them to the next (its last close drops it), and what
// the check reads again after the reader comes from memory.
struct OpenDisk {
  tavo::P<tavo::CDiskStream> device;
  tavo::P<quarn_inspect::KeptReadsStream> stream;
  tavo::P<quarn::CDiskGeometry> geometry;
};

// The disk at path with the geometry its device reports, or an image file read at the block size given on the
// command line (blockSize not 0) in place of the one the library finds. An image without a whole block reads as
// no table, so callers may require one before or after the reader has run.
OpenDisk openDisk(const std::string& path, std::uint64_t blockSize) {
  tavo::P<tavo::CDiskStream> device(new tavo::CDiskStream(tavo::String(path), tavo::IIOStream::ACCESS_READ, false));
  tavo::P<quarn_inspect::KeptReadsStream> stream(new quarn_inspect::KeptReadsStream(*device));
  if (blockSize == 0) {
    return OpenDisk{device, stream, quarn::geometryOfStream(*device)};
  }
  return OpenDisk{device, stream, new quarn::CDiskGeometry(device->getLength() / blockSize, blockSize)};
}

tavo::P<quarn::LayoutFindings> checkDisk(const OpenDisk& disk) {
  tavo::P<quarn::CLayoutCheck> check(new quarn::CLayoutCheck());
  return check->examineStream(*disk.stream, *disk.geometry);
}

tavo::P<quarn::LayoutFindings> checkDevice(const tavo::String& path) {
  tavo::P<quarn::CLayoutCheck> check(new quarn::CLayoutCheck());
  return check->examineDisk(path);
}

// Output is buffered, so a full disk or a closed pipe may show only when it is flushed.
void requireWrittenOutput() {
  errno = 0;
  std::cout.flush();
  if (!std::cout) {
    int cause = errno;
    throw tavo::CError(std::string("could not write the output") +
                       (cause != 0 ? std::string(": ") + std::strerror(cause) : std::string()));
  }
}

// The layout, then the check's findings: in the document with --json, else on standard error after everything
// standard output shows. Each of warnings follows standard output on standard error, before the findings.
void writeDisk(const Options& options, const quarn_inspect::DiskSource& source, quarn::IPartitionTableReader& reader,
               const quarn::LayoutFindings& findings, const std::vector<std::string>& warnings) {
  bool svgOnStandardOutput = options.svg && options.svgPath == kStandardOutput;
  if (options.json) {
    quarn_inspect::writeDiskJson(std::cout, options.path, source, reader, findings);
  } else if (!svgOnStandardOutput) {
    quarn_inspect::writeDiskText(std::cout, options.path, source, reader);
  }
  if (options.map) {
    std::cout << '\n';
    quarn_inspect::writeMapText(std::cout, quarn_inspect::mapInputOf(reader),
                                quarn_inspect::terminalStyleOfStandardOutput());
  }
  if (svgOnStandardOutput) {
    quarn_inspect::writeMapSvg(std::cout, options.path, quarn_inspect::mapInputOf(reader));
  } else if (options.svg) {
    quarn_inspect::writeMapSvgFile(options.svgPath, options.path, quarn_inspect::mapInputOf(reader));
  }
  requireWrittenOutput();
  for (const std::string& warning : warnings) {
    std::cerr << "quarn-inspect: warning: " << warning << '\n';
  }
  if (!options.json) {
    quarn_inspect::writeFindingsText(std::cerr, "quarn-inspect: ", findings);
  }
}

void inspectDiskRaw(const Options& options) {
  tavo::P<quarn::CPartitionTableReader_Own> reader(new quarn::CPartitionTableReader_Own());
  OpenDisk disk = openDisk(options.path, options.blockSize);
  reader->readFromStream(*disk.stream, *disk.geometry);
  requireBlocks(options.path, *disk.geometry);
  tavo::P<quarn::LayoutFindings> findings = checkDisk(disk);
  // A disk without a table may be one volume over the whole disk, whose boot sector is then worth pointing to.
  quarn_inspect::DiskSource source{kRawReader, std::string(), std::string()};
  quarn_inspect::PartitionContents contents;
  if (!reader->getDefaultTable()) {
    source.volumeBootSector = quarn_inspect::volumeBootSectorName(*disk.stream);
  } else if (!options.noProbe) {
    // The probe reads each partition's sectors once, and none that the reader or the check read.
    disk.stream->stopKeeping();
    contents = quarn_inspect::probePartitions(*disk.stream, *reader);
  }
  source.contents = options.noProbe ? nullptr : &contents;
  writeDisk(options, source, *reader, *findings, {});
}

// Only the check, which reads on where a reader gives up (both GPT headers damaged); exit 3 when it finds an error.
int inspectLayoutCheck(const Options& options) {
  tavo::P<quarn::LayoutFindings> findings;
  if (options.system) {
    // The check finds nothing wrong on an empty device, which has no disk to check at all.
    requireDisk(options.path);
    findings = checkDevice(quarn_inspect::drivePathOf(tavo::String(options.path)));
  } else {
    OpenDisk disk = openDisk(options.path, options.blockSize);
    requireBlocks(options.path, *disk.geometry);
    findings = checkDisk(disk);
  }
  if (options.json) {
    quarn_inspect::writeFindingsDocument(std::cout, options.path, *findings);
  } else {
    quarn_inspect::writeFindingsText(std::cout, "", *findings);
  }
  return quarn_inspect::hasErrorFinding(*findings) ? kExitLayoutError : kExitSuccess;
}

// Why the system's layout lacks a table that the raw reader reads from the same disk, a line for each; the raw
// reader reads the disk only when the layout lacks a table.
std::vector<std::string> missingTableReasons(quarn::IPartitionTableReader& system, const OpenDisk& disk,
                                             const quarn::LayoutFindings& findings) {
  if (system.getMBRTable() && system.getGPTTable()) {
    return {};
  }
  tavo::P<quarn::CPartitionTableReader_Own> raw(new quarn::CPartitionTableReader_Own());
  disk.stream->setPosition(0);
  raw->readFromStream(*disk.stream, *disk.geometry);
  return quarn_inspect::missingTableReasons(system, *raw, findings);
}

// The layout as the system reports it, read under the drive path that the volume map knows the disk by. A path
// that opens nothing fails before the volumes are mapped.
void inspectDiskFromSystem(const Options& options) {
  requireDisk(options.path);
  tavo::String drivePath = quarn_inspect::drivePathOf(tavo::String(options.path));
  tavo::P<quarn::CVolumeDiskExtents> volumeMap = quarn_inspect::mapMountedVolumes(std::cerr);
  tavo::P<quarn::IPartitionTableReader> reader = quarn::IPartitionTableReader::newPartitionTableReader(volumeMap.get());
  reader->readFromDisk(drivePath);
  quarn_inspect::DiskSource source{kSystemReader, quarn_inspect::shownDrivePath(drivePath),
                                   tavo::getHostDevicePath(drivePath).toUTF8()};
  // The probe and the check read the drive through one handle of their own.
  OpenDisk disk = openDisk(drivePath.toUTF8(), 0);
  quarn_inspect::PartitionContents contents;
  if (!options.noProbe) {
    contents = quarn_inspect::probePartitions(*disk.stream, *reader);
    source.contents = &contents;
  }
  tavo::P<quarn::LayoutFindings> findings = checkDisk(disk);
  writeDisk(options, source, *reader, *findings, missingTableReasons(*reader, disk, *findings));
}

void inspectDrives(const Options& options) {
  tavo::P<quarn::CVolumeDiskExtents> volumeMap = quarn_inspect::mapMountedVolumes(std::cerr);
  std::vector<quarn_inspect::DriveListing> drives = quarn_inspect::listDrives(*volumeMap);
  if (options.json) {
    quarn_inspect::writeDrivesJson(std::cout, drives);
  } else {
    quarn_inspect::writeDrivesText(std::cout, drives);
  }
}

void inspectBootSector(const Options& options) {
  quarn_inspect::BootSectorValues values = quarn_inspect::readBootSectorValues(options.path, options.partition);
  if (options.json) {
    quarn_inspect::writeBootSectorJson(std::cout, options.path, values);
  } else {
    quarn_inspect::writeBootSectorText(std::cout, options.path, values);
  }
}

// Returns the exit code of a run that read what it was asked to.
int inspect(const Options& options) {
  if (!options.drives) {
    quarn_inspect::requireDiskOrImage(options.path, options.bootSector);
  }
  if (options.drives) {
    inspectDrives(options);
  } else if (options.bootSector) {
    inspectBootSector(options);
  } else if (options.check) {
    return inspectLayoutCheck(options);
  } else if (options.system) {
    inspectDiskFromSystem(options);
  } else {
    inspectDiskRaw(options);
  }
  return kExitSuccess;
}

void defineOptions(CLI::App& app, Options& options) {
  app.add_flag("--json", options.json, "Print a JSON document instead of a table");
  CLI::Option* blockSize =
      app.add_option("--block-size", options.blockSize,
                     "Block size of an image file in bytes (default: the library's, 4096 when the image holds a "
                     "GPT at that block size, else 512)")
          ->check(CLI::IsMember({512, 1024, 2048, 4096, 8192, 16384, 32768, 65536}));
  CLI::Option* bootSector =
      app.add_flag("--boot-sector", options.bootSector,
                   "Print the boot sector values of a volume: a mounted volume (its mount point or "
                   "\\\\?\\Volume{...}\\) as the system reports it, a FAT, exFAT or NTFS volume image or device from "
                   "its boot sector")
          ->excludes(blockSize);
  app.add_option("--partition", options.partition,
                 "With --boot-sector: read the boot sector of partition N of the disk image or device, numbered as "
                 "the table prints it (logical partitions from 5)")
      ->type_name("N")
      ->check(CLI::Range(1u, 0xFFFFFFFFu))
      ->needs(bootSector);
  CLI::Option* system =
      app.add_flag("--os", options.system,
                   "Read the layout as the system reports it, with logical partitions and the mounted volume on "
                   "each partition")
          ->excludes(blockSize)
          ->excludes(bootSector);
  app.add_flag("--drives", options.drives, "List every drive that holds a mounted volume, and where each volume lies")
      ->excludes(blockSize)
      ->excludes(bootSector)
      ->excludes(system);
  app.add_flag("--check", options.check,
               "Print only the findings of the layout check, one a line; exit 3 when any is an error. The map is "
               "drawn without --check, whose findings then follow the table")
      ->excludes(bootSector)
      ->excludes("--drives");
  app.add_flag("--map", options.map, "After the table, draw the default table's extents as a bar to scale")
      ->excludes("--json")
      ->excludes("--drives")
      ->excludes(bootSector)
      ->excludes("--check");
  app.add_flag("--no-probe", options.noProbe,
               "Do not read the partitions' own sectors for their file systems, labels and UUIDs")
      ->excludes("--drives")
      ->excludes(bootSector)
      ->excludes("--check");
  CLI::Option* svg =
      app.add_option("--svg", options.svgPath,
                     "Also write the map of the default table as an SVG picture to FILE; with FILE -, write only "
                     "the picture, to standard output")
          ->type_name("FILE")
          ->excludes("--drives")
          ->excludes(bootSector)
          ->excludes("--check");
  app.add_option("PATH", options.path,
                 "Disk image, block device, or \\\\.\\PhysicalDriveN; for --boot-sector also a mount point or a "
                 "volume identifier");
  app.set_version_flag("--version", std::string("quarn-inspect ") + QUARN_VERSION_STRING);
  app.callback([&options, svg]() {
    if (options.drives != options.path.empty()) {
      throw CLI::ValidationError("PATH", options.drives ? "is not taken by --drives, which lists every drive"
                                                        : "is required");
    }
    options.svg = svg->count() != 0;
    if (options.svg && options.svgPath.empty()) {
      throw CLI::ValidationError("--svg", "needs a file name, or - for standard output");
    }
    if (options.svg && options.svgPath == kStandardOutput && (options.map || options.json)) {
      throw CLI::ValidationError("--svg -", "writes the picture alone to standard output, without --map or --json");
    }
    // A device is read at the block size it reports, so a block size given for one would be silently ignored.
    if (options.blockSize != 0 && quarn_inspect::isDevicePath(options.path)) {
      throw CLI::ValidationError("--block-size", "applies to image files only; a device reports its own");
    }
  });
}

// A text on one line: a system message may carry line breaks of its own.
std::string oneLine(std::string text) {
  for (char& character : text) {
    if (character == '\n' || character == '\r') {
      character = ' ';
    }
  }
  return text;
}

void reportError(const std::string& message) {
  std::cerr << "quarn-inspect: " << quarn_inspect::escapedForTerminal(oneLine(message)) << std::endl;
}

// What the library logs and goes on without (a volume it cannot open, information it cannot read) is a warning.
void reportLoggedErrorsAsWarnings() {
  tavo::setLogSink([](const tavo::CError& error, const tavo::String& message, const tavo::String&) {
    std::cerr << "quarn-inspect: warning: " << quarn_inspect::escapedForTerminal(oneLine(message.toUTF8())) << ": "
              << quarn_inspect::escapedForTerminal(oneLine(error.toString().toUTF8())) << std::endl;
  });
}

// A lone PATH, the run that scripts repeat disk by disk: every option keeps its default, which no rule of the parser
// refuses, so the parser and its set-up (more work than reading a small disk) are spared.
bool isLonePath(int argc, char** argv) {
  return argc == 2 && argv[1][0] != '-' && argv[1][0] != '\0';
}

// Fills options from the command line; returns the exit code when the run ends here (help, version, misuse).
// The parser is gone before the disk is read, so that its memory serves the reading.
int parseCommandLine(int argc, char** argv, Options& options) {
  if (isLonePath(argc, argv)) {
    options.path = argv[1];
    return kContinue;
  }
  CLI::App app("Prints the partition tables of a disk image or device, the drives that hold mounted volumes, or "
               "the boot sector values of a volume.",
               "quarn-inspect");
  defineOptions(app, options);
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    int exitCode = app.exit(error);
    return exitCode == static_cast<int>(CLI::ExitCodes::Success) ? kExitSuccess : kExitUsage;
  }
  return kContinue;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  int exitCode = parseCommandLine(argc, argv, options);
  if (exitCode != kContinue) {
    return exitCode;
  }

  reportLoggedErrorsAsWarnings();
  try {
    exitCode = inspect(options);
    requireWrittenOutput();
  } catch (const tavo::CError& error) {
    reportError(error.toString().toUTF8());
    return kExitError;
  } catch (const std::exception& error) {
    reportError(error.what());
    return kExitError;
  }
  return exitCode;
}
