// The drive layout of a host disk or image: libblkid tells a GPT, block 0 tells an MBR from a disk without a
// table, and the answer is written as DRIVE_LAYOUT_INFORMATION_EX.
#include "linux/drive_layout.h"

#include "linux/blkid_calls.h"
#include "linux/errno_codes.h"
#include "linux/layout_sectors.h"
#include "linux/unique_fd.h"

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace quarn_winapi {
namespace host {
namespace {

constexpr std::size_t kLayoutHeaderBytes = offsetof(DRIVE_LAYOUT_INFORMATION_EX, PartitionEntry);
constexpr char kGptTableType[] = "gpt";

// The same file or device again, without the O_DIRECT of an unbuffered handle, whose alignment rules libblkid's
// reads do not keep.
UniqueFd reopenForReading(int fd) {
  std::string self = "/proc/self/fd/" + std::to_string(fd);
  return UniqueFd(::open(self.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
}

// The partitions libblkid finds when the table it finds is a GPT; null otherwise.
blkid_partlist probeGpt(const BlkidCalls& blkid, blkid_probe probe, int fd) {
  if (blkid.probe_set_device(probe, fd, 0, 0) != 0) {
    return nullptr;
  }
  blkid.probe_enable_superblocks(probe, 0);
  blkid.probe_enable_partitions(probe, 1);
  blkid_partlist partitions = blkid.probe_get_partitions(probe);
  blkid_parttable table = partitions == nullptr ? nullptr : blkid.partlist_get_table(partitions);
  const char* type = table == nullptr ? nullptr : blkid.parttable_get_type(table);
  return type != nullptr && std::strcmp(type, kGptTableType) == 0 ? partitions : nullptr;
}

}  // namespace

DiskSectors::DiskSectors(int readFd, DWORD bytesPerSector, std::uint64_t diskBytes)
    : fd(readFd), sectorSize(bytesPerSector), sectorCount(bytesPerSector == 0 ? 0 : diskBytes / bytesPerSector) {}

bool DiskSectors::read(std::uint64_t lba, std::vector<unsigned char>& sector) const {
  if (lba >= sectorCount) {
    return false;
  }
  sector.assign(sectorSize, 0);
  std::size_t done = 0;
  while (done < sector.size()) {
    ssize_t got = ::pread(fd, sector.data() + done, sector.size() - done,
                          static_cast<off_t>(lba * sectorSize + done));
    if (got < 0 && errno == EINTR) {
      continue;
    }
    if (got <= 0) {
      return false;
    }
    done += static_cast<std::size_t>(got);
  }
  return true;
}

DWORD readDriveLayout(int fd, DWORD sectorSize, std::uint64_t sizeBytes, DriveLayout& layout) {
  layout = DriveLayout();
  UniqueFd readFd = reopenForReading(fd);
  if (!readFd.isOpen()) {
    return win32ErrorFromErrno(errno);
  }
  DiskSectors disk(readFd.get(), sectorSize, sizeBytes);
  std::vector<unsigned char> sector0;
  if (sectorSize < 512 || !disk.read(0, sector0)) {
    // Too short to hold a table, or a sector size no table is written in.
    return ERROR_SUCCESS;
  }
  const BlkidCalls* blkid = nullptr;
  ProbeHandle probe;
  DWORD probeError = newProbe(blkid, probe);
  if (probeError != ERROR_SUCCESS) {
    return probeError;
  }
  if (blkid_partlist partitions = probeGpt(*blkid, probe.get(), readFd.get())) {
    buildGptLayout(*blkid, disk, partitions, layout);
    return ERROR_SUCCESS;
  }
  // A protective entry without a GPT that libblkid accepts is a damaged GPT disk: no MBR layout stands for it.
  if (hasBootSignature(sector0) && !hasProtectiveEntry(sector0) && !isWholeDiskVolume(sector0)) {
    buildMbrLayout(disk, sector0, layout);
  }
  return ERROR_SUCCESS;
}

DWORD fillDriveLayoutEx(const DriveLayout& layout, void* outBuffer, DWORD outSize, DWORD& bytesReturned) {
  std::uint64_t entryCount = layout.entries.size();
  constexpr std::uint64_t kMaxEntries = (UINT32_MAX - kLayoutHeaderBytes) / sizeof(PARTITION_INFORMATION_EX);
  if (entryCount > kMaxEntries ||
      outSize < kLayoutHeaderBytes + entryCount * sizeof(PARTITION_INFORMATION_EX)) {
    return ERROR_INSUFFICIENT_BUFFER;
  }
  if (outBuffer == nullptr) {
    return ERROR_INVALID_PARAMETER;
  }
  DRIVE_LAYOUT_INFORMATION_EX header{};
  header.PartitionStyle = layout.partitionStyle;
  header.PartitionCount = static_cast<DWORD>(entryCount);
  if (layout.partitionStyle == PARTITION_STYLE_MBR) {
    header.Mbr = layout.mbr;
  } else if (layout.partitionStyle == PARTITION_STYLE_GPT) {
    header.Gpt = layout.gpt;
  }
  auto* bytes = static_cast<unsigned char*>(outBuffer);
  std::memcpy(bytes, &header, kLayoutHeaderBytes);
  if (entryCount != 0) {
    std::memcpy(bytes + kLayoutHeaderBytes, layout.entries.data(), entryCount * sizeof(PARTITION_INFORMATION_EX));
  }
  bytesReturned = static_cast<DWORD>(kLayoutHeaderBytes + entryCount * sizeof(PARTITION_INFORMATION_EX));
  return ERROR_SUCCESS;
}

}  // namespace host
}  // namespace quarn_winapi
