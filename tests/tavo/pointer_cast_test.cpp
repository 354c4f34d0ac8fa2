// P::cast over objects whose interfaces lie at offsets of their own, as the library's classes are built.
#include <tavo/base.h>

#include <gtest/gtest.h>

namespace {

class IShape : public virtual tavo::IBase {
 public:
  virtual int getSides() const = 0;
};

class IColoured : public virtual tavo::IBase {
 public:
  virtual int getColour() const = 0;
};

class CSquare : public virtual tavo::CBase, public IShape, public IColoured {
 public:
  int getSides() const override { return 4; }
  int getColour() const override { return 7; }
};

class CRoundedSquare : public CSquare {};

class CCircle : public virtual tavo::CBase, public IShape {
 public:
  int getSides() const override { return 0; }
};

// A cast to the object's own class, a cross cast between its interfaces and a cast to a class between, each from
// an interface at an offset and through const, finds the very subobject dynamic_cast finds.
TEST(PointerCastTest, CastsFromAnInterfaceAtAnOffsetFindTheSubobject) {
  tavo::P<CSquare> square(new CSquare());
  tavo::P<IColoured> coloured = square;
  ASSERT_NE(static_cast<void*>(coloured.get()), static_cast<void*>(square.get()));
  EXPECT_EQ(square.get(), coloured.cast<CSquare>().get());
  EXPECT_EQ(static_cast<IShape*>(square.get()), coloured.cast<IShape>().get());
  EXPECT_EQ(4, coloured.cast<IShape>()->getSides());
  EXPECT_EQ(7, tavo::P<IShape>(square).cast<IColoured>()->getColour());
  tavo::P<const IColoured> constant(coloured.get());
  EXPECT_EQ(square.get(), constant.cast<const CSquare>().get());

  tavo::P<CRoundedSquare> rounded(new CRoundedSquare());
  tavo::P<IColoured> roundedColour = rounded;
  EXPECT_EQ(static_cast<CSquare*>(rounded.get()), roundedColour.cast<CSquare>().get());
  EXPECT_EQ(rounded.get(), roundedColour.cast<CRoundedSquare>().get());
}

TEST(PointerCastTest, ACastToAClassTheObjectIsNotOfIsEmpty) {
  tavo::P<IShape> circle(new CCircle());
  EXPECT_TRUE(circle.cast<CSquare>().isNull());
  EXPECT_TRUE(circle.cast<IColoured>().isNull());
  EXPECT_TRUE(tavo::P<IShape>(new CSquare()).cast<CRoundedSquare>().isNull());
}

}  // namespace
