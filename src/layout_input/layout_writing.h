// The library's writers applied to a layout placed on a target.
#pragma once

#include "layout_placement.h"

#include <tavo/streams.h>

namespace quarn::layout_input {

// The layout with a new disk GUID and new partition GUIDs, or a new disk signature, for a clone.
LayoutToWrite withNewIdentity(const LayoutToWrite& layout);

// Throws tavo::CError naming the first fault the writer finds in the layout for the target; writes nothing.
void judgeLayout(const LayoutToWrite& layout, const quarn::CDiskGeometry& target);

// Writes the layout onto disk (byte 0 is block 0) through the writer of its kind.
void writeLayout(const LayoutToWrite& layout, tavo::IIOStream& disk, const quarn::CDiskGeometry& target);

}  // namespace quarn::layout_input
