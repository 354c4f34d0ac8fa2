// The layout check on images made by sfdisk and sgdisk and then damaged a few bytes at a time, each beside what
// `sgdisk -v` and `sfdisk --verify` say of the same image.
#include "check/finding_codes.h"
#include "support/sector_builder.h"
#include "support/tool_image.h"

#include <quarn/layout_check.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace {

using quarn_test::codesOf;
using quarn_test::runCommand;
using quarn_test::runCommandResult;
using quarn_test::sorted;

constexpr std::uint64_t kBlock = 512;
constexpr std::uint64_t kImageBytes = 4 * 1024 * 1024;
constexpr std::uint64_t kImageBlocks = kImageBytes / kBlock;
constexpr std::uint64_t kLastBlock = kImageBlocks - 1;
// Where sfdisk puts the arrays of a 128-entry table: after the primary header, and 32 blocks before the last.
constexpr std::uint64_t kPrimaryArray = 2 * kBlock;
constexpr std::uint64_t kBackupArray = (kImageBlocks - 33) * kBlock;
constexpr std::uint64_t kBackupHeader = kLastBlock * kBlock;
constexpr std::uint64_t kEntryBytes = 128;
constexpr std::uint64_t kMBREntries = 446;
// The two extended boot records of the "logicals" image: in the extended partition's first block, then 3071 on.
constexpr std::uint64_t kFirstEBR = 4096 * kBlock;
constexpr std::uint64_t kSecondEBR = 7167 * kBlock;

using Bytes = std::vector<unsigned char>;

void store32(Bytes& image, std::uint64_t offset, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) {
    image.at(offset + i) = static_cast<unsigned char>(value >> (8 * i));
  }
}
void store64(Bytes& image, std::uint64_t offset, std::uint64_t value) {
  store32(image, offset, static_cast<std::uint32_t>(value));
  store32(image, offset + 4, static_cast<std::uint32_t>(value >> 32));
}
std::uint32_t load32(const Bytes& image, std::uint64_t offset) {
  std::uint32_t value = 0;
  for (int i = 3; i >= 0; --i) {
    value = (value << 8) | image.at(offset + i);
  }
  return value;
}

// Recomputes both headers' array CRCs and header CRCs after an edit, as a tool that wrote the edit would.
void reseal(Bytes& image) {
  for (std::uint64_t header : {kBlock, kBackupHeader}) {
    std::uint64_t arrayStart = load32(image, header + 72) * kBlock;
    std::uint64_t arrayBytes = std::uint64_t{load32(image, header + 80)} * load32(image, header + 84);
    store32(image, header + 88, quarn_test::crc32Of(image.data() + arrayStart, arrayBytes));
    store32(image, header + 16, 0);
    store32(image, header + 16, quarn_test::crc32Of(image.data() + header, load32(image, header + 12)));
  }
}

// The last LBA (or first, at +32) of GPT entry index in both arrays, sealed again.
std::function<void(Bytes&)> moveGPTEntry(std::uint64_t index, std::uint64_t fieldOffset, std::uint64_t value) {
  return [=](Bytes& image) {
    store64(image, kPrimaryArray + index * kEntryBytes + fieldOffset, value);
    store64(image, kBackupArray + index * kEntryBytes + fieldOffset, value);
    reseal(image);
  };
}
std::function<void(Bytes&)> flipByte(std::uint64_t offset) {
  return [=](Bytes& image) { image.at(offset) ^= 0xFF; };
}
std::function<void(Bytes&)> setField32(std::uint64_t offset, std::uint32_t value, bool sealed = false) {
  return [=](Bytes& image) {
    store32(image, offset, value);
    if (sealed) {
      reseal(image);
    }
  };
}
// A field of the primary GPT header, or of both headers, sealed again.
std::function<void(Bytes&)> setHeaderField32(std::uint64_t fieldOffset, std::uint32_t value, bool both) {
  return [=](Bytes& image) {
    store32(image, kBlock + fieldOffset, value);
    if (both) {
      store32(image, kBackupHeader + fieldOffset, value);
    }
    reseal(image);
  };
}

