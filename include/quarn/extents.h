// Runs of blocks on a disk, a disk's geometry, and what is left of an extent when others are taken away.
#pragma once

#include <quarn/export.h>

#include <tavo/base.h>
#include <tavo/collections.h>
#include <tavo/string.h>

#include <cstdint>

namespace quarn {

// Blocks start up to but not including start + length, counted in blocks of blockSize bytes.
class QUARN_API CDiskExtent : public virtual tavo::CBase {
 public:
  enum ExtentType : std::int32_t {
    EXTENT_PARTITION_TABLE = 1,
    EXTENT_PARTITION = 2,
    EXTENT_VOLUME = 3,
  };

  CDiskExtent(std::uint64_t start, std::uint64_t length, std::uint64_t blockSize, ExtentType type);
  CDiskExtent(const CDiskExtent& other);
  CDiskExtent(CDiskExtent&& other) noexcept;
  CDiskExtent& operator=(const CDiskExtent& other);
  CDiskExtent& operator=(CDiskExtent&& other) noexcept;
  ~CDiskExtent() override;

  std::uint64_t getStart() const;
  std::uint64_t getLength() const;
  std::uint64_t getBlockSize() const;
  ExtentType getExtentType() const;
  // The first block after the extent.
  std::uint64_t getEnd() const;
  std::uint64_t getStartBytes() const;
  std::uint64_t getLengthBytes() const;
  std::uint64_t getEndBytes() const;
  // Moves the start; the length stays, so the end moves with it.
  void setStart(std::uint64_t start);
  void setLength(std::uint64_t length);
  // Whether other's bytes lie within this extent's bytes (both ends inclusive), whatever the block sizes. An
  // extent whose end in bytes does not fit in 64 bits lies on no disk: it contains nothing and lies within
  // nothing.
  bool contains(CDiskExtent* other) const;

 private:
  ExtentType type;
  std::uint64_t start;
  std::uint64_t length;
  std::uint64_t blockSize;
};

// A disk's length in blocks and its block size in bytes.
class QUARN_API CDiskGeometry : public virtual tavo::CBase {
 public:
  CDiskGeometry(std::uint64_t length, std::uint64_t blockSize);
  CDiskGeometry(const CDiskGeometry& other);
  CDiskGeometry(CDiskGeometry&& other) noexcept;
  CDiskGeometry& operator=(const CDiskGeometry& other);
  CDiskGeometry& operator=(CDiskGeometry&& other) noexcept;
  ~CDiskGeometry() override;

  std::uint64_t getLength() const;
  std::uint64_t getBlockSize() const;

  // Asks the device at path for its geometry; throws the system's error when it cannot.
  static tavo::P<CDiskGeometry> readFromDisk(const tavo::String& path);
  // The same on an open device handle, which stays open.
  static tavo::P<CDiskGeometry> readFromHandle(void* handle);

 private:
  std::uint64_t length;
  std::uint64_t blockSize;
};

// The blocks of a universe extent that remain after others are subtracted: disjoint pieces in ascending order,
// each of the universe's block size and type. Copies share the piece list.
class QUARN_API CDiskExtentSetDifference : public virtual tavo::CBase {
 public:
  explicit CDiskExtentSetDifference(const CDiskExtent* universe);
  CDiskExtentSetDifference(const CDiskExtentSetDifference& other);
  CDiskExtentSetDifference(CDiskExtentSetDifference&& other) noexcept;
  CDiskExtentSetDifference& operator=(const CDiskExtentSetDifference& other);
  CDiskExtentSetDifference& operator=(CDiskExtentSetDifference&& other) noexcept;
  ~CDiskExtentSetDifference() override;

  // Takes extent's blocks away, comparing block numbers only.
  void subtract(const CDiskExtent* extent);
  // The pieces in ascending order; the set's own objects, shared.
  tavo::P<tavo::ITEnum<tavo::P<CDiskExtent>>> getExtents() const;

 private:
  tavo::P<tavo::TList<tavo::P<CDiskExtent>>> pieces;
};

}  // namespace quarn
