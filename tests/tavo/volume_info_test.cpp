// COnDemandVolumeInfo over simulated volumes: each getter's answer and error, caching and retry, roots.
#include <tavo/errors.h>

#include "support/wide_string.h"
#include <tavo/volumes.h>

#include "simulated_volume.h"
#include "string_printer.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using tavo_test::makeVolume;
using tavo_test::sim::VolumeQuery;

const WideString kName = tavo_test::volumeName(WINAPI_TEXT("11111111"));

tavo::String text(const WideString& units) { return quarn_test::stringOf(units); }

// Needs no registered volume: the info object is made from the name alone, and
// IdentityAndDevicePath uses it with nothing registered.
tavo::P<tavo::COnDemandVolumeInfo> infoOf(const WideString& name) {
  return tavo::COnDemandVolumeInfo::fromPointer(tavo::CVolumePointer(tavo::CVolumeID(text(name))));
}

// Puts the list into one string, so a single comparison checks count, order and text: two paths
// give "E:\|/mnt/data/", an empty list gives "".
tavo::String joinedMountPoints(tavo::COnDemandVolumeInfo& info) {
  tavo::P<tavo::TArray<tavo::CWindowsPath>> paths = info.getMountPoints();
  tavo::String joined;
  for (std::size_t index = 0; index < paths->getCount(); ++index) {
    joined += (index == 0 ? "" : "|") + (*paths)[index].getString();
  }
  return joined;
}

// One row per getter. A fault on query must make ask throw an error naming func; without one, ask
// must give answer. Numbers are turned into text in ask, so that one loop can compare every row.
struct GetterCase {
  const char* getter;
  VolumeQuery query;
  const char* func;
  std::function<tavo::String(tavo::COnDemandVolumeInfo&)> ask;
  const char* answer;
};

// Built on the first call and then shared by the tests that loop over it. The answers are those of
// an unchanged makeVolume volume, so changing its defaults means changing them here too. The three
// space and sector getters share the FreeSpace query but differ in the system function their
// errors name.
const std::vector<GetterCase>& getterCases() {
  static const std::vector<GetterCase> cases = {
      {"getFileSystemString", VolumeQuery::FileSystem, "GetVolumeInformationW",
       [](tavo::COnDemandVolumeInfo& info) { return info.getFileSystemString(); }, "NTFS"},
      {"getLabel", VolumeQuery::Label, "GetVolumeInformationW",
       [](tavo::COnDemandVolumeInfo& info) { return info.getLabel(); }, "DATA"},
      {"getSerialNumber", VolumeQuery::SerialNumber, "GetVolumeInformationW",
       [](tavo::COnDemandVolumeInfo& info) { return info.getSerialNumber(); }, "1A2B-3C4D"},
      {"getMountPoints", VolumeQuery::MountPoints, "GetVolumePathNamesForVolumeNameW", joinedMountPoints,
       "E:\\|/mnt/data/"},
      {"getTotalSpace", VolumeQuery::FreeSpace, "GetDiskFreeSpaceExW",
       [](tavo::COnDemandVolumeInfo& info) { return tavo::String::fromUInt64(info.getTotalSpace()); },
       "10737418240"},
      {"getLogicalSectorBytes", VolumeQuery::FreeSpace, "GetDiskFreeSpaceW",
       [](tavo::COnDemandVolumeInfo& info) { return tavo::String::fromUInt64(info.getLogicalSectorBytes()); },
       "512"},
      {"getClusterBytes", VolumeQuery::FreeSpace, "GetDiskFreeSpaceW",
       [](tavo::COnDemandVolumeInfo& info) { return tavo::String::fromUInt64(info.getClusterBytes()); }, "4096"},
  };
  return cases;
}

// A new VolumeQuery value has to be added here, or the test below will not make it fail and could
// not notice a getter that depends on it.
const VolumeQuery kAllQueries[] = {VolumeQuery::Label, VolumeQuery::FileSystem, VolumeQuery::SerialNumber,
                                   VolumeQuery::MountPoints, VolumeQuery::FreeSpace};

// Each getter asks the system only for its own piece: every other piece failing changes nothing.
TEST(VolumeInfoTest, EachGetterAnswersWhileEveryOtherQueryFails) {
  for (const GetterCase& c : getterCases()) {
    tavo_test::sim::Volume volume = makeVolume(kName);
    for (VolumeQuery query : kAllQueries) {
      // For getLabel this leaves FileSystem, SerialNumber, MountPoints and FreeSpace failing,
      // though the first two go through the same system function as the label.
      if (query != c.query) {
        volume.faults.push_back({query, ERROR_ACCESS_DENIED});
      }
    }
    tavo_test::sim::ScopedVolume registered(volume);
    // A new info object for each row means that no answer kept from an earlier getter can hide a
    // failing query.
    EXPECT_EQ(tavo::String(c.answer), c.ask(*infoOf(kName))) << c.getter;
  }
}

