/*
 * Reads the chip descriptions in the INCLUDE folder into the shared chip state: LuSel.INC lists
 * the chips, and the file named on the chosen chip's line is read line by line.
 * LoadChipDescription resets the lists, masks, ranges and flags, then hands every line to one
 * DescriptionReader. A section keyword line sets the section that the following data lines belong
 * to, and each data line fills register lists, RAM masks, bank ranges, field addresses and widths,
 * selectors, gains or names of enabled controls. After the last line, the shown bank and register
 * page go back to 0 when the chip has nothing there.
 */
#include "links/ChipLoader.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <functional>
#include <vector>

#include "links/Board.h"
#include "links/ChipModel.h"
#include "links/ChipTables.h"
#include "links/IncludeFile.h"
#include "links/LuText.h"
#include "links/RegFields.h"
#include "links/RegLists.h"

// Set by SetIncludeDir and read by the LoadChipDescription overload that takes no arguments.
QString IncludeDir;

// Adds the separator only when it is missing: "C:/Lu" and "C:/Lu/" both give "C:/Lu/INCLUDE/". An
// empty AppDir gives the relative "INCLUDE/".
void SetIncludeDir(const QString& AppDir) {
  QString Dir = AppDir;
  if (!Dir.isEmpty() && !Dir.endsWith(u'/')) Dir += u'/';
  IncludeDir = Dir + QStringLiteral("INCLUDE/");
}

// An exact match returns at once. Otherwise the first case-insensitive match in listing order
// wins. An empty name, or no match, returns an empty string, which callers take as "missing".
QString FindIncludeFile(const QString& Dir, const QString& Name) {
  if (Name.isEmpty()) return {};
  // Only names listed in Dir can match, so a name from a file never leaves the folder.
  const QString Wanted = Name.toUpper();
  const QStringList Entries = QDir(Dir).entryList(QDir::Files | QDir::Readable | QDir::Hidden);
  QString Found;
  for (const QString& E : Entries) {
    if (E == Name) return QDir(Dir).filePath(E);
    if (Found.isEmpty() && E.toUpper() == Wanted) Found = E;
  }
  return Found.isEmpty() ? QString() : QDir(Dir).filePath(Found);
}

namespace {

// The chip lines of LuSel.INC, tokenised, up to the line that ends the list.
// False when the file is missing.
bool ReadChipLines(const QString& Dir, std::vector<IncLineRec>& Chips) {
  // Cleared first, so a missing file also leaves no chips from an earlier call.
  Chips.clear();
  const QString Path = FindIncludeFile(Dir, QStringLiteral("LuSel.INC"));
  QStringList Lines;
  if (Path.isEmpty() || !ReadIncludeLines(Path, Lines)) return false;
  for (const QString& Line : Lines) {
    IncLineRec R;
    StoreIncLine(R, Line);
    // The list ends at the first line whose first word is shorter than 3 characters, such as a
    // blank line. Later lines are never listed.
    if (R.Word(1).size() < 3) break;
    Chips.push_back(R);
  }
  return true;
}

constexpr int ImageLast = RamImageSize - 1;

// Callers cast addresses to uint16_t before this check, so -1 arrives as 65535 and is rejected.
bool InImage(int32_t Addr) { return Addr >= 0 && Addr <= ImageLast; }

// One load's reading state.
class DescriptionReader {
 public:
  void Line(const QString& Raw);

 private:
  enum class Block { Adc, Op, Cmp };

  // ParseNumber stores into Num_, and the value returned is whatever Num_ then holds.
  int32_t Number(const QString& Word) {
    ParseNumber(Word, Num_);
    return Num_;
  }
  void DataLine(const IncLineRec& R, const QString& Raw);
  void Product(const IncLineRec& R);
  void RegBitLine(const IncLineRec& R, int Page);
  void RegByteLine(const IncLineRec& R);
  void RegWordLine(const IncLineRec& R);
  void DescLine(const IncLineRec& R, const QString& Raw);
  void FieldLine(const IncLineRec& R, Block B);
  void GainLine(const IncLineRec& R, uint8_t* Gain, int Entries);

