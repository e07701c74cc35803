/*
 * Tests the LuText helpers. ParseNumber takes its radix from a suffix (H for hex, B for binary, D
 * or none for decimal) and has a set of refused forms. The plain digit readers give 0 on a bad
 * digit and wrap past 32 bits. The file also covers the fixed-width formatters, the character
 * class and hex-digit tests, and FitRectToScreen. Table cases run through parameterized suites, so
 * each row is reported on its own.
 */
#include <gtest/gtest.h>

#include <QRect>
#include <QSize>

#include "links/LuText.h"

namespace {

struct ParseCase {
  const char* Text;
  bool Ok;
  int32_t Value;  // when Ok
};

class ParseNumberTable : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseNumberTable, RadixFromFormAndUntouchedOnFailure) {
  const ParseCase c = GetParam();
  // The output starts at 0x5A5A so a failed parse can be seen to leave it untouched.
  int32_t v = 0x5A5A;
  EXPECT_EQ(ParseNumber(QString::fromLatin1(c.Text), v), c.Ok) << c.Text;
  EXPECT_EQ(v, c.Ok ? c.Value : 0x5A5A) << c.Text;
}

// 0FFFFFFFFH reads as -1 because FFFFFFFF fills all 32 bits, and the leading 0 is what lets a hex
// text that starts with a letter pass. A sign passes on decimal texts but fails on hex, as -5D and
// -1H show.
INSTANTIATE_TEST_SUITE_P(
    Cases, ParseNumberTable,
    ::testing::Values(ParseCase{"123", true, 123}, ParseCase{"-12", true, -12},
                      ParseCase{"+12", true, 12}, ParseCase{"1AH", true, 26},
                      ParseCase{"1ah", true, 26}, ParseCase{"0FFh", true, 255},
                      ParseCase{"101B", true, 5}, ParseCase{"1B", true, 1},
                      ParseCase{"12D", true, 12}, ParseCase{"-5D", true, -5},
                      ParseCase{"-", true, 0}, ParseCase{"0", true, 0},
                      ParseCase{"FFFFFFFFH", false, 0},  // a letter first
                      ParseCase{"0FFFFFFFFH", true, -1},
                      ParseCase{"", false, 0}, ParseCase{"1A", false, 0},
                      ParseCase{"A5", false, 0}, ParseCase{"0x1A", false, 0},
                      ParseCase{"1AB", false, 0}, ParseCase{"-1H", false, 0},
                      ParseCase{"12 ", false, 0}, ParseCase{"1G", false, 0},
                      // a binary text with another digit reads as 0, as its reader gives it
                      ParseCase{"12B", true, 0}, ParseCase{"2B", true, 0},
                      ParseCase{"10201B", true, 0}));

struct ReaderCase {
  int32_t (*Reader)(const QString&);
  const char* Text;
  int32_t Value;
};

class DigitReaders : public ::testing::TestWithParam<ReaderCase> {};

TEST_P(DigitReaders, ReadOrGiveZero) {
  const ReaderCase c = GetParam();
  EXPECT_EQ(c.Reader(QString::fromLatin1(c.Text)), c.Value) << c.Text;
}

// DecStrToInt accepts a sign only in front, so 1-2 gives 0. The text 4294967297 is 2^32 + 1 and
// wraps to 1. HexStrToInt keeps only the last eight digits of 123456789, which gives 0x23456789.
INSTANTIATE_TEST_SUITE_P(
    Cases, DigitReaders,
    ::testing::Values(ReaderCase{DecStrToInt, "1-2", 0}, ReaderCase{DecStrToInt, "-42", -42},
                      ReaderCase{DecStrToInt, "+7", 7}, ReaderCase{DecStrToInt, "", 0},
                      ReaderCase{DecStrToInt, "+", 0}, ReaderCase{DecStrToInt, "4294967297", 1},
                      ReaderCase{HexStrToInt, "1g", 0}, ReaderCase{HexStrToInt, "aBc", 0xABC},
                      ReaderCase{HexStrToInt, "123456789", 0x23456789},
                      ReaderCase{HexStrToInt, "FFFFFFFF", -1}, ReaderCase{HexStrToInt, "", 0},
                      ReaderCase{BinStrToInt, "1011", 11}, ReaderCase{BinStrToInt, "102", 0},
                      // only the last 32 digits count
                      ReaderCase{BinStrToInt, "100000000000000000000000000000001", 1}));

