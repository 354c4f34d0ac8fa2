// The GPT writer and the GPT repairs on images made by sgdisk: the written bytes against sgdisk's own, sgdisk -v
// and the layout check as the judges, refusals that leave the target as it was, and writes that fail part way.
#include "support/table_extents.h"
#include "support/tool_image.h"

#include <quarn/layout_check.h>
#include <quarn/layout_writers.h>
#include <quarn/partitions.h>
#include <quarn/readers.h>

#include <tavo/buffer.h>
#include <tavo/errors.h>
#include <tavo/streams.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

using quarn::CGPTPartition;
using quarn::CGPTPartitionTable;
using quarn_test::partitionsOf;
using quarn_test::runCommand;
using quarn_test::TempDirectory;

// Runs the GPT writer, the repairs and the layout check on disk images held in memory.
// GPTWriterImages has sgdisk partition a small image for each test and loads it into sourceBytes;
// readGPT turns such bytes into a table and writeGPT puts a table onto a target. The streams work
// on the buffer itself, so it holds the result after a call and needs no copying back. An image
// goes back to a file through writeImage before sgdisk can judge it. The parameterized fixtures
// spoil a byte or a layout, and WriteCountingStream breaks a write off at a chosen step.
constexpr std::uint64_t kBlockSize = 512;
constexpr std::uint64_t kImageBytes = 16ull * 1024 * 1024;
// 32768 blocks, numbered 0 to 32767. The backup area takes 32735 to 32767, so the last usable
// block is 32734, as the refusal messages say.
constexpr std::uint64_t kImageBlocks = kImageBytes / kBlockSize;
// The GPT areas sgdisk makes: the primary header and array in blocks 1 to 33, the backup in the last 33 blocks.
constexpr std::uint64_t kAreaBlocks = 33;

// Entry numbers with gaps, names beyond ASCII, attribute bits of every kind.
const char* const kSgdiskLayout =
    "-n 2:2048:+1M -c 2:'Données' -A 2:set:0 -A 2:set:60 "
    "-n 5:0:+2M -c 5:'日本語 Ωmega' -t 5:ef00 -A 5:set:2 "
    "-n 128:0:+1M -c 128:'zone-128' -t 128:8200 -A 128:set:63 ";

// Holds for a path without a single quote, which would end the quoting.
std::string shellQuoted(const std::string& path) {
  return "'" + path + "'";
}

tavo::TBuffer<unsigned char> readImage(const std::string& path) {
  // Opening at the end lets tellg give the size; the seek below then goes back to the start.
  std::ifstream file(path, std::ios::binary | std::ios::ate);
  auto size = static_cast<std::size_t>(file.tellg());
  tavo::TBuffer<unsigned char> bytes(size, -1);
  file.seekg(0);
  file.read(reinterpret_cast<char*>(bytes.getData()), static_cast<std::streamsize>(size));
  return bytes;
}

void writeImage(const std::string& path, const tavo::TBuffer<unsigned char>& bytes) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(reinterpret_cast<const char*>(bytes.getData()), static_cast<std::streamsize>(bytes.getUsed()));
}

std::vector<unsigned char> blocksOf(const tavo::TBuffer<unsigned char>& image, std::uint64_t first,
                                    std::uint64_t count) {
  // No bounds are checked, so first + count must stay within the image's blocks.
  const unsigned char* start = image.getData() + first * kBlockSize;
  return std::vector<unsigned char>(start, start + count * kBlockSize);
}

quarn::CDiskGeometry geometryOf(const tavo::TBuffer<unsigned char>& image) {
  // The disk is as long as the buffer, so an image of twice the size makes the writer put the
  // backup at the new end without being told.
  return quarn::CDiskGeometry(image.getUsed() / kBlockSize, kBlockSize);
}

