// The two documents of a disk: its layout with the check's findings, and the check's findings alone. The tool
// prints these bytes and the C interface hands them out, so the two cannot differ.
#pragma once

#include "disk_reading.h"

#include <quarn/layout_check.h>

#include <cstdint>
#include <string>

namespace quarn::documents {

// The layout document of a disk read as reading holds it, for the disk given as path.
std::string layoutDocument(const std::string& path, const DiskReading& reading);

struct LayoutCheck {
  tavo::P<quarn::LayoutFindings> findings;
  // {"path", "findings", "schema_version"}.
  std::string document;
};

// The layout check of the disk or image at path, read at blockSize when it is not 0. It reads on where a reader
// gives up (both GPT headers damaged).
LayoutCheck checkLayout(const std::string& path, std::uint64_t blockSize);

// The extents of every mounted volume; a volume that cannot be placed is logged and left out.
tavo::P<quarn::CVolumeDiskExtents> mountedVolumes();

}  // namespace quarn::documents
