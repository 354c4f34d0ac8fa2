// The global mutex, the yield, the one-time guard as safe globals use it, the disposer, and the safe global pointer.
#include <tavo/base.h>
#include <tavo/sync.h>

#include <gtest/gtest.h>

#include <time.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <stdexcept>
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

// The flag is atomic: threads that test and set it without the mutex still see it set only once.
TEST(SyncTest, GuardIsSetOnceAmongRacingThreads) {
  for (int round = 0; round < 50; ++round) {
    tavo::CSafeGlobalGuard guard;
    std::atomic<int> firsts(0);
    std::atomic<bool> go(false);
    std::vector<std::thread> threads;
    for (int index = 0; index < 8; ++index) {
      threads.emplace_back([&] {
        while (!go) {
          tavo::threadYield(false);
        }
        if (!guard.testAndSetInit()) {
          ++firsts;
        }
      });
    }
    go = true;
    for (std::thread& thread : threads) {
      thread.join();
    }
    ASSERT_EQ(1, firsts.load());
  }
}

// The processor time of the calling thread so far.
std::chrono::nanoseconds threadCPUTime() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

// A loop that waits by yielding with sleep gives the processor up: over 300 ms it takes a small part of that.
TEST(SyncTest, YieldWithSleepTakesNextToNoProcessorTime) {
  const std::chrono::nanoseconds cpuBefore = threadCPUTime();
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
  while (std::chrono::steady_clock::now() < end) {
    tavo::threadYield(true);
  }
  EXPECT_LT(threadCPUTime() - cpuBefore, std::chrono::milliseconds(100));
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

class CGlobalThing : public tavo::CBase {};

typedef tavo::TSafeGlobalPointer<CGlobalThing> CThingHolder;

// What the holder's three functions see and do; tests set them up before a holder is made.
tavo::CSafeGlobalGuard* thingGuard = nullptr;
std::atomic<int> thingCreations(0);
std::atomic<int> thingDisposals(0);
// 0: the creation succeeds; 1: it throws a std::exception; 2: it throws something else.
int thingFailure = 0;

struct CThingCreationFailed : std::runtime_error {
  explicit CThingCreationFailed(int attemptNumber) : std::runtime_error("no thing"), attempt(attemptNumber) {}
  int attempt;
};

tavo::CSafeGlobalGuard& getThingGuard() { return *thingGuard; }

tavo::P<CGlobalThing> createThing() {
  int attempt = ++thingCreations;
  if (thingFailure == 1) {
    throw CThingCreationFailed(attempt);
  }
  if (thingFailure == 2) {
    throw attempt;
  }
  return tavo::P<CGlobalThing>(new CGlobalThing());
}

void disposeThing() { ++thingDisposals; }

// Earlier tests' registrations are run first, so that the count is this test's own.
void resetThings(tavo::CSafeGlobalGuard& guard, int failure) {
  tavo::CSafeGlobalDisposer::get().disposeAll();
  thingGuard = &guard;
  thingCreations = 0;
  thingDisposals = 0;
  thingFailure = failure;
}

// The yield loop of a caller, over a function-local holder.
tavo::P<CGlobalThing> getGlobalThing() {
  static CThingHolder holder(getThingGuard, createThing, disposeThing);
  for (;;) {
    std::uint64_t state = holder.getState();
    if (state == CThingHolder::kStateConstructed) {
      return holder.getInstance();
    }
    if (state == CThingHolder::kStateConstructionFailed) {
      throw std::runtime_error("construction failed");
    }
    tavo::threadYield(true);
  }
}

TEST(SafeGlobalPointerTest, RacingFirstCallersShareOneInstance) {
  tavo::CSafeGlobalGuard guard;
  resetThings(guard, 0);
  std::atomic<bool> go(false);
  std::vector<tavo::P<CGlobalThing>> seen(8);
  std::vector<std::thread> threads;
  for (std::size_t index = 0; index < seen.size(); ++index) {
    threads.emplace_back([&, index] {
      while (!go) {
        tavo::threadYield(false);
      }
      seen[index] = getGlobalThing();
    });
  }
  go = true;
  for (std::thread& thread : threads) {
    thread.join();
  }
  // The holder is made once per process: a repeated run of this test creates nothing more.
  EXPECT_LE(thingCreations.load(), 1);
  ASSERT_FALSE(seen[0].isNull());
  for (const tavo::P<CGlobalThing>& thing : seen) {
    EXPECT_EQ(seen[0], thing);
  }
  EXPECT_EQ(seen[0], getGlobalThing());
}

// Holders that share a guard create one instance among them, however their constructions race.
TEST(SafeGlobalPointerTest, OneGuardLetsOneOfManyRacingHoldersCreate) {
  for (int round = 0; round < 20; ++round) {
    tavo::CSafeGlobalGuard guard;
    resetThings(guard, 0);
    std::atomic<bool> go(false);
    std::vector<std::unique_ptr<CThingHolder>> holders(8);
    std::vector<std::thread> threads;
    for (std::size_t index = 0; index < holders.size(); ++index) {
      threads.emplace_back([&, index] {
        while (!go) {
          tavo::threadYield(false);
        }
        holders[index] = std::make_unique<CThingHolder>(getThingGuard, createThing, disposeThing);
      });
    }
    go = true;
    for (std::thread& thread : threads) {
      thread.join();
    }
    ASSERT_EQ(1, thingCreations.load());
    int constructed = 0;
    for (const std::unique_ptr<CThingHolder>& holder : holders) {
      if (holder->getState() == CThingHolder::kStateConstructed) {
        ++constructed;
        EXPECT_FALSE(holder->getInstance().isNull());
      } else {
        EXPECT_EQ(CThingHolder::kStateNotConstructed, holder->getState());
        EXPECT_TRUE(holder->getInstance().isNull());
      }
    }
    EXPECT_EQ(1, constructed);
  }
}

TEST(SafeGlobalPointerTest, AFailedCreationPassesItsErrorOnAndClearsTheGuard) {
  tavo::CSafeGlobalGuard guard;
  resetThings(guard, 1);
  try {
    CThingHolder holder(getThingGuard, createThing, disposeThing);
    ADD_FAILURE() << "the failed creation went unnoticed";
  } catch (const CThingCreationFailed& error) {
    EXPECT_EQ(1, error.attempt);
  }
  EXPECT_FALSE(guard.isInit());
  // Something that is no std::exception clears the guard too, or no later holder could ever create.
  thingFailure = 2;
  EXPECT_THROW(CThingHolder(getThingGuard, createThing, disposeThing), int);
  EXPECT_FALSE(guard.isInit());

  thingFailure = 0;
  tavo::P<CGlobalThing> kept;
  {
    CThingHolder holder(getThingGuard, createThing, disposeThing);
    EXPECT_TRUE(guard.isInit());
    EXPECT_EQ(3, thingCreations.load());
    EXPECT_EQ(CThingHolder::kStateConstructed, holder.getState());
    kept = holder.getInstance();
    EXPECT_EQ(2, kept->getRefCount());
  }
  // The holder's reference went with it; the caller's keeps the instance alive.
  EXPECT_EQ(1, kept->getRefCount());
  tavo::CSafeGlobalDisposer::get().disposeAll();
  EXPECT_EQ(1, thingDisposals.load());
}

}  // namespace
