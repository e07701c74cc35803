// The server entry points of a library that serves no classes, and the arithmetic test export.
#include <gtest/gtest.h>

#include <climits>

#include "PorvexLibrary.h"

namespace {

TEST(PorvexServer, ServesNoClassesAndCanAlwaysBeUnloaded) {
  PorvexLibrary lib;
  ASSERT_TRUE(lib.Ready());
  EXPECT_EQ(lib.CanUnloadNow(), S_OK);

  const GUID zero{};
  const GUID libid = {0x93177BE3, 0xE54C, 0x4BB1, {0xAB, 0x40, 0x4C, 0xE8, 0x7F, 0xA8, 0x12, 0x1B}};
  const GUID iunknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
  for (const GUID* clsid : {&zero, &libid, &iunknown, static_cast<const GUID*>(nullptr)}) {
    int sentinel = 0;
    void* object = &sentinel;
    EXPECT_EQ(lib.GetClassObject(clsid, &iunknown, &object), CLASS_E_CLASSNOTAVAILABLE);
    EXPECT_EQ(object, nullptr);
  }
  EXPECT_EQ(lib.GetClassObject(&libid, &iunknown, nullptr), E_POINTER);
  EXPECT_EQ(lib.CanUnloadNow(), S_OK);
}

TEST(PorvexTstt, HalvesTheWrappingProductTowardZero) {
  PorvexLibrary lib;
  ASSERT_TRUE(lib.Ready());
  const struct {
    int32_t a, b, expected;
  } cases[] = {
      {3, 5, 7},
      {-3, 5, -7},            // toward zero, not down
      {7, 1, 3},
      {-7, 1, -3},
      {65536, 65536, 0},      // 2^32 wraps to 0
      {46341, 46341, -1073739507},  // 2147488281 wraps to -2147479015
      {INT32_MAX, 2, -1},     // 0xFFFFFFFE is -2
      {INT32_MIN, 1, -1073741824},
      {INT32_MIN, -1, -1073741824},  // the product wraps back to INT32_MIN
      {0, INT32_MIN, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(lib.Tstt(c.a, c.b), c.expected) << c.a << " x " << c.b;
}

}  // namespace
