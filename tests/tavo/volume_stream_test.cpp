// CVolumeStream over simulated volumes: the device's bytes from the volume's first byte or an offset.
#include <tavo/errors.h>

#include "support/wide_string.h"
#include <tavo/volume_stream.h>

#include "simulated_volume.h"
#include "string_printer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

namespace sim = tavo_test::sim;

const WideString kName = tavo_test::volumeName(WINAPI_TEXT("44444444"));

// Simulated volumes are named in wide text and tavo's IDs are built from its own strings, so the
// name is converted on the way.
tavo::CVolumePointer pointerTo(const WideString& name) {
  return tavo::CVolumePointer(tavo::CVolumeID(quarn_test::stringOf(name)));
}

TEST(VolumeStreamTest, ReadsTheVolumesBytesFromItsStartOrAnOffset) {
  struct Case {
    DWORD sectorBytes;
    bool passInfo;
    std::int64_t offset;
    std::uint64_t firstByte;
  };
  // An offset of -1 means no offset and starts at byte 0. The others are whole sectors: 4096 is
  // eight sectors of 512 bytes, 8192 is two of 4096.
  const Case cases[] = {{512, false, -1, 0}, {512, true, -1, 0}, {512, false, 4096, 4096}, {4096, true, 8192, 8192}};
  for (const Case& c : cases) {
    sim::Volume volume = tavo_test::makeVolume(kName, 64 * 1024);
    volume.device.bytesPerSector = c.sectorBytes;
    // The volume has to be registered before the information and the stream look it up by name,
    // and stays so until the end of this round.
    sim::ScopedVolume registered(volume);
    tavo::P<tavo::COnDemandVolumeInfo> info = tavo::COnDemandVolumeInfo::fromPointer(pointerTo(kName));
    tavo::CVolumeStream stream(pointerTo(kName), tavo::IIOStream::ACCESS_READ, c.passInfo ? info.get() : nullptr,
                               c.offset, false);
    // Length and position count from the volume's start whatever the offset: with 4096 the length
    // is still 65536 and the position is 4096.
    EXPECT_EQ(volume.device.image.size(), stream.getLength());
    EXPECT_EQ(c.firstByte, stream.getPosition());
    int sizeGranule = 0;
    int memoryAlign = 0;
    int positionGranule = 0;
    tavo::IAlignedStreamBase::getAlignInfo(stream, sizeGranule, memoryAlign, positionGranule);
    EXPECT_EQ(static_cast<int>(c.sectorBytes), sizeGranule);
    EXPECT_EQ(static_cast<int>(c.sectorBytes), memoryAlign);
    tavo::TBuffer<unsigned char> bytes(c.sectorBytes, -1);
    bytes.setAllocAlignBytes(c.sectorBytes);
    ASSERT_EQ(c.sectorBytes, stream.read(bytes.getData(), c.sectorBytes));
    // The image's pattern tells the offsets apart: its bytes at 0, 4096 and 8192 are 0, 16 and 32,
    // so a read from the wrong one of these places fails here.
    EXPECT_EQ(0, std::memcmp(volume.device.image.data() + c.firstByte, bytes.getData(), c.sectorBytes))
        << c.sectorBytes << " " << c.offset;
  }
}

// The geometry of a volume's device describes the whole disk the volume lies on; the stream ends where the volume
// does.
TEST(VolumeStreamTest, EndsAtTheVolumesEndNotItsDisks) {
  sim::Volume volume = tavo_test::makeVolume(kName, 64 * 1024);
  // The disk is given as 1 GiB while the volume's image has 64 KiB, so a length taken from the
  // geometry would show at once.
  volume.device.geometryDiskBytes = 1024 * 1024 * 1024;
  sim::ScopedVolume registered(volume);
  tavo::CVolumeStream stream(pointerTo(kName), tavo::IIOStream::ACCESS_READ, nullptr, -1, false);
  EXPECT_EQ(volume.device.image.size(), stream.getLength());
  stream.setPosition(stream.getLength() - 512);
  EXPECT_FALSE(stream.isEOF());
  tavo::TBuffer<unsigned char> bytes(1024, -1);
  bytes.setAllocAlignBytes(512);
  // The position is 65024, one sector before the end at 65536, so a request for 1024 bytes gets
  // the 512 that are left and no error.
  EXPECT_EQ(512u, stream.read(bytes.getData(), 1024));
  EXPECT_TRUE(stream.isEOF());
}

TEST(VolumeStreamTest, RefusesNoVolumeAndNegativeOffsets) {
  // The volume is registered so that the second refusal is due to the offset alone; -2 is the
  // first value below the -1 that means no offset.
  sim::ScopedVolume registered(tavo_test::makeVolume(kName, 4096));
  EXPECT_THROW(tavo::CVolumeStream(tavo::CVolumePointer(), tavo::IIOStream::ACCESS_READ, nullptr, -1, false),
               tavo::CInvalidArgError);
  EXPECT_THROW(tavo::CVolumeStream(pointerTo(kName), tavo::IIOStream::ACCESS_READ, nullptr, -2, false),
               tavo::CInvalidArgError);
}

TEST(VolumeStreamTest, AVolumeWithoutADeviceThrowsTheOpenError) {
  sim::Volume volume = tavo_test::makeVolume(kName, 4096);
  // The fault goes in before the volume is registered, so the volume is found by name but opening
  // its device fails.
  volume.device.faults.push_back(sim::Fault::onOpen(ERROR_ACCESS_DENIED));
  sim::ScopedVolume registered(volume);
  try {
    tavo::CVolumeStream stream(pointerTo(kName), tavo::IIOStream::ACCESS_READ, nullptr, -1, false);
    ADD_FAILURE() << "the volume's device opened";
  } catch (const tavo::CSysError& error) {
    // The error has to keep both the system's code and the name of the call that failed, which is
    // why it is caught and looked into here.
    EXPECT_EQ(ERROR_ACCESS_DENIED, error.getSystemCode());
    EXPECT_EQ(tavo::String("CreateFileW"), error.getProps().get("func"));
  }
}

}  // namespace
