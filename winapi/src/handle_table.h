// The handles of one kind of open object: a value per object, looked up and removed under one mutex.
#pragma once

#include <winapi/winapi.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <utility>

namespace quarn_winapi {
namespace detail {

// Values start at firstValue and step by 4, so that tables started at different remainders of 4 never give the
// same value, and a handle of one kind is refused by the calls of another.
template <class Object>
class HandleTable {
 public:
  explicit HandleTable(std::uintptr_t firstValue) : nextValue(firstValue) {}

  HANDLE add(std::shared_ptr<Object> object) {
    std::lock_guard<std::mutex> lock(mutex);
    std::uintptr_t value = nextValue;
    nextValue += 4;
    objects.emplace(value, std::move(object));
    return reinterpret_cast<HANDLE>(value);
  }
  std::shared_ptr<Object> find(HANDLE handle) {
    std::lock_guard<std::mutex> lock(mutex);
    auto found = objects.find(reinterpret_cast<std::uintptr_t>(handle));
    return found == objects.end() ? nullptr : found->second;
  }
  bool remove(HANDLE handle) {
    std::lock_guard<std::mutex> lock(mutex);
    return objects.erase(reinterpret_cast<std::uintptr_t>(handle)) != 0;
  }

 private:
  std::mutex mutex;
  std::unordered_map<std::uintptr_t, std::shared_ptr<Object>> objects;
  std::uintptr_t nextValue;
};

}  // namespace detail
}  // namespace quarn_winapi
