// Reference counting through P, and the casts between P types.
#include <tavo/base.h>

#include <tavo/errors.h>

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <utility>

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

// Holds two objects that the arguments of its own new-expression make, after its allocation and before its
// construction; the second argument may throw instead.
class CPair : public tavo::CBase {
 public:
  CPair(tavo::P<CCounted> firstHeld, tavo::P<tavo::CBase> secondHeld)
      : first(std::move(firstHeld)), second(std::move(secondHeld)) {}

 private:
  tavo::P<CCounted> first;
  tavo::P<tavo::CBase> second;
};

class CThrowing : public tavo::CBase {
 public:
  CThrowing() { throw std::runtime_error("refused"); }
};

struct Holder {
  explicit Holder(int* destroyed) : member(destroyed) {}
  CCounted member;
};

// The last release deletes: a reference to an object that new did not make would free memory never allocated.
// Debug builds refuse the reference itself, and leave the object untouched.
TEST(BaseTest, OnlyObjectsMadeWithNewTakeAReference) {
  int destroyed = 0;
  CCounted onStack(&destroyed);
  static CCounted asStatic(&destroyed);
  std::unique_ptr<Holder> holder(new Holder(&destroyed));
  std::unique_ptr<CCounted[]> array(new CCounted[1]{CCounted(&destroyed)});
  const struct {
    const char* name;
    CCounted* object;
  } refused[] = {{"on the stack", &onStack}, {"a static", &asStatic}, {"a member", &holder->member},
                 {"an array element", &array[0]}};
  for (const auto& c : refused) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(c.object->isMadeWithNew());
    EXPECT_THROW(tavo::P<CCounted>{c.object}, tavo::CInvalidArgError);
    EXPECT_EQ(0, c.object->getRefCount());
  }
  EXPECT_EQ(0, destroyed);

  EXPECT_THROW(tavo::P<CPair>(new CPair(new CCounted(&destroyed), new CThrowing())), std::runtime_error);
  tavo::P<CPair> pair(new CPair(new CCounted(&destroyed), new CCounted(&destroyed)));
  tavo::P<CCounted> copy(new CCounted(onStack));
  EXPECT_EQ(1, copy->getRefCount());
  EXPECT_THROW(tavo::P<CCounted>{&onStack}, tavo::CInvalidArgError);
}

// A call that keeps a reference refuses what P may not hold under its own name, before it takes any reference.
TEST(BaseTest, AKeptReferenceIsRefusedUnderTheCallsName) {
  int destroyed = 0;
  CCounted onStack(&destroyed);
  try {
    tavo::keepReference(&onStack, "CHolder::setObject");
    FAIL() << "kept";
  } catch (const tavo::CInvalidArgError& error) {
    EXPECT_EQ(error.getFunctionName(), "CHolder::setObject");
    EXPECT_EQ(error.getMessage(),
              "the call keeps a reference to an object that was not made with new (one on the stack, a member or "
              "a static); the last reference would delete it. Make it with new or tavo::make");
  }
  EXPECT_EQ(0, onStack.getRefCount());
  EXPECT_TRUE(tavo::keepReference<CCounted>(nullptr, "CHolder::setObject").isNull());
  tavo::P<CCounted> kept = tavo::keepReference(new CCounted(&destroyed), "CHolder::setObject");
  EXPECT_EQ(1, kept->getRefCount());
}

TEST(BaseTest, MakeHoldsANewObjectMadeFromItsArguments) {
  int destroyed = 0;
  {
    tavo::P<CCounted> made = tavo::make<CDerived>(&destroyed);
    EXPECT_EQ(1, made->getRefCount());
    EXPECT_TRUE(made->isMadeWithNew());
    EXPECT_FALSE(made.cast<CDerived>().isNull());
  }
  EXPECT_EQ(1, destroyed);
}

}  // namespace
