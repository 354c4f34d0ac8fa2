// The one step from a disk's extents to a drawing: areas in block order without overlap, then their widths.
#include "map_layout.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <numeric>
#include <set>

namespace quarn_inspect {
namespace {

constexpr const char kLegendKeys[] = "123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
// The key of a partition past the last key character.
constexpr char kOverflowKey = '*';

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
  segments.push_back(MapSegment{kind, start, end - start, extent, 0, 0, false, kNoExtent});
}

// A sweep over the extents' starts and ends: between two neighbouring boundaries the extent on top is drawn.
std::vector<MapSegment> areasOf(const std::vector<MapExtent>& extents, std::uint64_t spanLength) {
  struct Boundary {
    std::uint64_t block;
    bool opens;
    std::size_t extent;
  };
  std::vector<Boundary> boundaries;
  for (std::size_t index = 0; index < extents.size(); ++index) {
    if (extents[index].length != 0) {
      boundaries.push_back(Boundary{extents[index].start, true, index});
      boundaries.push_back(Boundary{endOf(extents[index]), false, index});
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

// Each area's share of the bar, to scale, except that an area whose share is below the minimum gets the minimum
// and the others share what is left. The smallest areas reach the minimum first, so they are taken in order of
// length; the rounding hands the leftover units to the largest fractions, so the widths add up to the bar.
void assignWidths(MapLayout& layout, std::uint64_t width) {
  std::vector<MapSegment>& segments = layout.segments;
  std::uint64_t minimum = layout.minimumWidth;
  if (segments.size() * minimum >= width) {
    layout.width = segments.size() * minimum;
    for (MapSegment& segment : segments) {
      segment.width = minimum;
      segment.widened = true;
    }
  } else {
    layout.width = width;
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
  }
}

std::vector<MapLegendEntry> legendOf(const std::vector<MapExtent>& extents) {
  std::vector<MapLegendEntry> legend;
  for (std::size_t index = 0; index < extents.size(); ++index) {
    if (extents[index].kind == MapKind::Partition || extents[index].kind == MapKind::Container) {
      std::size_t rank = legend.size();
      std::size_t keyIndex = extents[index].entryNumber == 0 ? rank : extents[index].entryNumber - 1;
      char key = keyIndex + 1 < sizeof kLegendKeys ? kLegendKeys[keyIndex] : kOverflowKey;
      legend.push_back(MapLegendEntry{index, key, rank % kPartitionColourSlots});
    }
  }
  return legend;
}

}  // namespace

MapLayout layOutMap(const MapInput& input, std::uint64_t width, std::uint64_t minimumWidth) {
  MapLayout layout;
  layout.blockSize = input.blockSize;
  layout.minimumWidth = std::max<std::uint64_t>(minimumWidth, 1);
  layout.spanLength = input.diskLength;
  for (const MapExtent& extent : input.extents) {
    layout.spanLength = std::max(layout.spanLength, endOf(extent));
  }
  layout.segments = areasOf(input.extents, layout.spanLength);
  layout.legend = legendOf(input.extents);
  std::vector<std::size_t> legendEntryOfExtent(input.extents.size(), kNoExtent);
  for (std::size_t entry = 0; entry < layout.legend.size(); ++entry) {
    legendEntryOfExtent[layout.legend[entry].extent] = entry;
  }
  for (MapSegment& segment : layout.segments) {
    segment.legendEntry = segment.extent == kNoExtent ? kNoExtent : legendEntryOfExtent[segment.extent];
  }
  assignWidths(layout, width);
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

}  // namespace quarn_inspect
