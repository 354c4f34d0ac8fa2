// The report through quarn-inspect's own text report and findings lines, so that both tools show a layout alike.
#include "dry_run_report.h"

#include "disk_report_text.h"
#include "findings_report.h"

#include <quarn/readers.h>

namespace quarn_write {

void writeDryRunReport(std::ostream& out, const std::string& path, tavo::IInStream& image,
                       const quarn::CDiskGeometry& geometry, const quarn::LayoutFindings& findings) {
  tavo::P<quarn::CPartitionTableReader_Own> reader(new quarn::CPartitionTableReader_Own());
  // The reader takes block 0 where the stream stands, and the writes left it elsewhere.
  image.setPosition(0);
  reader->readFromStream(image, geometry);
  quarn_inspect::writeDiskText(out, path, quarn::documents::DiskSource{"raw", std::string(), std::string()}, *reader);
  out << '\n';
  if (findings.getCount() == 0) {
    out << "The layout check finds nothing to report.\n";
  } else {
    quarn_inspect::writeFindingsText(out, "", findings);
  }
}

}  // namespace quarn_write
