// A disk read for its report: the layout from the raw reader or the system's, what lies on each partition, the
// layout check's findings, and the warnings that go with them.
#pragma once

#include "disk_source.h"
#include "partition_contents.h"

#include <quarn/layout_check.h>
#include <quarn/readers.h>
#include <quarn/volumes.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace quarn::documents {

struct DiskReading {
  tavo::P<quarn::IPartitionTableReader> reader;
  // Its contents point into contents.
  DiskSource source;
  // Null when the partitions were not probed.
  std::unique_ptr<PartitionContents> contents;
  tavo::P<quarn::LayoutFindings> findings;
  // Lines for standard error after the report, before the findings.
  std::vector<std::string> warnings;
};

// The raw reader's layout of the disk or image at path, read at blockSize when it is not 0; the partitions probed
// when probe is set. A disk without a table may be one volume over the whole disk, whose file system the source
// names then.
DiskReading readDiskRaw(const std::string& path, std::uint64_t blockSize, bool probe);

// The layout as the system reports it, read under the drive path that the volume map made by mapVolumes knows the
// disk by. The disk is opened once by path for its geometry, its drive path, the probe and the check; the system's
// reader opens it once more by the drive path. A path that opens nothing fails before the volumes are mapped. The
// warnings say why the layout lacks a table that the raw reader reads from the same disk.
DiskReading readDiskFromSystem(const std::string& path, bool probe,
                               const std::function<tavo::P<quarn::CVolumeDiskExtents>()>& mapVolumes);

}  // namespace quarn::documents
