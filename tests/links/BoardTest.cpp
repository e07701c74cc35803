#include <gtest/gtest.h>

#include <vector>

#include "links/Board.h"
#include "tests/common/TestSupport.h"

namespace {

std::vector<std::pair<uint16_t, uint8_t>> written;
void Record(uint16_t Addr, uint8_t Value) { written.emplace_back(Addr, Value); }

struct FieldCase {
  uint8_t Width, Shift, Image, Value, Sent, ReadBack;
};

class FieldRule : public ::testing::TestWithParam<FieldCase> {
 protected:
  void SetUp() override {
    ResetLinkState();
    written.clear();
    SetRegisterWriter(&Record);
  }
  void TearDown() override { SetRegisterWriter(nullptr); }
};

TEST_P(FieldRule, ReadsMaskAndShiftAndWritesReadModifyWrite) {
  const FieldCase c = GetParam();
  SetImageByte(7, c.Image);
  TRegField f;
  f.Addr = 7;
  f.Width = c.Width;
  f.Shift = c.Shift;
  EXPECT_EQ(f.Read(), c.ReadBack);
  EXPECT_EQ(f.Value, c.ReadBack);
  WriteField(f, c.Value);
  if (c.Width == 0 || c.Shift >= 8) {
    EXPECT_TRUE(written.empty());
  } else {
    ASSERT_EQ(written.size(), 1u);
    EXPECT_EQ(written[0].first, 7);
    EXPECT_EQ(written[0].second, c.Sent);
  }
  EXPECT_EQ(GetImageByte(7), c.Image);  // the writer, not the field, changes the image
}

INSTANTIATE_TEST_SUITE_P(Cases, FieldRule,
                         ::testing::Values(FieldCase{8, 0, 0xA5, 0x3C, 0x3C, 0xA5},
                                           FieldCase{2, 3, 0xFF, 2, 0xF7, 3},
                                           FieldCase{1, 7, 0x80, 0, 0x00, 1},
                                           FieldCase{3, 5, 0x00, 5, 0xA0, 0},
                                           FieldCase{0, 0, 0xFF, 1, 0, 0},
                                           // Past bit 7 the 8-bit mask is empty: reads 0, never written.
                                           FieldCase{1, 8, 0xFF, 1, 0, 0},
                                           FieldCase{1, 9, 0x00, 1, 0, 0},
                                           FieldCase{8, 31, 0xFF, 1, 0, 0},
                                           FieldCase{1, 32, 0xFF, 1, 0, 0},
                                           FieldCase{3, 255, 0xFF, 7, 0, 0},
                                           // A mask cut at bit 7 keeps the bits inside the byte.
                                           FieldCase{4, 6, 0x00, 3, 0xC0, 0},
                                           FieldCase{8, 1, 0xFF, 0x80, 0x01, 0x7F}));

TEST(RamImage, OutOfRangeReadsZeroAndWritesNothing) {
  ResetLinkState();
  // The fields on either side of the image in the record: a stray index lands in them,
  // where the address sanitizer cannot see it.
  Board.TempNoiseFree = 1.5;
  Board.Interface = LinkBridge;
  EXPECT_EQ(GetImageByte(-1), 0);
  EXPECT_EQ(GetImageByte(1024), 0);
  SetImageByte(1024, 0x55);
  SetImageByte(-1, 0x55);
  EXPECT_EQ(Board.Interface, LinkBridge);
  EXPECT_EQ(Board.TempNoiseFree, 1.5);
  EXPECT_EQ(GetImageByte(1024), 0);
  EXPECT_EQ(GetImageByte(-1), 0);
  for (int a = 0; a < 1024; ++a) ASSERT_EQ(GetImageByte(a), 0) << a;
  SetImageByte(1023, 0x55);
  EXPECT_EQ(GetImageByte(1023), 0x55);
}

}  // namespace
