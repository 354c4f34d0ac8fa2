// CDiskStream over regular image files and loop devices, buffered and unbuffered: its alignment needs, reads and
// writes at every alignment (straight to the device or through the bounce buffer), and the errors of its calls.
#include "support/host_files.h"
#include "support/loop_device.h"
#include "support/tool_image.h"
#include "support/wide_string.h"

#include <tavo/buffer.h>
#include <tavo/disk_stream.h>
#include <tavo/errors.h>

#include <winapi/sim.h>
#include <winapi/winapi.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace {

using tavo::CDiskStream;
using tavo::IIOStream;
using quarn_winapi::sim::Disk;
using quarn_winapi::sim::Fault;
using quarn_winapi::sim::ScopedDisk;

using Bytes = std::vector<unsigned char>;

// Bytes that differ within every sector and from sector to sector.
Bytes patternBytes(std::size_t count, unsigned seed = 0) {
  // The odd factor 131 gives 256 different values in a row, but alone it would repeat every 256
  // bytes. The i / 4096 term shifts each 4096-byte block by one: byte 0 is 0, byte 1 is 131, byte
  // 2 is 262 - 256 = 6, and byte 4096 is 1. The seed shifts the whole pattern.
  Bytes bytes(count);
  for (std::size_t i = 0; i < count; ++i) {
    bytes[i] = static_cast<unsigned char>(i * 131 + i / 4096 + seed);
  }
  return bytes;
}

void writeFile(const std::string& path, const Bytes& bytes) {
  // The temporary stream is destroyed at the end of the statement, which flushes and closes the
  // file before a loop device or a CDiskStream opens it.
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<std::streamsize>(bytes.size()));
}

struct StreamKind {
  const char* name;
  // 0 for a regular file, else the logical sector size of a loop device.
  unsigned loopSectorSize;
  bool buffered;
  // One number for the size, memory and position granules alike: the sector size when unbuffered,
  // 512 for a regular file, and 1 when buffered.
  int expectedGranule;
};

// The names become the suffixes of the test names, so they have to be unique and made of letters,
// digits or underscores.
const StreamKind kStreamKinds[] = {
    {"FileUnbuffered", 0, false, 512},
    {"FileBuffered", 0, true, 1},
    {"Loop4096Unbuffered", 4096, false, 4096},
    {"Loop4096Buffered", 4096, true, 1},
    {"Loop512Unbuffered", 512, false, 512},
};

// GoogleTest finds this by argument-dependent lookup and prints the name instead of the raw bytes
// of the struct.
void PrintTo(const StreamKind& kind, std::ostream* out) { *out << kind.name; }

// An image with known bytes, as a file or behind a loop device; a file's size is no multiple of a sector.
class StreamOverImage : public testing::TestWithParam<StreamKind> {
 protected:
  void SetUp() override {
    const StreamKind& kind = GetParam();
    // The file gets 100 bytes after its last whole sector, so its end is ragged for unbuffered
    // reads. The image behind a loop device is exactly 4 MiB, a whole number of sectors at 512 and
    // at 4096 bytes.
    image = patternBytes(kind.loopSectorSize == 0 ? 4 * 1024 * 1024 + 100 : 4 * 1024 * 1024);
    imagePath = scratch.getFilePath("disk.img");
    writeFile(imagePath, image);
    path = imagePath;
    if (kind.loopSectorSize != 0) {
      // The image has to be complete before it is attached. Attaching can fail, which is not an
      // error here: the tests ask loopMissing() first and skip.
      loop = std::make_unique<quarn_test::LoopDevice>(imagePath, kind.loopSectorSize);
      path = loop->getPath();
    }
  }
  // A regular file has no loop object, so its tests are not skipped. GTEST_SKIP leaves only the
  // function it stands in, which is why each test body makes this check itself.
  bool loopMissing() const { return loop && !loop->isAttached(); }
  std::unique_ptr<CDiskStream> open(int access) const {
    return std::make_unique<CDiskStream>(path.c_str(), access, GetParam().buffered);
  }
  // The device's bytes as the host reads them, past the stream.
  Bytes deviceBytes() const { return quarn_test::readFileStart(path, image.size()); }

  // Members are destroyed in reverse order, so declaring the directory first keeps the image file
  // in place until the loop device is gone.
  quarn_test::TempDirectory scratch;
  std::unique_ptr<quarn_test::LoopDevice> loop;
  std::string imagePath;
  std::string path;
  Bytes image;
};