// MBR slot `slot` (0 to 3) of the sector at `sector`: status, type, start and size, with CHS fields that are not
// zero, as the readers accept an entry only with them.
void storeEntry(Bytes& image, std::uint64_t sector, std::size_t slot, unsigned char type, std::uint32_t start,
                std::uint32_t size) {
  std::uint64_t entry = sector + kMBREntries + 16 * slot;
  image.at(entry) = 0;
  image.at(entry + 1) = image.at(entry + 5) = 0xFE;
  image.at(entry + 2) = image.at(entry + 6) = image.at(entry + 3) = image.at(entry + 7) = 0xFF;
  image.at(entry + 4) = type;
  store32(image, entry + 8, start);
  store32(image, entry + 12, size);
}
// An extended partition in slot `slot` of the MBR, from block start, whose one record holds a logical partition
// of 512 blocks behind it.
void addExtendedPartition(Bytes& image, std::size_t slot, unsigned char type, std::uint32_t start, std::uint32_t size) {
  storeEntry(image, 0, slot, type, start, size);
  std::uint64_t record = start * kBlock;
  storeEntry(image, record, 0, 0x83, 1, 512);
  image.at(record + 510) = 0x55;
  image.at(record + 511) = 0xAA;
}

enum class Base { GPT, Hybrid, Primaries, Logicals };

struct DamagedImage {
  const char* name;
  Base base;
  std::function<void(Bytes&)> damage;
  // The image's size after the damage; 0 keeps it.
  std::uint64_t resizedBytes;
  const char* sgdiskSays;
  const char* sfdiskSays;
  std::vector<std::string> codes;
  // A piece of one finding's message, where the numbers it names are worth comparing with the tools' own.
  const char* messagePart = "";
  // What partx says of the image, where it follows the Linux kernel's rules: "NR START SECTORS" lines or its
  // error. It leaves out logical partitions that leave their extended partition, which the kernel keeps.
  const char* partxSays = nullptr;
};

const char* const kSgdiskClean = "No problems found";
const char* const kSfdiskClean = "No errors detected";

const char* scriptOf(Base base) {
  switch (base) {
    case Base::GPT:
    case Base::Hybrid:
      return "label: gpt\\nstart=2048, size=2048, type=L\\nstart=4096, size=2048, type=L\\n";
    case Base::Primaries:
      return "label: dos\\nstart=2048, size=1024, type=83\\nstart=4096, size=1024, type=83\\n";
    case Base::Logicals:
      return "label: dos\\nstart=2048, size=1024, type=83\\nstart=4096, size=4096, type=5\\n"
             "start=6144, size=512, type=83\\nstart=7168, size=512, type=83\\n";
  }
  return "";
}

