// Reference-counted collections held through P, and the live enumerators that walk them.
#pragma once

#include <tavo/base.h>
#include <tavo/errors.h>

#include <cstddef>
#include <iterator>
#include <list>
#include <map>
#include <utility>
#include <vector>

namespace tavo {

// Walks a collection it holds a reference to. It starts before the first element; next() steps on and says
// whether an element is there; current() gives that element or throws CBadCollPositionError.
template <class T>
class ITEnum : public virtual IBase {
 public:
  // An independent enumerator at the same position.
  virtual P<ITEnum<T>> clone() const = 0;
  // Back before the first element.
  virtual void reset() = 0;
  virtual bool next() = 0;
  virtual T current() const = 0;
};

[[noreturn]] TAVO_API void throwBadCollPosition(const char* function);

template <class T>
class TArray;

// Walks an array by index; the array's count is read live, so an enumerator sees elements appended behind it and
// stops at elements removed behind it. Once it has stepped past the end it stays there until reset.
template <class T>
class TArrayEnum : public CBase, public ITEnum<T> {
 public:
  explicit TArrayEnum(const TArray<T>* walked) : array(walked), index(0), started(false), finished(false) {}

  P<ITEnum<T>> clone() const override { return P<ITEnum<T>>(new TArrayEnum(*this)); }
  void reset() override {
    started = false;
    finished = false;
    index = 0;
  }
  bool next() override {
    if (finished) {
      return false;
    }
    if (!started) {
      started = true;
    } else {
      ++index;
    }
    finished = index >= array->getCount();
    return !finished;
  }
  T current() const override {
    if (!onElement()) {
      throwBadCollPosition("TArrayEnum::current");
    }
    return (*array)[index];
  }

 private:
  bool onElement() const { return started && !finished && index < array->getCount(); }

  P<const TArray<T>> array;
  std::size_t index;
  bool started;
  bool finished;
};

template <class T>
class TArray : public CBase {
 public:
  // Iterators for range-for and the standard algorithms; like a vector's, they are invalid once the array grows
  // beyond its room or loses an element before them.
  typedef typename std::vector<T>::iterator Iterator;
  typedef typename std::vector<T>::const_iterator ConstIterator;

  TArray() = default;

  std::size_t getCount() const { return items.size(); }
  bool isEmpty() const { return items.empty(); }
  // Throws CBadCollPositionError when index is not below getCount().
  T& operator[](std::size_t index) {
    checkIndex(index);
    return items[index];
  }
  const T& operator[](std::size_t index) const {
    checkIndex(index);
    return items[index];
  }
  Iterator begin() { return items.begin(); }
  Iterator end() { return items.end(); }
  ConstIterator begin() const { return items.begin(); }
  ConstIterator end() const { return items.end(); }
  // Room for count elements in all, so that appending up to there allocates nothing.
  void reserve(std::size_t count) { items.reserve(count); }
  void append(const T& item) { items.push_back(item); }
  void append(T&& item) { items.push_back(std::move(item)); }
  void removeAt(std::size_t index) {
    checkIndex(index);
    items.erase(items.begin() + static_cast<std::ptrdiff_t>(index));
  }
  void clear() { items.clear(); }
  // A new enumerator that holds a reference to this array, which must therefore be made with new.
  P<ITEnum<T>> getEnum() const { return P<ITEnum<T>>(new TArrayEnum<T>(this)); }

 private:
  void checkIndex(std::size_t index) const {
    if (index >= items.size()) {
      throwBadCollPosition("TArray::operator[]");
    }
  }

  std::vector<T> items;
};

template <class T>
class TList;

// Walks a list node by node; the end of the list is read live, so an enumerator sees elements appended behind it.
template <class T>
class TListEnum : public CBase, public ITEnum<T> {
 public:
  explicit TListEnum(const TList<T>* walked) : list(walked), position(), started(false) { reset(); }

  P<ITEnum<T>> clone() const override { return P<ITEnum<T>>(new TListEnum(*this)); }
  void reset() override {
    started = false;
    position = list->items.end();
  }
  bool next() override {
    if (!started) {
      started = true;
      position = list->items.begin();
    } else if (position != list->items.end()) {
      ++position;
    }
    return position != list->items.end();
  }
  T current() const override {
    if (!started || position == list->items.end()) {
      throwBadCollPosition("TListEnum::current");
    }
    return *position;
  }

 private:
  P<const TList<T>> list;
  typename std::list<T>::const_iterator position;
  bool started;
};

// A doubly linked list: elements are inserted and removed in place, and positions stay valid until their own
// element is removed.
template <class T>
class TList : public CBase {
 public:
  typedef typename std::list<T>::iterator Position;

  TList() = default;

  std::size_t getCount() const { return items.size(); }
  bool isEmpty() const { return items.empty(); }
  Position begin() { return items.begin(); }
  Position end() { return items.end(); }
  void append(const T& item) { items.push_back(item); }
  // Inserts before position (end() appends) and returns the new element's position.
  Position insertBefore(Position position, const T& item) { return items.insert(position, item); }
  // Removes the element at position and returns the position of the one after it.
  Position remove(Position position) { return items.erase(position); }
  void clear() { items.clear(); }
  // A new enumerator that holds a reference to this list, which must therefore be made with new.
  P<ITEnum<T>> getEnum() const { return P<ITEnum<T>>(new TListEnum<T>(this)); }

 private:
  friend class TListEnum<T>;
  std::list<T> items;
};

template <class K, class V>
class TMap;

// One key and value of a map, as a map enumerator yields them.
template <class K, class V>
struct TMapEntry {
  K key;
  V value;
};

template <class K, class V>
class TMapEnum : public CBase, public ITEnum<TMapEntry<K, V>> {
 public:
  explicit TMapEnum(const TMap<K, V>* walked) : map(walked), position(), started(false) { reset(); }

  P<ITEnum<TMapEntry<K, V>>> clone() const override { return P<ITEnum<TMapEntry<K, V>>>(new TMapEnum(*this)); }
  void reset() override {
    started = false;
    position = map->items.end();
  }
  bool next() override {
    if (!started) {
      started = true;
      position = map->items.begin();
    } else if (position != map->items.end()) {
      ++position;
    }
    return position != map->items.end();
  }
  TMapEntry<K, V> current() const override {
    if (!started || position == map->items.end()) {
      throwBadCollPosition("TMapEnum::current");
    }
    return TMapEntry<K, V>{position->first, position->second};
  }

 private:
  P<const TMap<K, V>> map;
  typename std::map<K, V>::const_iterator position;
  bool started;
};

// A map ordered by key (operator< of the key type).
template <class K, class V>
class TMap : public CBase {
 public:
  TMap() = default;

  std::size_t getCount() const { return items.size(); }
  bool isEmpty() const { return items.empty(); }
  // The value stored under key, or null.
  V* find(const K& key) {
    auto found = items.find(key);
    return found == items.end() ? nullptr : &found->second;
  }
  const V* find(const K& key) const {
    auto found = items.find(key);
    return found == items.end() ? nullptr : &found->second;
  }
  // Stores value under key, replacing what was stored there.
  void insert(const K& key, const V& value) { items[key] = value; }
  bool remove(const K& key) { return items.erase(key) != 0; }
  void clear() { items.clear(); }
  // Walks the entries in key order; holds a reference to this map, which must therefore be made with new.
  P<ITEnum<TMapEntry<K, V>>> getEnum() const { return P<ITEnum<TMapEntry<K, V>>>(new TMapEnum<K, V>(this)); }

 private:
  friend class TMapEnum<K, V>;
  std::map<K, V> items;
};

}  // namespace tavo
