// The extents of a reader's default table as the map's input.
#include "map_input.h"

#include "extended_partition.h"
#include "terminal_text.h"
#include "kept_type_names.h"

#include <quarn/partitions.h>
#include <quarn/tables.h>

#include <cstdio>
#include <string>

namespace quarn_inspect {

using namespace quarn::documents;
namespace {

using ExtentEnum = tavo::P<tavo::ITEnum<tavo::P<quarn::CDiskExtent>>>;

// An extent that is no partition stays a Table with entry number 0 and empty texts; only a GPT
// partition gets a name.
MapExtent mapExtentOf(const tavo::P<quarn::CDiskExtent>& extent) {
  MapExtent mapped{MapKind::Table, extent->getStart(), extent->getLength(), 0, {}, {}, {}};
  tavo::P<quarn::CPartition> partition = extent.cast<quarn::CPartition>();
  if (!partition) {
    return mapped;
  }
  // A container ranks below partitions in layerOf, so partitions inside an extended one are drawn
  // over it.
  mapped.kind = isExtendedPartition(*partition) ? MapKind::Container : MapKind::Partition;
  mapped.entryNumber = partition->getEntryNumber();
  if (tavo::P<quarn::CMBRPartition> mbr = extent.cast<quarn::CMBRPartition>()) {
    char code[8];
    std::snprintf(code, sizeof code, "0x%02x", static_cast<unsigned>(mbr->getMBRType()));
    const char* name = mbrTypeName(mbr->getMBRType());
    // With a known name, type byte 7 gives "0x07 " and the name here but the bare name as label;
    // without one, both are "0x07".
    mapped.typeName = name == nullptr ? std::string(code) : std::string(code) + " " + name;
    mapped.typeLabel = name == nullptr ? code : name;
  } else if (tavo::P<quarn::CGPTPartition> gpt = extent.cast<quarn::CGPTPartition>()) {
    std::string guid = gpt->getGPTType().toString().toUTF8();
    const char* name = gptTypeName(guid);
    // An unknown type shows its GUID, which legendText falls back on when the partition has no
    // name.
    mapped.typeName = name == nullptr ? guid : name;
    mapped.typeLabel = mapped.typeName;
    // The one rule for names from the disk, in the terminal and in the picture alike.
    mapped.name = shownInTable(gpt->getGPTName().toUTF8());
  }
  return mapped;
}

}  // namespace

MapInput mapInputOf(quarn::IPartitionTableReader& reader) {
  MapInput input;
  // Without a geometry the length is not set here; layOutMap takes a length of 0 as a cue to span
  // the extents instead.
  if (tavo::P<quarn::CDiskGeometry> geometry = reader.getDiskGeometry()) {
    input.diskLength = geometry->getLength();
    input.blockSize = geometry->getBlockSize();
  }
  tavo::P<quarn::CPartitionTable> table = reader.getDefaultTable();
  if (!table) {
    return input;
  }
  for (ExtentEnum extents = table->getDiskExtents(); extents->next();) {
    // Nothing is filtered or sorted, since the layout refers to extents by their index here and
    // breaks ties by it.
    input.extents.push_back(mapExtentOf(extents->current()));
    // The geometry's block size wins; otherwise the first extent with a nonzero one supplies it.
    if (input.blockSize == 0) {
      input.blockSize = extents->current()->getBlockSize();
    }
  }
  return input;
}

}  // namespace quarn_inspect
