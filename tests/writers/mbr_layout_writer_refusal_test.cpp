// The MBR layout writer's refusals: each fault of a layout with logical partitions is named, by judge() and by
// write(), and a refused write leaves every byte of the target as it was.
#include "writers/mbr_layout_writer_support.h"

#include "support/failing_stream.h"

#include <tavo/buffer.h>
#include <tavo/streams.h>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

using quarn_test::PlannedPartition;
using Layout = std::vector<PlannedPartition>;

// At 512 bytes a block the disk holds 16 MiB. The valid layout ends at block 28671, so blocks
// 28672 to 32767 stay free, and the added partitions at block 30000 stand clear of the others.
constexpr std::uint64_t kDiskBlocks = 32768;

// Partition 1, the extended partition 2 (blocks 8192 to 28671) and its logical partitions 5 to 7, each 2048
// blocks after the previous one's end.
Layout validLayout() {
  // The values are number, first block, block count, type and boot flag, so partition 1 covers
  // blocks 2048 to 6143. The cases below edit partitions by index: 0 and 1 are partitions 1 and 2,
  // and 2 to 4 are partitions 5 to 7. A change of order here would silently redirect their edits.
  // The gap before each logical partition leaves a block for its extended boot record: block 8192
  // for partition 5, block 12288 for partition 6.
  return {{1, 2048, 4096, 0x83, true},
          {2, 8192, 20480, 0x05, false},
          {5, 10240, 2048, 0x83, false},
          {6, 14336, 2048, 0x82, false},
          {7, 18432, 2048, 0x07, false}};
}

// One case: a change that turns the valid layout into a faulty one, and the refusal expected for
// it.
struct Refusal {
  const char* name;
  // Edits the layout in place. Each case gets a fresh valid layout, so no change carries over to
  // another case.
  std::function<void(Layout&)> change;
  // What the message says; empty for the valid layout, which is written.
  const char* message;
};

// Messages stand here without the closing sentence that the test appends. Some layouts break more
// than one rule, and the expected text then fixes which is reported: a start of 4294967296 is also
// beyond the disk, yet the 32-bit limit must be named.
const Refusal kRefusals[] = {
    {"valid", [](Layout&) {}, ""},
    {"primary_overlap", [](Layout& layout) { layout.push_back({3, 3000, 1000, 0x83, false}); },
     "Partition 3 (blocks 3000 to 3999) overlaps partition 1 (blocks 2048 to 6143)."},
    {"logical_overlap", [](Layout& layout) { layout[3].start = 11000; },
     "Partition 6 (blocks 11000 to 13047) overlaps partition 5 (blocks 10240 to 12287)."},
    {"beyond_the_disk", [](Layout& layout) { layout.push_back({3, 30000, 4000, 0x83, false}); },
     "Partition 3 (blocks 30000 to 33999) ends beyond the disk of 32768 blocks."},
    {"logical_outside_the_extended", [](Layout& layout) { layout[4].start = 28000; },
     "Partition 7 (blocks 28000 to 30047) lies outside the extended partition 2 (blocks 8192 to 28671)."},
    {"no_room_for_the_first_record", [](Layout& layout) { layout[2].start = 8192; },
     "Partition 5 (blocks 8192 to 10239) leaves no room for its extended boot record in block 8192."},
    {"no_room_after_the_previous_logical", [](Layout& layout) { layout[3].start = 12288; },
     "Partition 6 (blocks 12288 to 14335) leaves no room for its extended boot record in block 12288."},
    {"logicals_out_of_chain_order",
     [](Layout& layout) {
       // Swapping the two starts keeps the ranges apart and inside the extended partition, so only
       // the order is wrong: number 5 comes first in the chain but lies at block 14336, behind
       // number 6 at 10240.
       layout[2].start = 14336;
       layout[3].start = 10240;
     },
     "Partition 6 (blocks 10240 to 12287) lies before partition 5 (blocks 14336 to 16383), which the chain holds "
     "before it."},
    {"start_over_32_bits", [](Layout& layout) { layout.push_back({3, 0x100000000ull, 8, 0x83, false}); },
     "Partition 3 (blocks 4294967296 to 4294967303) does not fit the 32-bit fields of an MBR entry."},
    {"size_over_32_bits", [](Layout& layout) { layout.push_back({3, 30000, 0x100000000ull, 0x83, false}); },
     "Partition 3 (blocks 30000 to 4294997295) does not fit the 32-bit fields of an MBR entry."},
    {"one_number_twice", [](Layout& layout) { layout[4].number = 6; },
     "Partition 6 (blocks 18432 to 20479) has the number of partition 6 (blocks 14336 to 16383)."},
    {"no_number", [](Layout& layout) { layout.push_back({0, 30000, 100, 0x83, false}); },
     "The partition at block 30000 of 100 blocks has no entry number."},
    {"over_block_0", [](Layout& layout) { layout.push_back({3, 0, 1, 0x83, false}); },
     "Partition 3 (blocks 0 to 0) lies over block 0, the MBR's."},
    {"logicals_without_an_extended_partition", [](Layout& layout) { layout.erase(layout.begin() + 1); },
     "Partition 5 (blocks 10240 to 12287) is a logical partition, but no extended partition holds it."},
    {"a_second_extended_partition",
     [](Layout& layout) { layout.push_back({4, 30000, 2048, 0x0F, false}); },
     "Partition 4 (blocks 30000 to 32047) is a second extended partition beside partition 2 (blocks 8192 to "
     "28671)."},
    {"a_primary_of_the_protective_type", [](Layout& layout) { layout[0].type = 0xEE; },
     "Partition 1 (blocks 2048 to 6143) is of the GPT protective type 0xEE, which makes the disk a GPT disk."},
    {"a_logical_of_an_extended_type", [](Layout& layout) { layout[4].type = 0x85; },
     "Partition 7 (blocks 18432 to 20479) is of an extended type, which a logical partition cannot be."},
    {"a_gap_in_the_logical_numbers", [](Layout& layout) { layout[4].number = 8; },
     "Partition 8 (blocks 18432 to 20479) follows partition 6: logical partitions are numbered on from 5 without "
     "a gap."},
};

