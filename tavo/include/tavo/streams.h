// Byte streams: the stream interfaces, their alignment needs, and a stream over a buffer in memory.
#pragma once

#include <tavo/base.h>
#include <tavo/buffer.h>
#include <tavo/export.h>

#include <cstddef>
#include <cstdint>

namespace tavo {

class IAlignedStreamBase;

// A position in a sequence of bytes. Positions and lengths are byte counts.
class TAVO_API IStreamBase : public virtual IBase {
 public:
  virtual std::uint64_t getPosition() const = 0;
  // The number of bytes in the stream.
  virtual std::uint64_t getLength() const = 0;
  virtual bool isEOF() const = 0;
  virtual void setPosition(std::uint64_t position) = 0;
  // The stream's declaration of its alignment needs, null when it declares none. By default a cast finds it;
  // a stream class may answer without one.
  virtual const IAlignedStreamBase* getAlignedStreamBase() const;
};

class TAVO_API IInStream : public virtual IStreamBase {
 public:
  // Reads up to byteCount bytes at the position and advances past them; returns how many were read. Bytes the
  // stream does not have (the end was reached) are set to zero. A failing device throws.
  virtual std::size_t read(void* buffer, std::size_t byteCount) = 0;
};

class TAVO_API IOutStream : public virtual IStreamBase {
 public:
  // Writes byteCount bytes at the position and advances past them; flags is 0. A failing device throws.
  virtual std::size_t write(const void* buffer, std::size_t byteCount, int flags) = 0;
};

class TAVO_API IIOStream : public virtual IInStream, public virtual IOutStream {
 public:
  enum Access { ACCESS_READ = 1, ACCESS_WRITE = 2, ACCESS_READ_WRITE = 3 };
};

// What unbuffered device I/O demands of its callers.
class TAVO_API IAlignedStreamBase : public virtual IBase {
 public:
  // sizeGranule: read and write sizes are multiples of it (never 0); memoryAlign: buffers start at a multiple of
  // it; positionGranule: positions are multiples of it.
  virtual void getStreamAlignInfo(int& sizeGranule, int& memoryAlign, int& positionGranule) const = 0;

  // The needs of any stream: those it declares, else 1, 1, 1.
  static void getAlignInfo(const IStreamBase& stream, int& sizeGranule, int& memoryAlign, int& positionGranule);
};

// Rounds byteCount up to a multiple of granule (granule > 0), refusing counts whose rounding would not fit.
TAVO_API std::size_t roundUpToGranule(std::size_t byteCount, int granule);

// A stream over the used bytes of a caller's buffer, which must outlive it. Writes past the end grow the buffer
// by growFactor (at least to what the write needs).
class TAVO_API CBufferStream : public CBase, public IIOStream {
 public:
  CBufferStream(TBuffer<unsigned char>& buffer, double growFactor);

  std::uint64_t getPosition() const override;
  std::uint64_t getLength() const override;
  bool isEOF() const override;
  void setPosition(std::uint64_t position) override;
  std::size_t read(void* buffer, std::size_t byteCount) override;
  std::size_t write(const void* buffer, std::size_t byteCount, int flags) override;
  const IAlignedStreamBase* getAlignedStreamBase() const override;

 private:
  TBuffer<unsigned char>& buffer;
  double growFactor;
  std::uint64_t position;
};

}  // namespace tavo
