// The global mutex, the one-time guard as safe globals use it, and the disposer.
#include <tavo/sync.h>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

TEST(SyncTest, GuardUnderTheGlobalMutexLetsOneOfTwoThreadsCreate) {
  for (int round = 0; round < 50; ++round) {
    tavo::CSafeGlobalGuard guard;
    std::atomic<int> creations(0);
    std::atomic<bool> go(false);
    auto firstUse = [&] {
      while (!go) {
        tavo::threadYield(false);
      }
      tavo::CMutexLock lock(tavo::getGlobalMutex());
      if (!guard.testAndSetInit()) {
        ++creations;
      }
    };
    std::thread one(firstUse);
    std::thread two(firstUse);
    go = true;
    one.join();
    two.join();
    ASSERT_EQ(1, creations.load());
    EXPECT_TRUE(guard.isInit());
  }
}

TEST(SyncTest, GuardResetAllowsANewCreation) {
  tavo::CSafeGlobalGuard guard;
  EXPECT_FALSE(guard.isInit());
  EXPECT_FALSE(guard.testAndSetInit());
  EXPECT_TRUE(guard.testAndSetInit());
  guard.resetInit();
  EXPECT_FALSE(guard.isInit());
  EXPECT_FALSE(guard.testAndSetInit());
}

TEST(SyncTest, GlobalMutexIsRecursiveAndShared) {
  tavo::CMutexLock outer(tavo::getGlobalMutex());
  tavo::CMutexLock inner(tavo::getGlobalMutex());
  EXPECT_EQ(&tavo::getGlobalMutex(), &tavo::getGlobalMutex());
}

std::vector<int> disposed;

void disposeFirst() { disposed.push_back(1); }
void disposeSecond() { disposed.push_back(2); }
void disposeLate() { disposed.push_back(4); }
void disposeAndRegister() {
  disposed.push_back(3);
  tavo::CSafeGlobalDisposer::get().addDisposeFunc(disposeLate);
}

TEST(SyncTest, DisposerRunsNewestFirstAndOnlyOnce) {
  disposed.clear();
  tavo::CSafeGlobalDisposer& disposer = tavo::CSafeGlobalDisposer::get();
  EXPECT_EQ(&disposer, &tavo::CSafeGlobalDisposer::get());
  disposer.addDisposeFunc(disposeFirst);
  disposer.addDisposeFunc(disposeSecond);
  disposer.addDisposeFunc(disposeAndRegister);
  disposer.disposeAll();
  EXPECT_EQ((std::vector<int>{3, 4, 2, 1}), disposed);
  disposer.disposeAll();
  EXPECT_EQ(4u, disposed.size());
}

}  // namespace
