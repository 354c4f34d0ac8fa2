// COnDemandVolumeInfo: each piece of a volume's information asked of the system once it is first wanted.
#include <tavo/errors.h>
#include <tavo/volumes.h>

#include "call_errors.h"
#include "volume_limits.h"
#include "wide_units.h"

#include <winapi/winapi.h>

#include <algorithm>
#include <cstdint>
#include <limits>

namespace tavo {
namespace {

using detail::CWideArgument;
using detail::CWideBuffer;
using detail::throwBadAnswer;
using detail::throwLastSysError;

// Turns a volume pointer or a mount point into a volume name, then answers questions about that
// volume through system calls. A getter that needs the system calls it on first use, stores the
// result in its member and answers from there afterwards. A failed call or a refused answer throws
// before the member is set, so the next call asks again. Stored answers are never refreshed: a
// later change to the volume shows only in a new object. The members are filled without a lock, so
// threads sharing an object must take turns.
constexpr std::uint64_t kMaxInt64 = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());

// One output of GetVolumeInformationW: the others are not asked for, so that they cannot fail this one.
String fetchVolumeText(const String& volumeName, bool wantLabel, const char* action) {
  CWideBuffer text(detail::kVolumeFactUnits);
  CWideArgument root(volumeName);
  // The call wants a root path with its trailing backslash, so the volume name goes in whole, not
  // shortened as in getDevicePath.
  BOOL done = wantLabel ? GetVolumeInformationW(root.get(), text.data(), text.getCapacity(), nullptr, nullptr,
                                                nullptr, nullptr, 0)
                        : GetVolumeInformationW(root.get(), nullptr, 0, nullptr, nullptr, nullptr, text.data(),
                                                text.getCapacity());
  if (!done) {
    throwLastSysError("GetVolumeInformationW", action, volumeName);
  }
  return text.getText();
}

// The mount point list, in a buffer as long as the system asks for, within kMaxMountPointListUnits.
std::vector<String> fetchMountPoints(const String& volumeName) {
  const char* func = "GetVolumePathNamesForVolumeNameW";
  const char* action = "COnDemandVolumeInfo::getMountPoints";
  CWideArgument name(volumeName);
  std::size_t offered = detail::kFirstListUnits;
  // With demands that never exceed the buffer, the offers double from 1024 units to 131072 on the
  // eighth try. A demand of 3000 after the first try is offered as 3000 on the second.
  for (int attempt = 0; attempt < detail::kMaxListAttempts; ++attempt) {
    CWideBuffer list(offered);
    DWORD returnLength = 0;
    if (GetVolumePathNamesForVolumeNameW(name.get(), list.data(), list.getCapacity(), &returnLength)) {
      return list.getList();
    }
    // Only a buffer that is too short is worth another try; any other error ends the loop at once.
    if (getLastSysError() != ERROR_MORE_DATA) {
      throwLastSysError(func, action, volumeName);
    }
    // Checked before the demand becomes the size of the next buffer, so the system's answer can't
    // force a larger allocation.
    if (returnLength > detail::kMaxMountPointListUnits) {
      throwBadAnswer("The mount point list of " + volumeName + " needs " + String::fromUInt64(returnLength) +
                         " characters, more than the " + String::fromUInt64(detail::kMaxMountPointListUnits) +
                         " accepted",
                     func, action, volumeName);
    }
    // A demand no larger than the buffer just offered would repeat the same call: ask for more ourselves.
    offered = returnLength > offered ? returnLength : std::min(offered * 2, detail::kMaxMountPointListUnits);
  }
  throwBadAnswer("The mount point list of " + volumeName + " kept growing", func, action, volumeName);
}

std::int64_t checkedInt64(std::uint64_t value, const char* what, const char* func, const char* action,
                          const String& volumeName) {
  // The cast below would turn 9223372036854775808 into a negative count; one less is the largest
  // value let through.
  if (value > kMaxInt64) {
    throwBadAnswer("The volume " + volumeName + " reports " + String::fromUInt64(value) + " " + what +
                       ", more than a signed 64-bit count holds",
                   func, action, volumeName);
  }
  return static_cast<std::int64_t>(value);
}

}  // namespace

// Makes no system call, so a name that matches no volume shows up only when a getter first asks
// about it.
P<COnDemandVolumeInfo> COnDemandVolumeInfo::fromPointer(const CVolumePointer& volume) {
  if (!volume.refersToVolume()) {
    throw CInvalidArgError("COnDemandVolumeInfo::fromPointer", "The volume pointer refers to no volume");
  }
  return P<COnDemandVolumeInfo>(new COnDemandVolumeInfo(volume.getID()));
}

P<COnDemandVolumeInfo> COnDemandVolumeInfo::fromRoot(const CWindowsPath& root) {
  CWideBuffer volumeName(detail::kVolumeNameUnits);
  // The temporary CWideArgument lives until the whole condition is evaluated, so its pointer stays
  // valid during the call.
  if (!GetVolumeNameForVolumeMountPointW(CWideArgument(root.getString()).get(), volumeName.data(),
                                         volumeName.getCapacity())) {
    throwLastSysError("GetVolumeNameForVolumeMountPointW", "COnDemandVolumeInfo::fromRoot", root.getString());
  }
  return P<COnDemandVolumeInfo>(new COnDemandVolumeInfo(CVolumeID(volumeName.getText())));
}