// The default table of the raw reader, which must be a GPT.
tavo::P<CGPTPartitionTable> readGPT(tavo::TBuffer<unsigned char>& image) {
  tavo::CBufferStream stream(image, 1.0);
  quarn::CPartitionTableReader_Own reader;
  reader.readFromStream(stream, geometryOf(image));
  tavo::P<CGPTPartitionTable> table = reader.getGPTTable();
  if (!table) {
    // A fatal GoogleTest assertion needs a function that returns void, so a missing table is
    // thrown and fails the test that called.
    throw std::runtime_error("no GPT read");
  }
  return table;
}

// Changes image in place. The table is only lent to the writer for this call and stays with the
// caller.
void writeGPT(tavo::TBuffer<unsigned char>& image, CGPTPartitionTable* table,
              const quarn::GPTShape& shape = quarn::GPTShape()) {
  tavo::CBufferStream stream(image, 1.0);
  quarn::CGPTPartitionTableWriter writer;
  writer.setGPTPartitionTable(table);
  writer.setShape(shape);
  writer.write(stream, geometryOf(image));
}

// The findings' messages, none on a clean disk.
std::vector<std::string> findingsOf(tavo::TBuffer<unsigned char>& image) {
  tavo::CBufferStream stream(image, 1.0);
  // Returned as text so that a comparison with an empty list prints the findings themselves when
  // it fails.
  tavo::P<quarn::LayoutFindings> findings = quarn::CLayoutCheck().examineStream(stream, geometryOf(image));
  std::vector<std::string> messages;
  for (std::size_t i = 0; i < findings->getCount(); ++i) {
    messages.push_back((*findings)[i]->getMessage().toUTF8());
  }
  return messages;
}

// Judges the file and not a buffer, so writeImage has to come first.
void expectSgdiskFindsNoProblem(const std::string& path) {
  quarn_test::CommandResult verify = quarn_test::runCommandResult("sgdisk -v " + shellQuoted(path));
  EXPECT_NE(verify.output.find("No problems found"), std::string::npos) << verify.output << verify.errors;
}

// One line per partition: entry number, blocks, GUIDs, attributes and name, to compare two tables.
std::vector<std::string> describePartitions(const CGPTPartitionTable& table) {
  // Entry 2 of the sgdisk layout gives a line that begins "2 2048+2048", since 1 MiB is 2048
  // blocks.
  std::vector<std::string> lines;
  for (const tavo::P<CGPTPartition>& partition : partitionsOf<CGPTPartition>(table)) {
    lines.push_back(std::to_string(partition->getEntryNumber()) + " " + std::to_string(partition->getStart()) +
                    "+" + std::to_string(partition->getLength()) + " " + partition->getGPTType().toString().toUTF8() +
                    " " + partition->getGPTID().toString().toUTF8() + " " +
                    std::to_string(partition->getGPTFlags()) + " " + partition->getGPTName().toUTF8());
  }
  return lines;
}

std::vector<std::string> describeTable(const CGPTPartitionTable& table) {
  std::vector<std::string> lines = describePartitions(table);
  // The disk GUID goes first, so tables with the same partitions but different disk GUIDs still
  // differ.
  lines.insert(lines.begin(), table.getGPTDiskID().toString().toUTF8());
  return lines;
}

class GPTWriterImages : public ::testing::Test {
 protected:
  void SetUp() override {
    QUARN_REQUIRE_TOOL("sgdisk");
    source = directory.getFilePath("source.img");
    quarn_test::makeSparseFile(source, kImageBytes);
    runCommand("sgdisk " + std::string(kSgdiskLayout) + shellQuoted(source));
    // Read after sgdisk has finished. Tests that change bytes work on copies, and this buffer
    // stays the reference.
    sourceBytes = readImage(source);
  }
  // A blank image of byteCount bytes, and its path.
  std::string blankImage(const std::string& name, std::uint64_t byteCount) {
    std::string path = directory.getFilePath(name);
    quarn_test::makeSparseFile(path, byteCount);
    return path;
  }

  TempDirectory directory;
  std::string source;
  tavo::TBuffer<unsigned char> sourceBytes;
};

