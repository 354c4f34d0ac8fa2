// CFileSystemProbe: names a partition's file system by trying each known format on its first sectors in turn.
#include <quarn/filesystem_probe.h>

#include "filesystems/probe/format_probes.h"
#include "filesystems/probe/probe_window.h"
#include "formats/block_size_check.h"

#include <tavo/errors.h>

#include <algorithm>
#include <iterator>
#include <limits>
#include <vector>

namespace quarn {
namespace {

// Those with a magic in their first 4 KiB come first, FAT, which has none, after them; the formats that begin
// further in are tried last, so that the common volumes never cost a read past the first. The structures at the
// partition's end are looked for after them all.
constexpr FormatProbe kFormatProbes[] = {
    probeLUKS, probeXFS, probeAPFS, probeBitLocker, probeNTFS, probeExFAT, probeExt, probeHFSPlus, probeLVM2,
    probeFAT, probeSwap, probeISO9660, probeBtrfs, probeLUKS2Secondary, probeLinuxRAIDAtStart,
};

const char* const kFileSystemNames[] = {
    "unknown", "FAT12", "FAT16", "FAT32", "exFAT", "NTFS", "ext2", "ext3", "ext4",
    "XFS", "Btrfs", "swap", "LUKS1", "LUKS2", "ISO9660", "HFS+", "APFS", "BitLocker",
    "LVM2_member", "linux_raid_member", "LDM",
};
static_assert(std::size(kFileSystemNames) == CFileSystemProbe::FILE_SYSTEM_LDM + 1,
              "a name for every file system");

const char kProbeFunction[] = "CFileSystemProbe::probe";

void checkOffset(std::uint64_t offsetBytes, int blockSize) {
  if (offsetBytes % static_cast<std::uint64_t>(blockSize) != 0) {
    throw tavo::CInvalidArgError(kProbeFunction, "offsetBytes is not a multiple of blockSize",
                                 tavo::CProps()
                                     .add("offsetBytes", tavo::String::fromUInt64(offsetBytes))
                                     .add("blockSize", tavo::String::format("%d", blockSize)));
  }
}

// An md superblock at the end lies under the array's data, whose own file system the start shows: the member is what
// the systems take it for, and it alone is named. The LDM header is looked for where nothing else is named, after
// md's, whose read through the end holds it.
void probeEnd(ProbeWindow& window, ProbeFindings& named, std::vector<CFileSystemProbe::FileSystem>& found,
              ProbeFindings& findings) {
  findings = ProbeFindings();
  if (named.fileSystem != CFileSystemProbe::FILE_SYSTEM_LINUX_RAID_MEMBER && probeLinuxRAIDAtEnd(window, findings)) {
    named = findings;
    found.assign(1, findings.fileSystem);
  } else if (found.empty() && probeLDM(window, findings)) {
    named = findings;
    found.push_back(findings.fileSystem);
  }
}

}  // namespace

// The prefix, each of its pieces read at most once, and the pieces further in.
const std::uint64_t CFileSystemProbe::kMaxReadBytes =
    probe_limits::kPrefixBytes + probe_limits::kMaxPieces * probe_limits::kMaxPieceBytes;

CFileSystemProbe::CFileSystemProbe()
    : fileSystem(FILE_SYSTEM_UNKNOWN), readFailed(false), failedFirstBlock(0), failedBlockCount(0) {}
CFileSystemProbe::CFileSystemProbe(const CFileSystemProbe& other) = default;
CFileSystemProbe::CFileSystemProbe(CFileSystemProbe&& other) noexcept = default;
CFileSystemProbe& CFileSystemProbe::operator=(const CFileSystemProbe& other) = default;
CFileSystemProbe& CFileSystemProbe::operator=(CFileSystemProbe&& other) noexcept = default;
CFileSystemProbe::~CFileSystemProbe() = default;

// A partition said to reach past the last byte a stream can address ends there.
void CFileSystemProbe::probe(tavo::IInStream& stream, std::uint64_t offsetBytes, std::uint64_t lengthBytes,
                             int blockSize) {
  checkBlockSize(kProbeFunction, blockSize);
  checkOffset(offsetBytes, blockSize);
  std::uint64_t reachable = std::numeric_limits<std::uint64_t>::max() - offsetBytes;
  ProbeWindow window(stream, offsetBytes, lengthBytes < reachable ? lengthBytes : reachable,
                     static_cast<std::uint64_t>(blockSize));
  ProbeFindings named;
  std::vector<FileSystem> found;
  // Once a format is recognised its window reads on only within the prefix, and only where a read had already gone
  // past the first 4 KiB.
  auto keep = [this, &named, &found]() {
    if (found.size() > 1) {
      named = ProbeFindings();
    }
    std::sort(found.begin(), found.end());
    fileSystem = named.fileSystem;
    signatures = tavo::TArray<FileSystem>();
    for (FileSystem each : found) {
      signatures.append(each);
    }
    label = tavo::String(named.label);
    uuid = tavo::String(named.uuid);
  };
  readFailed = false;
  ProbeFindings findings;
  try {
    for (FormatProbe probeFormat : kFormatProbes) {
      findings = ProbeFindings();
      if (!probeFormat(window, findings)) {
        continue;
      }
      if (found.empty()) {
        named = findings;
        window.keepToReachedPrefix();
      }
      found.push_back(findings.fileSystem);
    }
    probeEnd(window, named, found, findings);
  } catch (const tavo::CError&) {
    // A recogniser names its format before it reads further for a label.
    if (found.empty() && findings.fileSystem != FILE_SYSTEM_UNKNOWN) {
      named = findings;
      found.push_back(findings.fileSystem);
    }
    keep();
    readFailed = window.getFailedRead(failedFirstBlock, failedBlockCount);
    throw;
  }
  keep();
}

bool CFileSystemProbe::getFailedRead(std::uint64_t& firstBlock, std::uint64_t& blockCount) const {
  firstBlock = failedFirstBlock;
  blockCount = failedBlockCount;
  return readFailed;
}

CFileSystemProbe::FileSystem CFileSystemProbe::getFileSystem() const {
  return fileSystem;
}

tavo::TArray<CFileSystemProbe::FileSystem> CFileSystemProbe::getSignatures() const {
  return signatures;
}

tavo::String CFileSystemProbe::getFileSystemName() const {
  return getFileSystemName(fileSystem);
}

tavo::String CFileSystemProbe::getLabel() const {
  return label;
}

tavo::String CFileSystemProbe::getUUID() const {
  return uuid;
}

tavo::String CFileSystemProbe::getFileSystemName(FileSystem value) {
  auto index = static_cast<std::size_t>(value);
  return tavo::String(index < std::size(kFileSystemNames) ? kFileSystemNames[index] : kFileSystemNames[0]);
}

}  // namespace quarn