TEST(VolumeInfoTest, AFailingGetterThrowsTheSystemErrorAndAsksAgainNextTime) {
  for (const GetterCase& c : getterCases()) {
    tavo_test::sim::Volume failing = makeVolume(kName);
    failing.faults.push_back({c.query, ERROR_NOT_READY});
    tavo_test::sim::ScopedVolume registered(failing);
    tavo::P<tavo::COnDemandVolumeInfo> info = infoOf(kName);
    try {
      c.ask(*info);
      // Reached only if the getter returned. An exception of another type is not caught below and
      // fails the test by itself.
      ADD_FAILURE() << c.getter << " did not throw";
    } catch (const tavo::CSysError& error) {
      EXPECT_EQ(ERROR_NOT_READY, error.getSystemCode()) << c.getter;
      EXPECT_EQ(tavo::String(c.func), error.getProps().get("func")) << c.getter;
      // The action names the getter that was called, which tells apart getters whose func is the
      // same.
      EXPECT_EQ("COnDemandVolumeInfo::" + tavo::String(c.getter), error.getProps().get("action")) << c.getter;
      EXPECT_EQ(text(kName), error.getProps().get("path")) << c.getter;
    }
    // Puts a healthy volume under the same name while the info object stays the same. The right
    // answer now shows that the failure was not kept as a result.
    tavo_test::sim::registerVolume(makeVolume(kName));
    EXPECT_EQ(tavo::String(c.answer), c.ask(*info)) << c.getter;
  }
}

TEST(VolumeInfoTest, AnAnswerIsKeptOnceGiven) {
  for (const GetterCase& c : getterCases()) {
    tavo_test::sim::ScopedVolume registered(makeVolume(kName));
    tavo::P<tavo::COnDemandVolumeInfo> info = infoOf(kName);
    // An assertion that ends the test, since without a first answer the second call below would
    // prove nothing about keeping it.
    ASSERT_EQ(tavo::String(c.answer), c.ask(*info)) << c.getter;
    tavo_test::sim::Volume changed = makeVolume(kName);
    // From here a new query would fail, so the second call can succeed only with the answer kept
    // in the info object.
    changed.faults.push_back({c.query, ERROR_NOT_READY});
    tavo_test::sim::registerVolume(changed);
    EXPECT_EQ(tavo::String(c.answer), c.ask(*info)) << c.getter;
  }
}

TEST(VolumeInfoTest, SerialNumberText) {
  struct Case {
    DWORD serial;
    const char* text;
  };
  // The text is the high and the low 16 bits, each padded to four hexadecimal digits: 0x00AB0C00
  // gives 00AB and 0C00. Zero gives an empty text and not 0000-0000.
  const Case cases[] = {{0, ""}, {1, "0000-0001"}, {0xFFFFFFFFu, "FFFF-FFFF"}, {0x00AB0C00u, "00AB-0C00"}};
  for (const Case& c : cases) {
    tavo_test::sim::Volume volume = makeVolume(kName);
    volume.serialNumber = c.serial;
    tavo_test::sim::ScopedVolume registered(volume);
    EXPECT_EQ(tavo::String(c.text), infoOf(kName)->getSerialNumber()) << c.serial;
  }
}

// A list longer than the first buffer takes the ERROR_MORE_DATA road; one beyond the bound is refused.
TEST(VolumeInfoTest, MountPointListsOfAnyReasonableLengthAndNoMore) {
  tavo_test::sim::Volume many = makeVolume(kName);
  many.mountPoints.clear();
  for (int index = 0; index < 200; ++index) {
    // Each path has 23 + 40 + 1 = 64 units, so 200 of them take 12,800 before any terminators. The
    // letter changes with the index, so neighbouring entries differ.
    WideString letters(40, static_cast<WCHAR>(u'a' + index % 26));
    many.mountPoints.push_back(WINAPI_TEXT("/mnt/quarn-mount-point-") + letters + WINAPI_TEXT("/"));
  }
  {
    // The inner block ends this registration before the oversized volume is registered under the
    // same name.
    tavo_test::sim::ScopedVolume registered(many);
    tavo::P<tavo::TArray<tavo::CWindowsPath>> paths = infoOf(kName)->getMountPoints();
    ASSERT_EQ(many.mountPoints.size(), paths->getCount());
    // The last entry is the one a list cut short would lose or damage.
    EXPECT_EQ(text(many.mountPoints.back()), (*paths)[paths->getCount() - 1].getString());
  }
  tavo_test::sim::Volume tooMany = makeVolume(kName);
  // 40 paths of 30,002 units make 1,200,080 units, about ninety times the list accepted above.
  tooMany.mountPoints.assign(40, WINAPI_TEXT("/") + WideString(30000, u'm') + WINAPI_TEXT("/"));
  tavo_test::sim::ScopedVolume registered(tooMany);
  try {
    infoOf(kName)->getMountPoints();
    ADD_FAILURE() << "an oversized mount point list was accepted";
  } catch (const tavo::CSysError&) {
    // Handlers are tried in order, so a CSysError ends up here even if the CError handler below
    // could take it as well.
    ADD_FAILURE() << "an oversized mount point list is not a system error";
  } catch (const tavo::CError& error) {
    // The refusal is the library's own and carries no system code, but it still names the function
    // whose list was too long.
    EXPECT_EQ(tavo::String("GetVolumePathNamesForVolumeNameW"), error.getProps().get("func"));
  }
}