const std::vector<DamagedImage>& damagedImages() {
  static const std::vector<DamagedImage> rows = {
      {"clean_gpt", Base::GPT, nullptr, 0, kSgdiskClean, kSfdiskClean, {}},
      {"clean_hybrid", Base::Hybrid, nullptr, 0, kSgdiskClean, kSfdiskClean, {}},
      {"clean_primaries", Base::Primaries, nullptr, 0, kSgdiskClean, kSfdiskClean, {}},
      {"clean_logicals", Base::Logicals, nullptr, 0, kSgdiskClean, kSfdiskClean, {}},
      // A byte of the first entry's name: the loading reads the array as it is.
      {"primary_array_crc", Base::GPT, flipByte(kPrimaryArray + 60), 0,
       "The CRC for the main partition table is invalid", "The primary GPT table is corrupt",
       {"gpt-primary-array-crc"}},
      {"backup_array_crc", Base::GPT, flipByte(kBackupArray + 60), 0, "Main and backup partition tables differ",
       "The backup GPT table is corrupt", {"gpt-backup-array-crc"}},
      {"arrays_disagree", Base::GPT,
       [](Bytes& image) {
         image.at(kBackupArray + 60) ^= 0xFF;
         reseal(image);
       },
       0, "Main and backup partition tables differ", kSfdiskClean, {"gpt-arrays-disagree"}},
      // A byte of the disk GUID: the header's CRC fails.
      {"primary_header", Base::GPT, flipByte(kBlock + 60), 0, "invalid main GPT header",
       "The primary GPT table is corrupt", {"gpt-primary-header-invalid"}},
      {"backup_header", Base::GPT, flipByte(kBackupHeader + 60), 0, "invalid backup GPT header",
       "The backup GPT table is corrupt", {"gpt-backup-header-invalid"}},
      {"both_headers",
       Base::GPT,
       [](Bytes& image) {
         image.at(kBlock + 60) ^= 0xFF;
         image.at(kBackupHeader + 60) ^= 0xFF;
       },
       0,
       "Creating new GPT entries in memory",
       kSfdiskClean,
       {"gpt-headers-invalid"}},
      {"grown", Base::GPT, nullptr, 2 * kImageBytes, "secondary header's self-pointer",
       "The backup GPT table is not on the end of the device",
       {"gpt-backup-header-misplaced", "mbr-protective-not-covering"},
       "places the alternate header in block 8191, not in the last block 16383 (the disk grew or shrank); the "
       "table's extents claim blocks 16351 to 16383 as the backup area"},
      {"shrunk", Base::GPT, nullptr, 3 * 1024 * 1024, "Disk size is smaller than the main header indicates",
       "GPT PMBR size mismatch",
       {"gpt-backup-header-invalid", "gpt-backup-header-misplaced", "gpt-usable-range-beyond-disk"}},
      {"disk_guid_disagrees", Base::GPT,
       [](Bytes& image) {
         image.at(kBackupHeader + 56) ^= 0xFF;
         reseal(image);
       },
       0, "main header's disk GUID", kSfdiskClean, {"gpt-headers-disagree-disk-guid"}},
      {"usable_range_disagrees", Base::GPT,
       [](Bytes& image) {
         store64(image, kBackupHeader + 48, 8100);
         reseal(image);
       },
       0, "last usable LBA pointer", kSfdiskClean, {"gpt-headers-disagree-usable-range"}},
      {"entry_count_disagrees", Base::GPT, setField32(kBackupHeader + 80, 64, true), 0,
       "Main and backup partition tables differ", kSfdiskClean,
       {"gpt-arrays-disagree", "gpt-headers-disagree-entries"}},
      {"gpt_overlap", Base::GPT, moveGPTEntry(1, 32, 3000), 0, "partitions 2 and 1 overlap",
       "overlaps with partition", {"gpt-partitions-overlap"},
       "GPT entry 2 (blocks 3000 to 6143) overlaps GPT entry 1 (blocks 2048 to 4095)"},
      {"gpt_beyond_disk", Base::GPT, moveGPTEntry(1, 40, 9000), 0, "partition 2 is too big for the disk",
       "Partition 2 is too big for the disk", {"gpt-partition-beyond-disk"}},
      {"gpt_outside_usable", Base::GPT, moveGPTEntry(1, 40, 8180), 0,
       "Secondary partition table overlaps the last partition", kSfdiskClean, {"gpt-partition-outside-usable"}},
      {"protective_short", Base::GPT, setField32(kMBREntries + 12, 4000), 0, kSgdiskClean,
       "GPT PMBR size mismatch (4000 != 8191)", {"mbr-protective-not-covering"}},
      // The protective entry's type byte made 0x83: the readers read that MBR alone.
      {"gpt_behind_mbr", Base::GPT, [](Bytes& image) { image.at(kMBREntries + 4) = 0x83; }, 0,
       "Mismatched GPT and MBR partition", kSfdiskClean, {"mbr-hides-gpt"}},
      {"hybrid_mismatch", Base::Hybrid, setField32(kMBREntries + 16 + 12, 1000), 0,
       "MBR partition 2, of type 0x83", kSfdiskClean, {"mbr-hybrid-mismatch"},
       "The hybrid MBR entry 2 (blocks 2048 to 3047) disagrees with GPT entry 1 (blocks 2048 to 4095)"},
      {"mbr_overlap", Base::Primaries, setField32(kMBREntries + 12, 3000), 0, "partitions 2 and 1 overlap",
       "Partition 1: overlaps partition 2", {"mbr-entries-overlap"}},
      {"mbr_beyond_disk", Base::Primaries, setField32(kMBREntries + 16 + 12, 5000), 0,
       "partition 2 is too big for the disk", kSfdiskClean, {"mbr-entry-beyond-disk"}},
      {"extended_beyond_disk", Base::Logicals, setField32(kMBREntries + 16 + 12, 8192), 0, kSgdiskClean,
       kSfdiskClean, {"mbr-entry-beyond-disk"}},
      // The second record links to itself through an extended entry.
      {"ebr_loop", Base::Logicals,
       [](Bytes& image) {
         image.at(kSecondEBR + kMBREntries + 16 + 4) = 0x05;
         store32(image, kSecondEBR + kMBREntries + 16 + 8, 3071);
         store32(image, kSecondEBR + kMBREntries + 16 + 12, 513);
       },
       0,
       "Logical partition infinite loop detected", "Omitting partitions after", {"ebr-chain-loop"}},
      {"ebr_leaves_container", Base::Logicals, setField32(kFirstEBR + kMBREntries + 16 + 8, 5000), 0,
       "Error seeking to or reading logical partition data", "Failed to read extended partition table",
       {"ebr-outside-container"}},
      {"logical_leaves_container", Base::Logicals, setField32(kSecondEBR + kMBREntries + 12, 2000), 0,
       "partition 6 is too big for the disk", "Logical partition 6: not entirely in partition 2",
       {"ebr-logical-beyond-disk", "ebr-logical-outside-container"}, "The logical partition 6 (blocks 7168 to 9167)"},
      {"logicals_overlap", Base::Logicals, setField32(kFirstEBR + kMBREntries + 12, 1500), 0,
       "partitions 6 and 5 overlap", "Partition 5: overlaps partition 6", {"ebr-logicals-overlap"},
       "The logical partition 6 (blocks 7168 to 7679) overlaps the logical partition 5 (blocks 6144 to 7643)"},
      {"ebr_signature", Base::Logicals, [](Bytes& image) { image.at(kSecondEBR + 510) = 0; }, 0,
       "EBR signature for logical partition invalid", "Invalid flag 0x00aa of EBR", {"ebr-signature"}},
      // The extended partition made to run past the disk, and the first record linking into that part.
      {"ebr_beyond_disk", Base::Logicals,
       [](Bytes& image) {
         store32(image, kMBREntries + 16 + 12, 8192);
         store32(image, kFirstEBR + kMBREntries + 16 + 8, 5000);
       },
       0, "Error seeking to or reading logical partition data", "Failed to read extended partition table",
       {"ebr-beyond-disk", "mbr-entry-beyond-disk"}},
      // Status 0x7f in primary 1.
      {"mbr_status", Base::Primaries, [](Bytes& image) { image.at(kMBREntries) = 0x7F; }, 0, kSgdiskClean,
       kSfdiskClean, {"mbr-entry-status"}, "MBR entry 1 has the status byte 0x7f", "failed to read partition table"},
      {"mbr_entry_over_mbr", Base::Primaries, setField32(kMBREntries + 8, 0), 0,
       "Main partition table overlaps the first partition", kSfdiskClean, {"mbr-entry-over-mbr"},
       "MBR entry 1 (blocks 0 to 1023) starts in block 0"},
      {"mbr_type_zero", Base::Primaries, [](Bytes& image) { storeEntry(image, 0, 2, 0x00, 6144, 512); }, 0,
       kSgdiskClean, kSfdiskClean, {"mbr-entry-type-zero"}, "MBR entry 3 (blocks 6144 to 6655) has type 0",
       "3 6144 512"},
      // Primary 2 made an extended partition, and a second one of type 0x0f beside it; Linux numbers the logical
      // partitions of both chains on from 5.
      {"mbr_two_extended", Base::Primaries,
       [](Bytes& image) {
         addExtendedPartition(image, 1, 0x05, 4096, 1024);
         addExtendedPartition(image, 2, 0x0F, 6144, 2048);
       },
       0, kSgdiskClean, "Ignoring extra extended partition 3", {"mbr-extended-several"},
       "MBR entry 3 (blocks 6144 to 8191) is a further extended partition beside MBR entry 2", "6 6145 512"},
      // The extended partition's type made 0x85, and its first logical run into the second.
      {"linux_extended_walked", Base::Logicals,
       [](Bytes& image) {
         image.at(kMBREntries + 16 + 4) = 0x85;
         store32(image, kFirstEBR + kMBREntries + 12, 1500);
       },
       0, "partitions 6 and 5 overlap", "Partition 5: overlaps partition 6", {"ebr-logicals-overlap"}},
      // The first record's link leads back to itself through offset 0.
      {"ebr_link_offset_zero", Base::Logicals, setField32(kFirstEBR + kMBREntries + 16 + 8, 0), 0, kSgdiskClean,
       "Omitting partitions after #60", {"ebr-chain-loop"},
       "The extended boot record in block 4096 is linked to a second time", "5 6144 512"},
      {"ebr_link_size_zero", Base::Logicals, setField32(kFirstEBR + kMBREntries + 16 + 12, 0), 0, kSgdiskClean,
       kSfdiskClean, {"ebr-link-size-zero"}, "links on to block 7167 through an entry of 0 blocks", "5 6144 512"},
      // The first logical partition made 0 blocks long, and the second run past the extended partition: Linux and
      // sfdisk call the second one 5, sgdisk 6.
      {"logical_size_zero", Base::Logicals,
       [](Bytes& image) {
         store32(image, kFirstEBR + kMBREntries + 12, 0);
         store32(image, kSecondEBR + kMBREntries + 12, 2000);
       },
       0, "partition 5 ends before it begins", "Logical partition 5: not entirely in partition 2",
       {"ebr-logical-beyond-disk", "ebr-logical-outside-container", "ebr-logical-size-zero"},
       "The logical partition 5 (blocks 7168 to 9167)"},
      {"logical_type_zero", Base::Logicals, [](Bytes& image) { image.at(kFirstEBR + kMBREntries + 4) = 0; }, 0,
       kSgdiskClean, "Partition 5: empty", {"ebr-logical-type-zero"},
       "The logical partition 5 (blocks 6144 to 6655) has type 0", "5 6144 512"},
      {"gpt_header_size_small", Base::GPT, setHeaderField32(12, 91, false), 0,
       "Header size is specified as 91, which is invalid", kSfdiskClean, {"gpt-header-size"},
       "declares a header size of 91 bytes"},
      {"gpt_header_size_large", Base::GPT, setHeaderField32(12, 600, false), 0,
       "Header size is specified as 600, which is invalid", kSfdiskClean, {"gpt-header-size"},
       "declares a header size of 600 bytes"},
      // 32 entries of 384 bytes in both headers: the arrays keep their place, and the entry at 384 is empty.
      {"gpt_entry_size_odd", Base::GPT,
       [](Bytes& image) {
         for (std::uint64_t header : {kBlock, kBackupHeader}) {
           store32(image, header + 80, 32);
           store32(image, header + 84, 384);
         }
         reseal(image);
       },
       0, "entries is 384 bytes", kSfdiskClean,
       {"gpt-entry-size-not-power-of-two", "gpt-entry-size-not-power-of-two"}},
      {"gpt_entry_count_zero", Base::GPT, setHeaderField32(80, 0, true), 0, "Main header: ERROR", kSfdiskClean,
       {"gpt-entry-count-zero", "gpt-entry-count-zero"}},
      // The backup header's usable range made to reach over its own array, sealed.
      {"backup_array_in_usable_range", Base::GPT,
       [](Bytes& image) {
         store64(image, kBackupHeader + 48, 8180);
         reseal(image);
       },
       0, "last usable LBA pointer", kSfdiskClean,
       {"gpt-entry-array-in-usable-range", "gpt-headers-disagree-usable-range"},
       "The alternate GPT header in block 8191 places its entry array in blocks 8159 to 8190"},
  };
  return rows;
}

