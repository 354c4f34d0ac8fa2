// The one step from a disk's extents to a drawing: areas in block order without overlap, then their widths.
#include "map_layout.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <map>
#include <numeric>
#include <queue>
#include <set>
#include <utility>

namespace quarn_inspect {
namespace {

constexpr const char kLegendKeys[] = "123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
// The key of a partition past the last key character.
constexpr char kOverflowKey = '*';
// A list of partition numbers names at most this many runs, then how many partitions more.
constexpr std::size_t kMaxListedRuns = 32;
// What covers a hidden partition is read from at most this many areas over it: a hostile table may pile a
// quarter of a million areas on each of as many partitions.
constexpr std::size_t kMaxCoveringAreas = 64;

// An extent's end, held at the largest block where a hostile start and length would pass it.
std::uint64_t endOf(const MapExtent& extent) {
  constexpr std::uint64_t kLargest = std::numeric_limits<std::uint64_t>::max();
  return extent.length > kLargest - extent.start ? kLargest : extent.start + extent.length;
}

int layerOf(MapKind kind) {
  switch (kind) {
    case MapKind::Table:
      return 3;
    case MapKind::Partition:
      return 2;
    case MapKind::Container:
      return 1;
    case MapKind::Free:
    case MapKind::Merged:
      break;
  }
  return 0;
}

// Orders the extents covering a block so that the one drawn on top comes first: the higher layer, then the later
// start, then the earlier place in the table.
struct DrawnFirst {
  const std::vector<MapExtent>* extents;
  bool operator()(std::size_t left, std::size_t right) const {
    const MapExtent& a = (*extents)[left];
    const MapExtent& b = (*extents)[right];
    if (layerOf(a.kind) != layerOf(b.kind)) {
      return layerOf(a.kind) > layerOf(b.kind);
    }
    if (a.start != b.start) {
      return a.start > b.start;
    }
    return left < right;
  }
};

void addArea(std::vector<MapSegment>& segments, MapKind kind, std::size_t extent, std::uint64_t start,
             std::uint64_t end) {
  if (!segments.empty() && segments.back().extent == extent && segments.back().kind == kind &&
      segments.back().start + segments.back().length == start) {
    segments.back().length += end - start;
    return;
  }
  segments.push_back(MapSegment{kind, start, end - start, extent, 0, 0, false, kNoExtent, {}, false});
}

// A sweep over the extents' starts and ends, up to the span's end: between two neighbouring boundaries the extent
// on top is drawn.
std::vector<MapSegment> areasOf(const std::vector<MapExtent>& extents, std::uint64_t spanLength) {
  struct Boundary {
    std::uint64_t block;
    bool opens;
    std::size_t extent;
  };
  std::vector<Boundary> boundaries;
  for (std::size_t index = 0; index < extents.size(); ++index) {
    if (extents[index].length != 0 && extents[index].start < spanLength) {
      boundaries.push_back(Boundary{extents[index].start, true, index});
      boundaries.push_back(Boundary{std::min(endOf(extents[index]), spanLength), false, index});
    }
  }
  std::sort(boundaries.begin(), boundaries.end(),
            [](const Boundary& a, const Boundary& b) { return a.block < b.block; });
  std::set<std::size_t, DrawnFirst> covering(DrawnFirst{&extents});
  std::vector<MapSegment> segments;
  std::uint64_t block = 0;
  for (std::size_t next = 0; block < spanLength;) {
    for (; next < boundaries.size() && boundaries[next].block == block; ++next) {
      if (boundaries[next].opens) {
        covering.insert(boundaries[next].extent);
      } else {
        covering.erase(boundaries[next].extent);
      }
    }
    std::uint64_t areaEnd = next < boundaries.size() ? boundaries[next].block : spanLength;
    if (covering.empty()) {
      addArea(segments, MapKind::Free, kNoExtent, block, areaEnd);
    } else {
      addArea(segments, extents[*covering.begin()].kind, *covering.begin(), block, areaEnd);
    }
    block = areaEnd;
  }
  return segments;
}

// A run of neighbouring areas [first, end) while they are merged, linked to the runs beside it.
struct Run {
  std::size_t first;
  std::size_t end;
  std::uint64_t length;
  std::size_t previous;
  std::size_t next;
  // Counts the run's changes, so that a pair queued before one is known as stale.
  std::size_t version;
};

// The version of a run merged into its left neighbour, which no queued pair holds.
constexpr std::size_t kMergedAway = static_cast<std::size_t>(-1);

struct RunPair {
  std::uint64_t length;
  std::size_t left;
  std::size_t leftVersion;
  std::size_t rightVersion;
  bool operator>(const RunPair& other) const { return length > other.length; }
};

// The areas as runs, smallest neighbouring pair merged first, until at most capacity runs are left and no two
// neighbours together have fewer than smallBlocks blocks. The areas tile the span, so no sum of lengths wraps.
std::vector<Run> mergedRuns(const std::vector<MapSegment>& areas, std::size_t capacity, long double smallBlocks) {
  std::vector<Run> runs;
  for (std::size_t index = 0; index < areas.size(); ++index) {
    runs.push_back(Run{index, index + 1, areas[index].length, index - 1, index + 1, 0});
  }
  std::priority_queue<RunPair, std::vector<RunPair>, std::greater<RunPair>> pairs;
  auto queuePair = [&runs, &pairs](std::size_t left) {
    if (left < runs.size() && runs[left].next < runs.size()) {
      const Run& right = runs[runs[left].next];
      pairs.push(RunPair{runs[left].length + right.length, left, runs[left].version, right.version});
    }
  };
  for (std::size_t index = 0; index + 1 < runs.size(); ++index) {
    queuePair(index);
  }
  std::size_t count = runs.size();
  while (!pairs.empty()) {
    RunPair pair = pairs.top();
    pairs.pop();
    Run& left = runs[pair.left];
    if (left.version != pair.leftVersion || left.next >= runs.size() ||
        runs[left.next].version != pair.rightVersion) {
      continue;
    }
    if (count <= capacity && static_cast<long double>(pair.length) >= smallBlocks) {
      break;
    }
    Run& right = runs[left.next];
    left.end = right.end;
    left.length += right.length;
    left.next = right.next;
    ++left.version;
    right.version = kMergedAway;
    if (left.next < runs.size()) {
      runs[left.next].previous = pair.left;
    }
    --count;
    queuePair(left.previous);
    queuePair(pair.left);
  }
  std::vector<Run> kept;
  for (std::size_t index = 0; index < runs.size(); index = runs[index].next) {
    kept.push_back(runs[index]);
  }
  return kept;
}

// A run of several areas as one: table structures where it holds nothing else, else a merged area.
MapSegment segmentOf(const std::vector<MapSegment>& areas, const Run& run) {
  if (run.end - run.first == 1) {
    return areas[run.first];
  }
  MapSegment merged{MapKind::Table, areas[run.first].start, run.length, kNoExtent, 0, 0, false, kNoExtent, {}, false};
  for (std::size_t index = run.first; index < run.end; ++index) {
    merged.kind = areas[index].kind == MapKind::Table ? merged.kind : MapKind::Merged;
    merged.mergedFree = merged.mergedFree || areas[index].kind == MapKind::Free;
    if (areas[index].extent != kNoExtent) {
      merged.mergedExtents.push_back(areas[index].extent);
    }
  }
  std::sort(merged.mergedExtents.begin(), merged.mergedExtents.end());
  merged.mergedExtents.erase(std::unique(merged.mergedExtents.begin(), merged.mergedExtents.end()),
                             merged.mergedExtents.end());
  if (merged.kind == MapKind::Table) {
    merged.mergedExtents.clear();
  }
  return merged;
}

// The areas as the bar can draw them: as they are where each fits at its minimum width, else merged.
std::vector<MapSegment> fittedAreas(std::vector<MapSegment> areas, const MapLayout& layout) {
  std::size_t capacity = static_cast<std::size_t>(layout.width / layout.minimumWidth);
  if (areas.size() <= capacity) {
    return areas;
  }
  long double blocksPerUnit =
      static_cast<long double>(layout.spanLength) / static_cast<long double>(layout.width);
  std::vector<MapSegment> fitted;
  for (const Run& run : mergedRuns(areas, capacity, blocksPerUnit * layout.minimumWidth)) {
    fitted.push_back(segmentOf(areas, run));
  }
  return fitted;
}

// Each area's share of the bar, to scale, except that an area whose share is below the minimum gets the minimum
// and the others share what is left. The smallest areas reach the minimum first, so they are taken in order of
// length; the rounding hands the leftover units to the largest fractions, so the widths add up to the bar. The
// areas are fitted, so that at most one minimum each fills the bar.
void assignWidths(MapLayout& layout) {
  std::vector<MapSegment>& segments = layout.segments;
  std::uint64_t minimum = layout.minimumWidth;
  std::uint64_t width = layout.width;
  if (segments.size() * minimum >= width) {
    for (MapSegment& segment : segments) {
      segment.width = minimum;
      segment.widened = true;
    }
  } else {
    std::vector<std::size_t> byLength(segments.size());
    std::iota(byLength.begin(), byLength.end(), 0);
    std::stable_sort(byLength.begin(), byLength.end(), [&segments](std::size_t a, std::size_t b) {
      return segments[a].length < segments[b].length;
    });
    long double restLength = static_cast<long double>(layout.spanLength);
    long double restWidth = static_cast<long double>(width);
    std::size_t atMinimum = 0;
    for (; atMinimum < byLength.size(); ++atMinimum) {
      MapSegment& segment = segments[byLength[atMinimum]];
      if (static_cast<long double>(segment.length) * restWidth / restLength >= minimum) {
        break;
      }
      segment.width = minimum;
      segment.widened = true;
      restLength -= static_cast<long double>(segment.length);
      restWidth -= static_cast<long double>(minimum);
    }
    std::vector<std::pair<long double, std::size_t>> fractions;
    std::uint64_t handedOut = atMinimum * minimum;
    for (std::size_t rank = atMinimum; rank < byLength.size(); ++rank) {
      MapSegment& segment = segments[byLength[rank]];
      long double share = static_cast<long double>(segment.length) * restWidth / restLength;
      long double whole = std::floor(share);
      segment.width = static_cast<std::uint64_t>(whole);
      handedOut += segment.width;
      fractions.emplace_back(whole - share, byLength[rank]);
    }
    std::sort(fractions.begin(), fractions.end());
    for (std::size_t rank = 0; handedOut < width && rank < fractions.size(); ++rank, ++handedOut) {
      ++segments[fractions[rank].second].width;
    }
  }
  std::uint64_t position = 0;
  for (MapSegment& segment : segments) {
    segment.position = position;
    position += segment.width;
    layout.anyWidened = layout.anyWidened || segment.widened;
    layout.anyMerged = layout.anyMerged || segment.kind == MapKind::Merged;
  }
}

bool isPartition(const MapExtent& extent) {
  return extent.kind == MapKind::Partition || extent.kind == MapKind::Container;
}

// The area holding block, which lies inside the span: the areas tile it in block order from block 0.
std::size_t areaHolding(const std::vector<MapSegment>& areas, std::uint64_t block) {
  auto after = std::upper_bound(areas.begin(), areas.end(), block,
                                [](std::uint64_t value, const MapSegment& area) { return value < area.start; });
  return static_cast<std::size_t>(after - areas.begin()) - 1;
}

// The extents drawn over a hidden extent's blocks, in table order.
MapHiddenGroup coverOf(const std::vector<MapSegment>& areas, const MapExtent& extent, std::uint64_t spanLength) {
  MapHiddenGroup cover;
  std::uint64_t end = std::min(endOf(extent), spanLength);
  std::size_t scanned = 0;
  for (std::size_t index = areaHolding(areas, extent.start); index < areas.size() && areas[index].start < end;
       ++index, ++scanned) {
    if (scanned == kMaxCoveringAreas) {
      cover.underMore = true;
      break;
    }
    cover.under.push_back(areas[index].extent);
  }
  std::sort(cover.under.begin(), cover.under.end());
  cover.under.erase(std::unique(cover.under.begin(), cover.under.end()), cover.under.end());
  return cover;
}

// The partitions with blocks on the disk that no area shows, grouped by what is drawn over them: a hidden
// partition's blocks are all covered, so each area over it shows an extent.
void addHidden(MapLayout& layout, const std::vector<MapExtent>& extents, const std::vector<MapSegment>& areas) {
  std::vector<bool> drawn(extents.size(), false);
  for (const MapSegment& area : areas) {
    if (area.extent != kNoExtent) {
      drawn[area.extent] = true;
    }
  }
  std::map<std::pair<std::vector<std::size_t>, bool>, std::size_t> groupOfCover;
  std::size_t restGroup = kNoExtent;
  for (std::size_t index = 0; index < extents.size(); ++index) {
    const MapExtent& extent = extents[index];
    if (!isPartition(extent) || extent.length == 0 || extent.start >= layout.spanLength || drawn[index]) {
      continue;
    }
    MapHiddenGroup cover = coverOf(areas, extent, layout.spanLength);
    auto found = groupOfCover.find({cover.under, cover.underMore});
    if (found != groupOfCover.end()) {
      layout.hidden[found->second].partitions.push_back(index);
    } else if (layout.hidden.size() + 1 < kMaxHiddenGroups) {
      groupOfCover.emplace(std::make_pair(cover.under, cover.underMore), layout.hidden.size());
      cover.partitions.push_back(index);
      layout.hidden.push_back(std::move(cover));
    } else {
      if (restGroup == kNoExtent) {
        restGroup = layout.hidden.size();
        layout.hidden.emplace_back();
      }
      layout.hidden[restGroup].partitions.push_back(index);
    }
  }
}

// The extents that the disk's end cuts: those it cuts short, and those that lie wholly past it.
void addPastTheEnd(MapLayout& layout, const std::vector<MapExtent>& extents) {
  for (std::size_t index = 0; index < extents.size(); ++index) {
    const MapExtent& extent = extents[index];
    if (extent.length != 0 && extent.start >= layout.spanLength) {
      layout.beyondTheEnd.push_back(index);
    } else if (endOf(extent) > layout.spanLength) {
      layout.pastTheEnd.push_back(index);
    }
  }
}

// How each extent is shown: in an area of its own, only in merged areas, or nowhere.
enum class Shown { Nowhere, Merged, OnItsOwn };

std::vector<Shown> shownExtents(const MapLayout& layout, std::size_t extentCount) {
  std::vector<Shown> shown(extentCount, Shown::Nowhere);
  for (const MapSegment& segment : layout.segments) {
    if (segment.extent != kNoExtent) {
      shown[segment.extent] = Shown::OnItsOwn;
    }
    for (std::size_t extent : segment.mergedExtents) {
      shown[extent] = shown[extent] == Shown::OnItsOwn ? Shown::OnItsOwn : Shown::Merged;
    }
  }
  return shown;
}

// The legend of the partitions drawn on their own, and the lists of what no area of its own shows.
void addLegend(MapLayout& layout, const std::vector<MapExtent>& extents) {
  std::vector<Shown> shown = shownExtents(layout, extents.size());
  std::vector<std::size_t> legendEntryOfExtent(extents.size(), kNoExtent);
  for (std::size_t index = 0; index < extents.size(); ++index) {
    if (shown[index] == Shown::Merged) {
      layout.mergedExtents.push_back(index);
    } else if (isPartition(extents[index]) && shown[index] == Shown::Nowhere) {
      if (extents[index].length == 0) {
        layout.emptyPartitions.push_back(index);
      }
    } else if (isPartition(extents[index])) {
      std::size_t rank = layout.legend.size();
      std::size_t keyIndex = extents[index].entryNumber == 0 ? rank : extents[index].entryNumber - 1;
      char key = keyIndex + 1 < sizeof kLegendKeys ? kLegendKeys[keyIndex] : kOverflowKey;
      legendEntryOfExtent[index] = rank;
      layout.legend.push_back(MapLegendEntry{index, key, rank % kPartitionColourSlots});
    }
  }
  for (MapSegment& segment : layout.segments) {
    segment.legendEntry = segment.extent == kNoExtent ? kNoExtent : legendEntryOfExtent[segment.extent];
    layout.mergedFree = layout.mergedFree || segment.mergedFree;
  }
}

}  // namespace

MapLayout layOutMap(const MapInput& input, std::uint64_t width, std::uint64_t minimumWidth) {
  MapLayout layout;
  layout.blockSize = input.blockSize;
  layout.width = std::max<std::uint64_t>(width, 1);
  layout.minimumWidth = std::min(std::max<std::uint64_t>(minimumWidth, 1), layout.width);
  layout.spanLength = input.diskLength;
  // Without the disk's length the extents themselves say how far the disk reaches.
  for (std::size_t index = 0; input.diskLength == 0 && index < input.extents.size(); ++index) {
    layout.spanLength = std::max(layout.spanLength, endOf(input.extents[index]));
  }
  std::vector<MapSegment> areas = areasOf(input.extents, layout.spanLength);
  addHidden(layout, input.extents, areas);
  addPastTheEnd(layout, input.extents);
  layout.segments = fittedAreas(std::move(areas), layout);
  addLegend(layout, input.extents);
  assignWidths(layout);
  return layout;
}

const MapLegendEntry* legendEntryOf(const MapLayout& layout, const MapSegment& segment) {
  return segment.legendEntry == kNoExtent ? nullptr : &layout.legend[segment.legendEntry];
}

long double positionOfBlock(const MapLayout& layout, std::uint64_t block) {
  auto after = std::upper_bound(layout.segments.begin(), layout.segments.end(), block,
                                [](std::uint64_t value, const MapSegment& segment) { return value < segment.start; });
  if (after == layout.segments.begin()) {
    return 0;
  }
  const MapSegment& segment = *(after - 1);
  if (block >= segment.start + segment.length) {
    return static_cast<long double>(segment.position + segment.width);
  }
  return static_cast<long double>(segment.position) + static_cast<long double>(block - segment.start) *
                                                          static_cast<long double>(segment.width) /
                                                          static_cast<long double>(segment.length);
}

std::string mapSizeText(std::uint64_t length, std::uint64_t blockSize) {
  static constexpr const char* kUnits[] = {"B", "KiB", "MiB", "GiB", "TiB", "PiB", "EiB", "ZiB", "YiB"};
  long double bytes = static_cast<long double>(length) * static_cast<long double>(blockSize);
  std::size_t unit = 0;
  while (bytes >= 1024 && unit + 1 < sizeof kUnits / sizeof kUnits[0]) {
    bytes /= 1024;
    ++unit;
  }
  char text[48];
  if (bytes == std::floor(bytes)) {
    std::snprintf(text, sizeof text, "%.0Lf %s", bytes, kUnits[unit]);
  } else {
    std::snprintf(text, sizeof text, "%.1Lf %s", bytes, kUnits[unit]);
  }
  return text;
}

std::string legendText(const MapExtent& extent, std::uint64_t blockSize) {
  std::string text = extent.entryNumber < 10 ? std::string() : "#" + std::to_string(extent.entryNumber) + "  ";
  text += extent.name.empty() ? extent.typeName : extent.name;
  return text + "  " + mapSizeText(extent.length, blockSize);
}

std::string partitionNumbersText(const MapInput& input, const std::vector<std::size_t>& extents) {
  std::vector<unsigned int> numbers;
  std::size_t unnumbered = 0;
  for (std::size_t extent : extents) {
    if (isPartition(input.extents[extent])) {
      unsigned int number = input.extents[extent].entryNumber;
      unnumbered += number == 0 ? 1 : 0;
      if (number != 0) {
        numbers.push_back(number);
      }
    }
  }
  std::sort(numbers.begin(), numbers.end());
  numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
  std::string text;
  std::size_t runs = 0;
  std::size_t first = 0;
  for (; first < numbers.size() && runs < kMaxListedRuns; ++runs) {
    std::size_t last = first;
    while (last + 1 < numbers.size() && numbers[last + 1] == numbers[last] + 1) {
      ++last;
    }
    text += (text.empty() ? "" : ", ") + std::to_string(numbers[first]) +
            (last == first ? std::string() : "-" + std::to_string(numbers[last]));
    first = last + 1;
  }
  if (first < numbers.size()) {
    text += " and " + std::to_string(numbers.size() - first) + " more";
  }
  if (unnumbered != 0) {
    text += (text.empty() ? "" : ", ") + std::to_string(unnumbered) + " without a number";
  }
  std::size_t count = numbers.size() + unnumbered;
  return text.empty() ? text : (count == 1 ? "partition " : "partitions ") + text;
}

std::string mergedContentsText(const MapInput& input, const std::vector<std::size_t>& extents, bool free) {
  std::string text = partitionNumbersText(input, extents);
  bool table = std::any_of(extents.begin(), extents.end(),
                           [&input](std::size_t extent) { return input.extents[extent].kind == MapKind::Table; });
  for (const char* kind : {table ? "table structures" : nullptr, free ? "free space" : nullptr}) {
    if (kind != nullptr) {
      text += (text.empty() ? "" : ", ") + std::string(kind);
    }
  }
  return text;
}

std::string hiddenUnderText(const MapInput& input, const MapHiddenGroup& group) {
  if (group.under.empty()) {
    return "other areas";
  }
  return mergedContentsText(input, group.under, false) + (group.underMore ? " and others" : "");
}

}  // namespace quarn_inspect