TEST_F(GPTWriterImages, WritesSgdisksBytesOntoABlankImage) {
  tavo::P<CGPTPartitionTable> table = readGPT(sourceBytes);
  std::string target = blankImage("target.img", kImageBytes);
  tavo::TBuffer<unsigned char> targetBytes = readImage(target);
  writeGPT(targetBytes, table.get());
  writeImage(target, targetBytes);

  // Block 0 too: the same protective entry, CHS addresses included.
  EXPECT_EQ(blocksOf(targetBytes, 0, 1 + kAreaBlocks), blocksOf(sourceBytes, 0, 1 + kAreaBlocks));
  EXPECT_EQ(blocksOf(targetBytes, kImageBlocks - kAreaBlocks, kAreaBlocks),
            blocksOf(sourceBytes, kImageBlocks - kAreaBlocks, kAreaBlocks));
  expectSgdiskFindsNoProblem(target);
  EXPECT_EQ(findingsOf(targetBytes), std::vector<std::string>());
  // Reads the written table back, so the writer is also held against the project's own reader.
  EXPECT_EQ(describeTable(*readGPT(targetBytes)), describeTable(*table));
}

TEST_F(GPTWriterImages, KeepsTheBootLoaderBytes) {
  tavo::P<CGPTPartitionTable> table = readGPT(sourceBytes);
  tavo::TBuffer<unsigned char> targetBytes(kImageBytes, -1);
  // Fills all of block 0, the places of the partition entries and the boot signature included, so
  // the writer must replace the end of the block and keep its start.
  std::memset(targetBytes.getData(), 0xC3, 512);
  writeGPT(targetBytes, table.get());
  // The first 440 bytes are boot code and stay. The other 72 hold the disk signature, four
  // partition entries and the boot signature, and must equal sgdisk's.
  EXPECT_EQ(std::vector<unsigned char>(targetBytes.getData(), targetBytes.getData() + 440),
            std::vector<unsigned char>(440, 0xC3));
  EXPECT_EQ(std::vector<unsigned char>(targetBytes.getData() + 440, targetBytes.getData() + 512),
            std::vector<unsigned char>(sourceBytes.getData() + 440, sourceBytes.getData() + 512));
}

TEST_F(GPTWriterImages, RestoreOntoATwiceLargerDiskPutsTheBackupAtItsEnd) {
  tavo::P<CGPTPartitionTable> table = readGPT(sourceBytes);
  std::string target = blankImage("large.img", 2 * kImageBytes);
  tavo::TBuffer<unsigned char> targetBytes = readImage(target);
  writeGPT(targetBytes, table.get());
  writeImage(target, targetBytes);

  expectSgdiskFindsNoProblem(target);
  EXPECT_EQ(findingsOf(targetBytes), std::vector<std::string>());
  std::string listing = runCommand("sgdisk -p " + shellQuoted(target));
  // The disk has 65536 blocks and its last 33 hold the backup, so the last usable block is 65536 -
  // 34 = 65502.
  EXPECT_EQ(quarn_test::captureNumber(listing, "last usable sector is ([0-9]+)"), 2 * kImageBlocks - 34);
  EXPECT_EQ(describeTable(*readGPT(targetBytes)), describeTable(*table));
}

TEST_F(GPTWriterImages, RelocatedBackupEqualsSgdisksOnAGrownImage) {
  std::string grown = blankImage("grown.img", 2 * kImageBytes);
  tavo::TBuffer<unsigned char> grownBytes = readImage(grown);
  // The old image fills the first half, which leaves its backup header at block 32767, far from
  // the new end.
  std::memcpy(grownBytes.getData(), sourceBytes.getData(), sourceBytes.getUsed());
  writeImage(grown, grownBytes);
  std::string bySgdisk = directory.getFilePath("by-sgdisk.img");
  // Copied before the relocation, so sgdisk -e and relocateGPTBackup start from the same bytes.
  runCommand("cp " + shellQuoted(grown) + " " + shellQuoted(bySgdisk) + " && sgdisk -e " + shellQuoted(bySgdisk));

  tavo::CBufferStream stream(grownBytes, 1.0);
  quarn::relocateGPTBackup(stream, geometryOf(grownBytes));
  writeImage(grown, grownBytes);

  tavo::TBuffer<unsigned char> expected = readImage(bySgdisk);
  // The primary area changes too, because its header records where the backup lies and which block
  // is the last usable one.
  EXPECT_EQ(blocksOf(grownBytes, 0, 1 + kAreaBlocks), blocksOf(expected, 0, 1 + kAreaBlocks));
  EXPECT_EQ(blocksOf(grownBytes, 2 * kImageBlocks - kAreaBlocks, kAreaBlocks),
            blocksOf(expected, 2 * kImageBlocks - kAreaBlocks, kAreaBlocks));
  expectSgdiskFindsNoProblem(grown);
  EXPECT_EQ(findingsOf(grownBytes), std::vector<std::string>());
}

