// quarn-write as a process on images that sgdisk and sfdisk made, judged by sgdisk -v, sfdisk -d and quarn's own
// check: a restore equals the original byte for byte, a clone, a restore onto a larger disk, a moved backup and a
// repaired copy verify clean, and every refusal leaves each byte of the target as it was.
#include "support/mounted_disk.h"
#include "support/tool_image.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

namespace quarn_write {
namespace {

// Runs the quarn-write program through a shell on images in a scratch directory and judges its
// exit code, its output and the bytes it leaves. WriteTool makes the source and target images; a
// dump from sfdisk or quarn-inspect goes into a file or standard input for runWrite. bytesOf and
// wholeFile then compare raw bytes, while dumpOf compares layouts whose images have different
// names. Bytes that must stay unchanged are read before the run. BusyTarget works on a drive with
// mounted volumes instead of an image file.
constexpr std::uint64_t kBlock = 512;
// 32 MiB are 65536 blocks, the length given in the raw document among the refusal cases.
constexpr std::uint64_t kImageBytes = 32ull * 1024 * 1024;
// One header block and 32 blocks of array, which is 128 entries of 128 bytes; both copies on the
// disk have this size.
constexpr std::uint64_t kGPTAreaBlocks = 33;

// Partition 1 covers blocks 2048 to 10239, 3 starts at 10240 with 16384 blocks, and 7 at 26624.
// The names sit in single quotes because the shell splits this text.
const char kSgdiskLayout[] =
    "-n 1:2048:+4M -t 1:ef00 -c '1:EFI syst\xc3\xa8me' -A 1:set:0 -n 3:0:+8M -t 3:8300 -c '3:root \xe2\x9c\x93' "
    "-A 3:set:2 -A 3:set:63 -n 7:0:+4M -t 7:0700 -c 7:data";

const char kMBRScript[] =
    "label: dos\\nlabel-id: 0x1f0\\nstart=2048, size=4MiB, type=c, bootable\\nsize=4MiB, type=83\\ntype=5\\n"
    "size=4MiB, type=83\\nsize=4MiB, type=82\\nsize=4MiB, type=7\\n";

// Returns the whole result, exit code included, because the refusals expect a code other than 0.
// The arguments pass through the shell, so a redirection in them works.
quarn_test::CommandResult runWrite(const std::string& arguments) {
  return quarn_test::runCommandResult(std::string(QUARN_WRITE_PATH) + " " + arguments);
}

std::string inspect(const std::string& arguments) {
  return quarn_test::runCommand(std::string(QUARN_INSPECT_PATH) + " " + arguments);
}

std::vector<char> bytesOf(const std::string& path, std::uint64_t offset, std::uint64_t count) {
  std::ifstream in(path, std::ios::binary);
  in.seekg(static_cast<std::streamoff>(offset));
  std::vector<char> bytes(count);
  in.read(bytes.data(), static_cast<std::streamsize>(count));
  // A read past the end yields a shorter vector rather than padding zeros, so a file cut short
  // cannot equal a full range.
  bytes.resize(static_cast<std::size_t>(in.gcount()));
  return bytes;
}

std::vector<char> wholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// sfdisk -d without the lines and the names that say which file it read.
std::string dumpOf(const std::string& image) {
  std::string dump = quarn_test::runCommand("sfdisk -d " + image);
  dump = std::regex_replace(dump, std::regex("device: .*\n"), "");
  // With multiline, ^ matches at each line start, so a line beginning "/tmp/a/source.img5 :"
  // begins "p5 :" afterwards and dumps of different images compare equal.
  return std::regex_replace(dump, std::regex("^[^ \n]*(\\d+) :", std::regex::multiline), "p$1 :");
}

// Asks two independent judges. sgdisk is read by its text, while quarn-inspect --check must exit
// with 0 and also print nothing.
void expectVerifiedClean(const std::string& image) {
  EXPECT_NE(quarn_test::runCommand("sgdisk -v " + image).find("No problems found"), std::string::npos)
      << quarn_test::runCommand("sgdisk -v " + image);
  quarn_test::CommandResult check = quarn_test::runCommandResult(std::string(QUARN_INSPECT_PATH) + " --check " + image);
  EXPECT_EQ(check.exitCode, 0) << check.output;
  EXPECT_EQ(check.output, "");
}

class WriteTool : public testing::Test {
 protected:
  void SetUp() override {
    QUARN_REQUIRE_TOOL("sfdisk");
    QUARN_REQUIRE_TOOL("sgdisk");
  }
  std::string file(const std::string& name) const { return scratch.getFilePath(name); }
  std::string sgdiskImage(const std::string& name, std::uint64_t bytes = kImageBytes) const {
    quarn_test::makeSparseFile(file(name), bytes);
    // sgdisk draws random GUIDs, so two images made here differ; a byte comparison needs the very
    // source that was dumped.
    quarn_test::runCommand(std::string("sgdisk ") + kSgdiskLayout + " " + file(name));
    return file(name);
  }
  std::string blank(const std::string& name, std::uint64_t bytes = kImageBytes) const {
    quarn_test::makeSparseFile(file(name), bytes);
    return file(name);
  }
  std::string saved(const std::string& name, const std::string& text) const {
    // The temporary stream closes at the end of this statement, so the text is in the file before
    // its name is returned.
    std::ofstream(file(name), std::ios::binary) << text;
    return file(name);
  }

