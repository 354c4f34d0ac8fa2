// The one step from a disk's extents to a drawing: which kind of area lies where on the bar, and how wide.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace quarn_inspect {

// Merged: neighbouring areas too small for the bar to draw each on its own, drawn as one marked area.
enum class MapKind { Table, Partition, Container, Free, Merged };

// One extent of a table as the map shows it. Texts are as every output shows them (shownInTable: nothing in them
// can reorder or control what follows), not yet escaped for any markup.
struct MapExtent {
  MapKind kind;
  std::uint64_t start;
  std::uint64_t length;
  // The partition's entry number as the partitioning tools count them; 0 for table areas and where it is unknown.
  unsigned int entryNumber;
  // The type as the legend and the tooltip show it ("0x0c FAT32 (LBA)"), and its name alone for a label that
  // has little room ("FAT32 (LBA)"; the code where the type has no name).
  std::string typeName;
  std::string typeLabel;
  std::string name;
};

struct MapInput {
  std::uint64_t diskLength = 0;
  std::uint64_t blockSize = 0;
  std::vector<MapExtent> extents;
};

// A run of blocks drawn as one area: the part of an extent that no extent drawn above it covers, free space, or a
// merged run of such areas.
struct MapSegment {
  MapKind kind;
  std::uint64_t start;
  std::uint64_t length;
  // The extent drawn here (an index into MapInput::extents); kNoExtent for free space.
  std::size_t extent;
  // Where the area starts on the bar and how wide it is, in the drawing's units (cells, pixels).
  std::uint64_t position;
  std::uint64_t width;
  // Drawn at the minimum width, wider than its share of the disk.
  bool widened;
  // The partition's entry in MapLayout::legend; kNoExtent for table areas, free space and merged areas.
  std::size_t legendEntry;
  // What a merged area holds: the extents with blocks in it (indices in table order) and whether free space.
  std::vector<std::size_t> mergedExtents;
  bool mergedFree;
};

constexpr std::size_t kNoExtent = static_cast<std::size_t>(-1);

// A partition drawn in an area of its own, in table order: its key character (the entry number's, 1-9 then a-z
// and A-Z, "*" past them, where the legend gives the number; by its place in the legend where it has no number)
// and its colour, shared by all its areas.
struct MapLegendEntry {
  std::size_t extent;
  char key;
  std::size_t colourSlot;
};

constexpr std::size_t kPartitionColourSlots = 8;

// The groups of hidden partitions that a legend names one by one, the last of them holding the rest.
constexpr std::size_t kMaxHiddenGroups = 8;

// Partitions that no area shows because the extents drawn over them cover all their blocks, with those extents (in
// table order; "under" cut short, and the group then marked, where a hostile table piles many areas on one).
struct MapHiddenGroup {
  std::vector<std::size_t> under;
  bool underMore = false;
  std::vector<std::size_t> partitions;
};

struct MapLayout {
  // The blocks the bar spans: the disk, or where its length is unknown, up to the end of the last extent. An extent
  // past the disk's end is drawn up to it and no further.
  std::uint64_t spanLength = 0;
  std::uint64_t blockSize = 0;
  // The bar's width, always the width asked for.
  std::uint64_t width = 0;
  std::uint64_t minimumWidth = 0;
  std::vector<MapSegment> segments;
  std::vector<MapLegendEntry> legend;
  // What no area of its own shows, in table order: the extents with blocks only in merged areas, with whether
  // merged areas hold free space; the partitions without blocks; those hidden under others, grouped by what
  // covers them, the groups in the table order of their first partition (at most kMaxHiddenGroups, the last
  // then holding the rest with no "under" of its own); and the extents that lie wholly past the disk's end.
  std::vector<std::size_t> mergedExtents;
  bool mergedFree = false;
  std::vector<std::size_t> emptyPartitions;
  std::vector<MapHiddenGroup> hidden;
  std::vector<std::size_t> beyondTheEnd;
  // The extents that start on the disk and run past its end, in table order: the bar marks its end for them.
  std::vector<std::size_t> pastTheEnd;
  bool anyWidened = false;
  bool anyMerged = false;
};

// Lays the extents out on a bar of width units, each area at least minimumWidth wide. Where extents overlap the
// one drawn on top is a table area over a partition over an extended container; among equals the one starting
// later (the inner one), then the first in table order. Blocks no extent covers are free space; blocks past the
// disk's end are not drawn. Where the areas
// at their minimum width would not fit, neighbours are merged, the smallest pair first, until they fit and until
// no two neighbours together are narrower than the minimum to scale: the bar never grows past width, and its work
// grows with the extents as n log n.
MapLayout layOutMap(const MapInput& input, std::uint64_t width, std::uint64_t minimumWidth);

// The legend entry of the partition drawn in segment, or null for table areas and free space.
const MapLegendEntry* legendEntryOf(const MapLayout& layout, const MapSegment& segment);

// Where block lies on the bar, in the drawing's units; the span's end is at the bar's width.
long double positionOfBlock(const MapLayout& layout, std::uint64_t block);

// Bytes in binary units ("16 MiB", "1.5 GiB"); below 1 KiB the exact count ("512 B").
std::string mapSizeText(std::uint64_t length, std::uint64_t blockSize);

// The extent's legend text after its key: its number where the key does not show it as a digit (10 and up), then
// its name or else its type name, then its size.
std::string legendText(const MapExtent& extent, std::uint64_t blockSize);

// The partitions among extents by their numbers, runs as ranges ("partitions 1-127, 130"), at most a few dozen
// runs and then how many more: a hostile table's numbers need not run on.
std::string partitionNumbersText(const MapInput& input, const std::vector<std::size_t>& extents);

// What a merged area holds, or all merged areas together: its partitions by number, then "table structures" and
// "free space" where it holds them.
std::string mergedContentsText(const MapInput& input, const std::vector<std::size_t>& extents, bool free);

// What covers a group of hidden partitions: its extents as mergedContentsText gives them, "and others" where the
// list was cut short, "other areas" for the group of the rest.
std::string hiddenUnderText(const MapInput& input, const MapHiddenGroup& group);

}  // namespace quarn_inspect