struct DamageCase {
  const char* name;
  // Block 32 from the end is 32768 - 1 - 32 = 32735, the first of the backup array; 0 is the
  // backup header in block 32767.
  std::uint64_t damagedBlock;  // from the end when fromEnd
  bool fromEnd;
  // The copy to rebuild from, which has to be the one left undamaged.
  quarn::GPTCopy source;
};

class GPTRebuild : public GPTWriterImages, public ::testing::WithParamInterface<DamageCase> {};

TEST_P(GPTRebuild, RebuildsTheDamagedCopyAsSgdiskMadeIt) {
  const DamageCase& damage = GetParam();
  tavo::TBuffer<unsigned char> damaged(sourceBytes);
  std::uint64_t block = damage.fromEnd ? kImageBlocks - 1 - damage.damagedBlock : damage.damagedBlock;
  // In a header block, byte 60 lies within the disk GUID; in the first array block, within the
  // name of entry 1. That entry is unused here, but the array's checksum covers it all the same.
  // XOR with 0xFF is sure to change the byte.
  damaged.getData()[block * kBlockSize + 60] ^= 0xFF;
  // Shows first that the check notices this damage, so the comparisons below start from a disk
  // that needs the repair.
  EXPECT_NE(findingsOf(damaged), std::vector<std::string>());

  tavo::CBufferStream stream(damaged, 1.0);
  quarn::rebuildGPTFrom(damage.source, stream, geometryOf(damaged));
  std::string repaired = directory.getFilePath("repaired.img");
  writeImage(repaired, damaged);
  // Compares the whole disk, so a rebuild that touches block 0, the intact copy or the partitions'
  // contents fails as well.
  EXPECT_EQ(blocksOf(damaged, 0, kImageBlocks), blocksOf(sourceBytes, 0, kImageBlocks));
  expectSgdiskFindsNoProblem(repaired);
}

INSTANTIATE_TEST_SUITE_P(EachCopy, GPTRebuild,
                         ::testing::Values(DamageCase{"PrimaryHeader", 1, false, quarn::GPTCopy::Backup},
                                           DamageCase{"PrimaryArray", 2, false, quarn::GPTCopy::Backup},
                                           DamageCase{"BackupHeader", 0, true, quarn::GPTCopy::Primary},
                                           DamageCase{"BackupArray", 32, true, quarn::GPTCopy::Primary}),
                         [](const ::testing::TestParamInfo<DamageCase>& row) { return row.param.name; });

TEST_F(GPTWriterImages, RepairsRefuseASourceThatIsNotValid) {
  tavo::TBuffer<unsigned char> damaged(sourceBytes);
  damaged.getData()[kBlockSize + 60] ^= 0xFF;
  // Spoils the backup header in block 32767 as well, which leaves no valid copy to start from.
  damaged.getData()[(kImageBlocks - 1) * kBlockSize + 60] ^= 0xFF;
  const tavo::TBuffer<unsigned char> before(damaged);
  tavo::CBufferStream stream(damaged, 1.0);
  for (quarn::GPTCopy copy : {quarn::GPTCopy::Primary, quarn::GPTCopy::Backup}) {
    EXPECT_THROW(quarn::rebuildGPTFrom(copy, stream, geometryOf(damaged)), tavo::CError);
  }
  EXPECT_THROW(quarn::relocateGPTBackup(stream, geometryOf(damaged)), tavo::CError);
  // The three refused calls share one buffer, so this comparison covers them all.
  EXPECT_EQ(blocksOf(damaged, 0, kImageBlocks), blocksOf(before, 0, kImageBlocks));
}