TEST_P(StreamOverImage, ReportsLengthAndAlignmentNeeds) {
  if (loopMissing()) {
    GTEST_SKIP() << loop->getSkipReason();
  }
  std::unique_ptr<CDiskStream> stream = open(IIOStream::ACCESS_READ);
  EXPECT_EQ(stream->getLength(), image.size());
  EXPECT_EQ(stream->getPosition(), 0u);
  EXPECT_EQ(stream->getPath(), path.c_str());
  // Starting at 0 matters: no kind expects 0, so a value that getAlignInfo leaves unset fails.
  int sizeGranule = 0;
  int memoryAlign = 0;
  int positionGranule = 0;
  tavo::IAlignedStreamBase::getAlignInfo(*stream, sizeGranule, memoryAlign, positionGranule);
  EXPECT_EQ(sizeGranule, GetParam().expectedGranule);
  EXPECT_EQ(memoryAlign, GetParam().expectedGranule);
  EXPECT_EQ(positionGranule, GetParam().expectedGranule);
}

struct ReadCase {
  const char* name;
  // Relative to the end when fromEnd is set.
  std::uint64_t position;
  bool fromEnd;
  std::size_t size;
  // Added to a 4096-aligned address, so any value other than 0 breaks the memory alignment while
  // position and size may still be aligned.
  std::size_t bufferOffset;
};

TEST_P(StreamOverImage, ReadsAtAnyAlignmentAndZeroFillsPastTheEnd) {
  if (loopMissing()) {
    GTEST_SKIP() << loop->getSkipReason();
  }
  // The rows break the alignment of size, position and memory in turn. A read of 700 bytes at 3
  // ends at 703, which crosses a 512-byte sector boundary but stays inside one 4096-byte sector.
  // The last two reach the end of the image: 300 bytes asked for 100 before it give 100 bytes and
  // 200 zeros, and a read right at the end gives none.
  const ReadCase cases[] = {
      {"whole sectors", 4096, false, 8192, 0},
      {"part of the first sector", 0, false, 100, 0},
      {"inside and across sectors", 3, false, 700, 0},
      {"whole sectors into an unaligned buffer", 4096, false, 8192, 1},
      {"aligned start, ragged end", 8192, false, 4096 + 17, 0},
      {"more than one bounce piece", 7, false, 3 * 1024 * 1024 + 5, 0},
      {"across the end", 100, true, 300, 0},
      {"at the end", 0, true, 10, 0},
  };
  std::unique_ptr<CDiskStream> stream = open(IIOStream::ACCESS_READ);
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::uint64_t position = c.fromEnd ? image.size() - c.position : c.position;
    tavo::TBuffer<unsigned char> buffer(c.size + c.bufferOffset, 4096);
    // Without a fill other than zero, memory that happened to be zero would pass the check of the
    // zeroed tail even if read() never touched it.
    std::fill(buffer.getData(), buffer.getData() + buffer.getUsed(), 0xEE);
    stream->setPosition(position);
    std::size_t got = stream->read(buffer.getData() + c.bufferOffset, c.size);
    std::size_t expected = static_cast<std::size_t>(std::min<std::uint64_t>(c.size, image.size() - position));
    // Fatal, because the comparisons below use the count as a range length and would run past the
    // image if it were too large.
    ASSERT_EQ(got, expected);
    EXPECT_EQ(stream->getPosition(), position + got);
    const unsigned char* read = buffer.getData() + c.bufferOffset;
    EXPECT_TRUE(std::equal(read, read + got, image.begin() + static_cast<std::ptrdiff_t>(position)));
    // The part of the request past the end of the image is zeroed by read(), although it is not
    // counted in the result.
    EXPECT_TRUE(std::all_of(read + got, read + c.size, [](unsigned char b) { return b == 0; }));
  }
  // A position past the end is accepted. The read there returns 0, still clears the caller's
  // buffer and leaves the stream at its end.
  stream->setPosition(image.size() + 5000);
  unsigned char beyond[10] = {1, 2, 3};
  EXPECT_EQ(stream->read(beyond, sizeof(beyond)), 0u);
  EXPECT_EQ(beyond[0], 0);
  EXPECT_TRUE(stream->isEOF());
}