TEST(VolumeInfoTest, MountPointsAreSharedAndNormalised) {
  tavo_test::sim::Volume volume = makeVolume(kName);
  volume.mountPoints = {WINAPI_TEXT("F:\\"), WINAPI_TEXT("/mnt/data/")};
  tavo_test::sim::ScopedVolume registered(volume);
  tavo::P<tavo::COnDemandVolumeInfo> info = infoOf(kName);
  EXPECT_EQ(info->getMountPoints(), info->getMountPoints());
  // Both paths are already in normal form, so they must come back unchanged and in the volume's
  // order.
  EXPECT_EQ(tavo::String("F:\\|/mnt/data/"), joinedMountPoints(*info));
}

// A zero size would reach callers as a divisor.
TEST(VolumeInfoTest, ZeroSectorOrClusterSizesAreRefused) {
  // Each pair is sectors per cluster, then bytes per sector. In the first the sector size is a
  // valid 512, yet getLogicalSectorBytes must throw too: a zero in either field refuses the whole
  // answer.
  const DWORD layouts[][2] = {{0, 512}, {8, 0}};
  for (const auto& layout : layouts) {
    tavo_test::sim::Volume volume = makeVolume(kName);
    volume.sectorsPerCluster = layout[0];
    volume.bytesPerSector = layout[1];
    tavo_test::sim::ScopedVolume registered(volume);
    tavo::P<tavo::COnDemandVolumeInfo> info = infoOf(kName);
    EXPECT_THROW(info->getClusterBytes(), tavo::CError) << layout[0] << " " << layout[1];
    EXPECT_THROW(info->getLogicalSectorBytes(), tavo::CError) << layout[0] << " " << layout[1];
  }
}

TEST(VolumeInfoTest, ClusterBytesAreComputedIn64Bits) {
  tavo_test::sim::Volume volume = makeVolume(kName);
  // 65,536 sectors of 65,536 bytes make 4,294,967,296, one more than 32 bits can hold; a DWORD
  // product would wrap to 0.
  volume.sectorsPerCluster = 0x10000;
  volume.bytesPerSector = 0x10000;
  tavo_test::sim::ScopedVolume registered(volume);
  EXPECT_EQ(std::int64_t{1} << 32, infoOf(kName)->getClusterBytes());
}

TEST(VolumeInfoTest, IdentityAndDevicePath) {
  tavo::P<tavo::COnDemandVolumeInfo> info = infoOf(kName);
  EXPECT_EQ(text(kName), info->getID().toString());
  // The device path is the volume name without its last character, the backslash. With the
  // backslash Windows takes the name as the root directory, without it as the volume device.
  WideString device = kName.substr(0, kName.size() - 1);
  EXPECT_EQ(text(device), info->getDevicePath());
}

TEST(VolumeInfoTest, FromPointerRefusesAPointerToNoVolume) {
  // A default pointer and one made from an empty ID are the same case: neither refers to a volume,
  // and both are refused at creation, before any getter is called.
  EXPECT_THROW(tavo::COnDemandVolumeInfo::fromPointer(tavo::CVolumePointer()), tavo::CInvalidArgError);
  EXPECT_THROW(tavo::COnDemandVolumeInfo::fromPointer(tavo::CVolumePointer(tavo::CVolumeID(""))),
               tavo::CInvalidArgError);
}

TEST(VolumeInfoTest, FromRootFindsTheVolumeOfAMountPointOrADriveRoot) {
  tavo_test::sim::ScopedVolume registered(makeVolume(kName));
  tavo_test::sim::ScopedDriveRoot drive({WINAPI_TEXT("G:\\"), DRIVE_FIXED, kName});
  // The first two roots are mount points that makeVolume gives the volume, the third is the drive
  // root registered above. "G:" works because CWindowsPath turns it into "G:\".
  const char* roots[] = {"E:\\", "/mnt/data/", "G:\\", "G:"};
  for (const char* root : roots) {
    EXPECT_EQ(text(kName), tavo::COnDemandVolumeInfo::fromRoot(tavo::CWindowsPath(root))->getID().toString())
        << root;
  }
}

TEST(VolumeInfoTest, FromRootOfNoVolumeThrowsTheSystemError) {
  tavo_test::sim::ScopedVolume registered(makeVolume(kName));
  // Already in normal form with its closing slash, so the error's path property can be compared
  // with this very text.
  const tavo::String root = "/quarn-no-such-mount-point/";
  try {
    tavo::COnDemandVolumeInfo::fromRoot(tavo::CWindowsPath(root));
    ADD_FAILURE() << "a root of no volume gave a volume";
  } catch (const tavo::CSysError& error) {
    EXPECT_EQ(tavo::String("GetVolumeNameForVolumeMountPointW"), error.getProps().get("func"));
    EXPECT_EQ(tavo::String("COnDemandVolumeInfo::fromRoot"), error.getProps().get("action"));
    EXPECT_EQ(root, error.getProps().get("path"));
  }
}

}  // namespace
