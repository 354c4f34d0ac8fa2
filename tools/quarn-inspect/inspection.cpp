// The runs of the tool: a disk through the raw reader or the system's, the layout check alone, the drives, or a
// volume's boot sector; each report written in the form the options ask for.
#include "inspection.h"

#include "boot_sector_report.h"
#include "boot_sector_source.h"
#include "disk_reading.h"
#include "disk_report_text.h"
#include "drive_listing.h"
#include "drive_listing_report.h"
#include "findings_json.h"
#include "findings_report.h"
#include "layout_documents.h"
#include "map_input.h"
#include "map_terminal.h"
#include "path_kind.h"
#include "svg_report.h"
#include "terminal_style.h"
#include "volume_map.h"

#include <tavo/errors.h>

#include <cerrno>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

namespace quarn_inspect {

using namespace quarn::documents;

namespace {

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

TextLayout textLayoutOf(const Options& options) {
  TerminalStyle style = terminalStyleOfStandardOutput();
  return TextLayout{options.columns, style.terminal, static_cast<std::size_t>(style.width)};
}

// The layout, then the check's findings: in the document with --json, else on standard error after everything
// standard output shows. The reading's warnings follow standard output on standard error, before the findings.
void writeDisk(const Options& options, const DiskReading& reading) {
  quarn::IPartitionTableReader& reader = *reading.reader;
  bool svgOnStandardOutput = options.svg && options.svgPath == kStandardOutput;
  if (options.json) {
    std::cout << layoutDocument(options.path, reading);
  } else if (!svgOnStandardOutput) {
    writeDiskText(std::cout, options.path, reading.source, reader, textLayoutOf(options));
  }
  if (options.map) {
    std::cout << '\n';
    writeMapText(std::cout, mapInputOf(reader), terminalStyleOfStandardOutput());
  }
  if (svgOnStandardOutput) {
    writeMapSvg(std::cout, options.path, mapInputOf(reader));
  } else if (options.svg) {
    writeMapSvgFile(options.svgPath, options.path, mapInputOf(reader));
  }
  requireWrittenOutput();
  for (const std::string& warning : reading.warnings) {
    std::cerr << "quarn-inspect: warning: " << warning << '\n';
  }
  if (!options.json) {
    writeFindingsText(std::cerr, "quarn-inspect: ", *reading.findings);
  }
}

// Only the check, which reads on where a reader gives up (both GPT headers damaged); exit 3 when it finds an error.
// With --os too it examines the disk at the geometry its device reports, as the system's reader reads it.
int inspectLayoutCheck(const Options& options) {
  LayoutCheck check = checkLayout(options.path, options.blockSize);
  if (options.json) {
    std::cout << check.document;
  } else {
    writeFindingsText(std::cout, "", *check.findings);
  }
  return hasErrorFinding(*check.findings) ? kExitLayoutError : kExitSuccess;
}

void inspectDrives(const Options& options) {
  tavo::P<quarn::CVolumeDiskExtents> volumeMap = mapMountedVolumes(std::cerr);
  std::vector<DriveListing> drives = listDrives(*volumeMap);
  if (options.json) {
    writeDrivesJson(std::cout, drives);
  } else {
    TerminalStyle style = terminalStyleOfStandardOutput();
    writeDrivesText(std::cout, drives, style.terminal ? static_cast<std::size_t>(style.width) : 0);
  }
}

void inspectBootSector(const Options& options) {
  BootSectorValues values = readBootSectorValues(options.path, options.partition);
  if (options.json) {
    writeBootSectorJson(std::cout, options.path, values);
  } else {
    writeBootSectorText(std::cout, options.path, values);
  }
}

int inspectWithoutFlush(const Options& options) {
  if (options.drives) {
    inspectDrives(options);
    return kExitSuccess;
  }
  requireDiskOrImage(options.path, options.bootSector);
  if (options.bootSector) {
    inspectBootSector(options);
  } else if (options.check) {
    return inspectLayoutCheck(options);
  } else if (options.system) {
    writeDisk(options, readDiskFromSystem(options.path, !options.noProbe,
                                          []() { return mapMountedVolumes(std::cerr); }));
  } else {
    writeDisk(options, readDiskRaw(options.path, options.blockSize, !options.noProbe));
  }
  return kExitSuccess;
}

}  // namespace

int inspect(const Options& options) {
  int exitCode = inspectWithoutFlush(options);
  requireWrittenOutput();
  return exitCode;
}

}  // namespace quarn_inspect
