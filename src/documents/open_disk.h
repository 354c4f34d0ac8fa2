// A disk opened once for the whole run: its geometry, its drive path, the reads of the raw reader, the probe and
// the layout check all come through the one handle.
#pragma once

#include "kept_reads_stream.h"

#include <quarn/extents.h>
#include <quarn/layout_check.h>

#include <tavo/disk_stream.h>

#include <cstdint>
#include <string>

namespace quarn::documents {

// A block device keeps its cache while one handle stays open (its last close drops it), and what the check reads
// again after the reader comes from the kept reads.
struct OpenDisk {
  tavo::P<tavo::CDiskStream> device;
  tavo::P<KeptReadsStream> stream;
  tavo::P<quarn::CDiskGeometry> geometry;
};

// The disk at path with the geometry its device reports, or an image file read at blockSize (not 0) in place of
// the one the library finds.
OpenDisk openDisk(const std::string& path, std::uint64_t blockSize);

// Throws unless the disk holds one whole block, which it needs to be read at all; path says whether it is a device
// with nothing attached (a loop device without a backing file) or an image shorter than a block.
void requireBlocks(const std::string& path, const quarn::CDiskGeometry& geometry);

// The layout check's findings of the open disk.
tavo::P<quarn::LayoutFindings> checkDisk(const OpenDisk& disk);
// The same, taking the entry array of the GPT the raw reader loaded from the disk, where it did, rather than
// reading it again.
tavo::P<quarn::LayoutFindings> checkDisk(const OpenDisk& disk, const tavo::P<quarn::CGPTPartitionTable>& loadedGPT);

}  // namespace quarn::documents
