// The sizes and offsets of winapi.h's structures, pinned to their x86-64 Windows figures, and the same figures
// and every declared constant checked against the Windows headers of mingw-w64 where its compiler is installed.
#include "support/tool_image.h"
#include "winapi/declared_constants.h"

#include <winapi/winapi.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Pins the layout of the project's own Windows structures in two steps. The figures are first
// compared with what this compiler computes, then written out as static_assert lines and compiled
// by a MinGW cross compiler against the real Windows headers. The constants declared by the
// project join them in that second step. One table therefore drives both checks, so a wrong
// expected figure is caught even when our structure has the same mistake. A last probe with a
// deliberately wrong size shows that the cross check can fail.
struct Figure {
  // The source text of the expression. It labels failures and is also pasted into the probe, so in
  // kFigures it has to compile against the Windows headers as well.
  const char* expression;
  // The value this build computes from the project's own header.
  std::size_t ours;
  // The expected value, written by hand and used by both checks.
  std::size_t windows;
};

// Turns one expression into both its text and its value, so the two cannot drift apart. The comma
// inside offsetof(...) is protected by its parentheses and does not split the macro argument.
#define FIGURE(expression, windows) \
  Figure { #expression, expression, windows }

// Sizes include tail padding: in DISK_GEOMETRY_EX, Data starts at 32, and the alignment of 8
// rounds the size up to 40. Structures that end in an array count one element, so
// DRIVE_LAYOUT_INFORMATION_EX is 48 bytes of header plus one entry of 144, which makes 192. An
// entry added here is also compiled against the MinGW headers, so it must be something they
// declare.
const Figure kFigures[] = {
    FIGURE(sizeof(BYTE), 1),
    FIGURE(sizeof(WORD), 2),
    FIGURE(sizeof(DWORD), 4),
    FIGURE(sizeof(BOOL), 4),
    FIGURE(sizeof(LONGLONG), 8),
    FIGURE(sizeof(ULONGLONG), 8),
    FIGURE(sizeof(WCHAR), 2),
    FIGURE(sizeof(HANDLE), 8),
    FIGURE(sizeof(LARGE_INTEGER), 8),
    FIGURE(alignof(LARGE_INTEGER), 8),
    FIGURE(offsetof(LARGE_INTEGER, u.LowPart), 0),
    FIGURE(offsetof(LARGE_INTEGER, u.HighPart), 4),
    FIGURE(sizeof(GUID), 16),
    FIGURE(offsetof(GUID, Data2), 4),
    FIGURE(offsetof(GUID, Data3), 6),
    FIGURE(offsetof(GUID, Data4), 8),
    FIGURE(sizeof(MEDIA_TYPE), 4),
    FIGURE(static_cast<std::size_t>(Unknown), 0),
    FIGURE(static_cast<std::size_t>(RemovableMedia), 11),
    FIGURE(static_cast<std::size_t>(FixedMedia), 12),
    FIGURE(sizeof(DISK_GEOMETRY), 24),
    FIGURE(offsetof(DISK_GEOMETRY, Cylinders), 0),
    FIGURE(offsetof(DISK_GEOMETRY, MediaType), 8),
    FIGURE(offsetof(DISK_GEOMETRY, TracksPerCylinder), 12),
    FIGURE(offsetof(DISK_GEOMETRY, SectorsPerTrack), 16),
    FIGURE(offsetof(DISK_GEOMETRY, BytesPerSector), 20),
    FIGURE(sizeof(DISK_GEOMETRY_EX), 40),
    FIGURE(alignof(DISK_GEOMETRY_EX), 8),
    FIGURE(offsetof(DISK_GEOMETRY_EX, Geometry), 0),
    FIGURE(offsetof(DISK_GEOMETRY_EX, DiskSize), 24),
    FIGURE(offsetof(DISK_GEOMETRY_EX, Data), 32),
    FIGURE(sizeof(GET_LENGTH_INFORMATION), 8),
    FIGURE(offsetof(GET_LENGTH_INFORMATION, Length), 0),
    FIGURE(sizeof(OVERLAPPED), 32),
    FIGURE(offsetof(OVERLAPPED, InternalHigh), 8),
    FIGURE(offsetof(OVERLAPPED, Offset), 16),
    FIGURE(offsetof(OVERLAPPED, OffsetHigh), 20),
    FIGURE(offsetof(OVERLAPPED, hEvent), 24),
    FIGURE(sizeof(ULARGE_INTEGER), 8),
    FIGURE(offsetof(ULARGE_INTEGER, u.HighPart), 4),
    FIGURE(sizeof(PARTITION_STYLE), 4),
    FIGURE(static_cast<std::size_t>(PARTITION_STYLE_MBR), 0),
    FIGURE(static_cast<std::size_t>(PARTITION_STYLE_GPT), 1),
    FIGURE(static_cast<std::size_t>(PARTITION_STYLE_RAW), 2),
    FIGURE(sizeof(PARTITION_INFORMATION_MBR), 24),
    FIGURE(offsetof(PARTITION_INFORMATION_MBR, BootIndicator), 1),
    FIGURE(offsetof(PARTITION_INFORMATION_MBR, RecognizedPartition), 2),
    FIGURE(offsetof(PARTITION_INFORMATION_MBR, HiddenSectors), 4),
    FIGURE(offsetof(PARTITION_INFORMATION_MBR, PartitionId), 8),
    FIGURE(sizeof(PARTITION_INFORMATION_GPT), 112),
    FIGURE(offsetof(PARTITION_INFORMATION_GPT, PartitionId), 16),
    FIGURE(offsetof(PARTITION_INFORMATION_GPT, Attributes), 32),
    FIGURE(offsetof(PARTITION_INFORMATION_GPT, Name), 40),
    FIGURE(sizeof(PARTITION_INFORMATION_EX), 144),
    FIGURE(alignof(PARTITION_INFORMATION_EX), 8),
    FIGURE(offsetof(PARTITION_INFORMATION_EX, StartingOffset), 8),
    FIGURE(offsetof(PARTITION_INFORMATION_EX, PartitionLength), 16),
    FIGURE(offsetof(PARTITION_INFORMATION_EX, PartitionNumber), 24),
    FIGURE(offsetof(PARTITION_INFORMATION_EX, RewritePartition), 28),
    FIGURE(offsetof(PARTITION_INFORMATION_EX, IsServicePartition), 29),
    FIGURE(offsetof(PARTITION_INFORMATION_EX, Mbr), 32),
    FIGURE(offsetof(PARTITION_INFORMATION_EX, Gpt), 32),
    FIGURE(sizeof(DRIVE_LAYOUT_INFORMATION_GPT), 40),
    FIGURE(offsetof(DRIVE_LAYOUT_INFORMATION_GPT, StartingUsableOffset), 16),
    FIGURE(offsetof(DRIVE_LAYOUT_INFORMATION_GPT, UsableLength), 24),
    FIGURE(offsetof(DRIVE_LAYOUT_INFORMATION_GPT, MaxPartitionCount), 32),
    FIGURE(sizeof(DRIVE_LAYOUT_INFORMATION_EX), 192),
    FIGURE(offsetof(DRIVE_LAYOUT_INFORMATION_EX, PartitionCount), 4),
    FIGURE(offsetof(DRIVE_LAYOUT_INFORMATION_EX, Mbr), 8),
    FIGURE(offsetof(DRIVE_LAYOUT_INFORMATION_EX, Gpt), 8),
    FIGURE(offsetof(DRIVE_LAYOUT_INFORMATION_EX, PartitionEntry), 48),
    FIGURE(sizeof(DISK_EXTENT), 24),
    FIGURE(offsetof(DISK_EXTENT, StartingOffset), 8),
    FIGURE(offsetof(DISK_EXTENT, ExtentLength), 16),
    FIGURE(sizeof(VOLUME_DISK_EXTENTS), 32),
    FIGURE(offsetof(VOLUME_DISK_EXTENTS, Extents), 8),
    FIGURE(sizeof(STORAGE_DEVICE_NUMBER), 12),
    FIGURE(offsetof(STORAGE_DEVICE_NUMBER, DeviceNumber), 4),
    FIGURE(offsetof(STORAGE_DEVICE_NUMBER, PartitionNumber), 8),
    FIGURE(StorageAccessAlignmentProperty, 6),
    FIGURE(PropertyStandardQuery, 0),
    FIGURE(PropertyExistsQuery, 1),
    FIGURE(sizeof(STORAGE_PROPERTY_QUERY), 12),
    FIGURE(offsetof(STORAGE_PROPERTY_QUERY, QueryType), 4),
    FIGURE(offsetof(STORAGE_PROPERTY_QUERY, AdditionalParameters), 8),
    FIGURE(sizeof(STORAGE_ACCESS_ALIGNMENT_DESCRIPTOR), 28),
    FIGURE(offsetof(STORAGE_ACCESS_ALIGNMENT_DESCRIPTOR, BytesPerLogicalSector), 16),
    FIGURE(offsetof(STORAGE_ACCESS_ALIGNMENT_DESCRIPTOR, BytesPerPhysicalSector), 20),
};

// Figures of the Windows SDK that mingw-w64's headers predate: they declare DRIVE_LAYOUT_INFORMATION_MBR without
// its CheckSum.
const Figure kFiguresNewerThanMinGw[] = {
    FIGURE(sizeof(DRIVE_LAYOUT_INFORMATION_MBR), 8),
    FIGURE(offsetof(DRIVE_LAYOUT_INFORMATION_MBR, CheckSum), 4),
};

TEST(StructureLayout, MatchesX8664Windows) {
  // EXPECT_EQ lets the loop go on, so one run reports every figure that differs, each with its
  // expression.
  for (const Figure& figure : kFigures) {
    EXPECT_EQ(figure.ours, figure.windows) << figure.expression;
  }
  // This table is checked only here and is left out of the probe.
  for (const Figure& figure : kFiguresNewerThanMinGw) {
    EXPECT_EQ(figure.ours, figure.windows) << figure.expression;
  }
}

constexpr char kWindowsCompiler[] = "x86_64-w64-mingw32-g++";

// A translation unit for the Windows headers that fails to compile unless every figure and constant holds there,
// as current Windows 10 and 11 declare them (PARTITION_INFORMATION_EX has had IsServicePartition since 1709).
std::string windowsProbe(std::size_t geometrySizeClaim) {
  // The version macros have to come before windows.h, because the headers choose their
  // declarations by them.
  std::string probe =
      "#define _WIN32_WINNT 0x0A00\n#define NTDDI_VERSION 0x0A00000B\n"
      "#include <windows.h>\n#include <winioctl.h>\n#include <cstddef>\n";
  // The first figure becomes static_assert(sizeof(BYTE) == 1, "sizeof(BYTE)"); so a compiler error
  // names the expression that failed.
  for (const Figure& figure : kFigures) {
    probe += "static_assert(" + std::string(figure.expression) + " == " + std::to_string(figure.windows) +
             ", \"" + figure.expression + "\");\n";
  }
  // The literal is pasted as text, so it has to be a valid expression for the Windows compiler
  // too.
  for (const winapi_test::DeclaredConstant& constant : winapi_test::declaredConstants()) {
    probe += "static_assert(" + constant.name + " == " + constant.literal + ", \"" + constant.name + "\");\n";
  }
  // Repeats the DISK_GEOMETRY size with the caller's figure: 24 agrees with the table, and any
  // other number makes the probe fail under the message "claim".
  probe += "static_assert(sizeof(DISK_GEOMETRY) == " + std::to_string(geometrySizeClaim) + ", \"claim\");\n";
  return probe;
}

quarn_test::CommandResult compileForWindows(const quarn_test::TempDirectory& scratch, const std::string& probe) {
  std::string probePath = scratch.getFilePath("probe.cpp");
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // file before the compiler reads it.
  std::ofstream(probePath) << probe;
  // Checking the syntax is enough, as static_assert is evaluated without generating code. The
  // single quotes keep a path with spaces in one piece for the shell.
  return quarn_test::runCommandResult(std::string(kWindowsCompiler) + " -std=c++17 -fsyntax-only '" + probePath +
                                      "'");
}

TEST(StructureLayout, AgreesWithTheWindowsHeaders) {
  // The cross compiler is optional, so without it the test is skipped and only the comparison in
  // MatchesX8664Windows remains.
  if (!quarn_test::hasTool(kWindowsCompiler)) {
    GTEST_SKIP() << kWindowsCompiler << " is not installed (Debian package g++-mingw-w64-x86-64)";
  }
  // The header's text must have been read, or the constants go unchecked.
  std::vector<winapi_test::DeclaredConstant> constants = winapi_test::declaredConstants();
  // One known constant, checked by name and value, stands for the whole list. An empty list would
  // add no assertions, and the probe would pass without testing a constant.
  ASSERT_TRUE(std::any_of(constants.begin(), constants.end(), [](const winapi_test::DeclaredConstant& constant) {
    return constant.name == "IOCTL_DISK_GET_DRIVE_GEOMETRY_EX" && constant.value == 0x700A0;
  }));
  // Both probes use the same file name in this directory, so the second overwrites the first and
  // they have to run one after the other.
  quarn_test::TempDirectory scratch;
  quarn_test::CommandResult agreed = compileForWindows(scratch, windowsProbe(24));
  // The compiler's messages are attached, so a failure shows which assertions did not hold.
  EXPECT_EQ(agreed.exitCode, 0) << agreed.errors;
  // A wrong figure must fail, or the probe proves nothing.
  quarn_test::CommandResult refused = compileForWindows(scratch, windowsProbe(23));
  EXPECT_NE(refused.exitCode, 0);
  // A non-zero exit code could have another cause, such as a missing header. Finding "claim" in
  // the messages ties the failure to the false size of 23.
  EXPECT_NE(refused.errors.find("claim"), std::string::npos) << refused.errors;
}

}  // namespace
