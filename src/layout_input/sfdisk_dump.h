// The dump script that sfdisk -d prints, read into a layout script.
#pragma once

#include "layout_script.h"

#include <string>

namespace quarn::layout_input {

// Header lines (label, label-id, device, unit, first-lba, last-lba, table-length, sector-size), then a partition a
// line: "[device :] start=, size=, type=, uuid=, name=, attrs=, bootable". A partition's number comes from the
// digits that end its device path, else it follows the previous one (logical partitions from 5 after an extended
// one). Throws tavo::CError naming the line of the first fault.
LayoutScript parseSfdiskDump(const std::string& text);

}  // namespace quarn::layout_input