  // Stays 0 until the first section keyword, so data lines before it are dropped in Line.
  uint16_t Section_ = 0;
  int32_t Num_ = 0;
  // Index of the register in the bit, byte or word list that description lines are attached to, or
  // -1 for none. Each is reset when its list is emptied, so an index into an older list is never
  // reused.
  int CurBit_ = -1, CurByte_ = -1, CurWord_ = -1;
  // Description lines taken so far for the current bit register: 0 means the next line is the
  // register's own text, and 1 to 8 mean bit descriptions.
  int BitDescCount_ = 0;
};

void DescriptionReader::Line(const QString& Raw) {
  IncLineRec R;
  StoreIncLine(R, Raw);
  const uint16_t Code = IsPseudo(R.Word(1));
  // Codes from KwProduct to KwGainIndex are section keywords. The line holds no data of its own,
  // so nothing else is read from it.
  if (Code >= KwProduct && Code <= KwGainIndex) {
    Section_ = Code;
    // Counts and grids follow their list, also when a file empties a list twice.
    if (Code == KwRegBit) {
      RegBitList->Clear();
      RegBitCount.fill(0);
      Chip.PageShown.fill(false);
      CurBit_ = -1;
    } else if (Code == KwRegByte) {
      RegByteList->Clear();
      RegByteCount = 0;
      Chip.SByteReg.Clear();
      CurByte_ = -1;
    } else if (Code == KwRegWord) {
      RegWordList->Clear();
      RegWordCount = 0;
      CurWord_ = -1;
    } else if (Code == KwAdc0S) {
      HasAdcSection = true;
    }
    return;
  }
  // These flags show optional windows. They do not change the section, so the data lines after
  // them still belong to the earlier section.
  switch (Code) {
    case KwFluke: Chip.ShowFluke = true; return;
    case KwPower: Chip.ShowPower = true; return;
    case KwEnob: Chip.ShowEnob = true; return;
    case KwContinue: Chip.ShowContinue = true; return;
    case KwChamber: Chip.ShowChamber = true; return;
    case KwRegisterTest: Chip.ShowRegisterTest = true; return;
    default: break;
  }
  if (Section_ != 0) DataLine(R, Raw);
}

void DescriptionReader::DataLine(const IncLineRec& R, const QString& Raw) {
  // Product and description sections take their lines before the token check, so they also see
  // lines with no tokens.
  if (Section_ == KwProduct) return Product(R);
  if (Section_ == KwRegBitStr || Section_ == KwRegByteStr || Section_ == KwRegWordStr)
    return DescLine(R, Raw);
  if (TokenCount(R) < 1) return;
  switch (Section_) {
    case KwReg0:
      Reg0Lo = static_cast<uint16_t>(Number(R.Word(1)));
      Reg0Hi = static_cast<uint16_t>(Number(R.Word(2)));
      break;
    case KwReg1:
      Reg1Lo = static_cast<uint16_t>(Number(R.Word(1)));
      Reg1Hi = static_cast<uint16_t>(Number(R.Word(2)));
      break;
    case KwRamBank0: case KwRamBank1: case KwRamBank2: case KwRamBank3: case KwRamBank4: {
      const int Bank = Section_ - KwRamBank0;
      AddrRange& Range = RamBankRange[Bank];
      Range.Lo = static_cast<uint16_t>(Number(R.Word(1)));
      Range.Hi = static_cast<uint16_t>(Number(R.Word(2)));
      // Only addresses inside the image are marked. For example, Lo 0x300 and Hi 0x4FF mark 0x300
      // to 0x3FF, and the bank is still shown.
      if (Range.Exists()) {
        // The image ends at 1023: the rest of a wider range has nothing to mark.
        for (int A = Range.Lo; A <= std::min<int>(Range.Hi, ImageLast); ++A) RamMask[A] = 0xFF;
        Chip.BankShown[Bank] = true;
      }
      break;
    }
    case KwRegBit: RegBitLine(R, 0); break;
    case KwRegBit1: RegBitLine(R, 1); break;
    case KwRegBit2: RegBitLine(R, 2); break;
    case KwRegBit3: RegBitLine(R, 3); break;
    case KwRegByte: RegByteLine(R); break;
    case KwRegWord: RegWordLine(R); break;
    case KwAdc0S: FieldLine(R, Block::Adc); break;
    case KwOp0S: FieldLine(R, Block::Op); break;
    case KwCmp0S: FieldLine(R, Block::Cmp); break;
    case KwPgaIndex: GainLine(R, PgaGain.data(), static_cast<int>(PgaGain.size())); break;
    case KwGainIndex: GainLine(R, AdGain.data(), static_cast<int>(AdGain.size())); break;
    case KwId: case KwRom: case KwSimic: Number(R.Word(1)); break;
    case KwStack: Num_ = std::max(Number(R.Word(1)), 4); break;
    case KwSbmAddr: Num_ = std::min(Number(R.Word(1)), 115); break;
    default: break;  // sections whose lines have no effect
  }
}

void DescriptionReader::Product(const IncLineRec& R) {
  // A product line without a name keeps the earlier ProductName, but still rebuilds the caption
  // from it.
  if (TokenCount(R) >= 1) ProductName = R.Word(1);
  Chip.RegCaption = ProductName + QStringLiteral("Register");
  // Choosing this product also changes the board's link kind in the shared Board record.
  if (ProductName == QStringLiteral("52T40")) Board.Interface = LinkSpecial;
}

void DescriptionReader::RegBitLine(const IncLineRec& R, int Page) {
  TCRREGBit Rec;
  // The cast comes before the image check: 70000 becomes 4464 and is then rejected as outside the
  // image.
  const int32_t Addr = Number(R.Word(1));
  Rec.Addr = static_cast<uint16_t>(Addr);
  Rec.Name = R.Word(2).left(15);
  for (int I = 0; I < 8; ++I) Rec.Bits[I].Name = R.Word(3 + I).left(15);
  // A register outside the image (or beyond a full list) is not stored and not counted.
  if (!InImage(Rec.Addr) || RegBitList->Count() >= RegListCapacity) return;
  // A bit named "-" is cleared from the mask, with the first name at bit 7. For example, names
  // "-", "A", "B", "-" and then four more give 0xFF with 0x80 and 0x10 cleared, which is 0x6F.
  uint8_t Mask = 0xFF;
  for (int I = 0; I < 8; ++I)
    if (Rec.Bits[I].Name == QStringLiteral("-")) Mask &= static_cast<uint8_t>(~(0x80 >> I));
  // The mask and RamLast are set before Add, so they stay set even when Add fails and the register
  // is not counted.
  RamMask[Rec.Addr] = Mask;
  RamLast[Rec.Addr] = 0;
  if (RegBitList->Add(Rec) != 0) return;
  ++RegBitCount[Page];
  Chip.PageShown[Page] = true;
}

void DescriptionReader::RegByteLine(const IncLineRec& R) {
  const uint16_t Addr = static_cast<uint16_t>(Number(R.Word(1)));
  // Word 2 is the register's name, which goes into the grid, and word 3 is its mask.
  const uint8_t Mask = static_cast<uint8_t>(Number(R.Word(3)));
  if (!InImage(Addr) || RegByteList->Count() >= RegListCapacity) return;
  const int N = RegByteCount;
  ChipGrid& G = Chip.SByteReg;
  // Nine names per row, each name row followed by a blank row. For example, the tenth register (N
  // = 9) grows the grid to 4 rows and goes to column 0, row 2.
  if (N % 9 == 0) G.SetRows(2 * (N / 9) + 2);
  for (int C = 0; C < 9; ++C) G.SetCell(C, G.Rows - 1, QString());
  // The cell is written before Add. If Add fails, the count stays the same and the next register
  // writes over this cell.
  G.SetCell(N % 9, 2 * (N / 9), R.Word(2));
  RamMask[Addr] = Mask;
  RamLast[Addr] = 0;
  TCRREGByte Rec;
  Rec.Addr = Addr;
  if (RegByteList->Add(Rec) == 0) ++RegByteCount;
}

void DescriptionReader::RegWordLine(const IncLineRec& R) {
  // Word layout: 1 high address, 2 name, 3 low address, 5 high mask, 6 low mask. Both addresses
  // must be inside the image, or the line is dropped.
  const uint16_t AddrH = static_cast<uint16_t>(Number(R.Word(1)));
  const uint16_t AddrL = static_cast<uint16_t>(Number(R.Word(3)));
  const uint8_t MaskH = static_cast<uint8_t>(Number(R.Word(5)));
  const uint8_t MaskL = static_cast<uint8_t>(Number(R.Word(6)));
  if (!InImage(AddrH) || !InImage(AddrL) || RegWordList->Count() >= RegListCapacity) return;
  const int N = RegWordCount;
  ChipGrid& G = Chip.SWordReg;
  // The previous chip's names would stay beside this chip's in the first row pair.
  if (N == 0) G.Clear();
  if (N % 9 == 0) G.SetRows(2 * (N / 9) + 2);
  for (int C = 0; C < 9; ++C) G.SetCell(C, G.Rows - 1, QString());
  G.SetCell(N % 9, 2 * (N / 9), R.Word(2));
  RamMask[AddrH] = MaskH;
  RamMask[AddrL] = MaskL;
  RamLast[AddrH] = 0;
  RamLast[AddrL] = 0;
  TCRREGWord Rec;
  Rec.AddrH = AddrH;
  Rec.AddrL = AddrL;
  if (RegWordList->Add(Rec) == 0) ++RegWordCount;
}

template <typename List>
int FindByKey(const List& L, int32_t Key) {
  for (int32_t I = 0; I < L.Count(); ++I)
    if (L.Key(I) == Key) return I;
  return -1;
}

void DescriptionReader::DescLine(const IncLineRec& R, const QString& Raw) {
  int32_t Key = 0;
  // A numeric first word selects the register with that key in this section's list. Text lines
  // that follow attach to that register.
  if (ParseNumber(R.Word(1), Key)) {
    Num_ = Key;
    int Found = -1;
    if (Section_ == KwRegBitStr) Found = FindByKey(*RegBitList, Key);
    else if (Section_ == KwRegByteStr) Found = FindByKey(*RegByteList, Key);
    else Found = FindByKey(*RegWordList, Key);
    // An unknown key keeps the previous selection, so its text goes to the register selected
    // before.
    if (Found < 0) return;
    if (Section_ == KwRegBitStr) {
      CurBit_ = Found;
      BitDescCount_ = 0;
    } else if (Section_ == KwRegByteStr) {
      CurByte_ = Found;
    } else {
      CurWord_ = Found;
    }
    return;
  }
  if (GetTokenText(R, 1).isEmpty()) return;
  // The text is the raw line without its first character.
  const QString Text = Raw.mid(1);
  if (Section_ == KwRegBitStr) {
    TCRREGBit* Reg = RegBitList->Get(CurBit_);
    if (!Reg) return;
    // The register's text comes first, then up to eight bit texts in order to Bits[0] to Bits[7].
    // The count stops at 9, so further lines are ignored until another register is selected.
    if (BitDescCount_ == 0) Reg->Desc = Text.left(160);
    else if (BitDescCount_ <= 8) Reg->Bits[BitDescCount_ - 1].Desc = Text.left(250);
    if (BitDescCount_ <= 8) ++BitDescCount_;
  } else if (Section_ == KwRegByteStr) {
    // Every text line overwrites the description, so the last line for a byte or word register is
    // the one kept.
    if (TCRREGByte* Reg = RegByteList->Get(CurByte_)) Reg->Desc = Text.left(160);
  } else {
    if (TCRREGWord* Reg = RegWordList->Get(CurWord_)) Reg->Desc = Text.left(160);
  }
}

void DescriptionReader::GainLine(const IncLineRec& R, uint8_t* Gain, int Entries) {
  for (int I = 0; I < Entries; ++I) {
    // Each entry takes its own word, with 0 turned into 1. For example, 0 gives 1, 256 casts to 0
    // and becomes 1, and 300 casts to 44.
    if (Number(R.Word(I + 1)) == 0) Num_ = 1;
    // A gain is a divisor downstream: its stored byte is never 0 (256 would cut to 0).
    const uint8_t G = static_cast<uint8_t>(Num_);
    Gain[I] = G == 0 ? 1 : G;
  }
}

// A selector's positions from a "#OP0S" or "#CMP0S" line; its list is enabled.
void Selector(const IncLineRec& R, ChipSelector& S, int Positions, bool Comparator, const QString& List) {
  // Codes are the position index in binary, padded to 2 bits for 4 positions and 3 otherwise. For
  // example, position 5 of 8 gives "101", and position 1 of 4 gives "01".
  const int Bits = Positions == 4 ? 2 : 3;
  S.Loaded = true;
  S.Positions = Positions;
  S.Codes.clear();
  S.Exists.fill(false);
  for (int I = 0; I < Positions; ++I) {
    const QString W = R.Word(5 + I);
    // Empty or "-" positions get no code, so Codes indices follow existing positions only. With
    // position 1 missing, Codes[1] is position 2. Captions of skipped positions are left as they
    // were.
    if (W.isEmpty() || W == QStringLiteral("-")) continue;
    S.Exists[I] = true;
    S.Caption[I] = (Comparator && W == QStringLiteral("--")) ? QStringLiteral("Float") : W;
    S.Codes << QString::number(I, 2).rightJustified(Bits, u'0');
  }
  // -1 when the line gave no position at all.
  S.Selected = S.Codes.isEmpty() ? -1 : 0;
  Chip.Enabled.insert(List);
}

// What a field line does beyond setting its field; it runs after Width and Shift are read.
using FieldAction = std::function<void(const IncLineRec& R, int32_t Width)>;

// What a field keyword of an "#ADC0S", "#OP0S" or "#CMP0S" line sets.
struct FieldKey {
  const char* Key;
  TRegField* Field;
  FieldAction Action;
  // Kind 0 reads width from word 3 and shift from word 4. Kind 2 reads caption from word 3, width
  // from word 4 and shift from word 5. Kind 1 sets only the address and passes width 0 to its
  // action.
  int Kind = 0;  // 0 width and shift; 1 address only; 2 caption, width, shift
};

// The controls a field enables in the windows, always or when its width is above 0.
FieldAction Enable(QStringList Names) {
  return [Names](const IncLineRec&, int32_t) {
    for (const QString& N : Names) Chip.Enabled.insert(N);
  };
}
FieldAction EnableIfWide(QStringList Names) {
  return [Names](const IncLineRec&, int32_t Width) {
    if (Width > 0)
      for (const QString& N : Names) Chip.Enabled.insert(N);
  };
}
FieldAction SelectorOf(ChipSelector& S, int Positions, bool Comparator, const char* List) {
  return [&S, Positions, Comparator, List](const IncLineRec& R, int32_t) {
    Selector(R, S, Positions, Comparator, QString::fromLatin1(List));
  };
}
// The panel is enabled and its caption taken from the line.
FieldAction CaptionOf(QString& Target, const char* Panel) {
  return [&Target, Panel](const IncLineRec& R, int32_t) {
    Chip.Enabled.insert(QString::fromLatin1(Panel));
    Target = R.Word(3);
  };
}
// The enabled list and the names of the four VDDA positions.
FieldAction VddaOf(std::array<QString, 4>& Names) {
  return [&Names](const IncLineRec& R, int32_t Width) {
    if (Width > 0) Chip.Enabled.insert(QStringLiteral("TXVDDA"));
    for (int I = 0; I < 4; ++I) Names[I] = R.Word(5 + I).left(8);
  };
}
const FieldAction None = [](const IncLineRec&, int32_t) {};

const std::vector<FieldKey>& AdcKeys() {
  // Built once, on the first call. The actions hold references to the global Chip members and
  // field globals, so every load writes to the same objects.
  static const std::vector<FieldKey> Keys{
      {"INOSC", &AdcINOSC, Enable({"PEXOSC"})},
      {"LDO", &AdcLDO, Enable({"TXLDO"})},
      {"ENLDO", &AdcENLDO, Enable({"ENLDO"})},
      {"REFOS", &AdcREFOS, EnableIfWide({"PREFOS"})},
      {"SDOH", &AdcSDOH, EnableIfWide({"PSDOH"})},
      {"CH", &AdcCH, EnableIfWide({"PVINP1", "PVINN1", "PVINP2", "PVINN2"})},
      {"TS", &AdcTS, Enable({"PTemp"})},
      {"DCSET", &AdcDCSET, EnableIfWide({"TXDCSET"})},
      {"INX", &AdcINX,
       [](const IncLineRec&, int32_t) {
         // Four buttons: a wider field still enables only those.
         static const char* const Buttons[4] = {"INX00", "INX01", "INX10", "INX11"};
         // Width 0 enables only INX00, and width 1 enables INX00 and INX01.
         const int Count = AdcINX.Width >= 2 ? 4 : (1 << AdcINX.Width);
         for (int I = 0; I < Count; ++I) Chip.Enabled.insert(QString::fromLatin1(Buttons[I]));
         Chip.Enabled.insert(QStringLiteral("TXINX"));
       }},
      {"ADGN", &AdcADGN, EnableIfWide({"TXADGN"})},
      {"PGA", &AdcPGA, EnableIfWide({"TXPGAGNS"})},
      {"FRB", &AdcFRB, Enable({"PFRb"})},
      {"OSR", &AdcOSR, Enable({"COMOSR"})},
      {"ENRB", &AdcENRB, Enable({"PENRB"})},
      {"ADCEN", &AdcADCEN, EnableIfWide({"PENADC"})},
      {"ADCOH", &AdcADCOH, None, 1},
      {"ADCOM", &AdcADCOM, None, 1},
      {"ADCOL", &AdcADCOL, None, 1},
      {"ADCIF", &AdcADCIF, None},
  };
  return Keys;
}

const std::vector<FieldKey>& OpKeys() {
  static const std::vector<FieldKey> Keys{
      {"OP0P", &OpOP0P, SelectorOf(Chip.OP0P, 4, false, "TXOP0P")},
      {"OP0N", &OpOP0N, SelectorOf(Chip.OP0N, 8, false, "TXOP0N")},
      {"ENOP", &OpENOP, EnableIfWide({"PENOP"})},
      {"OP0M", &OpOP0M, EnableIfWide({"TXOP0M"})},
      {"OP0IS", &OpOP0IS, EnableIfWide({"POP0IS"})},
      {"ENVDDA", &OpENVDDA, EnableIfWide({"PENVDDA"})},
      {"VDDAX", &OpVDDAX, VddaOf(OpVddaNames)},
  };
  return Keys;
}

const std::vector<FieldKey>& CmpKeys() {
  static const std::vector<FieldKey> Keys{
      {"CPIH", &CmpCPIH, SelectorOf(Chip.CPIH, 4, true, "TXCPIH")},
      {"CPIL", &CmpCPIL, SelectorOf(Chip.CPIL, 8, true, "TXCPIL")},
      {"ENCPA", &CmpENCPA, EnableIfWide({"PENCPA"})},
      {"CPIST", &CmpCPIST, EnableIfWide({"PCIST"})},
      {"CPIX", &CmpCPIX, EnableIfWide({"PCPIX"})},
      {"CPOIES", &CmpCPOIES, EnableIfWide({"PCPOEG"})},
      {"CPOX", &CmpCPOX, EnableIfWide({"PCPOX"})},
      {"CPOFR", &CmpCPOFR, EnableIfWide({"PCPOFR"})},
      {"CS1", &CmpCS1, EnableIfWide({"PCS1"})},
      {"CS2", &CmpCS2, EnableIfWide({"PCS2"})},
      {"CAPAT", &CmpCAPAT, EnableIfWide({"PCAPAT"})},
      {"CPVCS", &CmpCPVCS, None},
      {"CPVRS", &CmpCPVRS, None},
      {"PTMX", &CmpPTMX, CaptionOf(Chip.PpmxCaption, "PPMX"), 2},
      {"TRISCX", &CmpTRISCX, CaptionOf(Chip.PtcxCaption, "PTCX"), 2},
      {"PTDAX", &CmpPTDAX, CaptionOf(Chip.PdaxCaption, "PDAX"), 2},
      {"CPOIF", &CmpCPOIF, [](const IncLineRec&, int32_t) { Chip.DrawCpoifOff = true; }},
      {"ENVDDA", &CmpENVDDA, EnableIfWide({"PENVDDA"})},
      {"VDDAX", &CmpVDDAX, VddaOf(CmpVddaNames)},
      {"ENREF", &CmpENREF, EnableIfWide({"PREFO"})},
  };
  return Keys;
}

void DescriptionReader::FieldLine(const IncLineRec& R, Block B) {
  const int32_t Addr = Number(R.Word(1));
  const QString Key = R.Word(2);
  // A key not found in the block's table leaves the line without any effect.
  const std::vector<FieldKey>& Keys = B == Block::Adc ? AdcKeys() : B == Block::Op ? OpKeys() : CmpKeys();
  for (const FieldKey& E : Keys) {
    if (Key != QLatin1String(E.Key)) continue;
    E.Field->Addr = static_cast<uint16_t>(Addr);
    E.Field->Defined = 1;
    int32_t Width = 0;
    if (E.Kind != 1) {
      const int WidthWord = E.Kind == 2 ? 4 : 3;
      Width = Number(R.Word(WidthWord));
      // The action gets the full parsed width, but the field stores only its low byte: 260 is
      // stored as 4 while the action still sees 260.
      E.Field->Width = static_cast<uint8_t>(Width);
      E.Field->Shift = static_cast<uint8_t>(Number(R.Word(WidthWord + 1)));
    }
    E.Action(R, Width);
    return;
  }
}

}  // namespace

