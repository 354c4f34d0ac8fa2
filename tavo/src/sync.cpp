// The global mutex, the guard flag of safe globals and the disposer that ends them.
#include <tavo/sync.h>

#include <chrono>
#include <thread>
#include <vector>

namespace tavo {

CMutex::CMutex() {}

void CMutex::lock() { mutex.lock(); }

void CMutex::unlock() { mutex.unlock(); }

CMutexLock::CMutexLock(CMutex& lockedMutex) : mutex(lockedMutex) { mutex.lock(); }

CMutexLock::~CMutexLock() { mutex.unlock(); }

CMutex& getGlobalMutex() {
  static CMutex globalMutex;
  return globalMutex;
}

void threadYield(bool sleep) {
  if (sleep) {
    // A sleep of zero returns at once, and a loop around it would spin a whole core.
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  } else {
    std::this_thread::yield();
  }
}

CSafeGlobalGuard::CSafeGlobalGuard() noexcept : initFlag(0) {}

bool CSafeGlobalGuard::isInit() const noexcept { return initFlag.load() != 0; }

bool CSafeGlobalGuard::testAndSetInit() noexcept { return initFlag.exchange(1) != 0; }

void CSafeGlobalGuard::resetInit() noexcept { initFlag.store(0); }

struct CSafeGlobalDisposer::Impl {
  std::mutex mutex;
  std::vector<DisposeFunc> funcs;
};

CSafeGlobalDisposer& CSafeGlobalDisposer::get() {
  static CSafeGlobalDisposer disposer;
  return disposer;
}

void CSafeGlobalDisposer::addDisposeFunc(DisposeFunc func) {
  if (func == nullptr) {
    return;
  }
  std::lock_guard<std::mutex> lock(impl->mutex);
  impl->funcs.push_back(func);
}

// The functions run outside the lock, so that one may register another; those run in the same call.
void CSafeGlobalDisposer::disposeAll() {
  for (;;) {
    DisposeFunc newest;
    {
      std::lock_guard<std::mutex> lock(impl->mutex);
      if (impl->funcs.empty()) {
        return;
      }
      newest = impl->funcs.back();
      impl->funcs.pop_back();
    }
    newest();
  }
}

CSafeGlobalDisposer::CSafeGlobalDisposer() : impl(new Impl) {}

CSafeGlobalDisposer::~CSafeGlobalDisposer() {
  disposeAll();
  delete impl;
}

}  // namespace tavo
