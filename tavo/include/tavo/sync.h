// Process-wide synchronisation: the global mutex, safe one-time globals and their disposal.
#pragma once

#include <tavo/export.h>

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

// Gives up the rest of the thread's time slice; with sleep true it also lets lower-priority threads run.
TAVO_API void threadYield(bool sleep);

// A one-byte flag telling whether a global object has been initialised. Tested and set under the global mutex.
class TAVO_API CSafeGlobalGuard {
 public:
  CSafeGlobalGuard() noexcept;
  bool isInit() const noexcept;
  // Sets the flag and returns whether it was set before.
  bool testAndSetInit() noexcept;
  void resetInit() noexcept;

 private:
  unsigned char initFlag;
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

}  // namespace tavo
