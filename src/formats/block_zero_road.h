// Where block 0 leads: no table, a volume over the whole disk, an MBR, or through a protective MBR to the GPT, the
// one answer the raw reader and the layout check both take.
#pragma once

#include <quarn/tables.h>

#include <tavo/base.h>

namespace quarn {

struct BlockZeroRoad {
  enum class Kind {
    // Bytes 510 and 511 are not the boot signature.
    NoTable,
    // A FAT, exFAT or NTFS volume formatted over the whole disk in place of an MBR.
    WholeDiskVolume,
    // An MBR that holds the table itself.
    MBR,
    // A protective MBR, whose GPT holds the table.
    GPT,
    // A protective MBR whose other accepted entries describe partitions too.
    HybridMBR,
  };

  Kind kind;
  // Block 0 as parseMBRSector reads it: for an MBR and a hybrid MBR, and for a protective MBR when asked for; null
  // on the other roads.
  tavo::P<CMBRPartitionTable> mbrTable;

  bool leadsToGPT() const { return kind == Kind::GPT || kind == Kind::HybridMBR; }
};

// Whether the MBR table of a protective MBR that leads to a GPT alone is wanted: the raw reader keeps none, the
// layout check examines its entries.
enum class ProtectiveMBRTable { Skipped, Parsed };

// block0: at least 512 bytes; blockSize within checkBlockSize's bounds.
BlockZeroRoad findBlockZeroRoad(const unsigned char* block0, int blockSize, ProtectiveMBRTable protectiveTable);

}  // namespace quarn
