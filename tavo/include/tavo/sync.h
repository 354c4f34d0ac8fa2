// Process-wide synchronisation: the global mutex, safe one-time globals and their disposal.
#pragma once

#include <tavo/base.h>
#include <tavo/export.h>

#include <atomic>
#include <cstdint>
#include <mutex>

namespace tavo {

// A recursive mutex.
class TAVO_API CMutex {
 public:
  CMutex();
  CMutex(const CMutex&) = delete;
  CMutex& operator=(const CMutex&) = delete;
  void lock();
  void unlock();

 private:
  std::recursive_mutex mutex;
};

// Holds a mutex locked for its own lifetime.
class TAVO_API CMutexLock {
 public:
  explicit CMutexLock(CMutex& mutex);
  ~CMutexLock();
  CMutexLock(const CMutexLock&) = delete;
  CMutexLock& operator=(const CMutexLock&) = delete;

 private:
  CMutex& mutex;
};

// The one mutex of the process that serialises the creation of global objects.
TAVO_API CMutex& getGlobalMutex();

// Gives up the rest of the thread's time slice; with sleep true the thread sleeps for a millisecond, so that a
// loop waiting on it takes next to no processor time and every other thread may run meanwhile.
TAVO_API void threadYield(bool sleep);

// A one-byte flag telling whether a global object has been initialised. Tested and set under the global mutex;
// atomic, so that a thread may also look at it outside the mutex.
class TAVO_API CSafeGlobalGuard {
 public:
  CSafeGlobalGuard() noexcept;
  bool isInit() const noexcept;
  // Sets the flag and returns whether it was set before.
  bool testAndSetInit() noexcept;
  void resetInit() noexcept;

 private:
  std::atomic<unsigned char> initFlag;
};

// Runs registered functions once, when the library shuts down (at the latest at process exit), newest first.
class TAVO_API CSafeGlobalDisposer {
 public:
  typedef void (*DisposeFunc)();
  static CSafeGlobalDisposer& get();
  void addDisposeFunc(DisposeFunc func);
  // Runs and forgets every registered function; called by the shutdown, and by tests.
  void disposeAll();

 private:
  CSafeGlobalDisposer();
  ~CSafeGlobalDisposer();
  struct Impl;
  Impl* impl;
};

// Guards placed beside other statics must not grow them: the flag is the whole object.
static_assert(sizeof(CSafeGlobalGuard) == 1, "CSafeGlobalGuard is one byte");

// The holder of a process-wide instance, meant to be a function-local static. Constructing it creates the
// instance once per guard: under the global mutex it tests and sets the guard, creates the instance, records the
// constructed state and registers the disposal function. A creation that throws clears the guard again, records
// the failed state and lets the error go on, so that a later construction tries anew. The caller reads the state
// and the instance outside the mutex.
template <class T>
class TSafeGlobalPointer {
 public:
  typedef CSafeGlobalGuard& (*GuardFunc)();
  typedef P<T> (*CreateFunc)();
  typedef CSafeGlobalDisposer::DisposeFunc DisposeFunc;

  static constexpr std::uint64_t kStateNotConstructed = 0;
  static constexpr std::uint64_t kStateConstructed = 0x47A592FE710A82BCull;
  static constexpr std::uint64_t kStateConstructionFailed = 0xFE3493AD1F6783BDull;

  // When the guard was already set, nothing is created and the state stays not constructed: another holder of
  // the same guard owns the instance.
  TSafeGlobalPointer(GuardFunc guardFunc, CreateFunc createFunc, DisposeFunc disposeFunc)
      : instance(), state(kStateNotConstructed) {
    CMutexLock lock(getGlobalMutex());
    if (guardFunc().testAndSetInit()) {
      return;
    }
    // Any failure, also one that is no std::exception or one of the registration, must clear the guard: a set
    // guard with no instance would make every later construction do nothing.
    try {
      instance = createFunc();
      state.store(kStateConstructed, std::memory_order_release);
      CSafeGlobalDisposer::get().addDisposeFunc(disposeFunc);
    } catch (...) {
      guardFunc().resetInit();
      state.store(kStateConstructionFailed, std::memory_order_release);
      throw;
    }
  }

  // Back to not constructed; the instance lives on while others hold references to it.
  ~TSafeGlobalPointer() {
    state.store(kStateNotConstructed, std::memory_order_release);
    instance.reset();
  }

  TSafeGlobalPointer(const TSafeGlobalPointer&) = delete;
  TSafeGlobalPointer& operator=(const TSafeGlobalPointer&) = delete;

  // One of the three state values; once it reads constructed, getInstance gives the instance.
  std::uint64_t getState() const noexcept { return state.load(std::memory_order_acquire); }
  P<T> getInstance() const { return instance; }

 private:
  P<T> instance;
  std::atomic<std::uint64_t> state;
};

}  // namespace tavo