COnDemandVolumeInfo::COnDemandVolumeInfo(const CVolumeID& volumeID) : id(volumeID) {}

CVolumeID COnDemandVolumeInfo::getID() const { return id; }

// With its final backslash the name means the root directory of the volume; without it, the volume
// device itself, which is what a stream must open. A 49-unit name comes back with 48 units, and
// one without the backslash comes back unchanged.
String COnDemandVolumeInfo::getDevicePath() const {
  std::u16string units = id.toString().toUTF16();
  if (!units.empty() && units.back() == u'\\') {
    units.pop_back();
  }
  return String::fromUTF16(units.data(), units.size());
}

String COnDemandVolumeInfo::getFileSystemString() {
  if (!fileSystem) {
    fileSystem = fetchVolumeText(id.toString(), false, "COnDemandVolumeInfo::getFileSystemString");
  }
  return *fileSystem;
}

String COnDemandVolumeInfo::getLabel() {
  // Tests whether an answer is stored, not whether it has text: the empty label of an unnamed
  // volume is kept and not fetched again.
  if (!label) {
    label = fetchVolumeText(id.toString(), true, "COnDemandVolumeInfo::getLabel");
  }
  return *label;
}

String COnDemandVolumeInfo::getSerialNumber() {
  if (!serialNumber) {
    DWORD serial = 0;
    if (!GetVolumeInformationW(CWideArgument(id.toString()).get(), nullptr, 0, &serial, nullptr, nullptr, nullptr,
                               0)) {
      throwLastSysError("GetVolumeInformationW", "COnDemandVolumeInfo::getSerialNumber", id.toString());
    }
    // The high half comes first, padded with zeros: 0x00AB12CD gives "00AB-12CD". A serial of zero
    // is stored as empty text.
    serialNumber = serial == 0 ? String() : String::format("%04X-%04X", serial >> 16, serial & 0xFFFFu);
  }
  return *serialNumber;
}

P<TArray<CWindowsPath>> COnDemandVolumeInfo::getMountPoints() {
  if (!mountPoints) {
    // Filled locally and stored once complete, so an exception midway leaves no partial list
    // behind. A volume without mount points stores an empty array, which still counts as fetched.
    P<TArray<CWindowsPath>> paths(new TArray<CWindowsPath>());
    for (const String& mountPoint : fetchMountPoints(id.toString())) {
      paths->append(CWindowsPath(mountPoint));
    }
    mountPoints = paths;
  }
  return mountPoints;
}

std::int64_t COnDemandVolumeInfo::getTotalSpace() {
  if (!totalSpace) {
    const char* func = "GetDiskFreeSpaceExW";
    const char* action = "COnDemandVolumeInfo::getTotalSpace";
    ULARGE_INTEGER totalBytes{};
    if (!GetDiskFreeSpaceExW(CWideArgument(id.toString()).get(), nullptr, &totalBytes, nullptr)) {
      throwLastSysError(func, action, id.toString());
    }
    totalSpace = checkedInt64(totalBytes.QuadPart, "bytes", func, action, id.toString());
  }
  return *totalSpace;
}

std::int64_t COnDemandVolumeInfo::getLogicalSectorBytes() {
  // The action passed on makes an error name the getter that was called, though both size getters
  // share one stored layout.
  return getSectorLayout("COnDemandVolumeInfo::getLogicalSectorBytes").logicalSectorBytes;
}

std::int64_t COnDemandVolumeInfo::getClusterBytes() {
  return getSectorLayout("COnDemandVolumeInfo::getClusterBytes").clusterBytes;
}

// Sector and cluster sizes come from one call; a zero one would be a divisor that divides nothing.
const COnDemandVolumeInfo::SectorLayout& COnDemandVolumeInfo::getSectorLayout(const char* action) {
  if (!sectorLayout) {
    const char* func = "GetDiskFreeSpaceW";
    DWORD sectorsPerCluster = 0;
    DWORD bytesPerSector = 0;
    if (!GetDiskFreeSpaceW(CWideArgument(id.toString()).get(), &sectorsPerCluster, &bytesPerSector, nullptr,
                           nullptr)) {
      throwLastSysError(func, action, id.toString());
    }
    if (sectorsPerCluster == 0 || bytesPerSector == 0) {
      throwBadAnswer("The volume " + id.toString() + " reports " + String::fromUInt64(sectorsPerCluster) +
                         " sectors per cluster of " + String::fromUInt64(bytesPerSector) + " bytes",
                     func, action, id.toString());
    }
    // Widened before multiplying, since a 32-bit product could wrap: 1048576 sectors of 4096 bytes
    // would give 0. Two 32-bit factors always fit in 64 unsigned bits, but not always in the
    // signed result, hence the check. Typically, 8 sectors of 512 bytes make 4096.
    std::uint64_t clusterBytes = std::uint64_t{sectorsPerCluster} * bytesPerSector;
    sectorLayout = SectorLayout{bytesPerSector, checkedInt64(clusterBytes, "bytes per cluster", func, action,
                                                             id.toString())};
  }
  return *sectorLayout;
}

}  // namespace tavo
