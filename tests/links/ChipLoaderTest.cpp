/*
 * Checks how LoadChipDescription turns a chip folder into the program's global chip state: field
 * records, register lists and grids, RAM masks, selectors, window flags and view state.
 * ResetChipState restores that state around each test, and the ChipLoad fixture writes a two-chip
 * LuSel.INC into a temporary folder before a test writes the description it loads. Loads within
 * one test are not reset between each other, which several tests use to show what a later load
 * keeps. The last two tests load the repository's sample INCLUDE folder.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "links/Board.h"
#include "links/ChipLoader.h"
#include "links/ChipModel.h"
#include "links/ChipTables.h"
#include "links/IncludeFile.h"
#include "links/RegFields.h"
#include "links/RegLists.h"
#include "tests/common/TestSupport.h"

namespace {

// Restores each global the loader writes. The field-list macros expand to one reset per ADC, OP
// and CMP field, so a field added to those lists is reset here as well.
void ResetChipState() {
  ResetLinkState();
  Chip = ChipModel{};
  RamMask.fill(0);
  RamLast.fill(0);
  ProductName.clear();
  RamBank = 0;
  RegPage = 0;
  CfgSwitch3 = false;
  PhotoChecked = false;
  OpVddaNames = {};
  CmpVddaNames = {};
// Token pasting names each field: LU_RESET_ADC(PGA) expands to AdcPGA = TRegField{};
#define LU_RESET(K) K = TRegField{};
#define LU_RESET_ADC(K) LU_RESET(Adc##K)
#define LU_RESET_OP(K) LU_RESET(Op##K)
#define LU_RESET_CMP(K) LU_RESET(Cmp##K)
  LU_ADC_FIELDS(LU_RESET_ADC)
  LU_OP_FIELDS(LU_RESET_OP)
  LU_CMP_FIELDS(LU_RESET_CMP)
#undef LU_RESET_ADC
#undef LU_RESET_OP
#undef LU_RESET_CMP
#undef LU_RESET
  FreeRegLists();
  CreateRegLists();
}

// A chip folder in a temporary directory: LuSel.INC names A.INC (index 0) and B.INC (index 1).
class ChipLoad : public ::testing::Test {
 protected:
  // The list names a.inc in lower case while Load writes A.INC, so each successful load at index 0
  // shows that the name is matched regardless of case.
  void SetUp() override {
    ResetChipState();
    Write("LuSel.INC", "a.inc CHIPA (1K)\r\nB.INC CHIPB (2K)\r\n");
  }
  void TearDown() override { ResetChipState(); }

  // ASSERT_TRUE in a void helper returns from this helper only; the test goes on, and its load
  // then fails for want of the file.
  void Write(const QString& Name, const QByteArray& Text) {
    QFile f(dir.filePath(Name));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(Text);
  }
  // Writes the description of chip 0 and loads it.
  bool Load(const QByteArray& Text, int Index = 0) {
    Write(Index == 0 ? "A.INC" : "B.INC", Text);
    return LoadChipDescription(Dir(), Index);
  }
  QString Dir() const { return dir.path() + "/"; }

  QTemporaryDir dir;
};

// A data line may hold fewer numbers than its table has entries: the PGA numbers 1 2 4 8 fill
// eight gains as 1 2 4 8 8 8 8 8. A gain read as 0, or as 100H, is stored as 1. A lone CR line end
// and a closing 1AH byte read like CR LF.
TEST_F(ChipLoad, NumbersCarryOverFromTheLastNumberRead) {
  struct {
    const char* Text;
    std::function<void()> Check;
  } cases[] = {
      {"#PGAINDEX\n1 2 4 8\n",
       [] { EXPECT_EQ(PgaGain, (std::array<uint8_t, 8>{1, 2, 4, 8, 8, 8, 8, 8})); }},
      {"#GAININDEX\n0 3\n", [] { EXPECT_EQ(AdGain, (std::array<uint8_t, 4>{1, 3, 3, 3})); }},
      {"#GAININDEX\nX\n", [] { EXPECT_EQ(AdGain, (std::array<uint8_t, 4>{1, 1, 1, 1})); }},
      {"#GAININDEX\n100H\n", [] { EXPECT_EQ(AdGain[0], 1); }},  // never a zero gain
      // Lone CR line ends, and the end-of-file mark that ends the file (no data line).
      {"#GAININDEX\r1 2 4 8\r\x1A", [] { EXPECT_EQ(AdGain, (std::array<uint8_t, 4>{1, 2, 4, 8})); }},
      {"#GAININDEX\r\n1 2 4 8\r\n\x1A\r\n", [] { EXPECT_EQ(AdGain, (std::array<uint8_t, 4>{1, 2, 4, 8})); }},
      {"#REG0\n10H 0F\n", [] { EXPECT_EQ(Reg0Hi, 0x10); }},
      {"#SBMADDR\n200\n#REG1\nX Y\n", [] { EXPECT_EQ(Reg1Lo, 115); EXPECT_EQ(Reg1Hi, 115); }},
      {"#STACK\n2\n#REG1\nQ\n", [] { EXPECT_EQ(Reg1Lo, 4); }},
      {"#ID\n77\n#COMPILER\n99\n#REG0\n#\n", [] { EXPECT_EQ(Reg0Lo, 77); }},
  };
  // Cases load one after another into A.INC with no reset between them.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Text);
    ASSERT_TRUE(Load(c.Text));
    c.Check();
  }
}

// Bit names run from bit 7 down to bit 0, and '-' marks a bit the register lacks: '- b6 b5 b4 b3
// b2 b1 -' gives mask 7EH, and eight names give FFH. RamLast[5] is set first to show that the load
// clears it.
TEST_F(ChipLoad, BitRegistersMarkTheirImplementedBits) {
  RamLast[5] = 0x33;
  ASSERT_TRUE(Load("#REGBIT\n5 ctl - b6 b5 b4 b3 b2 b1 -\n#REGBIT2\n6 st a b c d e f g h\n"));
  EXPECT_EQ(RamMask[5], 0x7E);
  EXPECT_EQ(RamMask[6], 0xFF);
  EXPECT_EQ(RamLast[5], 0);
  ASSERT_EQ(RegBitList->Count(), 2);
  const TCRREGBit* r = RegBitList->Get(0);
  // Names are stored in upper case: ctl becomes CTL.
  EXPECT_EQ(r->Name, "CTL");
  EXPECT_EQ(r->Bits[0].Name, "-");
  EXPECT_EQ(r->Bits[1].Name, "B6");
  // #REGBIT counts on page 0 and #REGBIT2 on page 2, so those two pages hold one register each and
  // are the ones shown.
  EXPECT_EQ(RegBitCount, (std::array<uint16_t, 4>{1, 0, 1, 0}));
  EXPECT_EQ(Chip.PageShown, (std::array<bool, 4>{true, false, true, false}));

  // 7E reads the same from either end; a register lacking bit 7 only does not.
  ASSERT_TRUE(Load("#REGBIT\n7 top - b6 b5 b4 b3 b2 b1 b0\n"));
  // With bit 7 '-' and bits 6..0 named, the mask is 7FH; reading the names in the other order
  // would give FEH.
  EXPECT_EQ(RamMask[7], 0x7F);
}

// The addresses are written as decimal 32 to 41. The last line hits 40 again, R8's address, and
// its mask 40 replaces R8's 0FH. Names fill nine columns per band of two rows: R0..R8 go in row 0,
// R9 and LAST in row 2, so eleven names make four rows.
TEST_F(ChipLoad, ByteGridRowsAndMasks) {
  QByteArray text = "#REGBYTE\n";
  for (int i = 0; i < 10; ++i) text += QByteArray::number(0x20 + i) + " R" + QByteArray::number(i) + " 0FH\n";
  text += "40 LAST 0F\n";  // 0F is no number: the mask is the last number read, 40
  // Eight rows beforehand show that the row count is set anew, not kept.
  Chip.SByteReg.SetRows(8);
  ASSERT_TRUE(Load(text));
  EXPECT_EQ(RegByteCount, 11);
  EXPECT_EQ(Chip.SByteReg.Rows, 4);
  EXPECT_EQ(Chip.SByteReg.Columns, 9);
  EXPECT_EQ(Chip.SByteReg.Cell(0, 0), "R0");
  EXPECT_EQ(Chip.SByteReg.Cell(8, 0), "R8");
  EXPECT_EQ(Chip.SByteReg.Cell(0, 2), "R9");
  EXPECT_EQ(Chip.SByteReg.Cell(1, 2), "LAST");
  EXPECT_EQ(RamMask[32], 0x0F);  // addresses 32..41, decimal
  EXPECT_EQ(RamMask[40], 40);
}

TEST_F(ChipLoad, WordRegisterIsNamedByItsKey) {
  // A #REGWORD line gives the high address, name, low address, an unchecked number and two masks,
  // so TMR at 1AH/1BH gets key 1A1BH. #REGWORDSTR picks a register by that key, so 1C01H names
  // BIN, whose low address 1B is read as binary 1.
  ASSERT_TRUE(Load("#REGWORD\n1AH TMR 1BH 0 0FH 0F0H\n1CH BIN 1B 0 FFH FFH\n"
                   "#REGWORDSTR\n1A1BH\n;Timer period\n1C01H\n;Pair with a binary low address\n"));
  ASSERT_EQ(RegWordList->Count(), 2);
  EXPECT_EQ(RegWordList->Key(0), 0x1A1B);
  EXPECT_EQ(RegWordList->Get(0)->Desc, "Timer period");
  EXPECT_EQ(RegWordList->Get(1)->AddrL, 1);  // 1B is the binary number 1
  EXPECT_EQ(RegWordList->Get(1)->Desc, "Pair with a binary low address");
  EXPECT_EQ(RamMask[0x1A], 0x0F);
  EXPECT_EQ(RamMask[0x1B], 0xF0);
  EXPECT_EQ(Chip.SWordReg.Cell(0, 0), "TMR");
  EXPECT_EQ(Chip.SWordReg.Cell(1, 0), "BIN");
}

// In #REGBITSTR, the first comment after a register number describes the register and the next
// eight describe bits 7 down to 0, so Bits[0] holds b7. In #REGBYTESTR, each further comment
// replaces the current description, and 77, which names no register, leaves B1 current.
TEST_F(ChipLoad, DescriptionSections) {
  ASSERT_TRUE(Load("#REGBIT\n3 ST a b c d e f g h\n#REGBYTE\n8 B1 FFH\n9 B2 FFH\n"
                   "#REGBITSTR\n;before any register: ignored\n3\n;Status Reg\n"
                   ";b7\n;b6\n;b5\n;b4\n;b3\n;b2\n;b1\n;b0 Last\n;tenth\n"
                   "#REGBYTESTR\n8\n;first\n;Second Text\n77\n;still B1\n9\n\n x\n;for B2\n"));
  const TCRREGBit* bit = RegBitList->Get(0);
  ASSERT_NE(bit, nullptr);
  EXPECT_EQ(bit->Desc, "Status Reg");
  EXPECT_EQ(bit->Bits[0].Desc, "b7");
  EXPECT_EQ(bit->Bits[7].Desc, "b0 Last");
  ASSERT_EQ(RegByteList->Count(), 2);
  EXPECT_EQ(RegByteList->Get(0)->Desc, "still B1");  // 77 names no register
  EXPECT_EQ(RegByteList->Get(1)->Desc, "for B2");    // lines without a comment are ignored

  // A new "#REGBIT" empties the list and forgets its current register.
  ASSERT_TRUE(Load("#REGBIT\n#REGBITSTR\n;orphan\n"));
  EXPECT_EQ(RegBitList->Count(), 0);
}

// An #ADC0S line is address, key, width and shift: CH is one bit at bit 1 of 01H. #FLUKE does not
// end the section, so PGA under it is still an ADC field. INX with width 3 gets at most four
// buttons; width 1 gives two, INX00 and INX01.
TEST_F(ChipLoad, BlockFieldsAndEnabledControls) {
  ASSERT_TRUE(Load("#ADC0S\n01H CH 1 1\n01H REFOS 0 0\n02H INX 3 4\n10H ADCOH 5 6\n"
                   "03H NOSUCH 1 1\n#FLUKE\n02H PGA 3 0\n"));
  EXPECT_EQ(AdcCH.Addr, 1);
  EXPECT_EQ(AdcCH.Width, 1);
  EXPECT_EQ(AdcCH.Shift, 1);
  EXPECT_EQ(AdcCH.Defined, 1);
  EXPECT_EQ(AdcADCOH.Addr, 0x10);
  EXPECT_EQ(AdcADCOH.Width, 0);  // result bytes: address only
  EXPECT_EQ(AdcADCOH.Defined, 1);
  EXPECT_EQ(AdcPGA.Addr, 2);  // a flag line leaves the section current
  const std::set<QString> want{"PVINP1", "PVINN1", "PVINP2", "PVINN2", "INX00", "INX01",
                               "INX10",  "INX11",  "TXINX",  "TXPGAGNS"};
  EXPECT_EQ(Chip.Enabled, want);  // no PREFOS (width 0); INX never past its four buttons
  EXPECT_TRUE(HasAdcSection);

  // Cleared so that the set afterwards shows only what the second load enables.
  Chip.Enabled.clear();
  ASSERT_TRUE(Load("#ADC0S\n00H INX 1 4\n"));
  EXPECT_EQ(Chip.Enabled, (std::set<QString>{"INX00", "INX01", "TXINX"}));
}

// A shift past bit 7 is loaded as written; the field then has no bits in its byte.
TEST_F(ChipLoad, FieldShiftedPastItsByteIsLoadedAndReadsNothing) {
  // Shift 300 is kept in eight bits: 300 is 12CH, so 2CH, 44, remains. Past bit 7 a one-bit mask
  // is empty, and reads give 0 even from an FFH byte.
  ASSERT_TRUE(Load("#ADC0S\n00H CH 1 40\n00H TS 1 9\n00H SDOH 1 300\n"));
  SetImageByte(0, 0xFF);
  const struct {
    TRegField* Field;
    uint8_t Shift;
  } cases[] = {{&AdcCH, 40}, {&AdcTS, 9}, {&AdcSDOH, 44}};  // 300 keeps its low 8 bits
  for (const auto& c : cases) {
    EXPECT_EQ(c.Field->Width, 1);
    EXPECT_EQ(c.Field->Shift, c.Shift);
    EXPECT_EQ(c.Field->Defined, 1);
    EXPECT_EQ(c.Field->Read(), 0);
  }
  EXPECT_TRUE(Chip.Enabled.count("PVINP1"));  // its width still enables its controls
}

// Captions follow width and shift: OP0N's five captions on three bits give codes 000 to 100, and
// captions are upper-cased. A lone '-' leaves a position out, as with CPIH's code 01, while '--'
// keeps it as Float. A level name is cut to eight characters, so LEVEL1234 becomes LEVEL123.
TEST_F(ChipLoad, PositionSelectorsAndComparatorCaptions) {
  ASSERT_TRUE(Load("#OP0S\n20H OP0N 3 1 a b c d e\n21H VDDAX 2 0 LEVEL1234 2V 3V\n"
                   "#CMP0S\n23H CPIH 2 0 PT10 - VREF --\n24H PTMX PT1mode 1 5\n22H CPOIF 1 1\n"));
  const ChipSelector& n = Chip.OP0N;
  EXPECT_TRUE(n.Loaded);
  EXPECT_EQ(n.Codes, (QStringList{"000", "001", "010", "011", "100"}));
  EXPECT_EQ(n.Selected, 0);
  EXPECT_EQ(n.Exists, (std::array<bool, 8>{true, true, true, true, true, false, false, false}));
  EXPECT_EQ(n.Caption[4], "E");
  EXPECT_EQ(OpVddaNames, (std::array<QString, 4>{"LEVEL123", "2V", "3V", ""}));
  EXPECT_TRUE(Chip.Enabled.count("TXVDDA"));

  const ChipSelector& h = Chip.CPIH;
  EXPECT_EQ(h.Codes, (QStringList{"00", "10", "11"}));
  EXPECT_FALSE(h.Exists[1]);
  EXPECT_EQ(h.Caption[3], "Float");
  EXPECT_FALSE(Chip.OP0P.Loaded);  // not in this description
  EXPECT_EQ(Chip.PpmxCaption, "PT1MODE");
  EXPECT_EQ(CmpPTMX.Width, 1);
  EXPECT_EQ(CmpPTMX.Shift, 5);
  EXPECT_TRUE(Chip.Enabled.count("PPMX"));
  EXPECT_TRUE(Chip.DrawCpoifOff);
}

// Member pointers let one loop check all six flags: only the loaded keyword's flag may be on, so a
// load also clears the previous load's flag.
TEST_F(ChipLoad, FlagKeywordsShowTheirGroups) {
  using F = bool ChipModel::*;
  const std::pair<const char*, F> flags[] = {
      {"#FLUKE", &ChipModel::ShowFluke},     {"#POWER", &ChipModel::ShowPower},
      {"#ENOB", &ChipModel::ShowEnob},       {"#CONTINUE", &ChipModel::ShowContinue},
      {"#CHAMBER", &ChipModel::ShowChamber}, {"#REGISTERTEST", &ChipModel::ShowRegisterTest},
  };
  for (const auto& [keyword, shown] : flags) {
    SCOPED_TRACE(keyword);
    ASSERT_TRUE(Load(QByteArray(keyword) + "\n"));
    for (const auto& [other, flag] : flags) EXPECT_EQ(Chip.*flag, flag == shown) << other;
  }
}

// The good load sets bank 2, a PGA gain and ShowEnob. Each failing load then marks the photo check
// done and clears ShowEnob and the gains, while the surviving bank range shows that the rest was
// not reset.
TEST_F(ChipLoad, MissingFilesAndBadIndexesLoadNothing) {
  ASSERT_TRUE(Load("#RAMBANK2\n200H 2FFH\n#PGAINDEX\n2\n#ENOB\n"));
  ASSERT_TRUE(Chip.ShowEnob);
  struct {
    const char* Why;
    int Index;
    bool RemoveList;
  } cases[] = {
      {"description file missing", 1, false},
      {"negative index", -1, false},
      {"index beyond the chip list", 2, false},
      {"huge index", 65535, false},
      {"chip list missing", 0, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Why);
    // The missing-list case comes last, because it deletes LuSel.INC and any case after it would
    // fail on that instead of on its own cause.
    if (c.RemoveList) QFile::remove(dir.filePath("LuSel.INC"));
    PhotoChecked = false;
    Chip.ShowEnob = true;
    EXPECT_FALSE(LoadChipDescription(Dir(), c.Index));
    EXPECT_TRUE(PhotoChecked);
    EXPECT_FALSE(Chip.ShowEnob);
    EXPECT_EQ(PgaGain[0], 1);
    EXPECT_EQ(RamMask[0x200], 0);
    EXPECT_EQ(RamBankRange[2].Hi, 0x2FF);  // the resets after the file check did not run
    EXPECT_TRUE(Chip.BankShown[2]);
  }
}

// The chip index names line index + 1 of the chip list, also below a line that ends the
// options window's list.
TEST_F(ChipLoad, TheIndexReadsItsLineWhateverTheListShowed) {
  Write("A.INC", "#PRODUCT\nCHIPA\n");
  Write("B.INC", "#PRODUCT\nCHIPB\n");
  const struct {
    const char* List;
    int Index;
    const char* Product;  // nullptr: nothing loads
  } cases[] = {
      {"A.INC CHIPA (1K)\n; a comment ends the list\nB.INC CHIPB (2K)\n", 2, "CHIPB"},
      {"A.INC CHIPA (1K)\n\nB.INC CHIPB (2K)\n", 2, "CHIPB"},
      {"A.INC CHIPA (1K)\nAB short\nB.INC CHIPB (2K)\n", 2, "CHIPB"},
      {"A.INC CHIPA (1K)\n; a comment ends the list\nB.INC CHIPB (2K)\n", 1, nullptr},
      {"A.INC CHIPA (1K)\n; a comment ends the list\nB.INC CHIPB (2K)\n", 3, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.List) + " #" + std::to_string(c.Index));
    Write("LuSel.INC", c.List);
    ProductName.clear();
    EXPECT_EQ(ReadChipList(Dir()).size(), 1);
    EXPECT_EQ(LoadChipDescription(Dir(), c.Index), c.Product != nullptr);
    EXPECT_EQ(ProductName, c.Product ? QString(c.Product) : QString());
  }
}

// #PRODUCT upper-cases the name, 52t40 to 52T40, builds the register caption from it and switches
// to special framing. Later loads, with no product or with another one, keep that framing.
TEST_F(ChipLoad, ProductSwitchesToSpecialFramingAndItStays) {
  Board.Interface = LinkBridge;
  ASSERT_TRUE(Load("#PRODUCT\n52t40\n"));
  EXPECT_EQ(ProductName, "52T40");
  EXPECT_EQ(Chip.RegCaption, "52T40Register");
  EXPECT_EQ(Board.Interface, LinkSpecial);
  ASSERT_TRUE(Load("#REG0\n0 1\n", 1));  // another chip, no product
  EXPECT_EQ(ProductName, "52T40");
  EXPECT_EQ(Board.Interface, LinkSpecial);
  ASSERT_TRUE(Load("#PRODUCT\nLU2957\n", 1));
  EXPECT_EQ(Board.Interface, LinkSpecial);  // only a caller sets the bridge kind again
}

TEST_F(ChipLoad, AddressesStayInsideTheImage) {
  // Addresses past 3FFH are refused: the bank up to FFFFH marks only 3F0H..3FFH, and the registers
  // at 400H, 1000H and FFFFH are dropped, leaving only OK in the lists and no byte grid.
  ASSERT_TRUE(Load("#RAMBANK4\n3F0H 0FFFFH\n#REGBIT\n400H HI a b c d e f g h\n3FFH OK a b c d e f g h\n"
                   "#REGBYTE\n1000H FAR FFH\n#REGWORD\n0FFFFH W 1 0 FFH FFH\n"));
  EXPECT_EQ(RamMask[0x3F0], 0xFF);
  EXPECT_EQ(RamMask[0x3FF], 0xFF);
  EXPECT_TRUE(Chip.BankShown[4]);
  EXPECT_EQ(RegBitList->Count(), 1);
  EXPECT_EQ(RegBitCount[0], 1);
  EXPECT_EQ(RegByteList->Count(), 0);
  EXPECT_EQ(RegByteCount, 0);
  EXPECT_EQ(RegWordCount, 0);
  EXPECT_EQ(Chip.SByteReg.Rows, 0);
}

TEST_F(ChipLoad, ABankAloneMarksItsRangeFromFirstToLast) {
  struct {
    const char* Text;
    int Lo, Last;  // the last address marked
  } cases[] = {
      {"#RAMBANK2\n200H 2FFH\n", 0x200, 0x2FF},
      {"#RAMBANK4\n3F0H 0FFFFH\n", 0x3F0, 0x3FF},  // cut at the end of the image
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Text);
    ASSERT_TRUE(Load(c.Text));
    // Ranges include both ends: 200H..2FFH marks 200H and 2FFH, but not 1FFH or 300H.
    EXPECT_EQ(RamMask[c.Lo - 1], 0);
    EXPECT_EQ(RamMask[c.Lo], 0xFF);
    EXPECT_EQ(RamMask[c.Last], 0xFF);
    // Skipped where a range ends at the image's last byte, since Last + 1 would read past RamMask.
    if (c.Last + 1 < RamImageSize) {
      EXPECT_EQ(RamMask[c.Last + 1], 0);
    }
  }
}

// Of the 513 lines for addresses 0..512, the list takes 512 and refuses address 512, whose mask
// stays 0. The 512 stored names in nine columns make 57 bands of two rows: 2 * (511 / 9) + 2 =
// 114.
TEST_F(ChipLoad, FullListCountsOnlyWhatIsStored) {
  QByteArray text = "#REGBYTE\n";
  for (int i = 0; i < 513; ++i) text += QByteArray::number(i) + " R FFH\n";
  ASSERT_TRUE(Load(text));
  EXPECT_EQ(RegByteList->Count(), 512);
  EXPECT_EQ(RegByteCount, 512);
  EXPECT_EQ(RamMask[512], 0);  // the refused line leaves no trace
  EXPECT_EQ(Chip.SByteReg.Rows, 2 * (511 / 9) + 2);
}

// RamBank and RegPage fall back to 0 unless the new description shows that bank or page, and
// CfgSwitch3 is cleared unless #ADC0S is present. The first load shows page 1 but not bank 1, so
// both settings reset.
TEST_F(ChipLoad, ViewStateIsCheckedAfterTheLoad) {
  RamBank = 1;
  RegPage = 2;
  CfgSwitch3 = true;
  ASSERT_TRUE(Load("#RAMBANK1\n10H 10H\n#REGBIT1\n3 R a b c d e f g h\n"));
  EXPECT_EQ(RamBank, 0);
  EXPECT_FALSE(Chip.BankShown[1]);
  EXPECT_EQ(RamMask[0x10], 0);
  EXPECT_EQ(RegPage, 0);
  EXPECT_FALSE(CfgSwitch3);  // no "#ADC0S"

  RamBank = 1;
  RegPage = 1;
  CfgSwitch3 = true;
  ASSERT_TRUE(Load("#RAMBANK1\n100H 1FFH\n#REGBIT\n#REGBIT1\n3 R a b c d e f g h\n#ADC0S\n"));
  EXPECT_EQ(RamBank, 1);
  EXPECT_EQ(RegPage, 1);
  EXPECT_TRUE(CfgSwitch3);

  RegPage = 9;
  RamBank = 7;
  ASSERT_TRUE(Load(""));
  EXPECT_EQ(RegPage, 0);
  EXPECT_EQ(RamBank, 0);

  // The edges: the last page and bank stay when the description has them; one beyond does not.
  const char* lastOnes = "#RAMBANK4\n300H 3FFH\n#REGBIT3\n3 R a b c d e f g h\n";
  RegPage = 3;
  RamBank = 4;
  ASSERT_TRUE(Load(lastOnes));
  EXPECT_EQ(RegPage, 3);
  EXPECT_EQ(RamBank, 4);
  RegPage = 4;
  RamBank = 5;
  ASSERT_TRUE(Load(lastOnes));
  EXPECT_EQ(RegPage, 0);
  EXPECT_EQ(RamBank, 0);
}

// The second load, of B.INC, has a blank product line. The name stays CHIPX and the caption is
// rebuilt from it; the word list, its grid and PGA stay, the byte grid empties and the masks
// reset.
TEST_F(ChipLoad, WhatADescriptionLacksStaysFromTheLastLoad) {
  ASSERT_TRUE(Load("#PRODUCT\nCHIPX\n#REGWORD\n2 W 1 0 FFH FFH\n#ADC0S\n0 PGA 3 0\n"
                   "#REGBYTE\n5 B FFH\n"));
  Chip.RegCaption.clear();
  ASSERT_TRUE(Load("#PRODUCT\n\n", 1));  // a blank product line keeps the name
  EXPECT_EQ(ProductName, "CHIPX");
  EXPECT_EQ(Chip.RegCaption, "CHIPXRegister");
  EXPECT_EQ(RegWordList->Count(), 1);
  EXPECT_EQ(Chip.SWordReg.Cell(0, 0), "W");
  EXPECT_EQ(RegByteList->Count(), 1);  // no "#REGBYTE": the list stays ...
  EXPECT_EQ(Chip.SByteReg.Rows, 0);    // ... but the byte grid is emptied
  EXPECT_EQ(AdcPGA.Width, 3);
  EXPECT_EQ(RamMask[5], 0);

  // A new word list replaces the old names instead of sitting beside them.
  ASSERT_TRUE(Load("#REGWORD\n4 X 3 0 FFH FFH\n"));
  EXPECT_EQ(Chip.SWordReg.Cell(0, 0), "X");
  EXPECT_EQ(Chip.SWordReg.Cell(1, 0), "");
}

// The sample chip folder of the repository loads as the windows and the simulator expect.
TEST(SampleIncludeFiles, BridgeAndSpecialChips) {
  ResetChipState();
  // The folder is found from this source file's own path: two levels up, then INCLUDE.
  const QString dir = QFileInfo(QStringLiteral(__FILE__)).absoluteDir().filePath("../../INCLUDE") + "/";
  const QStringList chips = ReadChipList(dir);
  ASSERT_EQ(chips.size(), 2);
  EXPECT_EQ(chips[0], "LU2957  (ADC)");

  // The bridge is set first: the first sample chip keeps it, and the second switches to special
  // framing.
  Board.Interface = LinkBridge;
  ASSERT_TRUE(LoadChipDescription(dir, 0));
  EXPECT_EQ(ProductName, "LU2957");
  EXPECT_EQ(Board.Interface, LinkBridge);
  EXPECT_TRUE(HasAdcSection);
  EXPECT_EQ(AdcADCEN.Addr, 0);
  EXPECT_EQ(AdcPGA.Addr, 1);
  EXPECT_EQ(AdcPGA.Width, 3);
  EXPECT_EQ(AdcDCSET.Addr, 2);
  EXPECT_EQ(AdcADCOL.Addr, 0x12);
  EXPECT_EQ(PgaGain[7], 128);
  ASSERT_EQ(RegBitList->Count(), 3);
  EXPECT_EQ(RegBitList->Get(2)->Bits[7].Desc, "REFOS: 1.5V reference");
  ASSERT_NE(RegWordList->Get(0), nullptr);
  EXPECT_EQ(RegWordList->Get(0)->Desc, "Bridge register 1 (16 bits)");
  // Masks are written with a leading digit; "FFH" alone would not be a number.
  EXPECT_EQ(RamMask[0x10], 0xFF);
  EXPECT_EQ(RamMask[1], 0xFF);
  EXPECT_TRUE(Chip.ShowEnob && Chip.ShowContinue && Chip.ShowFluke && Chip.ShowPower &&
              Chip.ShowChamber && Chip.ShowRegisterTest);

  ASSERT_TRUE(LoadChipDescription(dir, 1));
  EXPECT_EQ(Board.Interface, LinkSpecial);
  EXPECT_TRUE(Chip.BankShown[0] && Chip.BankShown[1]);
  EXPECT_EQ(RegBitCount[1], 4);
  EXPECT_EQ(Chip.OP0N.Codes.size(), 4);
  EXPECT_EQ(Chip.CPIL.Caption[5], "Float");
  EXPECT_EQ(RamMask[0x0A], 0xFF);
  EXPECT_EQ(RamMask[0x13], 0xFF);
  ResetChipState();
}

// The shipped descriptions together use every keyword and give every field of the three
// block windows, every register page, both register grids and every RAM bank. Each field
// lies inside its byte, on bits its register implements, without sharing a bit with another
// field of its block; a VDDA level name leaves the label its own " V".
TEST(SampleIncludeFiles, TogetherTheyDescribeEveryWindow) {
  const QString dir = QFileInfo(QStringLiteral(__FILE__)).absoluteDir().filePath("../../INCLUDE") + "/";
  struct NamedField {
    const char* Block;
    const char* Key;
    TRegField* Field;
  };
// The macros build a table of block, key and field: LU_NAMED_ADC(PGA) becomes a NamedField of
// "ADC", "PGA" and &AdcPGA.
#define LU_NAMED_ADC(K) NamedField{"ADC", #K, &Adc##K},
#define LU_NAMED_OP(K) NamedField{"OP", #K, &Op##K},
#define LU_NAMED_CMP(K) NamedField{"CMP", #K, &Cmp##K},
  const std::vector<NamedField> fields{LU_ADC_FIELDS(LU_NAMED_ADC) LU_OP_FIELDS(LU_NAMED_OP)
                                           LU_CMP_FIELDS(LU_NAMED_CMP)};
#undef LU_NAMED_ADC
#undef LU_NAMED_OP
#undef LU_NAMED_CMP

  std::set<uint16_t> keywords;
  std::set<std::string> described;
  std::array<bool, 4> pages{};
  std::array<bool, 5> banks{};
  bool byteGrid = false, wordGrid = false, op0p = false, op0n = false, cpih = false, cpil = false;
  QStringList captions;

  QStringList list;
  ASSERT_TRUE(ReadIncludeLines(dir + "LuSel.INC", list));
  const QStringList chips = ReadChipList(dir);
  // Every line of the shipped list must be a chip, so index i reads line i.
  ASSERT_EQ(chips.size(), list.size());  // every line of the shipped list is a chip
  for (int i = 0; i < chips.size(); ++i) {
    SCOPED_TRACE(chips[i].toStdString());
    IncLineRec chipLine;
    StoreIncLine(chipLine, list[i]);
    QStringList lines;
    ASSERT_TRUE(ReadIncludeLines(FindIncludeFile(dir, chipLine.Word(1)), lines));
    for (const QString& line : lines) {
      IncLineRec r;
      StoreIncLine(r, line);
      // Keywords are gathered from the raw lines, independently of what the loader makes of them.
      if (IsPseudo(r.Word(1)) != KwNone) keywords.insert(IsPseudo(r.Word(1)));
    }

    // Reset before each chip, so Defined marks only the fields this chip's file gives.
    ResetChipState();
    ASSERT_TRUE(LoadChipDescription(dir, i));
    // Keyed by block and address: fields of one block may share a byte but not a bit; fields of
    // different blocks are not compared.
    std::map<std::pair<std::string, uint16_t>, uint8_t> used;  // (block, address) -> bits taken
    for (const NamedField& f : fields) {
      if (f.Field->Defined != 1) continue;
      const std::string name = std::string(f.Block) + ":" + f.Key;
      described.insert(name);
      if (f.Field->Width == 0) continue;  // the result bytes: an address only
      SCOPED_TRACE(name);
      // Width 3 at shift 5 ends at bit 7 and passes; at shift 6 it would spill out of the byte.
      EXPECT_LE(f.Field->Shift + f.Field->Width, 8);
      const uint8_t mask = f.Field->Mask();
      EXPECT_EQ(RamMask[f.Field->Addr] & mask, mask) << "bits the register does not implement";
      uint8_t& taken = used[{f.Block, f.Field->Addr}];
      EXPECT_EQ(taken & mask, 0) << "bits another field of the block has";
      taken |= mask;
    }
    // A level name ending in V would double the V that the label already has.
    for (const auto* names : {&OpVddaNames, &CmpVddaNames})
      for (const QString& n : *names) EXPECT_FALSE(n.endsWith(u'V')) << n.toStdString();
    for (int p = 0; p < 4; ++p) pages[p] = pages[p] || RegBitCount[p] > 0;
    for (int b = 0; b < 5; ++b) banks[b] = banks[b] || Chip.BankShown[b];
    byteGrid = byteGrid || RegByteCount > 0;
    wordGrid = wordGrid || RegWordCount > 0;
    op0p = op0p || Chip.OP0P.Loaded;
    op0n = op0n || Chip.OP0N.Loaded;
    cpih = cpih || Chip.CPIH.Loaded;
    cpil = cpil || Chip.CPIL.Loaded;
    captions << Chip.PpmxCaption << Chip.PtcxCaption << Chip.PdaxCaption;
  }
  // The keyword codes from KwProduct to KwRegisterTest form one run, and each code must appear.
  for (uint16_t k = KwProduct; k <= KwRegisterTest; ++k) EXPECT_TRUE(keywords.count(k)) << "keyword " << k;
  for (const NamedField& f : fields)
    EXPECT_TRUE(described.count(std::string(f.Block) + ":" + f.Key)) << f.Block << ":" << f.Key;
  EXPECT_EQ(pages, (std::array<bool, 4>{true, true, true, true}));
  EXPECT_EQ(banks, (std::array<bool, 5>{true, true, true, true, true}));
  EXPECT_TRUE(byteGrid && wordGrid && op0p && op0n && cpih && cpil);
  // Once the empty captions are dropped, exactly three remain across all the chips.
  captions.removeAll(QString());
  EXPECT_EQ(captions.size(), 3);
  ResetChipState();
}

}  // namespace
