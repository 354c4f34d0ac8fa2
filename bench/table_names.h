// The names of the rows (contenders) and of the columns (images) that the report refers to.
#pragma once

namespace bench {

// The rows of the table.
namespace row {
constexpr const char* kQuarnPath = "quarn by path";
constexpr const char* kQuarnStream = "quarn by stream";
// The same read, then the file system probe over each partition of the default table.
constexpr const char* kQuarnStreamProbe = "quarn by stream + file system probe";
constexpr const char* kQuarnOsPath = "quarn OS reader by path";
constexpr const char* kBlkid = "libblkid by path";
constexpr const char* kFdisk = "libfdisk by path";
constexpr const char* kPreadFloor = "floor: pread";
constexpr const char* kOpenPreadFloor = "floor: open+pread+close";
constexpr const char* kTool = "quarn-inspect process";
constexpr const char* kToolNoProbe = "quarn-inspect --no-probe process";
// Linked as quarn-inspect is: the same wxBase and C++ runtime, static where the tool has them.
constexpr const char* kToolFloor = "floor: wx+zlib process, linked as the tool";
constexpr const char* kToolFloorHostProbes = "floor: wx+zlib+blkid+mount process, linked as the tool";
}  // namespace row

// The columns of the table: one per image.
namespace column {
constexpr const char* kDemo = "demo";
constexpr const char* kMbr = "MBR";
constexpr const char* kGpt128 = "GPT 128";
constexpr const char* kGpt128Block4096 = "GPT 128 4K";
constexpr const char* kGpt1024 = "GPT 1024";
constexpr const char* kGpt4096 = "GPT 4096";
constexpr const char* kGpt16384 = "GPT 16384";
constexpr const char* kGptBackup = "GPT backup";
constexpr const char* kMbrLogical = "MBR EBRs";
constexpr const char* kMbrLogicalLoop = "EBRs, loop";
constexpr const char* kGpt128Loop = "GPT, loop";
}  // namespace column

}  // namespace bench