QStringList ReadChipList(const QString& Dir) {
  std::vector<IncLineRec> Chips;
  // Used when LuSel.INC is missing or unreadable.
  if (!ReadChipLines(Dir, Chips))
    return {QStringLiteral("52R60 (16k)"), QStringLiteral("52T60  (8k)"),
            QStringLiteral("52T50  (4k)"), QStringLiteral("52T40  (2k)")};
  QStringList Entries;
  // Each entry is word 2, two spaces, then word 3 of a chip line.
  for (const IncLineRec& R : Chips) Entries << R.Word(2) + QStringLiteral("  ") + R.Word(3);
  return Entries;
}

bool LoadChipDescription(const QString& Dir, int ChipIndex) {
  // These resets happen before the chip list is opened, so they also take effect when the load
  // then fails: masks are cleared and gains become 1.
  CreateRegLists();
  PhotoChecked = true;
  Chip.AnyLoad = true;
  Chip.ShowFluke = Chip.ShowPower = Chip.ShowEnob = false;
  Chip.ShowContinue = Chip.ShowChamber = Chip.ShowRegisterTest = false;
  Chip.DrawCpoifOff = false;
  PgaGain.fill(1);
  AdGain.fill(1);
  RamMask.fill(0);

  // Line ChipIndex + 1 of the chip list, whatever the options window's list stopped at;
  // a line beyond the end is empty and names no file.
  const QString ListPath = FindIncludeFile(Dir, QStringLiteral("LuSel.INC"));
  QStringList Lines;
  // A negative index fails the load, with only the earlier resets applied.
  if (ListPath.isEmpty() || !ReadIncludeLines(ListPath, Lines) || ChipIndex < 0) return false;
  IncLineRec Chosen;
  StoreIncLine(Chosen, ChipIndex < Lines.size() ? Lines[ChipIndex] : QString());
  const QString Path = FindIncludeFile(Dir, Chosen.Word(1));
  if (Path.isEmpty() || !ReadIncludeLines(Path, Lines)) return false;

  // From here on, the ranges, counts and grids are cleared only because the description file was
  // actually read. A failed load keeps the previous chip's values.
  Chip.DescriptionRead = true;
  Reg0Lo = Reg0Hi = Reg1Lo = Reg1Hi = 0;
  RamBankRange.fill(AddrRange{});
  RegBitCount.fill(0);
  RegByteCount = RegWordCount = 0;
  Chip.BankShown.fill(false);
  Chip.PageShown.fill(false);
  Chip.SByteReg.Clear();
  HasAdcSection = false;

  DescriptionReader Reader;
  for (const QString& Line : Lines) Reader.Line(Line);

  // A bank without a range is hidden, so it cannot stay the one shown.
  if (RamBank > 4 || !RamBankRange[RamBank].Exists()) RamBank = 0;
  // Page 0 is kept even with no bit registers. Pages 1 to 3 fall back to 0 when empty.
  if (RegPage > 3 || (RegPage >= 1 && RegBitCount[RegPage] == 0)) RegPage = 0;
  if (!HasAdcSection) CfgSwitch3 = false;
  return true;
}

// Uses the folder from SetIncludeDir and the chip chosen in the Board record.
bool LoadChipDescription() { return LoadChipDescription(IncludeDir, Board.ChipIndex); }
