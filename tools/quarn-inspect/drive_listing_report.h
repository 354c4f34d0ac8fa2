// The drive listing, for people and as a JSON document.
#pragma once

#include "drive_listing.h"

#include <cstddef>
#include <ostream>
#include <vector>

namespace quarn_inspect {

// Each drive with its geometry and a row per volume extent; on a terminal (terminalWidth not 0) each table is fitted
// to its width.
void writeDrivesText(std::ostream& out, const std::vector<DriveListing>& drives, std::size_t terminalWidth = 0);

// {"drives": [{"path", "device", "geometry", "volumes": [{"start", "length", "block_size", "volume": {"id",
// "device_path", "device", "file_system", "label", "serial_number", "mount_points"}}]}], "schema_version"}, in
// listing order; "device" is the host's own device path, "" where there is none.
void writeDrivesJson(std::ostream& out, const std::vector<DriveListing>& drives);

}  // namespace quarn_inspect
