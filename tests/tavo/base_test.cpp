// Reference counting through P, and the casts between P types.
#include <tavo/base.h>

#include <gtest/gtest.h>

namespace {

// Counts its own destructions, so that a test sees exactly when the last reference went.
class CCounted : public tavo::CBase {
 public:
  explicit CCounted(int* destroyedCount) : destroyed(destroyedCount) {}
  ~CCounted() override { ++*destroyed; }

 private:
  int* destroyed;
};

class CDerived : public CCounted {
 public:
  using CCounted::CCounted;
};

class CUnrelated : public tavo::CBase {};

class CCastRefused : public CCounted {
 public:
  using CCounted::CCounted;
  bool checkCastAllowed(const std::type_info&) const override { return false; }
};

TEST(BaseTest, FirstPointerTakesTheCountToOneAndTheLastReleaseDestroys) {
  int destroyed = 0;
  CCounted* raw = new CCounted(&destroyed);
  EXPECT_EQ(0, raw->getRefCount());
  {
    tavo::P<CCounted> first(raw);
    EXPECT_EQ(1, raw->getRefCount());
    tavo::P<CCounted> second = first;
    EXPECT_EQ(2, raw->getRefCount());
    first.reset();
    EXPECT_EQ(0, destroyed);
  }
  EXPECT_EQ(1, destroyed);
}

TEST(BaseTest, CopyingAnObjectDoesNotCopyItsCount) {
  int destroyed = 0;
  tavo::P<CCounted> original(new CCounted(&destroyed));
  tavo::P<CCounted> extra = original;
  tavo::P<CCounted> copy(new CCounted(*original));
  EXPECT_EQ(1, copy->getRefCount());
  *copy = *original;
  EXPECT_EQ(1, copy->getRefCount());
  EXPECT_EQ(2, original->getRefCount());
  copy.reset();
  EXPECT_EQ(1, destroyed);
}

TEST(BaseTest, CastsFollowTheClassAndAskTheObject) {
  int destroyed = 0;
  tavo::P<CDerived> derived(new CDerived(&destroyed));
  tavo::P<CCounted> upcast = derived;
  EXPECT_EQ(derived, upcast);
  EXPECT_EQ(derived, upcast.cast<CDerived>());
  EXPECT_TRUE(upcast.cast<CUnrelated>().isNull());

  tavo::P<CCounted> refusing(new CCastRefused(&destroyed));
  EXPECT_TRUE(refusing.cast<CCastRefused>().isNull());
  EXPECT_TRUE(tavo::P<CCounted>().cast<CDerived>().isNull());
}

}  // namespace
