// Helpers of the model tests: extents read back as block runs, and copies made in each of the four ways.
#pragma once

#include <quarn/extents.h>
#include <tavo/base.h>
#include <tavo/collections.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace quarn_test {

// An extent's block numbers, as the cases state them.
struct Blocks {
  std::uint64_t start;
  std::uint64_t length;

  bool operator==(const Blocks& other) const { return start == other.start && length == other.length; }
};

inline std::ostream& operator<<(std::ostream& out, const Blocks& blocks) {
  return out << "(" << blocks.start << ", " << blocks.length << ")";
}

// What an enumerator yields from where it stands to its end.
inline std::vector<tavo::P<quarn::CDiskExtent>> walk(tavo::ITEnum<tavo::P<quarn::CDiskExtent>>& extents) {
  std::vector<tavo::P<quarn::CDiskExtent>> seen;
  while (extents.next()) {
    seen.push_back(extents.current());
  }
  return seen;
}

inline std::vector<Blocks> blocksOf(const std::vector<tavo::P<quarn::CDiskExtent>>& extents) {
  std::vector<Blocks> blocks;
  for (const tavo::P<quarn::CDiskExtent>& extent : extents) {
    blocks.push_back(Blocks{extent->getStart(), extent->getLength()});
  }
  return blocks;
}

inline std::vector<Blocks> blocksOf(const tavo::P<tavo::ITEnum<tavo::P<quarn::CDiskExtent>>>& extents) {
  return blocksOf(walk(*extents));
}

// A copy of source made in one of the ways a value is copied or moved, named for failure messages.
template <class T>
struct NamedCopy {
  std::string way;
  tavo::P<T> copy;
};

// Copies source by copy and move construction and assignment; assignments go into a copy of blank. Moves leave
// source behind, so a test can check what it still holds.
template <class T>
std::vector<NamedCopy<T>> copiesOf(T& source, const T& blank) {
  std::vector<NamedCopy<T>> copies;
  copies.push_back({"copy construction", tavo::P<T>(new T(source))});
  tavo::P<T> copyAssigned(new T(blank));
  *copyAssigned = source;
  copies.push_back({"copy assignment", copyAssigned});
  copies.push_back({"move construction", tavo::P<T>(new T(std::move(source)))});
  tavo::P<T> moveAssigned(new T(blank));
  *moveAssigned = std::move(source);
  copies.push_back({"move assignment", moveAssigned});
  return copies;
}

}  // namespace quarn_test
