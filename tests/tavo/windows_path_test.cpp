// Path normalisation of drive, volume and mount point paths, and the volume identifier values.
#include <tavo/volumes.h>

#include "string_printer.h"

#include <gtest/gtest.h>

namespace {

struct PathCase {
  const char* text;
  bool needsNormalizing;
  const char* normalized;
};

// A bare drive or volume name gains a backslash, but "1:" has no drive letter and "C:dir" is
// relative to the drive, so both stay. A run of separators shrinks to its first one, "D:\/x" to
// "D:\x", except that the pair opening a server path is kept.
TEST(WindowsPathTest, NormalisationMakesRootsValidAndLeavesOtherPathsAlone) {
  const PathCase cases[] = {
      {"C:", true, "C:\\"},
      {"z:", true, "z:\\"},
      {"C:\\", false, "C:\\"},
      {"C:/", false, "C:/"},
      {"C:dir", false, "C:dir"},
      {"1:", false, "1:"},
      {"C:\\\\", true, "C:\\"},
      {"D:\\/x", true, "D:\\x"},
      {"\\\\?\\Volume{0a1b2c3d-0000-0000-0000-000000000000}", true,
       "\\\\?\\Volume{0a1b2c3d-0000-0000-0000-000000000000}\\"},
      {"\\\\?\\Volume{0a1b2c3d-0000-0000-0000-000000000000}\\", false,
       "\\\\?\\Volume{0a1b2c3d-0000-0000-0000-000000000000}\\"},
      {"\\\\?\\Volume{0a1b2c3d-0000-0000-0000-000000000000}\\dir", false,
       "\\\\?\\Volume{0a1b2c3d-0000-0000-0000-000000000000}\\dir"},
      {"\\\\.\\PhysicalDrive0", false, "\\\\.\\PhysicalDrive0"},
      {"\\\\server\\\\share", true, "\\\\server\\share"},
      {"//server/share", false, "//server/share"},
      {"/", false, "/"},
      {"/mnt/x", false, "/mnt/x"},
      {"/mnt/x/", false, "/mnt/x/"},
      {"/mnt//x//", true, "/mnt/x/"},
      {"", false, ""},
  };
  for (const PathCase& c : cases) {
    // Asked of the raw text, before the CWindowsPath below normalises it.
    EXPECT_EQ(c.needsNormalizing, tavo::CWindowsPathTraits::pathNeedsToBeNormalizedToBeValid(c.text)) << c.text;
    tavo::CWindowsPath path(c.text);
    EXPECT_EQ(tavo::String(c.normalized), path.getString()) << c.text;
    // Normalising must be stable: its result needs no more work, and a second pass leaves it the
    // same.
    EXPECT_FALSE(tavo::CWindowsPathTraits::pathNeedsToBeNormalizedToBeValid(path.getString())) << c.text;
    EXPECT_EQ(path.getString(), tavo::CWindowsPathTraits::normalize(path.getString())) << c.text;
  }
}

TEST(WindowsPathTest, PathsCompareByTheirNormalisedText) {
  EXPECT_EQ(tavo::CWindowsPath("C:"), tavo::CWindowsPath("C:\\"));
  // Only the form is normalised, not the case, so two spellings of the same drive letter are
  // different paths here.
  EXPECT_NE(tavo::CWindowsPath("C:\\"), tavo::CWindowsPath("c:\\"));
  EXPECT_TRUE(tavo::CWindowsPath().isEmpty());
}

TEST(VolumeIDTest, EmptyByDefaultAndNamedByTheVolumeName) {
  const tavo::String name = "\\\\?\\Volume{0a1b2c3d-0000-0000-0000-000000000000}\\";
  EXPECT_TRUE(tavo::CVolumeID().isEmpty());
  EXPECT_EQ(tavo::String(""), tavo::CVolumeID().toString());
  EXPECT_FALSE(tavo::CVolumePointer().refersToVolume());
  // Wrapping an empty ID gives the same as no ID at all, so callers need to test only
  // refersToVolume.
  EXPECT_FALSE(tavo::CVolumePointer(tavo::CVolumeID()).refersToVolume());
  EXPECT_EQ(tavo::CVolumePointer(), tavo::CVolumePointer(tavo::CVolumeID("")));

  // The braces matter: with parentheses this line would declare a function taking a CVolumeID
  // parameter called name.
  tavo::CVolumePointer pointer{tavo::CVolumeID(name)};
  tavo::CVolumePointer copy = pointer;
  EXPECT_TRUE(copy.refersToVolume());
  EXPECT_EQ(name, copy.getID().toString());
  EXPECT_EQ(pointer, copy);
  EXPECT_NE(pointer, tavo::CVolumePointer());
  // One character more makes another ID, so the whole text counts in the comparison.
  EXPECT_NE(tavo::CVolumeID(name), tavo::CVolumeID(name + "x"));
}

}  // namespace
