// The disk map in the terminal: one character and, on a colour terminal, one colour per kind of area.
#include "map_terminal.h"

#include <string>

namespace quarn_inspect {
namespace {

// Turns a layout measured in terminal cells into text: the bar, a scale line under it and the
// legend. writeMapText computes the layout once and hands it to each writer, so the bar and the
// legend agree on keys and colour slots. cellOf chooses an area's character and colour for the
// bar, while writeLegend picks from the same constants on its own, so a change to one has to be
// made in the other.
constexpr char kTableCell = '#';
constexpr char kContainerCell = '-';
constexpr char kFreeCell = '.';
constexpr char kMergedCell = '+';

constexpr const char* kReset = "\x1b[0m";
constexpr const char* kTableColour = "\x1b[97;100m";
constexpr const char* kContainerColour = "\x1b[30;43m";
constexpr const char* kFreeColour = "\x1b[2m";
constexpr const char* kMergedColour = "\x1b[30;47m";
// Indexed by a legend entry's colourSlot, which has to stay below kPartitionColourSlots. Raising
// that count without adding strings here would leave null pointers at the end of the array.
constexpr const char* kPartitionColours[kPartitionColourSlots] = {
    "\x1b[97;44m", "\x1b[30;42m", "\x1b[97;45m", "\x1b[30;46m",
    "\x1b[97;41m", "\x1b[30;104m", "\x1b[30;102m", "\x1b[30;105m"};

struct Cell {
  char character;
  const char* colour;
};

Cell cellOf(const MapLayout& layout, const MapSegment& segment) {
  switch (segment.kind) {
    case MapKind::Table:
      return Cell{kTableCell, kTableColour};
    case MapKind::Free:
      return Cell{kFreeCell, kFreeColour};
    case MapKind::Merged:
      return Cell{kMergedCell, kMergedColour};
    case MapKind::Container:
    case MapKind::Partition:
      break;
  }
  // Containers and partitions share this path because their character is their legend key; '-' and
  // '?' stand in where the segment has no legend entry.
  const MapLegendEntry* entry = legendEntryOf(layout, segment);
  if (segment.kind == MapKind::Container) {
    return Cell{entry ? entry->key : kContainerCell, kContainerColour};
  }
  return Cell{entry ? entry->key : '?', kPartitionColours[entry ? entry->colourSlot : 0]};
}

// The bar on one line: the layout is as wide as the line.
void writeBar(std::ostream& out, const MapLayout& layout, const TerminalStyle& style) {
  const char* current = nullptr;
  for (const MapSegment& segment : layout.segments) {
    Cell cell = cellOf(layout, segment);
    // Compares addresses, not text, so neighbours sharing a constant add no new sequence. The
    // reset comes first because a colour sets only some attributes: a partition's background would
    // otherwise run on into free space, which sets only dim.
    if (style.colour && cell.colour != current) {
      current = cell.colour;
      out << kReset << current;
    }
    out << std::string(segment.width, cell.character);
  }
  out << (style.colour ? kReset : "") << '\n';
}

// "0" under the bar's left end and the span's size under its right end.
void writeScale(std::ostream& out, const MapLayout& layout) {
  std::string end = mapSizeText(layout.spanLength, layout.blockSize);
  // With a width of 80 and "1.5 GiB" the gap is 80 - 1 - 7 = 72, and 1 + 72 + 7 fills the line. On
  // a line too narrow for both texts the unsigned subtraction would wrap, so one space is used
  // instead.
  std::size_t gap = layout.width > end.size() + 1 ? layout.width - 1 - end.size() : 1;
  out << '0' << std::string(gap, ' ') << end << '\n';
}

std::string keyed(char key, const char* colour, bool withColour) {
  return withColour ? std::string(colour) + key + kReset : std::string(1, key);
}

void writeLegend(std::ostream& out, const MapInput& input, const MapLayout& layout, const TerminalStyle& style) {
  bool table = false;
  bool free = false;
  // Table areas and free space have no legend entries, so the segments tell whether they need a
  // key. Free space inside merged cells does not count here; the merged line names it.
  for (const MapSegment& segment : layout.segments) {
    table = table || segment.kind == MapKind::Table;
    free = free || segment.kind == MapKind::Free;
  }
  std::string kinds;
  if (table) {
    kinds += keyed(kTableCell, kTableColour, style.colour) + " table structures";
  }
  if (free) {
    kinds += (kinds.empty() ? "" : "   ") + keyed(kFreeCell, kFreeColour, style.colour) + " free space";
  }
  if (!kinds.empty()) {
    out << kinds << '\n';
  }
  for (const MapLegendEntry& entry : layout.legend) {
    const MapExtent& extent = input.extents[entry.extent];
    const char* colour = extent.kind == MapKind::Container ? kContainerColour : kPartitionColours[entry.colourSlot];
    out << keyed(entry.key, colour, style.colour) << "  " << legendText(extent, input.blockSize)
        << (extent.kind == MapKind::Container ? "  (extended)" : "") << '\n';
  }
  if (layout.anyMerged) {
    out << keyed(kMergedCell, kMergedColour, style.colour) << "  too small for a cell each, merged: "
        << mergedContentsText(input, layout.mergedExtents, layout.mergedFree) << '\n';
  }
  if (!layout.emptyPartitions.empty()) {
    out << "Not drawn, without blocks: " << partitionNumbersText(input, layout.emptyPartitions) << '\n';
  }
}

}  // namespace

void writeMapText(std::ostream& out, const MapInput& input, const TerminalStyle& style) {
  MapLayout layout = layOutMap(input, style.width, 1);
  out << "Map:\n";
  // Without segments there is neither a bar nor a legend to draw, so the scale is left out too.
  if (layout.segments.empty()) {
    out << "(an empty disk)\n";
    return;
  }
  writeBar(out, layout, style);
  writeScale(out, layout);
  if (layout.anyWidened) {
    out << "Areas smaller than one cell are drawn one cell wide.\n";
  }
  writeLegend(out, input, layout, style);
}

}  // namespace quarn_inspect