// A fault in the layout, made on the table read from the sgdisk image, and the words the refusal must hold.
struct RefusalCase {
  const char* name;
  // Receives both the table and the shape and changes one of them; the writer then gets both.
  std::function<void(CGPTPartitionTable&, quarn::GPTShape&)> spoil;
  const char* expected;
};

// The result refers to the object in the table, so a setter called on it changes the table itself.
tavo::P<CGPTPartition> partitionNumbered(CGPTPartitionTable& table, unsigned int number) {
  for (const tavo::P<CGPTPartition>& partition : partitionsOf<CGPTPartition>(table)) {
    if (partition->getEntryNumber() == number) {
      return partition;
    }
  }
  throw std::runtime_error("no such partition");
}

// Untouched, partition 2 covers blocks 2048 to 4095, 5 covers 4096 to 8191 and 128 covers 8192 to
// 10239. Moved to 3000, partition 5 with its 4096 blocks ends at 7095 and runs into partition 2.
// With 32768 blocks, partition 128 would end at 8192 + 32768 - 1 = 40959. An array of 131072
// entries of at least 128 bytes takes 16 MiB, the whole disk.
const RefusalCase kRefusals[] = {
    {"Overlap", [](CGPTPartitionTable& table, quarn::GPTShape&) { partitionNumbered(table, 5)->setStart(3000); },
     "partition 5 (blocks 3000 to 7095) overlaps partition 2 (blocks 2048 to 4095)"},
    {"BeyondTheUsableBlocks",
     [](CGPTPartitionTable& table, quarn::GPTShape&) { partitionNumbered(table, 128)->setLength(kImageBlocks); },
     "partition 128 (blocks 8192 to 40959) lies outside the usable blocks 34 to 32734"},
    {"DuplicateNumber",
     [](CGPTPartitionTable& table, quarn::GPTShape&) { partitionNumbered(table, 5)->setEntryNumber(2); },
     "has the entry number of partition 2"},
    {"NumberBeyondTheCount",
     [](CGPTPartitionTable&, quarn::GPTShape& shape) { shape.entryCount = 64; },
     "partition 128 (blocks 8192 to 10239) has an entry number outside 1 to 64"},
    {"LongName",
     [](CGPTPartitionTable& table, quarn::GPTShape&) {
       tavo::P<CGPTPartition> old = partitionNumbered(table, 2);
       // The name field of an entry has 72 bytes, room for 36 UTF-16 code units, so 37 is the
       // shortest name that does not fit.
       CGPTPartition* renamed = new CGPTPartition(old->getStart(), old->getLength(), kBlockSize,
                                                  old->getGPTType(), std::string(37, 'n').c_str(), 0, "", "", "",
                                                  "", "");
       renamed->setGPTID(old->getGPTID());
       renamed->setEntryNumber(7);
       // The old partition gets another number and moves to block 20000, so the new one can take
       // blocks 2048 to 4095 without an overlap or a duplicate number that could be refused first.
       old->setEntryNumber(9);
       old->setStart(20000);
       table.add(renamed);
     },
     "partition 7 (blocks 2048 to 4095) has a name of 37 UTF-16 code units, more than 36"},
    {"ShapeTooLargeForTheDisk",
     [](CGPTPartitionTable&, quarn::GPTShape& shape) { shape.entryCount = 131072; },
     "no room for a GPT"},
};