// The width is a minimum, never a cut: 0x1234 at width 2 stays 1234. IntToHexStr prints a negative
// number as its 32-bit unsigned form, so -1 becomes FFFFFFFF.
TEST(Formatters, FixedWidthAndUnsignedHex) {
  struct {
    QString Got, Want;
  } cases[] = {
      {WordToHexStr(0x0A, 2), "0A"},     {WordToHexStr(0x1234, 2), "1234"},
      {WordToHexStr(0, 0), "0"},         {WordToHexStr(0xBEEF, 6), "00BEEF"},
      {WordToDecStr(7, 2), "07"},        {WordToDecStr(65535, 3), "65535"},
      {IntToHexStr(0), "0"},             {IntToHexStr(-1), "FFFFFFFF"},
      {IntToHexStr(0xA0), "A0"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.Got, c.Want);
  // The three-argument form writes into the string it is given and replaces the old contents.
  QString s = "old";
  WordToHexStr(0xF, 3, s);
  EXPECT_EQ(s, "00F");
}

// The characters tested here sit just outside the ranges 0-9, A-Z and a-z, so each one checks a
// range edge.
TEST(CharClassTable, DigitLetterOther) {
  EXPECT_EQ(CharClass(u'0'), 0);
  EXPECT_EQ(CharClass(u'9'), 0);
  EXPECT_EQ(CharClass(u'a'), 1);
  EXPECT_EQ(CharClass(u'Z'), 1);
  EXPECT_EQ(CharClass(u'z'), 1);
  EXPECT_EQ(CharClass(u'A'), 1);
  EXPECT_EQ(CharClass(u'-'), 2);
  for (char16_t c : {u'/', u':', u'@', u'[', u'`', u'{'}) EXPECT_EQ(CharClass(c), 2) << char(c);
  EXPECT_EQ(CharClass(QChar(0x4E2D)), 2);  // a CJK character is no letter here
}

// The step tables, the register view and the RAM view take a character by this test.
TEST(HexDigitTest, BothCasesAndNothingAround) {
  for (char16_t c : {u'0', u'9', u'A', u'F', u'a', u'f'}) EXPECT_TRUE(IsHexDigit(c)) << char(c);
  for (char16_t c : {u'/', u':', u'@', u'G', u'`', u'g', u' '}) EXPECT_FALSE(IsHexDigit(c)) << char(c);
  // Only ASCII hex digits count.
  EXPECT_FALSE(IsHexDigit(QChar(0xFF21)));  // a full-width A
  // HoldsHexDigit is true when any character is a hex digit. Here that is the e, and an empty text
  // holds none.
  EXPECT_TRUE(HoldsHexDigit(" -.e"));
  EXPECT_FALSE(HoldsHexDigit(" -.xyz"));
  EXPECT_FALSE(HoldsHexDigit(""));
}

TEST(FitToScreen, ShrinksAndPullsBackIntoTheScreen) {
  const QSize screen(1280, 1024);
  struct {
    QRect In, Want;
  } cases[] = {
      {{1270, 10, 1260, 100}, {1260, 10, 1260, 100}},    // 20 narrower, left at width-10
      {{100, 100, 2000, 2000}, {100, 100, 1280, 1024}},  // too large: screen size
      {{1300, 1100, 200, 100}, {1080, 924, 200, 100}},   // beyond the screen
      {{50, 1010, 200, 100}, {50, 1004, 200, 100}},      // beyond height-20 only
      {{0, 0, 640, 480}, {0, 0, 640, 480}},              // inside: unchanged
  };
  // A rectangle at least as large as the screen is cut to the screen size. The other cases move
  // only the origin and keep the size. Each failure is labelled by the input x.
  for (const auto& c : cases) EXPECT_EQ(FitRectToScreen(c.In, screen), c.Want) << c.In.x();
}

}  // namespace
