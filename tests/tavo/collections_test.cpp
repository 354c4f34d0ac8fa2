// TArray, TList and TMap with their live enumerators.
#include <tavo/collections.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// The elements an enumerator yields from where it stands to its end.
template <class T>
std::vector<T> walkRest(tavo::ITEnum<T>& enumerator) {
  std::vector<T> seen;
  // next() moves before current() reads, so an element the enumerator already stands on is left
  // out: after one next() over 1, 2, 3 the result is 2, 3.
  while (enumerator.next()) {
    seen.push_back(enumerator.current());
  }
  return seen;
}

tavo::P<tavo::TArray<int>> arrayOf(std::vector<int> values) {
  tavo::P<tavo::TArray<int>> array(new tavo::TArray<int>);
  for (int value : values) {
    array->append(value);
  }
  return array;
}

// Like the list enumerator: elements appended while it walks are walked too; past the end it stays there.
TEST(CollectionsTest, ArrayEnumWalksElementsAppendedBehindIt) {
  tavo::P<tavo::TArray<int>> array = arrayOf({1});
  tavo::P<tavo::ITEnum<int>> enumerator = array->getEnum();
  // The enumerator exists before this append, so reaching 2 shows that it reads the live array and
  // not a snapshot or a count taken at its creation.
  array->append(2);
  ASSERT_TRUE(enumerator->next());
  EXPECT_EQ(1, enumerator->current());
  array->append(3);
  EXPECT_EQ((std::vector<int>{2, 3}), walkRest(*enumerator));
  array->append(4);
  // The walk above already ran off the end, and that state sticks: the new element 4 is reached
  // only after reset() puts the enumerator before the first element.
  EXPECT_FALSE(enumerator->next());
  EXPECT_THROW(enumerator->current(), tavo::CBadCollPositionError);
  enumerator->reset();
  EXPECT_EQ((std::vector<int>{1, 2, 3, 4}), walkRest(*enumerator));
}

TEST(CollectionsTest, ArrayWalksByRangeForInOrderAndWritesThroughIt) {
  tavo::P<tavo::TArray<int>> array = arrayOf({1, 2, 3});
  for (int& value : *array) {
    value *= 10;
  }
  const tavo::TArray<int>& constant = *array;
  std::vector<int> seen;
  for (int value : constant) {
    seen.push_back(value);
  }
  EXPECT_EQ((std::vector<int>{10, 20, 30}), seen);
  // The iterators serve standard algorithms and subtract to an index: 20 is the second element, so
  // the distance is 1.
  EXPECT_EQ(std::find(array->begin(), array->end(), 20) - array->begin(), 1);
  const tavo::TArray<int> empty;
  EXPECT_EQ(empty.begin(), empty.end());
}

TEST(CollectionsTest, ArrayEnumStopsAtElementsRemovedBehindIt) {
  tavo::P<tavo::TArray<int>> array = arrayOf({1, 2, 3});
  tavo::P<tavo::ITEnum<int>> enumerator = array->getEnum();
  ASSERT_TRUE(enumerator->next());
  // The enumerator stands on index 0 when index 2 goes, so the shortened array has only the value
  // 2 left to walk.
  array->removeAt(2);
  EXPECT_EQ((std::vector<int>{2}), walkRest(*enumerator));
}

TEST(CollectionsTest, EnumeratorHoldsItsCollection) {
  // The temporary pointer to the array is gone at the end of this statement, so the enumerator's
  // own reference must keep the array alive for the walk below.
  tavo::P<tavo::ITEnum<int>> enumerator = arrayOf({7})->getEnum();
  EXPECT_EQ((std::vector<int>{7}), walkRest(*enumerator));
}

TEST(CollectionsTest, CloneWalksOnIndependently) {
  tavo::P<tavo::ITEnum<int>> enumerator = arrayOf({1, 2, 3})->getEnum();
  ASSERT_TRUE(enumerator->next());
  // The clone starts at the position of the source, on 1, and walking it to the end must leave the
  // source there, as the next two checks show.
  tavo::P<tavo::ITEnum<int>> clone = enumerator->clone();
  EXPECT_EQ((std::vector<int>{2, 3}), walkRest(*clone));
  EXPECT_EQ(1, enumerator->current());
  EXPECT_EQ((std::vector<int>{2, 3}), walkRest(*enumerator));
}

