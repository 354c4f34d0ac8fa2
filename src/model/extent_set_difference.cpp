// CDiskExtentSetDifference: the blocks of a universe extent that remain after others are taken away.
#include <quarn/extents.h>

#include <disk_layout/block_range.h>

#include <tavo/errors.h>

#include <cstdint>
#include <limits>

namespace quarn {

namespace {

typedef tavo::TList<tavo::P<CDiskExtent>> PieceList;

void requireExtent(const CDiskExtent* extent, const char* function) {
  if (extent == nullptr) {
    throw tavo::CInvalidArgError(function, "extent is null");
  }
}

// The exclusive end, held at the last block number where the block after the extent has none: a wrapped end would
// fall before the start and let pieces overlap.
std::uint64_t endWithinBlockNumbers(const CDiskExtent& extent) {
  const disk_layout::BlockRange blocks(extent.getStart(), extent.getLength());
  return blocks.hasEnd() ? blocks.end() : std::numeric_limits<std::uint64_t>::max();
}

}  // namespace

CDiskExtentSetDifference::CDiskExtentSetDifference(const CDiskExtent* universe) : pieces(new PieceList()) {
  requireExtent(universe, "CDiskExtentSetDifference::CDiskExtentSetDifference");
  if (universe->getLength() != 0) {
    pieces->append(tavo::P<CDiskExtent>(new CDiskExtent(*universe)));
  }
}

// Copies share the piece list: a subtract on either changes what both enumerate.
CDiskExtentSetDifference::CDiskExtentSetDifference(const CDiskExtentSetDifference& other) = default;

// A move shares too, so that the moved-from set still refers to the list.
CDiskExtentSetDifference::CDiskExtentSetDifference(CDiskExtentSetDifference&& other) noexcept
    : CDiskExtentSetDifference(static_cast<const CDiskExtentSetDifference&>(other)) {}

CDiskExtentSetDifference& CDiskExtentSetDifference::operator=(const CDiskExtentSetDifference& other) = default;

CDiskExtentSetDifference& CDiskExtentSetDifference::operator=(CDiskExtentSetDifference&& other) noexcept {
  return *this = static_cast<const CDiskExtentSetDifference&>(other);
}

CDiskExtentSetDifference::~CDiskExtentSetDifference() = default;

// One pass over the ordered pieces: each overlapping piece is removed, cut at its front or back, or split in two.
void CDiskExtentSetDifference::subtract(const CDiskExtent* extent) {
  requireExtent(extent, "CDiskExtentSetDifference::subtract");
  const std::uint64_t cutEnd = endWithinBlockNumbers(*extent);
  if (cutEnd == 0) {
    return;
  }
  const std::uint64_t cutStart = extent->getStart();
  PieceList::Position position = pieces->begin();
  while (position != pieces->end()) {
    CDiskExtent& piece = **position;
    const std::uint64_t pieceStart = piece.getStart();
    const std::uint64_t pieceEnd = endWithinBlockNumbers(piece);
    if (pieceEnd <= cutStart || cutEnd <= pieceStart) {
      ++position;
    } else if (cutStart <= pieceStart && pieceEnd <= cutEnd) {
      position = pieces->remove(position);
    } else if (cutStart <= pieceStart) {
      piece.setStart(cutEnd);
      piece.setLength(pieceEnd - cutEnd);
      ++position;
    } else {
      piece.setLength(cutStart - pieceStart);
      ++position;
      // The extent ends inside the piece: its back part becomes a new piece, which the walk steps over.
      if (cutEnd < pieceEnd) {
        const tavo::P<CDiskExtent> back(
            new CDiskExtent(cutEnd, pieceEnd - cutEnd, piece.getBlockSize(), piece.getExtentType()));
        pieces->insertBefore(position, back);
      }
    }
  }
}

tavo::P<tavo::ITEnum<tavo::P<CDiskExtent>>> CDiskExtentSetDifference::getExtents() const { return pieces->getEnum(); }

}  // namespace quarn