TEST_P(StreamOverImage, WritesAtAnyAlignmentKeepTheBytesAround) {
  if (loopMissing()) {
    GTEST_SKIP() << loop->getSkipReason();
  }
  struct WriteCase {
    std::uint64_t position;
    std::size_t size;
    std::size_t bufferOffset;
  };
  // The first and last writes are unaligned in position and size. The second covers whole sectors
  // and ends at 12288, where the third begins with aligned position and size but memory shifted by
  // 3. No two writes overlap, so their order does not affect the result.
  const WriteCase cases[] = {{3, 700, 0}, {4096, 8192, 0}, {12288, 4096, 3}, {20000, 5000, 0}};
  Bytes expected = image;
  {
    // The inner scope destroys the stream before deviceBytes() reads the result back.
    std::unique_ptr<CDiskStream> stream = open(IIOStream::ACCESS_READ_WRITE);
    for (const WriteCase& c : cases) {
      // The data has to differ from what it replaces, or a lost write would go unnoticed. For the
      // write at 4096 the seed is 0 modulo 256, so the data starts with 0 where the image holds 1.
      Bytes data = patternBytes(c.size + c.bufferOffset, static_cast<unsigned>(c.position));
      stream->setPosition(c.position);
      EXPECT_EQ(stream->write(data.data() + c.bufferOffset, c.size, 0), c.size);
      EXPECT_EQ(stream->getPosition(), c.position + c.size);
      std::copy(data.begin() + static_cast<std::ptrdiff_t>(c.bufferOffset), data.end(),
                expected.begin() + static_cast<std::ptrdiff_t>(c.position));
    }
  }
  // Compares the whole image, so a partly written sector whose other bytes were not preserved
  // fails too, such as bytes 0 to 2 and those from 703 on around the first write.
  EXPECT_TRUE(deviceBytes() == expected);
}

INSTANTIATE_TEST_SUITE_P(Kinds, StreamOverImage, testing::ValuesIn(kStreamKinds),
                         [](const testing::TestParamInfo<StreamKind>& kind) { return kind.param.name; });

const char kDrivePath[] = "\\\\.\\PhysicalDrive4712";

// The image is 16 KiB whatever sector size the disk reports. Callers keep the returned object in a
// variable while they use kDrivePath.
ScopedDisk simulated(DWORD bytesPerSector, std::vector<Fault> faults = {}) {
  Disk disk;
  disk.image = patternBytes(32 * 512);
  disk.bytesPerSector = bytesPerSector;
  disk.faults = std::move(faults);
  return ScopedDisk(quarn_test::wideString(tavo::String(kDrivePath)), disk);
}

void expectSysError(const tavo::CSysError& error, DWORD code, const char* func, const char* action,
                    const tavo::String& path) {
  EXPECT_EQ(error.getSystemCode(), code);
  const tavo::CProps& props = error.getProps();
  // A host call's errno, where the code came from one, follows them.
  ASSERT_GE(props.getCount(), 3u);
  EXPECT_EQ(props.getKey(0), "func");
  EXPECT_EQ(props.getValue(0), func);
  EXPECT_EQ(props.getKey(1), "action");
  EXPECT_EQ(props.getValue(1), action);
  EXPECT_EQ(props.getKey(2), "path");
  EXPECT_EQ(props.getValue(2), path);
}

TEST(DiskStream, ReadErrorMidwayThrowsTheSystemError) {
  // The fault covers the sector at bytes 10240 to 10752, in the middle of the 16 KiB image.
  ScopedDisk disk = simulated(512, {Fault::onRead(ERROR_CRC, 20 * 512, 21 * 512)});
  CDiskStream stream(kDrivePath, IIOStream::ACCESS_READ, false);
  tavo::TBuffer<unsigned char> buffer(32 * 512, 512);
  // Ends right before the bad sector and succeeds, so the fault hits only reads that reach it.
  EXPECT_EQ(stream.read(buffer.getData(), 20 * 512), 20u * 512);
  // An unaligned start on an unbuffered stream, so the failing read cannot go straight into the
  // caller's memory.
  stream.setPosition(3);
  try {
    stream.read(buffer.getData(), 32 * 512);
    ADD_FAILURE() << "read returned";
  } catch (const tavo::CSysError& error) {
    expectSysError(error, ERROR_CRC, "ReadFile", "CDiskStream::read", kDrivePath);
  }
  // A failed read leaves the position where it was, even though good sectors lie before the bad
  // one.
  EXPECT_EQ(stream.getPosition(), 3u);
}

TEST(DiskStream, WriteOnAReadOnlyStreamThrowsTheSystemError) {
  ScopedDisk disk = simulated(512);
  CDiskStream stream(kDrivePath, IIOStream::ACCESS_READ, true);
  try {
    // The stream does not turn the write away itself: the expected error names WriteFile, so the
    // call gets as far as the system.
    stream.write("x", 1, 0);
    ADD_FAILURE() << "write returned";
  } catch (const tavo::CSysError& error) {
    expectSysError(error, ERROR_ACCESS_DENIED, "WriteFile", "CDiskStream::write", kDrivePath);
  }
}

