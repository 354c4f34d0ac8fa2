// The layout check: what is wrong or doubtful in a disk's partition tables, as findings with stable codes.
#pragma once

#include <quarn/export.h>
#include <quarn/extents.h>
#include <quarn/tables.h>

#include <tavo/base.h>
#include <tavo/collections.h>
#include <tavo/streams.h>
#include <tavo/string.h>

#include <cstdint>

namespace quarn {

// One thing the check found: how grave it is, a stable lower-case code, a message for people and the blocks it
// concerns (start and length 0 when it concerns no blocks).
class QUARN_API CLayoutFinding : public virtual tavo::CBase {
 public:
  enum Severity : std::int32_t {
    SEVERITY_ERROR = 1,
    SEVERITY_WARNING = 2,
  };

  CLayoutFinding(Severity severity, const tavo::String& code, const tavo::String& message, std::uint64_t start,
                 std::uint64_t length);
  CLayoutFinding(const CLayoutFinding& other);
  CLayoutFinding(CLayoutFinding&& other) noexcept;
  CLayoutFinding& operator=(const CLayoutFinding& other);
  CLayoutFinding& operator=(CLayoutFinding&& other) noexcept;
  ~CLayoutFinding() override;

  Severity getSeverity() const;
  tavo::String getCode() const;
  tavo::String getMessage() const;
  std::uint64_t getStart() const;
  std::uint64_t getLength() const;

 private:
  Severity severity;
  tavo::String code;
  tavo::String message;
  std::uint64_t start;
  std::uint64_t length;
};

using LayoutFindings = tavo::TArray<tavo::P<CLayoutFinding>>;

// Examines the MBR, its extended boot records and the GPT of a disk without changing what any reader returns.
// The findings come in the order the structures lie on the disk's road: MBR, extended boot records, GPT. A clean
// disk, and a disk without a partition table, give none. Failing reads pass through as the stream's errors.
class QUARN_API CLayoutCheck : public virtual tavo::CBase {
 public:
  CLayoutCheck();
  CLayoutCheck(const CLayoutCheck& other);
  CLayoutCheck(CLayoutCheck&& other) noexcept;
  CLayoutCheck& operator=(const CLayoutCheck& other);
  CLayoutCheck& operator=(CLayoutCheck&& other) noexcept;
  ~CLayoutCheck() override;

  // stream stands for the disk that geometry describes, byte 0 being block 0. Throws CInvalidArgError for a
  // block size the readers refuse.
  tavo::P<LayoutFindings> examineStream(tavo::IInStream& stream, const CDiskGeometry& geometry);
  // The same, where a reader has loaded loadedGPT from this stream at this geometry and it has not changed since:
  // the entry array the loading read whole (CGPTPartitionTable::getLoadedEntryArray) is taken from its CRC32 and
  // its partitions rather than read again. The findings are those examineStream gives.
  tavo::P<LayoutFindings> examineStream(tavo::IInStream& stream, const CDiskGeometry& geometry,
                                        const CGPTPartitionTable& loadedGPT);
  // Opens the drive or image at path and examines it with the geometry the device reports.
  tavo::P<LayoutFindings> examineDisk(const tavo::String& path);
};

}  // namespace quarn
