// Superblock facts through libblkid's low-level probe, on a descriptor of our own.
#include "linux/volume_facts.h"

#include "linux/blkid_calls.h"
#include "linux/errno_codes.h"
#include "linux/unique_fd.h"

#include <cerrno>
#include <fcntl.h>

namespace quarn_winapi {
namespace host {
namespace {

// An absent value gives an empty string, so callers need no separate failure path. The result is a
// copy, independent of the probe's own storage.
std::string lookup(const BlkidCalls& blkid, blkid_probe probe, const char* name) {
  const char* value = nullptr;
  return blkid.probe_lookup_value(probe, name, &value, nullptr) == 0 && value != nullptr ? std::string(value)
                                                                                         : std::string();
}

// For vfat, any version but FAT32, even an empty one, gives "FAT". An empty type comes back empty.
std::string windowsFileSystemName(const std::string& type, const std::string& version) {
  if (type == "vfat") {
    return version == "FAT32" ? "FAT32" : "FAT";
  }
  if (type == "exfat") {
    return "exFAT";
  }
  if (type == "ntfs") {
    return "NTFS";
  }
  return type;
}

// The last eight hex digits of libblkid's UUID text ("1234-ABCD" for FAT and exFAT, sixteen digits for NTFS).
DWORD serialOfUuid(const std::string& uuid) {
  DWORD serial = 0;
  int digits = 0;
  // Walking from the end puts the last digit in the lowest four bits: "1234-ABCD" adds D at shift
  // 0, C at shift 4, up to 1 at shift 28, giving 0x1234ABCD. Stopping at eight digits keeps the
  // shift within 32 bits.
  for (auto it = uuid.rbegin(); it != uuid.rend() && digits < 8; ++it) {
    char c = *it;
    if (c == '-') {
      continue;
    }
    int value = c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
    // One character that is no hex digit discards the digits gathered so far.
    if (value < 0) {
      return 0;
    }
    serial |= static_cast<DWORD>(value) << (4 * digits++);
  }
  return serial;
}

// Takes libblkid's type, not the Windows name made from it.
bool hasWindowsSerial(const std::string& type) { return type == "vfat" || type == "exfat" || type == "ntfs"; }

}  // namespace

DWORD probeSuperblock(const std::string& devicePath, SuperblockFacts& facts) {
  UniqueFd fd(::open(devicePath.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (!fd.isOpen()) {
    return win32ErrorFromErrno(errno);
  }
  const BlkidCalls* blkid = nullptr;
  // Declared after fd, so it is destroyed before the descriptor it reads through is closed.
  ProbeHandle probe;
  DWORD probeError = newProbe(blkid, probe);
  if (probeError != ERROR_SUCCESS) {
    return probeError;
  }
  if (blkid->probe_set_device(probe.get(), fd.get(), 0, 0) != 0) {
    return ERROR_IO_DEVICE;
  }
  blkid->probe_enable_superblocks(probe.get(), 1);
  blkid->probe_set_superblocks_flags(probe.get(),
                                     BLKID_SUBLKS_LABEL | BLKID_SUBLKS_UUID | BLKID_SUBLKS_TYPE | BLKID_SUBLKS_VERSION);
  blkid->probe_enable_partitions(probe.get(), 0);
  // Two superblocks that contradict each other (-2) leave the facts empty; only a failed read is an error.
  if (blkid->do_safeprobe(probe.get()) == -1) {
    return ERROR_IO_DEVICE;
  }
  // When the probe found nothing, each lookup is empty: the file system stays empty, the serial is
  // 0 and the call still succeeds.
  std::string type = lookup(*blkid, probe.get(), "TYPE");
  facts.label = lookup(*blkid, probe.get(), "LABEL");
  facts.fileSystem = windowsFileSystemName(type, lookup(*blkid, probe.get(), "VERSION"));
  facts.serialNumber = hasWindowsSerial(type) ? serialOfUuid(lookup(*blkid, probe.get(), "UUID")) : 0;
  return ERROR_SUCCESS;
}

std::string fileSystemOfMountType(const std::string& mountType) {
  if (mountType == "ntfs3") {
    return "NTFS";
  }
  // Without a version, windowsFileSystemName would call every vfat mount "FAT", even a FAT32 one.
  return mountType == "vfat" ? mountType : windowsFileSystemName(mountType, std::string());
}

}  // namespace host
}  // namespace quarn_winapi
