// CVolumeInfoReader: a mounted volume's file system header, chosen by the file system's name and loaded once.
#include <quarn/filesystems.h>

#include <tavo/errors.h>
#include <tavo/volume_stream.h>

#include <climits>
#include <cstdint>

namespace quarn {
namespace {

// A size the system reports, refused unless it is positive and fits the int the header holds it in.
int checkedSize(std::int64_t bytes, const char* what) {
  // Refusing zero here also protects the division by the cluster size in ntfsHeaderOf.
  if (bytes <= 0 || bytes > INT_MAX) {
    throw tavo::CError(tavo::String("The NTFS volume reports a ") + what + " of " +
                       tavo::String::format("%lld", static_cast<long long>(bytes)) + " bytes");
  }
  return static_cast<int>(bytes);
}

// NTFS gets its numbers from the system's volume information, not from the boot sector. Both sizes
// are checked before the header is built, since it stores them as int, while the total stays
// 64-bit.
tavo::P<IFileSystemHeader> ntfsHeaderOf(tavo::COnDemandVolumeInfo& info) {
  std::int64_t clusterBytes = info.getClusterBytes();
  std::int64_t totalBytes = info.getTotalSpace();
  std::int64_t sectorBytes = info.getLogicalSectorBytes();
  int clusterSize = checkedSize(clusterBytes, "cluster size");
  int sectorSize = checkedSize(sectorBytes, "logical sector size");
  // A total of zero passes and gives a header with zero clusters.
  if (totalBytes < 0) {
    throw tavo::CError("The NTFS volume reports a total space of " +
                       tavo::String::format("%lld", static_cast<long long>(totalBytes)) + " bytes");
  }
  // The division drops a partial cluster at the end: 1000000 bytes in clusters of 4096 give 244.
  return tavo::P<IFileSystemHeader>(new CNTFSHeader(clusterSize, sectorSize, totalBytes / clusterBytes));
}

// The header class for the file system's exact name.
tavo::P<IFileSystemHeader> headerFor(const tavo::String& fileSystem, tavo::COnDemandVolumeInfo& info) {
  if (fileSystem == "NTFS") {
    return ntfsHeaderOf(info);
  }
  // The three FAT names share one class. Like the exFAT header, it is built without values and
  // depends on the load call in ensureHaveHeader to fill it.
  if (fileSystem == "FAT" || fileSystem == "FAT16" || fileSystem == "FAT32") {
    return tavo::P<IFileSystemHeader>(new CFATHeader());
  }
  if (fileSystem == "exFAT") {
    return tavo::P<IFileSystemHeader>(new CExFATHeader());
  }
  // Throwing here leaves the reader without a header, so a later getter call runs into the same
  // refusal instead of a half-made answer.
  throw tavo::CError("Cannot load filesystem header. Unsupported filesystem: '" + fileSystem + "'.", tavo::String(),
                     -1, tavo::CProps(), nullptr);
}

}  // namespace

// Construction chooses no header yet; an unsupported file system therefore shows up at the first
// getter call, not here.
CVolumeInfoReader::CVolumeInfoReader(const tavo::CVolumePointer& volumePointer)
    : volume(volumePointer), volumeInfo(tavo::COnDemandVolumeInfo::fromPointer(volumePointer)) {}

CVolumeInfoReader::CVolumeInfoReader(const CVolumeInfoReader& other) = default;
// A move copies, so that the moved-from reader still answers; the volume pointer's copy may allocate.
CVolumeInfoReader::CVolumeInfoReader(CVolumeInfoReader&& other)
    : CVolumeInfoReader(static_cast<const CVolumeInfoReader&>(other)) {}
CVolumeInfoReader& CVolumeInfoReader::operator=(const CVolumeInfoReader& other) = default;
// The cast to a const reference selects the copy assignment, so the source keeps its members.
CVolumeInfoReader& CVolumeInfoReader::operator=(CVolumeInfoReader&& other) {
  return *this = static_cast<const CVolumeInfoReader&>(other);
}
CVolumeInfoReader::~CVolumeInfoReader() = default;

// Every getter calls this first. The first successful call chooses and loads the header, and later
// calls return at once, so the answers do not follow changes to the volume made afterwards.
void CVolumeInfoReader::ensureHaveHeader() {
  if (header) {
    return;
  }
  tavo::String fileSystem = volumeInfo->getFileSystemString();
  // The stream lives only until this function returns, so a header has to take what it needs from
  // it during load.
  tavo::P<tavo::CVolumeStream> stream(
      new tavo::CVolumeStream(volume, tavo::IIOStream::ACCESS_READ, nullptr, -1, false));
  tavo::P<IFileSystemHeader> loaded = headerFor(fileSystem, *volumeInfo);
  loaded->load(*stream);
  // Stored last: if opening, choosing or loading throws, header stays empty and the next getter
  // starts over.
  header = loaded;
}

// Not const, because the first call may load the header; it can also throw for the reasons that
// loading can.
int CVolumeInfoReader::getClusterSizeBytes() {
  ensureHaveHeader();
  return header->getClusterSizeBytes();
}

int CVolumeInfoReader::getSectorSizeBytes() {
  ensureHaveHeader();
  return header->getSectorSizeBytes();
}

// For NTFS this is the quotient computed in ntfsHeaderOf; for the others it comes from the loaded
// header.
std::int64_t CVolumeInfoReader::getTotalClusterCount() {
  ensureHaveHeader();
  return header->getTotalClusterCount();
}

int CVolumeInfoReader::getFirstClusterOffsetBytes() {
  ensureHaveHeader();
  return header->getFirstClusterOffsetBytes();
}

int CVolumeInfoReader::getFirstClusterNumber() {
  ensureHaveHeader();
  return header->getFirstClusterNumber();
}

}  // namespace quarn
