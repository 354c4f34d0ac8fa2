// The documents, written into memory whole.
#include "layout_documents.h"

#include "disk_report_json.h"
#include "findings_json.h"
#include "open_disk.h"

#include <sstream>

namespace quarn::documents {

// Renders documents into strings through an in-memory stream, so a caller gets text only once it
// is complete. One document comes from a reading already made; the other opens the disk and checks
// it first.
std::string layoutDocument(const std::string& path, const DiskReading& reading) {
  std::ostringstream out;
  writeDiskJson(out, path, reading.source, *reading.reader, *reading.findings);
  return out.str();
}

LayoutCheck checkLayout(const std::string& path, std::uint64_t blockSize) {
  OpenDisk disk = openDisk(path, blockSize);
  // Must precede the check: a disk without one whole block ends here with an error.
  requireBlocks(path, *disk.geometry);
  LayoutCheck check{checkDisk(disk), std::string()};
  std::ostringstream out;
  writeFindingsDocument(out, path, *check.findings);
  check.document = out.str();
  return check;
}

tavo::P<quarn::CVolumeDiskExtents> mountedVolumes() {
  tavo::P<quarn::CVolumeDiskExtents> volumeMap(new quarn::CVolumeDiskExtents());
  volumeMap->addFromMountedVolumes();
  return volumeMap;
}

}  // namespace quarn::documents