TEST(DiskStream, OpeningErrorsAreTheSystemErrorsOfTheirCalls) {
  quarn_test::TempDirectory scratch;
  std::string missing = scratch.getFilePath("missing.img");
  try {
    CDiskStream stream(missing.c_str(), IIOStream::ACCESS_READ, false);
    ADD_FAILURE() << "opened";
  } catch (const tavo::CSysError& error) {
    // The action names the function whose call failed. A missing file fails in the handle's
    // constructor, while the geometry query further down fails in that of CDiskStream, with the
    // handle already open.
    expectSysError(error, ERROR_FILE_NOT_FOUND, "CreateFileW", "CWindowsFileHandle::CWindowsFileHandle",
                   missing.c_str());
  }
  ScopedDisk disk = simulated(512, {Fault::onDeviceIoControl(IOCTL_DISK_GET_DRIVE_GEOMETRY_EX, ERROR_NOT_READY)});
  try {
    CDiskStream stream(kDrivePath, IIOStream::ACCESS_READ, false);
    ADD_FAILURE() << "opened";
  } catch (const tavo::CSysError& error) {
    expectSysError(error, ERROR_NOT_READY, "DeviceIoControl(IOCTL_DISK_GET_DRIVE_GEOMETRY_EX)",
                   "CDiskStream::CDiskStream", kDrivePath);
  }
}

// A device that refuses unaligned transfers even through a buffered handle, as Windows' disks and volumes do: the
// buffered stream still asks nothing of its callers, and reads and writes at any alignment through its bounce
// buffer once the device has refused the first.
TEST(DiskStream, BufferedStreamOnADeviceThatRefusesUnalignedTransfersBounces) {
  for (DWORD bytesPerSector : {512u, 4096u}) {
    SCOPED_TRACE(bytesPerSector);
    Disk disk;
    disk.image = patternBytes(16 * 4096);
    disk.bytesPerSector = bytesPerSector;
    disk.refusesUnalignedTransfers = true;
    ScopedDisk registered(quarn_test::wideString(tavo::String(kDrivePath)), disk);
    Bytes expected = disk.image;
    {
      CDiskStream stream(kDrivePath, IIOStream::ACCESS_READ_WRITE, true);
      int sizeGranule = 0;
      int memoryAlign = 0;
      int positionGranule = 0;
      tavo::IAlignedStreamBase::getAlignInfo(stream, sizeGranule, memoryAlign, positionGranule);
      EXPECT_EQ(sizeGranule, 1);
      EXPECT_EQ(memoryAlign, 1);
      Bytes read(700);
      // 4099 to 4799 is unaligned at both ends for 512- and for 4096-byte sectors.
      stream.setPosition(4099);
      ASSERT_EQ(stream.read(read.data(), read.size()), read.size());
      EXPECT_TRUE(std::equal(read.begin(), read.end(), disk.image.begin() + 4099));
      Bytes written = patternBytes(5000, 7);
      // 4999 bytes from 9001 end at 14000, again unaligned at both ends for either sector size,
      // and the source memory starts one byte into its buffer. The sectors at both ends hold old
      // bytes that have to survive.
      stream.setPosition(9001);
      EXPECT_EQ(stream.write(written.data() + 1, 4999, 0), 4999u);
      std::copy(written.begin() + 1, written.end(), expected.begin() + 9001);
    }
    // Reads back through a second, unbuffered stream once the writer is closed. The request is
    // aligned as a whole: position 0, 65536 bytes and 4096-aligned memory.
    CDiskStream check(kDrivePath, IIOStream::ACCESS_READ, false);
    tavo::TBuffer<unsigned char> bytes(expected.size(), 4096);
    ASSERT_EQ(check.read(bytes.getData(), expected.size()), expected.size());
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), bytes.getData()));
  }
}

