/*
 * Tests the paged register-record lists. TCRREGBytePtr grows one 256-record page at a time, holds
 * at most 512 records, refuses the next one and gives its pages back on Clear. TCRREGWordPtr keys
 * a record by its two address bytes. A pointer from Get on TCRREGBitPtr keeps its address while
 * the list grows past a page boundary.
 */
#include <gtest/gtest.h>

#include "links/RegLists.h"

namespace {

TEST(RegList, PagesFillAtBoundariesAndRefuseThe513th) {
  TCRREGBytePtr list;
  EXPECT_EQ(list.Count(), 0);
  EXPECT_EQ(list.Get(0), nullptr);
  EXPECT_EQ(list.PagesHeld(), 0);
  for (int i = 0; i < 512; ++i) {
    TCRREGByte r;
    r.Addr = static_cast<uint16_t>(i);
    // Add returns 0 when the record is taken and nonzero when it is refused, as the 513th record
    // shows further down.
    ASSERT_EQ(list.Add(r), 0) << i;
    if (i == 0 || i == 255) {
      EXPECT_EQ(list.PagesHeld(), 1);  // up to 256 records: one page
    }
    if (i == 256) {
      EXPECT_EQ(list.PagesHeld(), 2);  // the 257th opens page 2
    }
  }
  ASSERT_NE(list.Get(256), nullptr);
  EXPECT_EQ(list.Get(256)->Addr, 256);
  // The key of a byte record is its Addr, so record 511, stored with Addr 511, keys to 511.
  EXPECT_EQ(list.Key(511), 511);
  TCRREGByte extra;
  extra.Addr = 999;
  EXPECT_NE(list.Add(extra), 0);
  EXPECT_EQ(list.Count(), 512);
  EXPECT_EQ(list.Get(512), nullptr);
  EXPECT_EQ(list.Get(-1), nullptr);

  // Clear frees the pages as well as the count, so the next Add opens a fresh first page.
  list.Clear();
  EXPECT_EQ(list.Count(), 0);
  EXPECT_EQ(list.PagesHeld(), 0);
  EXPECT_EQ(list.Add(extra), 0);
  EXPECT_EQ(list.PagesHeld(), 1);
  ASSERT_NE(list.Get(0), nullptr);
  EXPECT_EQ(list.Get(0)->Addr, 999);
}

TEST(RegList, WordKeyIsHighTimes256PlusLow) {
  TCRREGWordPtr list;
  TCRREGWord r;
  r.AddrH = 0x0F;
  r.AddrL = 0x0E;
  list.Add(r);
  EXPECT_EQ(list.Key(0), 0x0F0E);
}

TEST(RegList, ReferenceFromGetStaysValidWhileTheListGrows) {
  TCRREGBitPtr list;
  TCRREGBit first;
  first.Addr = 3;
  first.Name = "STATUS";
  first.Bits[0].Name = "B7";
  list.Add(first);
  TCRREGBit* kept = list.Get(0);
  ASSERT_NE(kept, nullptr);
  for (int i = 1; i < 400; ++i) {
    TCRREGBit r;
    r.Addr = static_cast<uint16_t>(i);
    list.Add(r);
  }
  // Record 0 stays at the same address after index 256 opens page 2.
  ASSERT_EQ(kept, list.Get(0));
  EXPECT_EQ(kept->Name, "STATUS");
  EXPECT_EQ(kept->Bits[0].Name, "B7");
  kept->Value = 0x42;  // the register view updates records in place
  EXPECT_EQ(list.Get(0)->Value, 0x42);
}

}  // namespace
