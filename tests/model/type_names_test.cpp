// The type names of MBR bytes and GPT GUIDs: a row of well-known types, and a name for every type that sfdisk
// and sgdisk list.
#include "support/sfdisk_listing.h"
#include "support/tool_image.h"

#include <quarn/type_names.h>

#include <tavo/unique_id.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <regex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

using quarn_test::runCommand;

// Checks that the MBR and GPT name lookups give the expected names for a fixed row of types, then
// that no type listed by the installed partitioning tools is left without a name. The tests driven
// by a tool run it through runCommand, cut the types out of its output, turn them into a byte or a
// GUID and ask only for a name that is not empty, so the wording may differ from the tool's.
TEST(TypeNames, NameWellKnownMBRTypes) {
  const std::pair<unsigned char, const char*> rows[] = {
      {0x00, "Empty"},          {0x07, "HPFS/NTFS/exFAT"}, {0x0C, "FAT32 (LBA)"}, {0x0F, "Extended (LBA)"},
      {0x83, "Linux"},          {0xEE, "GPT protective"},  {0xEF, "EFI System (FAT)"},
      {0xF8, "EBBR protective"}, {0xFF, "BBT"},            {0x3A, ""},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(quarn::getMBRTypeName(row.first).toUTF8(), row.second) << static_cast<int>(row.first);
  }
}

// One row is in lower case, so the lookup must not depend on the case of the GUID's text.
TEST(TypeNames, NameWellKnownGPTTypes) {
  const std::pair<const char*, const char*> rows[] = {
      {"C12A7328-F81F-11D2-BA4B-00A0C93EC93B", "EFI System"},
      {"0FC63DAF-8483-4772-8E79-3D69D8477DE4", "Linux filesystem"},
      {"ebd0a0a2-b9e5-4433-87c0-68b6b72699c7", "Microsoft basic data"},
      {"7412F7D5-A156-4B13-81DC-867174929325", "ONIE boot"},
      {"08A7ACEA-624C-4A20-91E8-6E0FA67D23F9", "Linux root (S390)"},
      {"00000000-0000-0000-0000-000000000000", ""},
      {"01234567-89AB-CDEF-0123-456789ABCDEF", ""},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(quarn::getGPTTypeName(tavo::CUniqueID::fromString(row.first)).toUTF8(), row.second) << row.first;
  }
}

// The first column of each row that sfdisk --list-types prints after its heading.
std::vector<std::string> sfdiskTypes(const std::string& label) {
  std::istringstream lines(runCommand("sfdisk --label " + label + " --list-types"));
  std::vector<std::string> types;
  std::string line;
  // Drops the heading, whose first word would otherwise be returned as a type.
  std::getline(lines, line);
  while (std::getline(lines, line)) {
    std::istringstream words(line);
    std::string type;
    if (words >> type) {
      types.push_back(type);
    }
  }
  return types;
}

TEST(TypeNames, NameEveryTypeSfdiskLists) {
  QUARN_REQUIRE_TOOL("sfdisk");
  std::vector<std::string> mbrTypes = sfdiskTypes("dos");
  // Without a lower bound, an empty or misread listing would let the loop below pass with nothing
  // checked.
  ASSERT_GT(mbrTypes.size(), 50u);
  for (const std::string& type : mbrTypes) {
    // The text is hexadecimal without a prefix: "83" becomes 0x83, which is 131.
    EXPECT_FALSE(quarn::getMBRTypeName(static_cast<unsigned char>(std::stoul(type, nullptr, 16))).isEmpty())
        << type;
  }
  std::vector<std::string> gptTypes = sfdiskTypes("gpt");
  ASSERT_GT(gptTypes.size(), 100u);
  for (const std::string& type : gptTypes) {
    EXPECT_FALSE(quarn::getGPTTypeName(tavo::CUniqueID::fromString(type.c_str())).isEmpty()) << type;
  }
}

// sgdisk lists its types by four-digit codes; partitions it makes of each code show the GUIDs behind them.
TEST(TypeNames, NameEveryTypeSgdiskLists) {
  QUARN_REQUIRE_TOOL("sgdisk");
  QUARN_REQUIRE_TOOL("sfdisk");
  std::string list = runCommand("sgdisk -L");
  std::vector<std::string> codes;
  // The two or more whitespace characters required before a code keep four digits after a single
  // space inside a name from matching.
  const std::regex code(R"((?:^|\s{2,})([0-9a-f]{4}) )");
  for (std::sregex_iterator match(list.begin(), list.end(), code), end; match != end; ++match) {
    codes.push_back((*match)[1]);
  }
  ASSERT_GT(codes.size(), 100u);
  quarn_test::TempDirectory directory;
  std::string image = directory.getFilePath("disk.img");
  // 100 partitions of 1 MiB fit the 128 MiB image and the 128 entries of a default GPT.
  constexpr std::size_t kPerImage = 100;
  for (std::size_t first = 0; first < codes.size(); first += kPerImage) {
    quarn_test::makeSparseFile(image, 128ull * 1024 * 1024);
    // Option -o starts an empty table, so no partition of the previous round is carried over.
    std::string command = "sgdisk -o";
    for (std::size_t i = first; i < codes.size() && i < first + kPerImage; ++i) {
      // Partition numbers restart at 1 for each image: the code at index 100 becomes partition 1
      // of the second one.
      std::string number = std::to_string(i - first + 1);
      command += " -n " + number + ":0:+1M -t " + number + ":" + codes[i];
    }
    runCommand(command + " '" + image + "'");
    nlohmann::json listing = quarn_test::sfdiskListing(image);
    for (const nlohmann::json& partition : listing["partitions"]) {
      std::string type = partition["type"].get<std::string>();
      EXPECT_FALSE(quarn::getGPTTypeName(tavo::CUniqueID::fromString(type.c_str())).isEmpty()) << type;
    }
  }
}

}  // namespace
