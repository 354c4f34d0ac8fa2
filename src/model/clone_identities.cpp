// withNewGUIDs and withNewDiskSignature: a table's copy for a clone, with new random identities and copies of its
// extents, so that the clone and the original change apart.
#include <quarn/layout_writers.h>
#include <quarn/partitions.h>

#include <tavo/unique_id.h>

#include <random>

namespace quarn {
namespace {

// A copy of the extent as what it is: a GPT or MBR partition, or a plain extent (a table's own area).
tavo::P<CDiskExtent> copyOf(const tavo::P<CDiskExtent>& extent) {
  if (tavo::P<CGPTPartition> gptPartition = extent.cast<CGPTPartition>()) {
    return tavo::P<CDiskExtent>(new CGPTPartition(*gptPartition));
  }
  if (tavo::P<CMBRPartition> mbrPartition = extent.cast<CMBRPartition>()) {
    return tavo::P<CDiskExtent>(new CMBRPartition(*mbrPartition));
  }
  return tavo::P<CDiskExtent>(new CDiskExtent(*extent));
}

}  // namespace

tavo::P<CGPTPartitionTable> withNewGUIDs(const CGPTPartitionTable& table) {
  tavo::P<CGPTPartitionTable> clone(new CGPTPartitionTable(tavo::CUniqueID::newRandom()));
  tavo::P<tavo::ITEnum<tavo::P<CDiskExtent>>> extents = table.getDiskExtents();
  while (extents->next()) {
    tavo::P<CDiskExtent> copy = copyOf(extents->current());
    if (tavo::P<CGPTPartition> partition = copy.cast<CGPTPartition>()) {
      partition->setGPTID(tavo::CUniqueID::newRandom());
    }
    clone->add(copy.get());
  }
  return clone;
}

tavo::P<CMBRPartitionTable> withNewDiskSignature(const CMBRPartitionTable& table) {
  std::random_device source;
  unsigned int signature = 0;
  // 0 stands for no signature at all to the systems that read it.
  while (signature == 0) {
    signature = static_cast<unsigned int>(source());
  }
  tavo::P<CMBRPartitionTable> clone(new CMBRPartitionTable(signature));
  tavo::P<tavo::ITEnum<tavo::P<CDiskExtent>>> extents = table.getDiskExtents();
  while (extents->next()) {
    clone->add(copyOf(extents->current()).get());
  }
  return clone;
}

}  // namespace quarn
