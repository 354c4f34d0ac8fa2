// A layout script placed on a target of known geometry: the library's model of the table to write.
#pragma once

#include "layout_script.h"

#include <quarn/extents.h>
#include <quarn/layout_writers.h>
#include <quarn/tables.h>

namespace quarn::layout_input {

// Exactly one of gpt and mbr; hybrid only beside a GPT, where the input holds one.
struct LayoutToWrite {
  tavo::P<quarn::CGPTPartitionTable> gpt;
  tavo::P<quarn::CMBRPartitionTable> mbr;
  tavo::P<quarn::CMBRPartitionTable> hybrid;
  // The script's shape with the last usable block left to the writer, which puts it before the backup array at
  // the target's end.
  quarn::GPTShape shape;
};

// Places each partition the script leaves without a start or a size, as sfdisk does: from the first free block
// aligned to 1 MiB after the partition listed before it (after the previous logical partition's record for a
// logical partition, inside the extended partition), up to the next partition or to the last 1 MiB boundary before
// the end of the usable blocks. Identities the script leaves out are made at random. Throws
// tavo::CError when the script's block size is not the target's, or a partition finds no free space.
LayoutToWrite placeLayout(const LayoutScript& script, const quarn::CDiskGeometry& target);

}  // namespace quarn::layout_input
