// CDeviceManager over simulated volumes and drive roots: order, growth of the lists, and failures.
#include <tavo/errors.h>

#include "support/wide_string.h"
#include <tavo/volumes.h>

#include "simulated_volume.h"
#include "string_printer.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

namespace sim = tavo_test::sim;

// Turns names into tavo::String, so that failed comparisons are between the same type the calls
// under test give back.
tavo::String text(const WideString& units) { return quarn_test::stringOf(units); }

TEST(DeviceManagerTest, IsOneInstance) { EXPECT_EQ(tavo::CDeviceManager::get(), tavo::CDeviceManager::get()); }

TEST(DeviceManagerTest, MountedVolumesComeInTheSystemsOrder) {
  // The names are deliberately out of order, 3, 1, 2, so a list that was sorted on the way would
  // fail the comparison by index.
  const std::vector<WideString> names = {tavo_test::volumeName(WINAPI_TEXT("33333333")),
                                         tavo_test::volumeName(WINAPI_TEXT("11111111")),
                                             tavo_test::volumeName(WINAPI_TEXT("22222222"))};
  // The volumes must stay registered during the enumeration, so the vector owns them until the
  // test ends.
  std::vector<std::unique_ptr<sim::ScopedVolume>> registered;
  for (const WideString& name : names) {
    registered.push_back(std::make_unique<sim::ScopedVolume>(tavo_test::makeVolume(name)));
  }
  tavo::TArray<tavo::P<tavo::COnDemandVolumeInfo>> volumes;
  tavo::CDeviceManager::get()->getMountedVolumeInfos(volumes);
  ASSERT_EQ(names.size(), volumes.getCount());
  for (std::size_t index = 0; index < names.size(); ++index) {
    EXPECT_EQ(text(names[index]), volumes[index]->getID().toString()) << index;
  }
  EXPECT_EQ(tavo::String("NTFS"), volumes[1]->getFileSystemString());
}

TEST(DeviceManagerTest, AFailingEnumerationThrowsAndAddsNothing) {
  struct Case {
    sim::SystemCall call;
    const char* func;
  };
  const Case cases[] = {{sim::SystemCall::FindFirstVolume, "FindFirstVolumeW"},
                        {sim::SystemCall::FindNextVolume, "FindNextVolumeW"}};
  // Two volumes are registered so that an enumeration cut short by the second case has already
  // found one; the count of 0 then shows that no partial result reaches the caller's array.
  sim::ScopedVolume first(tavo_test::makeVolume(tavo_test::volumeName(WINAPI_TEXT("11111111"))));
  sim::ScopedVolume second(tavo_test::makeVolume(tavo_test::volumeName(WINAPI_TEXT("22222222"))));
  for (const Case& c : cases) {
    // Being local to the loop body, the fault is destroyed before the next case sets up its own.
    sim::ScopedSystemFault fault(c.call, ERROR_ACCESS_DENIED);
    tavo::TArray<tavo::P<tavo::COnDemandVolumeInfo>> volumes;
    try {
      tavo::CDeviceManager::get()->getMountedVolumeInfos(volumes);
      // ADD_FAILURE records the failure and carries on, so the count below and the remaining case
      // are still checked.
      ADD_FAILURE() << c.func << " failing went unnoticed";
    } catch (const tavo::CSysError& error) {
      EXPECT_EQ(ERROR_ACCESS_DENIED, error.getSystemCode()) << c.func;
      EXPECT_EQ(tavo::String(c.func), error.getProps().get("func"));
      EXPECT_EQ(tavo::String("CDeviceManager::getMountedVolumeInfos"), error.getProps().get("action"));
    }
    EXPECT_EQ(0u, volumes.getCount()) << c.func;
  }
}

// Drive letters first, then roots of the form a Linux mount point has.
WideString driveRoot(std::size_t index) {
  if (index < 3) {
    return WideString{static_cast<WCHAR>(u'C' + index), u':', u'\\'};
  }
  return WINAPI_TEXT("/mnt/quarn-drive-root-") + quarn_test::wideString(tavo::String::fromUInt64(index)) +
         WINAPI_TEXT("/");
}

// Enough roots to outgrow the first buffer take the size protocol's second call.
TEST(DeviceManagerTest, DriveRootsComeInTheSystemsOrderAndNormalised) {
  // Three drive letters take 4 characters each with their terminators, 12 in all plus the closing
  // one. With 300 roots, the 297 long ones alone take more than 7000 characters.
  const std::size_t counts[] = {3, 300};
  for (std::size_t count : counts) {
    std::vector<WideString> roots;
    std::vector<std::unique_ptr<sim::ScopedDriveRoot>> registered;
    for (std::size_t index = 0; index < count; ++index) {
      WideString root = driveRoot(index);
      roots.push_back(root);
      registered.push_back(std::make_unique<sim::ScopedDriveRoot>(sim::DriveRoot{root, DRIVE_FIXED, WINAPI_TEXT("")}));
    }
    tavo::TArray<tavo::CWindowsPath> listed;
    tavo::CDeviceManager::get()->getWindowsDriveRoots(listed);
    ASSERT_EQ(count, listed.getCount());
    for (std::size_t index = 0; index < count; ++index) {
      EXPECT_EQ(text(roots[index]), listed[index].getString()) << index;
    }
  }
}

TEST(DeviceManagerTest, AFailingDriveRootListThrows) {
  // A root is registered so that the empty list at the end comes from the failure and not from a
  // system without drives.
  sim::ScopedDriveRoot root({WINAPI_TEXT("C:\\"), DRIVE_FIXED, WINAPI_TEXT("")});
  sim::ScopedSystemFault fault(sim::SystemCall::LogicalDriveStrings, ERROR_NOT_READY);
  tavo::TArray<tavo::CWindowsPath> listed;
  try {
    tavo::CDeviceManager::get()->getWindowsDriveRoots(listed);
    ADD_FAILURE() << "GetLogicalDriveStringsW failing went unnoticed";
  } catch (const tavo::CSysError& error) {
    // The system code must be the one the call left behind, and the props must name both the
    // failing call and the method that made it.
    EXPECT_EQ(ERROR_NOT_READY, error.getSystemCode());
    EXPECT_EQ(tavo::String("GetLogicalDriveStringsW"), error.getProps().get("func"));
    EXPECT_EQ(tavo::String("CDeviceManager::getWindowsDriveRoots"), error.getProps().get("action"));
  }
  EXPECT_EQ(0u, listed.getCount());
}

}  // namespace
