// The disk map in the terminal: one character and, on a colour terminal, one colour per kind of area.
#include "map_terminal.h"

#include "map_text_fold.h"

#include <cstring>
#include <string>
#include <vector>

namespace quarn_inspect {
namespace {

constexpr char kTableCell = '#';
constexpr char kContainerCell = '-';
constexpr char kFreeCell = '.';
constexpr char kMergedCell = '+';
// The bar's last cell where an extent runs on past the disk's end.
constexpr char kPastTheEndCell = '>';

// Narrower terminals get no bar: it would hold too few areas, and its legend lines would fold word by word.
constexpr std::uint64_t kNarrowestMap = 20;
// A legend line folds to go on under the text after its key.
constexpr std::size_t kLegendIndent = 3;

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

// The bar on one line: the layout is as wide as the line. Its last cell is the mark of an extent past the end.
void writeBar(std::ostream& out, const MapLayout& layout, const TerminalStyle& style) {
  const char* current = nullptr;
  for (const MapSegment& segment : layout.segments) {
    Cell cell = cellOf(layout, segment);
    if (style.colour && cell.colour != current) {
      current = cell.colour;
      out << kReset << current;
    }
    bool marked = &segment == &layout.segments.back() && !layout.pastTheEnd.empty();
    out << std::string(segment.width - (marked ? 1 : 0), cell.character)
        << (marked ? std::string(1, kPastTheEndCell) : "");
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

// A line folded to the style's width; its first character is a key, coloured where colour is given and taken.
void writeLine(std::ostream& out, const std::string& text, const TerminalStyle& style,
               const char* keyColour = nullptr) {
  std::vector<std::string> lines = foldedLines(text, style.width, kLegendIndent);
  for (std::size_t index = 0; index < lines.size(); ++index) {
    if (index == 0 && keyColour != nullptr && style.colour) {
      out << keyColour << lines[0].front() << kReset << lines[0].substr(1) << '\n';
    } else {
      out << lines[index] << '\n';
    }
  }
}

struct KindKey {
  char key;
  const char* colour;
  const char* text;
};

// The kinds of area the bar shows besides partitions, on one line where it is wide enough, else one a line.
void writeKinds(std::ostream& out, const MapLayout& layout, const TerminalStyle& style) {
  bool table = false;
  bool free = false;
  for (const MapSegment& segment : layout.segments) {
    table = table || segment.kind == MapKind::Table;
    free = free || segment.kind == MapKind::Free;
  }
  std::vector<KindKey> kinds;
  if (table) {
    kinds.push_back(KindKey{kTableCell, kTableColour, "table structures"});
  }
  if (free) {
    kinds.push_back(KindKey{kFreeCell, kFreeColour, "free space"});
  }
  std::size_t together = 0;
  for (const KindKey& kind : kinds) {
    together += (together == 0 ? 0 : 3) + 2 + std::strlen(kind.text);
  }
  bool oneLine = together <= style.width;
  for (std::size_t index = 0; index < kinds.size(); ++index) {
    std::string text = std::string(1, kinds[index].key) + " " + kinds[index].text;
    if (oneLine) {
      out << (index == 0 ? "" : "   ") << (style.colour ? kinds[index].colour : "") << kinds[index].key
          << (style.colour ? kReset : "") << text.substr(1);
    } else {
      writeLine(out, text, style, kinds[index].colour);
    }
  }
  if (oneLine && !kinds.empty()) {
    out << '\n';
  }
}

void writeLegend(std::ostream& out, const MapInput& input, const MapLayout& layout, const TerminalStyle& style) {
  writeKinds(out, layout, style);
  for (const MapLegendEntry& entry : layout.legend) {
    const MapExtent& extent = input.extents[entry.extent];
    bool container = extent.kind == MapKind::Container;
    writeLine(
        out, std::string(1, entry.key) + "  " + legendText(extent, input.blockSize) + (container ? "  (extended)" : ""),
        style, container ? kContainerColour : kPartitionColours[entry.colourSlot]);
  }
  if (layout.anyMerged) {
    writeLine(out,
              std::string(1, kMergedCell) + "  too small for a cell each, merged: " +
                  mergedContentsText(input, layout.mergedExtents, layout.mergedFree),
              style, kMergedColour);
  }
  if (!layout.pastTheEnd.empty()) {
    writeLine(out,
              std::string(1, kPastTheEndCell) +
                  "  runs past the disk's end, drawn up to it: " + mergedContentsText(input, layout.pastTheEnd, false),
              style);
  }
  if (!layout.emptyPartitions.empty()) {
    writeLine(out, "Not drawn, without blocks: " + partitionNumbersText(input, layout.emptyPartitions), style);
  }
  for (const MapHiddenGroup& group : layout.hidden) {
    writeLine(out,
              "Not drawn, hidden under " + hiddenUnderText(input, group) + ": " +
                  partitionNumbersText(input, group.partitions),
              style);
  }
  if (!layout.beyondTheEnd.empty()) {
    writeLine(out, "Not drawn, past the disk's end: " + mergedContentsText(input, layout.beyondTheEnd, false), style);
  }
}

}  // namespace

void writeMapText(std::ostream& out, const MapInput& input, const TerminalStyle& style) {
  out << "Map:\n";
  if (style.width < kNarrowestMap) {
    std::string tooNarrow = "The terminal is too narrow for the map (" + std::to_string(style.width) +
                            " columns; it needs " + std::to_string(kNarrowestMap) + ").";
    for (const std::string& line : foldedLines(tooNarrow, style.width, 0)) {
      out << line << '\n';
    }
    return;
  }
  MapLayout layout = layOutMap(input, style.width, 1);
  if (layout.segments.empty()) {
    out << "(an empty disk)\n";
    return;
  }
  writeBar(out, layout, style);
  writeScale(out, layout);
  if (layout.anyWidened) {
    writeLine(out, "Areas smaller than one cell are drawn one cell wide.", style);
  }
  writeLegend(out, input, layout, style);
}

}  // namespace quarn_inspect
