// Decoding and scaling of one sample, and the index tables of the window's choices.
#include <gtest/gtest.h>

#include "measurement/CaptureData.h"
#include "measurement/EnobGridModel.h"
#include "measurement/NoiseStats.h"

// Each row gives the bytes high first and the signed result; bit 23 carries the sign, so 0xFFFED4
// is 0xFFFED4 − 0x1000000 = −300.
TEST(SampleDecode, TwentyFourBitTable) {
  struct Case {
    uint8_t Hi, Mid, Lo;
    int32_t R;
  } Cases[] = {
      {0x00, 0x00, 0x00, 0},         {0x00, 0x00, 0x01, 1},        {0x7F, 0xFF, 0xFF, 8388607},
      {0x80, 0x00, 0x00, -8388608},  {0xFF, 0xFF, 0xFF, -1},       {0xFF, 0xFE, 0xD4, -300},
      {0x12, 0x34, 0x56, 0x123456},
  };
  for (const Case& C : Cases) EXPECT_EQ(DecodeRaw24(C.Hi, C.Mid, C.Lo), C.R) << int(C.Hi) << " " << int(C.Lo);
}

TEST(SampleDecode, SixteenBitTable) {
  // Two bytes high first, sign from bit 15: 0x8010 is 32784 − 65536 = −32752.
  EXPECT_EQ(DecodeRaw16(0x80, 0x10), -32752);
  EXPECT_EQ(DecodeRaw16(0x7F, 0x00), 32512);
  EXPECT_EQ(DecodeRaw16(0xFF, 0xFF), -1);
  EXPECT_EQ(DecodeRaw16(0x00, 0x01), 1);
}

// Division truncates toward zero, so −255/256 gives 0, not −1; a divisor of 0 hands the raw value
// back unchanged.
TEST(SampleDecode, ScaleTruncatesTowardZero) {
  struct Case {
    int32_t R, D, S;
  } Cases[] = {
      {-5, 4, -1},       {5, 4, 1},          {-300, 256, -1},  {300, 256, 1},
      {-8388608, 256, -32768}, {8388607, 256, 32767}, {-255, 256, 0}, {7, 1, 7},
      {7, 0, 7},  // no Scale chosen yet never divides by 0
  };
  for (const Case& C : Cases) EXPECT_EQ(ScaleSample(C.R, C.D), C.S) << C.R << "/" << C.D;
}

TEST(SampleDecode, ChoiceIndexTables) {
  int32_t P = -7;
  EXPECT_TRUE(SamplePointsForIndex(0, P));
  EXPECT_EQ(P, 32);
  EXPECT_TRUE(SamplePointsForIndex(11, P));
  EXPECT_EQ(P, 65536);
  // Indexes outside 0..11 return false without writing P, so it keeps 65536 from the last good
  // call.
  EXPECT_FALSE(SamplePointsForIndex(12, P));
  EXPECT_FALSE(SamplePointsForIndex(-1, P));
  EXPECT_EQ(P, 65536);  // unchanged

  // The divisor is 2^(24 − Bits): 8 bits gives 2^16 = 65536, and 24 bits gives 1.
  struct Case {
    int Index, Bits, Divisor;
  } Scales[] = {{0, 8, 65536}, {8, 16, 256}, {16, 24, 1}};
  for (const Case& C : Scales) {
    int32_t B = 0, D = 0;
    ASSERT_TRUE(ScaleForIndex(C.Index, B, D));
    EXPECT_EQ(B, C.Bits);
    EXPECT_EQ(D, C.Divisor);
  }
  int32_t B = 20, D = 16;
  EXPECT_FALSE(ScaleForIndex(17, B, D));
  EXPECT_FALSE(ScaleForIndex(-1, B, D));
  EXPECT_EQ(B, 20);
  EXPECT_EQ(D, 16);

  // Indexes outside 0..5 give a group of 1 rather than failing.
  const int Groups[][2] = {{0, 1}, {2, 4}, {5, 32}, {-1, 1}, {6, 1}};
  for (auto& G : Groups) EXPECT_EQ(GroupSizeForIndex(G[0]), G[1]);
}

TEST(EnobGrid, LayoutAndLabels) {
  EnobGridModel Grid;
  // One header row plus 4096 rows of 16 cells hold 65536 samples; the Qt row count leaves the
  // header row out.
  Grid.SetRowCount(65536 / 16 + 1);
  EXPECT_EQ(Grid.RowCount(), 4097);
  EXPECT_EQ(Grid.rowCount(), 4096);  // row 0 is the header
  EXPECT_EQ(Grid.columnCount(), 16);
  EXPECT_EQ(Grid.Cells(0, 4096), "0FFF");
  EXPECT_EQ(Grid.Cells(0, 1), "0000");
  EXPECT_EQ(Grid.Cells(1, 0), "00");
  EXPECT_EQ(Grid.Cells(16, 0), "0F");
  EXPECT_EQ(Grid.headerData(15, Qt::Horizontal, Qt::DisplayRole).toString(), "0F");
  EXPECT_EQ(Grid.headerData(4095, Qt::Vertical, Qt::DisplayRole).toString(), "0FFF");

  // Sample i at column i mod 16 + 1, row i div 16 + 1.
  Grid.SetInteger(17, -3);
  Grid.SetFixed(18, 2.5);
  EXPECT_EQ(Grid.Cells(2, 2), "-3");
  EXPECT_EQ(Grid.Cells(3, 2), "2.50");
  // Qt index (1,1) is Cells(2,2), because both axes skip the header row and column.
  EXPECT_EQ(Grid.data(Grid.index(1, 1), Qt::DisplayRole).toString(), "-3");
  // MaxCells is past the last sample, so the write is dropped and the text reads empty.
  Grid.SetInteger(EnobGridModel::MaxCells, 1);  // past the end: ignored
  EXPECT_EQ(Grid.CellText(EnobGridModel::MaxCells), "");
}