TEST(CollectionsTest, CurrentOffAnElementThrows) {
  tavo::P<tavo::TArray<int>> array = arrayOf({1});
  tavo::P<tavo::TList<int>> list(new tavo::TList<int>);
  tavo::P<tavo::TMap<int, int>> map(new tavo::TMap<int, int>);
  tavo::P<tavo::ITEnum<int>> arrayEnum = array->getEnum();
  tavo::P<tavo::ITEnum<int>> listEnum = list->getEnum();
  tavo::P<tavo::ITEnum<tavo::TMapEntry<int, int>>> mapEnum = map->getEnum();
  EXPECT_THROW(arrayEnum->current(), tavo::CBadCollPositionError);
  EXPECT_THROW(listEnum->current(), tavo::CBadCollPositionError);
  EXPECT_THROW(mapEnum->current(), tavo::CBadCollPositionError);
  EXPECT_TRUE(arrayEnum->next());
  EXPECT_FALSE(arrayEnum->next());
  // Calling next() again at the end must neither wrap round nor step back onto an element.
  EXPECT_FALSE(arrayEnum->next());
  EXPECT_THROW(arrayEnum->current(), tavo::CBadCollPositionError);
  EXPECT_FALSE(listEnum->next());
  EXPECT_THROW(listEnum->current(), tavo::CBadCollPositionError);
  // Index 1 equals the count of 1, the first index out of range, for both reading and removal.
  EXPECT_THROW((*array)[1], tavo::CBadCollPositionError);
  EXPECT_THROW(array->removeAt(1), tavo::CBadCollPositionError);
}

TEST(CollectionsTest, ListInsertsAndRemovesInPlaceWhileWalking) {
  tavo::P<tavo::TList<std::string>> list(new tavo::TList<std::string>);
  for (const char* item : {"a", "drop", "c"}) {
    list->append(item);
  }
  // The header has no increment because remove() returns the position after the removed element;
  // stepping again would skip "c".
  for (auto position = list->begin(); position != list->end();) {
    if (*position == "drop") {
      position = list->remove(position);
    } else if (*position == "c") {
      // Inserting leaves position on "c", so the increment below moves past "c" and does not meet
      // the new "b".
      list->insertBefore(position, "b");
      ++position;
    } else {
      ++position;
    }
  }
  // The end position is a valid place to insert before, and puts "d" last.
  list->insertBefore(list->end(), "d");
  tavo::P<tavo::ITEnum<std::string>> enumerator = list->getEnum();
  ASSERT_TRUE(enumerator->next());
  list->append("e");
  std::vector<std::string> seen{enumerator->current()};
  std::vector<std::string> after = walkRest(*enumerator);
  seen.insert(seen.end(), after.begin(), after.end());
  EXPECT_EQ((std::vector<std::string>{"a", "b", "c", "d", "e"}), seen);
  EXPECT_EQ(5u, list->getCount());
}

TEST(CollectionsTest, MapWalksInKeyOrderAndReplacesValues) {
  tavo::P<tavo::TMap<std::string, int>> map(new tavo::TMap<std::string, int>);
  map->insert("\\\\.\\physicaldrive2", 2);
  map->insert("\\\\.\\physicaldrive0", 0);
  map->insert("\\\\.\\physicaldrive1", 10);
  // The key is already present, so 1 replaces 10 and the count stays at 3; after one removal it is
  // 2.
  map->insert("\\\\.\\physicaldrive1", 1);
  ASSERT_NE(nullptr, map->find("\\\\.\\physicaldrive1"));
  EXPECT_EQ(1, *map->find("\\\\.\\physicaldrive1"));
  EXPECT_EQ(nullptr, map->find("\\\\.\\physicaldrive9"));
  std::vector<int> values;
  // walkRest returns its own vector, which the loop keeps alive even though the enumerator is
  // released before the first pass. The values come out as 0, 1, 2, by key and not in the
  // insertion order 2, 0, 1.
  for (const auto& entry : walkRest(*map->getEnum())) {
    values.push_back(entry.value);
  }
  EXPECT_EQ((std::vector<int>{0, 1, 2}), values);
  EXPECT_TRUE(map->remove("\\\\.\\physicaldrive0"));
  EXPECT_FALSE(map->remove("\\\\.\\physicaldrive0"));
  EXPECT_EQ(2u, map->getCount());
}

}  // namespace
