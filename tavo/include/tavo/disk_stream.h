// CDiskStream: a stream over a physical drive or disk image, from its byte 0.
#pragma once

#include <tavo/base.h>
#include <tavo/export.h>
#include <tavo/file_handle.h>
#include <tavo/streams.h>
#include <tavo/string.h>

#include <cstdint>

namespace tavo {

// Reads go straight to the device when they keep to its alignment (getAlignInfo), and through an aligned bounce
// buffer otherwise, so that any read works and aligned reads cost no copy. Its length is the device's own (a
// volume's, not its disk's).
class TAVO_API CDiskStream : public CBase, public IIOStream, public IAlignedStreamBase {
 public:
  // access: an IIOStream::Access; buffered false opens the device for unbuffered I/O.
  CDiskStream(const String& path, int access, bool buffered);
  // A stream over a device the caller opened already, which the stream takes; buffered tells whether the handle
  // was opened without FILE_FLAG_NO_BUFFERING.
  CDiskStream(CWindowsFileHandle&& openDevice, bool buffered);

  std::uint64_t getPosition() const override;
  std::uint64_t getLength() const override;
  bool isEOF() const override;
  void setPosition(std::uint64_t position) override;
  std::size_t read(void* buffer, std::size_t byteCount) override;
  std::size_t write(const void* buffer, std::size_t byteCount, int flags) override;
  void getStreamAlignInfo(int& sizeGranule, int& memoryAlign, int& positionGranule) const override;
  const IAlignedStreamBase* getAlignedStreamBase() const override;

  const String& getPath() const noexcept;
  // The bytes per sector the device reported when the stream opened it; the transfer granule may differ (an image
  // file of 4096-byte sectors transfers in its volume's sectors, often 512 bytes).
  std::uint32_t getBytesPerSector() const noexcept;
  // The open device (a Windows HANDLE), for queries of the device it reads; it stays the stream's.
  void* getHandle() const noexcept;

 private:
  CWindowsFileHandle file;
  std::uint64_t position;
  std::uint64_t length;
  std::uint32_t bytesPerSector;
  // What callers must keep to (getStreamAlignInfo).
  int granule;
  // What the stream's own transfers keep to: the granule, or the device's sectors once a device has refused an
  // unaligned transfer of a buffered stream.
  int transferGranule;
  // The device's sectors as the stream can align to them; 0 when it names no usable size.
  int sectorGranule;
};

}  // namespace tavo
