// One writer for each kind of layout, set up from the placed layout.
#include "layout_writing.h"

namespace quarn::layout_input {
namespace {

// Hands a placed layout to the library's GPT or MBR writer, chosen by whether gpt is set; without
// it, mbr must be. judgeLayout and writeLayout set up their writers through the same helpers, so
// both see the same tables and shape. writeLayout does not call judgeLayout itself.
tavo::P<quarn::CGPTPartitionTableWriter> gptWriterOf(const LayoutToWrite& layout) {
  tavo::P<quarn::CGPTPartitionTableWriter> writer(new quarn::CGPTPartitionTableWriter());
  writer->setGPTPartitionTable(layout.gpt.get());
  writer->setHybridMBR(layout.hybrid.get());
  writer->setShape(layout.shape);
  return writer;
}

tavo::P<quarn::CMBRLayoutWriter> mbrWriterOf(const LayoutToWrite& layout) {
  tavo::P<quarn::CMBRLayoutWriter> writer(new quarn::CMBRLayoutWriter());
  writer->setMBRPartitionTable(layout.mbr.get());
  return writer;
}

}  // namespace

LayoutToWrite withNewIdentity(const LayoutToWrite& layout) {
  // The copy brings the shape and the hybrid MBR along unchanged; of the tables, just the main one
  // is replaced.
  LayoutToWrite clone = layout;
  if (layout.gpt) {
    clone.gpt = quarn::withNewGUIDs(*layout.gpt);
  } else {
    clone.mbr = quarn::withNewDiskSignature(*layout.mbr);
  }
  return clone;
}

void judgeLayout(const LayoutToWrite& layout, const quarn::CDiskGeometry& target) {
  if (layout.gpt) {
    gptWriterOf(layout)->judge(target);
  } else {
    mbrWriterOf(layout)->judge(target);
  }
}

void writeLayout(const LayoutToWrite& layout, tavo::IIOStream& disk, const quarn::CDiskGeometry& target) {
  if (layout.gpt) {
    gptWriterOf(layout)->write(disk, target);
  } else {
    mbrWriterOf(layout)->write(disk, target);
  }
}

}  // namespace quarn::layout_input
