// The map's drawing step: which area lies where on the bar and how wide, for layouts that readers produce.
#include "map_layout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

namespace tool_test {
namespace {

using quarn_inspect::MapExtent;
using quarn_inspect::MapInput;
using quarn_inspect::MapKind;
using quarn_inspect::MapLayout;
using quarn_inspect::MapSegment;

MapExtent table(std::uint64_t start, std::uint64_t length) {
  return MapExtent{MapKind::Table, start, length, 0, {}, {}, {}};
}

MapExtent partition(std::uint64_t start, std::uint64_t length, unsigned int number = 0) {
  return MapExtent{MapKind::Partition, start, length, number, "Linux filesystem", "Linux filesystem", {}};
}

MapExtent container(std::uint64_t start, std::uint64_t length) {
  return MapExtent{MapKind::Container, start, length, 0, "0x05 Extended", "Extended", {}};
}

struct ExpectedArea {
  MapKind kind;
  std::uint64_t start;
  std::uint64_t length;
  std::uint64_t position;
  std::uint64_t width;
};

struct LayoutCase {
  const char* name;
  MapInput input;
  std::uint64_t width;
  std::uint64_t minimumWidth;
  std::vector<ExpectedArea> areas;
};

void PrintTo(const LayoutCase& row, std::ostream* out) { *out << row.name; }

class MapLayoutTest : public testing::TestWithParam<LayoutCase> {};

TEST_P(MapLayoutTest, PlacesEachAreaOnTheBar) {
  const LayoutCase& layoutCase = GetParam();
  MapLayout layout = quarn_inspect::layOutMap(layoutCase.input, layoutCase.width, layoutCase.minimumWidth);
  ASSERT_EQ(layout.segments.size(), layoutCase.areas.size());
  for (std::size_t index = 0; index < layout.segments.size(); ++index) {
    const MapSegment& area = layout.segments[index];
    const ExpectedArea& expected = layoutCase.areas[index];
    EXPECT_EQ(area.kind, expected.kind) << "area " << index;
    EXPECT_EQ(area.start, expected.start) << "area " << index;
    EXPECT_EQ(area.length, expected.length) << "area " << index;
    EXPECT_EQ(area.position, expected.position) << "area " << index;
    EXPECT_EQ(area.width, expected.width) << "area " << index;
  }
  EXPECT_EQ(layout.width, layoutCase.width);
}

// An MBR as the system reports it: the extended container holds an EBR and a logical partition per link, and
// the EBRs and the container's unused blocks stay visible between them. 20480 blocks on 80 cells: the 1-block
// structures take a cell each and the rest share 77 cells by length, leftover cells to the largest fractions.
MapInput mbrWithLogicalPartitions() {
  return MapInput{20480, 512,
                  {table(0, 1), partition(2048, 2048, 1), container(4096, 16384), table(4096, 1),
                   partition(6144, 2048, 5), table(8192, 1), partition(10240, 10240, 6)}};
}

// 2 TiB of 512-byte blocks: the GPT areas at both ends are a few blocks among four thousand million.
MapInput hugeGptDisk() {
  std::uint64_t length = std::uint64_t{1} << 32;
  return MapInput{length, 512,
                  {table(0, 1), table(1, 1), table(2, 32), partition(2048, length - 2048 - 33, 1),
                   table(length - 33, 32), table(length - 1, 1)}};
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, MapLayoutTest,
    testing::Values(
        LayoutCase{"MbrWithLogicalPartitions",
                   mbrWithLogicalPartitions(),
                   80,
                   1,
                   {{MapKind::Table, 0, 1, 0, 1},
                    {MapKind::Free, 1, 2047, 1, 8},
                    {MapKind::Partition, 2048, 2048, 9, 8},
                    {MapKind::Table, 4096, 1, 17, 1},
                    {MapKind::Container, 4097, 2047, 18, 8},
                    {MapKind::Partition, 6144, 2048, 26, 8},
                    {MapKind::Table, 8192, 1, 34, 1},
                    {MapKind::Container, 8193, 2047, 35, 7},
                    {MapKind::Partition, 10240, 10240, 42, 38}}},
        LayoutCase{"HugeDiskWithTinyExtents",
                   hugeGptDisk(),
                   80,
                   1,
                   {{MapKind::Table, 0, 1, 0, 1},
                    {MapKind::Table, 1, 1, 1, 1},
                    {MapKind::Table, 2, 32, 2, 1},
                    {MapKind::Free, 34, 2014, 3, 1},
                    {MapKind::Partition, 2048, (std::uint64_t{1} << 32) - 2081, 4, 74},
                    {MapKind::Table, (std::uint64_t{1} << 32) - 33, 32, 78, 1},
                    {MapKind::Table, (std::uint64_t{1} << 32) - 1, 1, 79, 1}}},
        // 99 cells over 999 blocks: 9.81, 49.55 and 39.64 cells, the two leftover cells to the free areas.
        LayoutCase{"FreeSpaceAtTheEnd",
                   MapInput{1000, 512, {table(0, 1), partition(100, 500, 1)}},
                   100,
                   1,
                   {{MapKind::Table, 0, 1, 0, 1},
                    {MapKind::Free, 1, 99, 1, 10},
                    {MapKind::Partition, 100, 500, 11, 49},
                    {MapKind::Free, 600, 400, 60, 40}}},
        LayoutCase{"EmptyTable", MapInput{1000, 512, {}}, 80, 1, {{MapKind::Free, 0, 1000, 0, 80}}},
        // Overlapping partitions, as a hostile table may hold: the later one is drawn over the earlier one.
        LayoutCase{"OverlappingPartitions",
                   MapInput{150, 512, {partition(0, 100, 1), partition(50, 100, 2)}},
                   40,
                   1,
                   {{MapKind::Partition, 0, 50, 0, 13}, {MapKind::Partition, 50, 100, 13, 27}}},
        // A partition past the disk's end is drawn up to the end and no further, so the bar stays to the disk's
        // scale; a zero-length one and one wholly past the end have no area.
        LayoutCase{"PartitionPastTheEnd",
                   MapInput{100, 512, {partition(50, 150, 1), partition(10, 0, 2), partition(100, 10, 3)}},
                   20,
                   1,
                   {{MapKind::Free, 0, 50, 0, 10}, {MapKind::Partition, 50, 50, 10, 10}}},
        // Without the disk's length the extents say how far it reaches.
        LayoutCase{"DiskLengthUnknown",
                   MapInput{0, 512, {partition(50, 150, 1)}},
                   20,
                   1,
                   {{MapKind::Free, 0, 50, 0, 5}, {MapKind::Partition, 50, 150, 5, 15}}}),
    [](const testing::TestParamInfo<LayoutCase>& row) { return std::string(row.param.name); });

// 128 used entries of 2048 blocks on 960 pixels with a minimum of 3: the five GPT structures are widened to 3
// pixels, the partitions get 7 or 8 pixels each, and each partition keeps its own legend key and colour.
TEST(MapLayout, GptWith128Entries) {
  MapInput input{2048 + 128 * 2048 + 33, 512, {table(0, 1), table(1, 1), table(2, 32)}};
  for (std::uint64_t entry = 0; entry < 128; ++entry) {
    input.extents.push_back(partition(2048 + entry * 2048, 2048, static_cast<unsigned int>(entry + 1)));
  }
  input.extents.push_back(table(input.diskLength - 33, 32));
  input.extents.push_back(table(input.diskLength - 1, 1));

  MapLayout layout = quarn_inspect::layOutMap(input, 960, 3);
  ASSERT_EQ(layout.segments.size(), 3u + 1 + 128 + 2);
  std::uint64_t position = 0;
  for (const MapSegment& area : layout.segments) {
    EXPECT_EQ(area.position, position);
    position += area.width;
    if (area.kind == MapKind::Table) {
      EXPECT_EQ(area.width, 3u);
      EXPECT_TRUE(area.widened);
    } else if (area.kind == MapKind::Partition) {
      EXPECT_GE(area.width, 7u);
      EXPECT_LE(area.width, 8u);
    }
  }
  EXPECT_EQ(position, 960u);
  EXPECT_TRUE(layout.anyWidened);
  EXPECT_EQ(layout.segments[4].position, 16u);
  ASSERT_EQ(layout.legend.size(), 128u);
  EXPECT_EQ(layout.legend[0].key, '1');
  EXPECT_EQ(layout.legend[9].key, 'a');
  EXPECT_EQ(layout.legend[127].key, '*');
  // Keys follow the entry numbers; from 10 on, where the key is a letter, the legend names the number too.
  EXPECT_EQ(quarn_inspect::legendText(input.extents[layout.legend[8].extent], 512), "Linux filesystem  1 MiB");
  EXPECT_EQ(quarn_inspect::legendText(input.extents[layout.legend[9].extent], 512), "#10  Linux filesystem  1 MiB");
  EXPECT_EQ(layout.legend[9].colourSlot, 9u % quarn_inspect::kPartitionColourSlots);
}

// More areas than the bar has cells, up to a hostile table's quarter of a million: neighbours merge until the
// areas fill the bar at their minimum, and each partition is then shown once, on its own or in a merged area.
TEST(MapLayout, AreasOutnumberingTheCellsMergeIntoTheBar) {
  for (std::uint64_t count : {std::uint64_t{50}, std::uint64_t{1} << 18}) {
    SCOPED_TRACE(count);
    MapInput input{2 * count, 512, {}};
    for (std::uint64_t block = 0; block < input.diskLength; block += 2) {
      input.extents.push_back(partition(block, 1, static_cast<unsigned int>(block / 2 + 1)));
    }
    MapLayout layout = quarn_inspect::layOutMap(input, 80, 1);
    EXPECT_EQ(layout.width, 80u);
    EXPECT_TRUE(layout.anyMerged);
    std::uint64_t position = 0;
    std::uint64_t block = 0;
    for (const MapSegment& area : layout.segments) {
      EXPECT_EQ(area.position, position);
      EXPECT_EQ(area.start, block);
      position += area.width;
      block += area.length;
    }
    EXPECT_EQ(position, 80u);
    EXPECT_EQ(block, input.diskLength);
    std::vector<std::size_t> shown = layout.mergedExtents;
    for (const quarn_inspect::MapLegendEntry& entry : layout.legend) {
      shown.push_back(entry.extent);
    }
    std::sort(shown.begin(), shown.end());
    ASSERT_EQ(shown.size(), input.extents.size());
    for (std::size_t extent = 0; extent < shown.size(); ++extent) {
      ASSERT_EQ(shown[extent], extent);
    }
  }
}

// The lists of partitions that no area of their own shows: runs as ranges, a hostile table's scattered numbers cut
// short, and those without a number counted.
TEST(MapLayout, PartitionNumbersListRunsAsRanges) {
  MapInput input{100, 512, {table(0, 1), partition(1, 1, 1), partition(2, 1, 2), partition(3, 1, 3),
                            partition(4, 1, 5), partition(5, 1, 0)}};
  EXPECT_EQ(quarn_inspect::partitionNumbersText(input, {2}), "partition 2");
  EXPECT_EQ(quarn_inspect::partitionNumbersText(input, {0, 1, 2, 3, 4, 5}), "partitions 1-3, 5, 1 without a number");
  EXPECT_EQ(quarn_inspect::mergedContentsText(input, {0, 4}, true), "partition 5, table structures, free space");
  MapInput scattered{1000, 512, {}};
  std::vector<std::size_t> all;
  for (unsigned int number = 1; number <= 100; number += 2) {
    all.push_back(scattered.extents.size());
    scattered.extents.push_back(partition(number, 1, number));
  }
  std::string listed = "1";
  for (unsigned int number = 3; number <= 63; number += 2) {
    listed += ", " + std::to_string(number);
  }
  EXPECT_EQ(quarn_inspect::partitionNumbersText(scattered, all), "partitions " + listed + " and 18 more");
}

// The scale follows the areas: a block maps into the area holding it, the span's end to the bar's end.
TEST(MapLayout, PositionOfBlockFollowsTheAreas) {
  MapLayout layout = quarn_inspect::layOutMap(MapInput{1000, 512, {table(0, 1), partition(100, 500, 1)}}, 100, 1);
  EXPECT_DOUBLE_EQ(static_cast<double>(quarn_inspect::positionOfBlock(layout, 0)), 0.0);
  EXPECT_DOUBLE_EQ(static_cast<double>(quarn_inspect::positionOfBlock(layout, 100)), 11.0);
  EXPECT_DOUBLE_EQ(static_cast<double>(quarn_inspect::positionOfBlock(layout, 350)), 11.0 + 24.5);
  EXPECT_DOUBLE_EQ(static_cast<double>(quarn_inspect::positionOfBlock(layout, 1000)), 100.0);
}

// A hostile start and length whose sum passes 2^64 ends at the largest block instead of wrapping: where the disk's
// length is unknown the bar then spans up to it, else the extent lies past the disk's end.
TEST(MapLayout, ExtentEndsAreHeldBelowTheLargestBlock) {
  std::uint64_t largest = std::numeric_limits<std::uint64_t>::max();
  MapInput input{0, 512, {partition(largest - 10, 100, 1), partition(0, 10, 2), partition(5, largest, 3)}};
  MapLayout unknownLength = quarn_inspect::layOutMap(input, 80, 1);
  EXPECT_EQ(unknownLength.spanLength, largest);
  ASSERT_EQ(unknownLength.segments.size(), 3u);
  EXPECT_EQ(unknownLength.segments[2].start + unknownLength.segments[2].length, largest);
  input.diskLength = 100;
  MapLayout known = quarn_inspect::layOutMap(input, 80, 1);
  EXPECT_EQ(known.spanLength, 100u);
  EXPECT_EQ(known.beyondTheEnd, std::vector<std::size_t>{0});
  EXPECT_EQ(known.pastTheEnd, std::vector<std::size_t>{2});
  EXPECT_EQ(known.segments.back().start + known.segments.back().length, 100u);
}

struct HiddenCase {
  const char* name;
  MapInput input;
  // Each group of hidden partitions as the legend names it: "what covers them: the partitions".
  std::vector<std::string> hidden;
  std::vector<std::size_t> pastTheEnd;
  std::vector<std::size_t> beyondTheEnd;
  std::vector<std::size_t> empty;
};

void PrintTo(const HiddenCase& row, std::ostream* out) { *out << row.name; }

// Identical entries as a copied table has them, twenty of them for more groups than a legend names.
MapInput pairsOfCopies(unsigned int pairs) {
  MapInput input{1000, 512, {}};
  for (unsigned int pair = 0; pair < pairs; ++pair) {
    input.extents.push_back(partition(10 * pair, 10, 2 * pair + 1));
    input.extents.push_back(partition(10 * pair, 10, 2 * pair + 2));
  }
  return input;
}

// A partition under a hundred small ones that tile it: the cover is read from the first 64 areas.
MapInput underAHundred() {
  MapInput input{1000, 512, {}};
  for (unsigned int number = 1; number <= 100; ++number) {
    input.extents.push_back(partition(2 * (number - 1), 2, number));
  }
  input.extents.push_back(partition(0, 200, 101));
  return input;
}

class MapHiddenTest : public testing::TestWithParam<HiddenCase> {};

TEST_P(MapHiddenTest, SaysWhatNoAreaShows) {
  const HiddenCase& row = GetParam();
  MapLayout layout = quarn_inspect::layOutMap(row.input, 80, 1);
  std::vector<std::string> hidden;
  for (const quarn_inspect::MapHiddenGroup& group : layout.hidden) {
    hidden.push_back(quarn_inspect::hiddenUnderText(row.input, group) + ": " +
                     quarn_inspect::partitionNumbersText(row.input, group.partitions));
  }
  EXPECT_EQ(hidden, row.hidden);
  EXPECT_EQ(layout.pastTheEnd, row.pastTheEnd);
  EXPECT_EQ(layout.beyondTheEnd, row.beyondTheEnd);
  EXPECT_EQ(layout.emptyPartitions, row.empty);
  for (std::size_t index : row.pastTheEnd) {
    EXPECT_TRUE(std::any_of(layout.legend.begin(), layout.legend.end(),
                            [index](const quarn_inspect::MapLegendEntry& entry) { return entry.extent == index; }))
        << "a partition past the end keeps its key, extent " << index;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, MapHiddenTest,
    testing::Values(
        HiddenCase{"CopyOfAnEntry",
                   MapInput{1000, 512, {table(0, 1), partition(100, 200, 1), partition(100, 200, 2)}},
                   {"partition 1: partition 2"},
                   {},
                   {},
                   {}},
        // The earlier blocks under the table area, the later ones under a partition starting after it.
        HiddenCase{"UnderTableStructuresAndAPartition",
                   MapInput{1000, 512, {table(0, 34), partition(34, 500, 1), partition(0, 100, 2)}},
                   {"partition 1, table structures: partition 2"},
                   {},
                   {},
                   {}},
        // An extended container whose every block an EBR or a logical partition covers.
        HiddenCase{"ContainerFilledByItsLogicalPartitions",
                   MapInput{1000, 512,
                            {MapExtent{MapKind::Container, 100, 200, 2, "0x05 Extended", "Extended", {}},
                             table(100, 1), partition(101, 199, 5)}},
                   {"partition 5, table structures: partition 2"},
                   {},
                   {},
                   {}},
        HiddenCase{"PastTheEndWithoutBlocksAndHidden",
                   MapInput{100, 512,
                            {partition(50, 150, 1), partition(100, 10, 2), partition(10, 0, 3),
                             partition(50, 10, 4), table(200, 1)}},
                   {"partition 1: partition 4"},
                   {0},
                   {1, 4},
                   {2}},
        HiddenCase{"MoreGroupsThanTheLegendNames",
                   pairsOfCopies(20),
                   {"partition 1: partition 2", "partition 3: partition 4", "partition 5: partition 6",
                    "partition 7: partition 8", "partition 9: partition 10", "partition 11: partition 12",
                    "partition 13: partition 14",
                    "other areas: partitions 16, 18, 20, 22, 24, 26, 28, 30, 32, 34, 36, 38, 40"},
                   {},
                   {},
                   {}},
        HiddenCase{"UnderMoreAreasThanAreRead", underAHundred(), {"partitions 1-64 and others: partition 101"}, {}, {},
                   {}}),
    [](const testing::TestParamInfo<HiddenCase>& row) { return std::string(row.param.name); });

TEST(MapLayout, SizesInBinaryUnits) {
  EXPECT_EQ(quarn_inspect::mapSizeText(1, 512), "512 B");
  EXPECT_EQ(quarn_inspect::mapSizeText(32768, 512), "16 MiB");
  EXPECT_EQ(quarn_inspect::mapSizeText(3, 512), "1.5 KiB");
  EXPECT_EQ(quarn_inspect::mapSizeText(std::uint64_t{1} << 32, 512), "2 TiB");
}

}  // namespace
}  // namespace tool_test