  quarn_test::TempDirectory scratch;
};

// The restored GPT areas equal sgdisk's byte for byte, from either input.
TEST_F(WriteTool, AGPTRestoredFromEitherDumpEqualsSgdisksAreas) {
  std::string source = sgdiskImage("source.img");
  // Both dumps are taken from the one source before the first pass, so the two targets are held
  // against the same bytes.
  for (const std::string& dump : {inspect("--json --no-probe " + source), quarn_test::runCommand("sfdisk -d " + source)}) {
    SCOPED_TRACE(dump.substr(0, 20));
    std::string target = blank("target.img");
    // The dash makes the tool read standard input, which the redirection feeds from the saved
    // dump.
    quarn_test::CommandResult run = runWrite("--from - " + target + " < " + saved("dump", dump));
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_EQ(bytesOf(target, kBlock, kGPTAreaBlocks * kBlock), bytesOf(source, kBlock, kGPTAreaBlocks * kBlock));
    // The backup begins at block 65536 - 33 = 65503, with its array first and its header in the
    // last block.
    std::uint64_t backup = kImageBytes - kGPTAreaBlocks * kBlock;
    EXPECT_EQ(bytesOf(target, backup, kGPTAreaBlocks * kBlock), bytesOf(source, backup, kGPTAreaBlocks * kBlock));
    expectVerifiedClean(target);
  }
}

TEST_F(WriteTool, AnMBRWithLogicalPartitionsRestoredFromTheOSDocumentDumpsAsTheSource) {
  std::string source = blank("source.img");
  quarn_test::runCommand(std::string("printf '") + kMBRScript + "' | sfdisk -q " + source);
  std::string target = blank("target.img");
  // The --os document is needed here because the raw one lists no logical partitions and is
  // refused.
  quarn_test::CommandResult run = runWrite("--from " + saved("doc.json", inspect("--os --json --no-probe " + source)) +
                                           " " + target);
  ASSERT_EQ(run.exitCode, 0) << run.errors;
  EXPECT_EQ(dumpOf(target), dumpOf(source));
  EXPECT_EQ(quarn_test::runCommandResult("sfdisk --verify " + target).exitCode, 0);
}

TEST_F(WriteTool, ACloneWithNewGUIDsKeepsThePartitionsUnderNewIdentities) {
  std::string source = sgdiskImage("source.img");
  std::string target = blank("target.img");
  quarn_test::CommandResult run =
      runWrite("--new-guids --from " + saved("dump", quarn_test::runCommand("sfdisk -d " + source)) + " " + target);
  ASSERT_EQ(run.exitCode, 0) << run.errors;
  expectVerifiedClean(target);
  std::string sourceDump = dumpOf(source);
  std::string targetDump = dumpOf(target);
  // Matches the disk's ID and the partitions' own GUIDs but not the type GUIDs, which a clone has
  // to keep.
  std::regex identities("(label-id: |uuid=)[0-9A-F-]{36}");
  // With each identity replaced by X, all that is left, such as starts, sizes, types and names,
  // must be equal.
  EXPECT_EQ(std::regex_replace(targetDump, identities, "$1X"), std::regex_replace(sourceDump, identities, "$1X"));
  // The iterators point into sourceDump, so it has to be a named string that outlives the loop.
  for (std::sregex_iterator match(sourceDump.begin(), sourceDump.end(), identities), end; match != end; ++match) {
    EXPECT_EQ(targetDump.find(match->str()), std::string::npos) << match->str() << " was kept";
  }
}

TEST_F(WriteTool, ARestoreOntoADiskTwiceTheSizePutsTheBackupAtTheNewEnd) {
  std::string source = sgdiskImage("source.img");
  std::string target = blank("target.img", 2 * kImageBytes);
  quarn_test::CommandResult run = runWrite("--from " + saved("doc.json", inspect("--json " + source)) + " " + target);
  ASSERT_EQ(run.exitCode, 0) << run.errors;
  expectVerifiedClean(target);
  // The target has 131072 blocks, of which the last 33 hold the backup, so the last usable one is
  // 131072 - 34 = 131038. The source's own value, 65502, would not match.
  EXPECT_NE(quarn_test::runCommand("sfdisk -d " + target).find("last-lba: " + std::to_string(2 * kImageBytes / kBlock - 34)),
            std::string::npos);
}

TEST_F(WriteTool, MoveBackupOnAGrownImageVerifiesClean) {
  std::string image = sgdiskImage("grown.img");
  // Growing the file leaves the backup header at block 65535, now in the middle of the disk, while
  // the primary still points to it.
  quarn_test::runCommand("truncate -s " + std::to_string(2 * kImageBytes) + " " + image);
  quarn_test::CommandResult run = runWrite("--move-backup " + image);
  ASSERT_EQ(run.exitCode, 0) << run.errors;
  expectVerifiedClean(image);
}

TEST_F(WriteTool, RepairRebuildsEachDamagedCopyFromTheOther) {
  // Block 1 is the primary header and block 65535 the backup header. The tool is not told which
  // one is damaged and must find the valid copy itself.
  for (std::uint64_t damagedBlock : {std::uint64_t(1), kImageBytes / kBlock - 1}) {
    SCOPED_TRACE(damagedBlock);
    std::string image = sgdiskImage("damaged.img");
    // conv=notrunc keeps the rest of the image; without it dd would cut the file off after the
    // block it writes.
    quarn_test::runCommand("dd if=/dev/zero of=" + image + " bs=512 seek=" + std::to_string(damagedBlock) +
                           " count=1 conv=notrunc status=none");
    quarn_test::CommandResult run = runWrite("--repair " + image);
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    expectVerifiedClean(image);
  }
}

// Each refusal leaves every byte as it was, with one line on standard error; so do a dry run and a repair of a
// whole GPT.
struct RefusalCase {
  const char* name;
  // The arguments before the target; {input} stands for a file holding input.
  std::string arguments;
  std::string input;
  // 1 stands for input that cannot be taken as a layout, 3 for a layout refused for this target,
  // and 0 for a run that has nothing to write.
  int exitCode;
};

void PrintTo(const RefusalCase& row, std::ostream* out) { *out << row.name; }

class Refusal : public WriteTool, public testing::WithParamInterface<RefusalCase> {};

TEST_P(Refusal, LeavesEveryByteAsItWas) {
  std::string target = sgdiskImage("target.img");
  std::vector<char> before = wholeFile(target);
  // The braces are escaped because a bare one is a repeat count in a regular expression. The input
  // file is written even for a case whose arguments do not name it.
  std::string arguments = std::regex_replace(GetParam().arguments, std::regex("\\{input\\}"), saved("input", GetParam().input));
  quarn_test::CommandResult run = runWrite(arguments + " " + target);
  EXPECT_EQ(run.exitCode, GetParam().exitCode) << run.errors;
  if (GetParam().exitCode != 0) {
    EXPECT_EQ(std::count(run.errors.begin(), run.errors.end(), '\n'), 1) << run.errors;
    // rfind from position 0 can match only at the start, so this tests the prefix.
    EXPECT_EQ(run.errors.rfind("quarn-write: ", 0), 0u) << run.errors;
  }
  // Comparing the whole file also shows a change of its length.
  EXPECT_TRUE(wholeFile(target) == before) << "the target changed";
}

// Overlap: the first partition ends at block 6143 and the second starts at 4096. TooLarge: 2048 +
// 200000 is 202048, beyond the 65536 blocks. DryRun gives an MBR layout for a target that holds a
// GPT, so a write would show.
INSTANTIATE_TEST_SUITE_P(
    Runs, Refusal,
    testing::Values(
        RefusalCase{"Overlap", "--from {input}", "label: gpt\nstart=2048, size=4096\nstart=4096, size=4096\n", 3},
        RefusalCase{"TooLarge", "--from {input}", "label: gpt\nstart=2048, size=200000\n", 3},
        RefusalCase{"Malformed", "--from {input}", "label: gpt\nstart=2048, size=lots\n", 1},
        RefusalCase{"RawDocumentOfLogicalPartitions", "--from {input}",
                    "{\"path\":\"x\",\"reader\":\"raw\",\"geometry\":{\"length\":65536,\"block_size\":512},"
                    "\"default\":\"mbr\",\"mbr\":{\"signature\":\"1f0\",\"extents\":[{\"kind\":\"partition\","
                    "\"start\":2048,\"length\":4096,\"entry\":1,\"mbr_type\":5,\"boot\":false}]},\"gpt\":null}",
                    1},
        RefusalCase{"DryRun", "--dry-run --from {input}", "label: dos\nstart=2048, size=4096, type=83\n", 0},
        RefusalCase{"NothingToRepair", "--repair", "", 0}),
    [](const testing::TestParamInfo<RefusalCase>& param) { return param.param.name; });

TEST_F(WriteTool, DryRunPrintsTheTableAsItWouldBeWritten) {
  std::string target = blank("target.img");
  quarn_test::CommandResult run =
      runWrite("--dry-run --from " + saved("dump", "label: dos\nstart=2048, size=4096, type=83, bootable\n") + " " + target);
  ASSERT_EQ(run.exitCode, 0) << run.errors;
  EXPECT_NE(run.output.find("2048"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("The layout check finds nothing"), std::string::npos) << run.output;
  // The blank image began as zeros, so it must still be zeros from end to end.
  EXPECT_TRUE(wholeFile(target) == std::vector<char>(kImageBytes, 0));
}

class BusyTarget : public quarn_test::MountedDiskTest {};

TEST_F(BusyTarget, ADriveWithAMountedVolumeIsRefusedNamingItsMountPoint) {
  const std::string& drive = disk->getDrive().getPath();
  // Only the first 4 MiB are kept for the comparison, which covers the start of the drive where a
  // new table would go.
  std::vector<char> before = bytesOf(drive, 0, 4 * 1024 * 1024);
  quarn_test::TempDirectory scratch;
  std::string dump = scratch.getFilePath("dump");
  // The input is the drive's own layout, so the mounted volume is what is left to refuse.
  std::ofstream(dump) << quarn_test::runCommand("sfdisk -d " + drive);
  quarn_test::CommandResult run = runWrite("--from " + dump + " " + drive);
  EXPECT_EQ(run.exitCode, 3) << run.errors;
  bool namesAMountPoint = false;
  for (const quarn_test::MountedPartition& partition : disk->getPartitions()) {
    // One mount point named in the message is enough, whichever partition the tool meets first.
    namesAMountPoint = namesAMountPoint || run.errors.find("mounted at " + partition.mountPoint()) != std::string::npos;
  }
  EXPECT_TRUE(namesAMountPoint) << run.errors;
  EXPECT_TRUE(bytesOf(drive, 0, 4 * 1024 * 1024) == before);
}

}  // namespace
}  // namespace quarn_write