class GPTRefusal : public GPTWriterImages, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(GPTRefusal, LeavesEveryByteOfTheTarget) {
  tavo::P<CGPTPartitionTable> table = readGPT(sourceBytes);
  quarn::GPTShape shape;
  GetParam().spoil(*table, shape);
  // The target holds another layout, which must stay whole.
  tavo::TBuffer<unsigned char> target(sourceBytes);
  target.getData()[0] = 0x33;
  const tavo::TBuffer<unsigned char> before(target);
  // Stays in place if nothing is thrown, so the search below then fails with a readable text.
  std::string message = "no error";
  try {
    writeGPT(target, table.get(), shape);
    // Does not leave the test, unlike FAIL, so the message and the bytes are still compared.
    ADD_FAILURE() << "written";
  } catch (const tavo::CError& error) {
    message = error.getMessage().toUTF8();
  }
  EXPECT_NE(message.find(GetParam().expected), std::string::npos) << message;
  EXPECT_EQ(blocksOf(target, 0, kImageBlocks), blocksOf(before, 0, kImageBlocks));
}

INSTANTIATE_TEST_SUITE_P(Layouts, GPTRefusal, ::testing::ValuesIn(kRefusals),
                         [](const ::testing::TestParamInfo<RefusalCase>& row) { return row.param.name; });

// A stream over an image whose writes fail from the one numbered failingWrite on (from 0), each writing nothing.
class WriteCountingStream : public tavo::CBufferStream {
 public:
  // failingWrite counts the writes that still succeed: 0 fails the first, 2 lets two through.
  WriteCountingStream(tavo::TBuffer<unsigned char>& bytes, int failingWrite)
      : tavo::CBufferStream(bytes, 1.0), writesLeft(failingWrite) {}
  std::size_t write(const void* bytes, std::size_t byteCount, int flags) override {
    // The counter stays at 0 once it gets there, so later writes fail too, as on a device that has
    // gone away.
    if (writesLeft == 0) {
      throw tavo::CError("The test device fails this write.");
    }
    --writesLeft;
    return tavo::CBufferStream::write(bytes, byteCount, flags);
  }

 private:
  int writesLeft;
};

TEST_F(GPTWriterImages, AWriteFailingAtEachStepLeavesTheOldLayoutOrTheNew) {
  tavo::P<CGPTPartitionTable> oldTable = readGPT(sourceBytes);
  // New GUIDs change each line of the description, so old and new layout cannot be confused.
  tavo::P<CGPTPartitionTable> newTable = quarn::withNewGUIDs(*oldTable);
  // Partition 128 moves from block 8192 to 12000 and ends at 14047, which is free, so the new
  // layout stays valid but differs in its blocks too.
  partitionNumbered(*newTable, 128)->setStart(12000);
  const std::vector<std::string> oldLayout = describeTable(*oldTable);
  const std::vector<std::string> newLayout = describeTable(*newTable);
  bool failed = true;
  // Each pass lets one more write through than the last. The loop ends with the first pass in
  // which the writer finishes, so every point of failure is tried without knowing the number of
  // writes.
  for (int failingWrite = 0; failed; ++failingWrite) {
    SCOPED_TRACE(failingWrite);
    // Each pass starts again from the old layout; what an earlier pass wrote would hide the state
    // under test.
    tavo::TBuffer<unsigned char> target(sourceBytes);
    WriteCountingStream stream(target, failingWrite);
    quarn::CGPTPartitionTableWriter writer;
    writer.setGPTPartitionTable(newTable.get());
    try {
      writer.write(stream, geometryOf(target));
      failed = false;
    } catch (const tavo::CError&) {
    }
    // readGPT throws when no GPT can be read, so a state between the two layouts fails the test as
    // well.
    std::vector<std::string> read = describeTable(*readGPT(target));
    // After a failed write either layout will do, as long as it is whole; after a finished one it
    // must be the new.
    EXPECT_TRUE(read == newLayout || (failed && read == oldLayout));
    // Ends the loop if the writer never finishes. Since pass 9 is the last one allowed, the writer
    // may use up to nine writes.
    ASSERT_LT(failingWrite, 10);
  }
}

