/*
 * Exercises the include-file reader from raw text to parsed results. StoreIncLine fills an
 * IncLineRec with its upper-cased words and a trailing comment part, which TokenCount, Word and
 * GetTokenText read back. IsPseudo turns a first word into a keyword code. ReadIncludeLines turns
 * file bytes into lines, and ReadChipList builds the selectable chip entries from LuSel.INC.
 * FindIncludeFile and SetIncludeDir resolve names inside the include folder. Every test writes its
 * input into a QTemporaryDir, so only files the test created are read.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "links/ChipLoader.h"
#include "links/IncludeFile.h"

namespace {

// A failing ASSERT_TRUE here returns only from this helper, so the calling test goes on and then
// fails on its own checks.
void WriteFile(const QString& Path, const QByteArray& Bytes) {
  QFile f(Path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(Bytes);
}

// Words are numbered from 1 to TokenCount, and this gathers them so a whole line can be compared
// in one EXPECT.
QStringList Words(const IncLineRec& R) {
  QStringList w;
  for (int n = 1; n <= TokenCount(R); ++n) w << R.Word(n);
  return w;
}

// Comment is what GetTokenText(r, 1) must give back: the line from its first ';' or '"' on,
// upper-cased, or empty when there is none.
struct TokenCase {
  const char* Line;
  QStringList Words;
  const char* Comment;
};

class Tokenizer : public ::testing::TestWithParam<TokenCase> {};

// Token texts 2 and 3 must stay empty in every case, so the whole trailing part lands in text 1.
TEST_P(Tokenizer, WordsAndCommentPart) {
  const TokenCase c = GetParam();
  IncLineRec r;
  StoreIncLine(r, QString::fromUtf8(c.Line));
  EXPECT_EQ(Words(r), c.Words) << c.Line;
  EXPECT_EQ(GetTokenText(r, 1), QString::fromUtf8(c.Comment)) << c.Line;
  EXPECT_TRUE(GetTokenText(r, 2).isEmpty());
  EXPECT_TRUE(GetTokenText(r, 3).isEmpty());
}

// Traced: leading blanks are skipped; tabs split words as spaces do; a comma stays inside a word;
// a double quote starts the comment part just as ';' does, so a ';' after it stays in the text;
// backtick and '{' keep their form; non-ASCII text passes unchanged.
INSTANTIATE_TEST_SUITE_P(
    Cases, Tokenizer,
    ::testing::Values(
        TokenCase{"  #reg0 ; first area", {"#REG0"}, "; FIRST AREA"},
        TokenCase{"\t10h\tadcoh  ffh ", {"10H", "ADCOH", "FFH"}, ""},
        TokenCase{"a,b c", {"A,B", "C"}, ""},
        TokenCase{"\"quoted \" text; more", {}, "\"QUOTED \" TEXT; MORE"},
        TokenCase{"X \"a;b", {"X"}, "\"A;B"},
        TokenCase{"", {}, ""},
        TokenCase{"`az{ z", {"`AZ{", "Z"}, ""},  // the ends of a..z and their neighbours
        TokenCase{"中文 abc", {"中文", "ABC"}, ""}));  // only a..z change case

// 150 x's, a blank and 49 y's make 200 characters. Only 160 are kept, so the second word is cut to
// 160 - 151 = 9 y's. Of the 35 numbers only 29 become words, and Word past the count is empty.
TEST(Tokenizer, KeepsTheFirst160CharactersAnd29Words) {
  IncLineRec r;
  StoreIncLine(r, QString(150, u'x') + " " + QString(49, u'y'));
  EXPECT_EQ(r.Text.size(), 160);
  EXPECT_EQ(Words(r), (QStringList{QString(150, u'X'), QString(9, u'Y')}));

  QString many;
  for (int i = 1; i <= 35; ++i) many += QString::number(i) + " ";
  StoreIncLine(r, many);
  EXPECT_EQ(TokenCount(r), 29);
  EXPECT_EQ(r.Word(29), "29");
  EXPECT_TRUE(r.Word(30).isEmpty());

  // ClearLineRec must reset both the stored text and the word count.
  ClearLineRec(r);
  EXPECT_TRUE(r.Text.isEmpty());
  EXPECT_EQ(TokenCount(r), 0);
}

// The whole first word is compared after upper-casing, so "#PRODUCTS" does not match as a prefix,
// and 255 stands for no keyword, an empty line included. "#ADCOS", spelled with the letter O, is
// not "#ADC0S".
TEST(Keywords, CodesOfTheTable) {
  struct {
    const char* Line;
    uint16_t Code;
  } cases[] = {
      {"#PRODUCT", 1},      {"#regbit1", 13},       {"#REGBIT 1", 12},  // the digit is a word of its own
      {"#GAININDEX", 32},   {"#FLUKE", 33},         {"#REGISTERTEST", 38},
      {"#ADC0S 10 20", 28}, {"  #cmp0s ;x", 30},    {"#PRODUCTS", 255},
      {"", 255},            {"#ADCOS", 255},
  };
  for (const auto& c : cases) {
    IncLineRec r;
    StoreIncLine(r, c.Line);
    EXPECT_EQ(IsPseudo(r.Word(1)), c.Code) << c.Line;
  }
}

// CR LF, lone LF and lone CR each end a line, and a last line without an ending is kept. An ending
// right before end of file adds no empty line. A 0x1A byte ends the text wherever it stands,
// dropping the rest of its line too. The bytes are decoded as code page 950, and a missing file
// makes ReadIncludeLines return false.
TEST(IncludeText, LineEndsEndOfFileMarkAndCodePage950) {
  QTemporaryDir dir;
  const QString path = dir.filePath("T.INC");
  // "中文" in code page 950 is A4 A4 A4 E5.
  const QString Chinese = QString::fromUtf8("中文");
  const struct {
    const char* Name;
    QByteArray Bytes;
    QStringList Lines;
  } Cases[] = {
      {"CR LF and LF", QByteArray("a\r\nb\n\xA4\xA4\xA4\xE5\r\n\r\nlast"), {"a", "b", Chinese, "", "last"}},
      {"lone CR", QByteArray("a\rb\r\r\xA4\xA4\xA4\xE5\r"), {"a", "b", "", Chinese}},
      {"Ctrl-Z at the end", QByteArray("1 2 4 8\r\n\x1A"), {"1 2 4 8"}},
      {"Ctrl-Z inside a line", QByteArray("ab\x1A" "cd\r\nef\r\n"), {"ab"}},
      {"Ctrl-Z first", QByteArray("\x1A" "ab\r\ncd\r\n"), {}},
      {"empty", QByteArray(), {}},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    WriteFile(path, C.Bytes);
    QStringList lines;
    ASSERT_TRUE(ReadIncludeLines(path, lines));
    EXPECT_EQ(lines, C.Lines);
  }
  QStringList lines;
  EXPECT_FALSE(ReadIncludeLines(dir.filePath("missing.inc"), lines));
}

// Only a null QByteArray skips writing the file; QByteArray("") is not null and would still create
// an empty LuSel.INC.
struct ChipListCase {
  const char* Name;
  QByteArray Content;  // empty: no LuSel.INC
  QStringList Entries;
};

class ChipList : public ::testing::TestWithParam<ChipListCase> {};

TEST_P(ChipList, EntriesFromLuSel) {
  const ChipListCase c = GetParam();
  QTemporaryDir dir;
  if (!c.Content.isNull()) WriteFile(dir.filePath("LuSel.INC"), c.Content);
  EXPECT_EQ(ReadChipList(dir.path() + "/"), c.Entries);
}

// Traced: with no file, four built-in entries come back, and a blank or ';' first line gives an
// empty list. Otherwise each entry is word 2 and word 3 joined by two blanks, with words after the
// third ignored and a missing third leaving the two blanks. Text is upper-cased. Reading stops at
// the line whose first word is "AB", so the good line after it is dropped.
INSTANTIATE_TEST_SUITE_P(
    Cases, ChipList,
    ::testing::Values(
        ChipListCase{"Missing", QByteArray(),
                     {"52R60 (16k)", "52T60  (8k)", "52T50  (4k)", "52T40  (2k)"}},
        ChipListCase{"BlankFirstLine", QByteArray("\r\nA.INC CHIP (2K)\r\n"), {}},
        ChipListCase{"CommentFirstLine", QByteArray("; chips\nA.INC CHIP (2K)\n"), {}},
        ChipListCase{"ThreeWordsAndMore", QByteArray("A.INC CHIPA (2K) extra\nB.INC CHIPB (4K)"),
                     {"CHIPA  (2K)", "CHIPB  (4K)"}},
        ChipListCase{"TwoWords", QByteArray("A.INC CHIPA\n"), {"CHIPA  "}},
        ChipListCase{"LoneCrLineEnds", QByteArray("A.INC CHIPA (2K)\rB.INC CHIPB (4K)\r"),
                     {"CHIPA  (2K)", "CHIPB  (4K)"}},
        ChipListCase{"LowerCase", QByteArray("a.inc chipa (2k)\n"), {"CHIPA  (2K)"}},
        ChipListCase{"StopsAtShortWord", QByteArray("A.INC X (1K)\nAB Y (2K)\nC.INC Z (3K)\n"),
                     {"X  (1K)"}}),
    [](const auto& Info) { return std::string(Info.param.Name); });

// The name is matched without regard to case, but the path comes back spelled as on disk. An empty
// name gives an empty result, and so does one that leaves the folder through ".." and comes back
// in. SetIncludeDir appends INCLUDE/ whether or not the path ends in a slash.
TEST(IncludeFolder, FindsNamesCaseInsensitivelyAndStaysInside) {
  QTemporaryDir dir;
  WriteFile(dir.filePath("lu2957.inc"), "x");
  WriteFile(dir.filePath("LuSel.INC"), "x");
  const QString d = dir.path() + "/";
  EXPECT_EQ(FindIncludeFile(d, "LU2957.INC"), dir.filePath("lu2957.inc"));
  EXPECT_EQ(FindIncludeFile(d, "LUSEL.INC"), dir.filePath("LuSel.INC"));
  EXPECT_TRUE(FindIncludeFile(d, "").isEmpty());
  EXPECT_TRUE(FindIncludeFile(d, "../" + QFileInfo(dir.path()).fileName() + "/LUSEL.INC").isEmpty());

  SetIncludeDir("/opt/lu");
  EXPECT_EQ(IncludeDir, "/opt/lu/INCLUDE/");
  SetIncludeDir("/opt/lu/");
  EXPECT_EQ(IncludeDir, "/opt/lu/INCLUDE/");
}

}  // namespace