class ToolVerdicts : public ::testing::TestWithParam<DamagedImage> {
 protected:
  void SetUp() override {
    QUARN_REQUIRE_TOOL("sfdisk");
    QUARN_REQUIRE_TOOL("sgdisk");
    image = directory.getFilePath("disk.img");
  }

  void makeImage(const DamagedImage& row) {
    quarn_test::makeSparseFile(image, kImageBytes);
    runCommand(std::string("printf '") + scriptOf(row.base) + "' | sfdisk --quiet '" + image + "'");
    if (row.base == Base::Hybrid) {
      runCommand("sgdisk --hybrid=1 '" + image + "'");
    }
    if (row.damage) {
      Bytes bytes = quarn_test::readFileStart(image, kImageBytes);
      row.damage(bytes);
      std::ofstream(image, std::ios::binary | std::ios::in | std::ios::out)
          .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    if (row.resizedBytes != 0) {
      runCommand("truncate -s " + std::to_string(row.resizedBytes) + " '" + image + "'");
    }
  }

  // Both standard streams: each tool tells some of its verdicts on standard error.
  std::string verdictOf(const std::string& command) {
    quarn_test::CommandResult result = runCommandResult(command + " '" + image + "'");
    return result.output + result.errors;
  }

  quarn_test::TempDirectory directory;
  std::string image;
};

TEST_P(ToolVerdicts, CheckNamesWhatTheToolsSay) {
  const DamagedImage& row = GetParam();
  makeImage(row);
  EXPECT_NE(verdictOf("sgdisk -v").find(row.sgdiskSays), std::string::npos) << verdictOf("sgdisk -v");
  EXPECT_NE(verdictOf("sfdisk --verify").find(row.sfdiskSays), std::string::npos) << verdictOf("sfdisk --verify");
  tavo::P<quarn::LayoutFindings> findings = quarn::CLayoutCheck().examineDisk(image.c_str());
  EXPECT_EQ(codesOf(*findings), sorted(row.codes));
  std::string messages;
  for (std::size_t i = 0; i < findings->getCount(); ++i) {
    messages += (*findings)[i]->getMessage().toUTF8() + "\n";
  }
  EXPECT_NE(messages.find(row.messagePart), std::string::npos) << messages;
  if (row.partxSays != nullptr) {
    QUARN_REQUIRE_TOOL("partx");
    std::string partx = verdictOf("partx --raw --noheadings --output NR,START,SECTORS");
    EXPECT_NE(partx.find(row.partxSays), std::string::npos) << partx;
  }
}

INSTANTIATE_TEST_SUITE_P(DamagedImages, ToolVerdicts, ::testing::ValuesIn(damagedImages()),
                         [](const ::testing::TestParamInfo<DamagedImage>& row) { return row.param.name; });

}  // namespace