TEST_F(GPTWriterImages, ACloneHasNewIdentitiesAndEverythingElseAsItWas) {
  tavo::P<CGPTPartitionTable> table = readGPT(sourceBytes);
  const std::vector<std::string> before = describeTable(*table);
  tavo::P<CGPTPartitionTable> clone = quarn::withNewGUIDs(*table);
  // Making the clone must leave the table it was made from unchanged.
  EXPECT_EQ(describeTable(*table), before);
  EXPECT_NE(clone->getGPTDiskID(), table->getGPTDiskID());
  std::vector<tavo::P<CGPTPartition>> originals = partitionsOf<CGPTPartition>(*table);
  std::vector<tavo::P<CGPTPartition>> copies = partitionsOf<CGPTPartition>(*clone);
  ASSERT_EQ(copies.size(), originals.size());
  for (std::size_t i = 0; i < copies.size(); ++i) {
    EXPECT_NE(copies[i]->getGPTID(), originals[i]->getGPTID());
    // Puts the original GUID back once the two are known to differ, so the descriptions below can
    // be compared whole.
    copies[i]->setGPTID(originals[i]->getGPTID());
  }
  EXPECT_EQ(describePartitions(*clone), describePartitions(*table));
  EXPECT_EQ(quarn_test::extentsOf(*clone).size(), quarn_test::extentsOf(*table).size());

  tavo::P<quarn::CMBRPartitionTable> mbr(new quarn::CMBRPartitionTable(0x1234));
  mbr->add(new quarn::CMBRPartition(2048, 4096, kBlockSize, 0x83, true));
  tavo::P<quarn::CMBRPartitionTable> mbrClone = quarn::withNewDiskSignature(*mbr);
  // The new signature must be neither zero nor the old one.
  EXPECT_NE(mbrClone->getSignature(), 0u);
  EXPECT_NE(mbrClone->getSignature(), mbr->getSignature());
  std::vector<tavo::P<quarn::CMBRPartition>> mbrCopies = partitionsOf<quarn::CMBRPartition>(*mbrClone);
  ASSERT_EQ(mbrCopies.size(), 1u);
  EXPECT_EQ(mbrCopies[0]->getStart(), 2048u);
  EXPECT_TRUE(mbrCopies[0]->isBootPartition());
  // Compares the pointers: the clone needs partition objects of its own, or a change to it would
  // reach the original.
  EXPECT_NE(mbrCopies[0], partitionsOf<quarn::CMBRPartition>(*mbr)[0]);
}

TEST_F(GPTWriterImages, WritesAHybridMBRAsSgdiskMadeIt) {
  // Adds partitions 2 and 5 to the MBR of the file. sourceBytes was loaded before this, so the
  // image is read again below.
  runCommand("sgdisk --hybrid=2:5 " + shellQuoted(source));
  tavo::TBuffer<unsigned char> hybridBytes = readImage(source);
  tavo::CBufferStream stream(hybridBytes, 1.0);
  // The reader is used directly because readGPT hands back the GPT alone, and this test needs the
  // MBR table as well.
  quarn::CPartitionTableReader_Own reader;
  reader.readFromStream(stream, geometryOf(hybridBytes));
  ASSERT_TRUE(reader.getGPTTable());
  ASSERT_TRUE(reader.getMBRTable());

  tavo::TBuffer<unsigned char> target(kImageBytes, -1);
  tavo::CBufferStream targetStream(target, 1.0);
  quarn::CGPTPartitionTableWriter writer;
  writer.setGPTPartitionTable(reader.getGPTTable().get());
  // Gives the writer the MBR entries to put in block 0, where the other tests expect the plain
  // protective entry.
  writer.setHybridMBR(reader.getMBRTable().get());
  writer.write(targetStream, geometryOf(target));
  EXPECT_EQ(blocksOf(target, 0, 1), blocksOf(hybridBytes, 0, 1));
  // The layout check must accept the hybrid MBR beside the GPT without a finding.
  EXPECT_EQ(findingsOf(target), std::vector<std::string>());
}

}  // namespace