// The stream's length is the device's length information, which a device may lack; a failure of another kind is
// the call's system error.
TEST(DiskStream, LengthComesFromTheLengthInformationElseTheGeometry) {
  struct Case {
    const char* name;
    std::vector<Fault> faults;
    int access;
    std::uint64_t length;
  };
  // The image and the geometry differ in size, 16384 against 32768 bytes, so the length shows
  // which of the two sources it came from.
  const std::uint64_t imageBytes = 32 * 512;
  const std::uint64_t geometryBytes = 64 * 512;
  // Two error codes mean that the device or system lacks the query, and the geometry's size then
  // stands in. The last row needs no fault: the query requires read access, which a write-only
  // handle does not have.
  const Case cases[] = {
      {"length information", {}, IIOStream::ACCESS_READ, imageBytes},
      {"no length information",
       {Fault::onDeviceIoControl(IOCTL_DISK_GET_LENGTH_INFO, ERROR_INVALID_FUNCTION)},
       IIOStream::ACCESS_READ,
       geometryBytes},
      {"a system without the code",
       {Fault::onDeviceIoControl(IOCTL_DISK_GET_LENGTH_INFO, ERROR_NOT_SUPPORTED)},
       IIOStream::ACCESS_READ,
       geometryBytes},
      {"a write-only handle may not ask", {}, IIOStream::ACCESS_WRITE, geometryBytes},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Disk disk;
    disk.image = patternBytes(imageBytes);
    disk.geometryDiskBytes = geometryBytes;
    disk.faults = c.faults;
    ScopedDisk registered(quarn_test::wideString(tavo::String(kDrivePath)), disk);
    EXPECT_EQ(CDiskStream(kDrivePath, c.access, true).getLength(), c.length);
  }
  // ERROR_NOT_READY is not one of the codes that lead to the geometry, so opening fails instead of
  // falling back to its size.
  ScopedDisk failing = simulated(512, {Fault::onDeviceIoControl(IOCTL_DISK_GET_LENGTH_INFO, ERROR_NOT_READY)});
  try {
    CDiskStream stream(kDrivePath, IIOStream::ACCESS_READ, false);
    ADD_FAILURE() << "opened";
  } catch (const tavo::CSysError& error) {
    expectSysError(error, ERROR_NOT_READY, "DeviceIoControl(IOCTL_DISK_GET_LENGTH_INFO)", "CDiskStream::CDiskStream",
                   kDrivePath);
  }
}

// Unbuffered I/O aligns to the sector size, so a device without a usable one cannot be opened that way; buffered,
// the stream needs no alignment and works.
TEST(DiskStream, UnusableSectorSizeRefusesUnbufferedStreamsOnly) {
  // No size at all, a size that is not a power of two, and 1 MiB, which is a power of two but
  // still refused.
  for (DWORD bytesPerSector : {0u, 520u, 1u << 20}) {
    SCOPED_TRACE(bytesPerSector);
    ScopedDisk disk = simulated(bytesPerSector);
    EXPECT_THROW(CDiskStream(kDrivePath, IIOStream::ACCESS_READ, false), tavo::CError);
    CDiskStream buffered(kDrivePath, IIOStream::ACCESS_READ, true);
    unsigned char bytes[5];
    // Five bytes from 511 cross a 512-byte boundary. The first is 511 * 131 modulo 256, which is
    // 125.
    buffered.setPosition(511);
    EXPECT_EQ(buffered.read(bytes, 5), 5u);
    EXPECT_EQ(bytes[0], patternBytes(512)[511]);
  }
}

// A host path is bytes: one that is not UTF-8 opens the file it names, and the error for a missing one shows the
// path with U+FFFD where the bytes are, not an empty path.
TEST(DiskStream, OpensAHostPathThatIsNotUTF8) {
  QUARN_REQUIRE_LINUX_HOST();
  quarn_test::TempDirectory scratch;
  // The bytes 0xFF and 0xFE do not occur in valid UTF-8, so the path reaches the file only if its
  // bytes are kept unchanged.
  std::string named = scratch.getFilePath("disk-\xFF\xFE.img");
  quarn_test::makeSparseFile(named, 4096);
  CDiskStream stream{tavo::String(named), IIOStream::ACCESS_READ, false};
  EXPECT_EQ(4096u, stream.getLength());
  std::string missing = scratch.getFilePath("missing-\xFF.img");
  try {
    CDiskStream missingStream{tavo::String(missing), IIOStream::ACCESS_READ, false};
    ADD_FAILURE() << "opened";
  } catch (const tavo::CSysError& error) {
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, error.getSystemCode());
    // EF BF BD is U+FFFD in UTF-8: the single bad byte becomes one replacement character and the
    // rest of the path stays as it was.
    EXPECT_EQ(scratch.getFilePath("missing-\xEF\xBF\xBD.img"), error.getProps().get("path").toUTF8());
  }
}

TEST(DiskStream, RefusesAnUnknownAccess) {
  // The disk is registered so that the path itself can be opened and the access value alone is at
  // fault. The error is then one of arguments, not of the system.
  ScopedDisk disk = simulated(512);
  for (int access : {0, 4, -1}) {
    EXPECT_THROW(CDiskStream(kDrivePath, access, false), tavo::CInvalidArgError);
  }
}

}  // namespace