class MBRLayoutWriterRefusal : public testing::TestWithParam<Refusal> {};

// A disk whose every byte differs from its neighbours', so that any byte written shows.
tavo::TBuffer<unsigned char> patternedDisk() {
  tavo::TBuffer<unsigned char> disk(kDiskBlocks * 512, -1);
  for (std::size_t i = 0; i < disk.getUsed(); ++i) {
    // As 251 does not divide 512, neighbouring blocks differ too: block 0 begins with 0 and block
    // 1 with 10 (512 % 251). A block copied one place off would therefore show.
    disk.getData()[i] = static_cast<unsigned char>(i % 251);
  }
  return disk;
}

// Runs once for each entry of the table and expects the same text from judge(), which needs no
// target, and from write().
TEST_P(MBRLayoutWriterRefusal, NamesTheFaultAndWritesNothing) {
  const Refusal& refusal = GetParam();
  Layout layout = validLayout();
  // The change must come before the table is built from the layout below.
  refusal.change(layout);
  quarn::CMBRLayoutWriter writer;
  writer.setMBRPartitionTable(quarn_test::mbrTableOf(0xA1B2C3D4, layout).get());
  quarn::CDiskGeometry geometry(kDiskBlocks, 512);
  // An empty message stands for the valid layout, for which thrownMessage is expected to give "no
  // error". The suffix is made a std::string because two character pointers cannot be added.
  std::string expected = *refusal.message == '\0' ? "no error" : refusal.message + std::string(
                                                                                    " The MBR layout is not written.");
  EXPECT_EQ(quarn_test::thrownMessage([&] { writer.judge(geometry); }), expected);

  // Kept untouched as the reference, while the writer works on a second buffer with the same
  // content.
  const tavo::TBuffer<unsigned char> before = patternedDisk();
  tavo::TBuffer<unsigned char> disk = before;
  tavo::CBufferStream target(disk, 1.0);
  EXPECT_EQ(quarn_test::thrownMessage([&] { writer.write(target, geometry); }), expected);
  // The sizes are compared first, so memcmp runs only on buffers of equal length, and a target
  // that grew or shrank counts as changed.
  bool unchanged = disk.getUsed() == before.getUsed() && std::memcmp(disk.getData(), before.getData(),
                                                                     before.getUsed()) == 0;
  // This works both ways: a refusal must leave the bytes alone, while the valid layout must change
  // them. The valid case thus proves that writes through the stream reach the compared buffer.
  EXPECT_EQ(unchanged, *refusal.message != '\0');
}

// The entry's name becomes the end of the test's name, so it must be unique in the table and hold
// only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Faults, MBRLayoutWriterRefusal, testing::ValuesIn(kRefusals),
                         [](const testing::TestParamInfo<Refusal>& refusal) { return refusal.param.name; });

TEST(MBRLayoutWriterSetup, RefusesToWriteWithoutATable) {
  quarn::CMBRLayoutWriter writer;
  // One block of 512 bytes, matching the geometry passed to write(), so the missing table is what
  // gets reported.
  tavo::TBuffer<unsigned char> disk(512, -1);
  tavo::CBufferStream target(disk, 1.0);
  EXPECT_EQ(quarn_test::thrownMessage([&] { writer.write(target, quarn::CDiskGeometry(1, 512)); }),
            "No MBR partition table set. The MBR layout is not written.");
}

TEST(MBRLayoutWriterSetup, RefusesADiskWithoutBlocks) {
  quarn::CMBRLayoutWriter writer;
  // An empty table is still a table, which keeps the refusal for a missing one out of the way and
  // leaves the block count of 0 as the fault.
  writer.setMBRPartitionTable(quarn_test::mbrTableOf(1, {}).get());
  EXPECT_EQ(quarn_test::thrownMessage([&] { writer.judge(quarn::CDiskGeometry(0, 512)); }),
            "The disk has no blocks, and so no block 0 for the MBR. The MBR layout is not written.");
}

// A disk of 4096-byte blocks is judged in its own blocks: a partition counted in 512-byte blocks is refused.
TEST(MBRLayoutWriterSetup, RefusesPartitionsCountedInOtherBlocksThanTheDisks) {
  quarn::CMBRLayoutWriter writer;
  // Blocks 256 to 767 would fit a disk of 4096 blocks, so the range alone gives no reason to
  // refuse. Only the unit differs: block 256 of 512 bytes starts at byte 131072, which is block 32
  // of this disk.
  writer.setMBRPartitionTable(quarn_test::mbrTableOf(1, {{1, 256, 512, 0x83, false}}).get());
  EXPECT_EQ(quarn_test::thrownMessage([&] { writer.judge(quarn::CDiskGeometry(4096, 4096)); }),
            "Partition 1 (blocks 256 to 767) is counted in blocks of 512 bytes, the disk's are of 4096. The MBR "
            "layout is not written.");
}

}  // namespace
