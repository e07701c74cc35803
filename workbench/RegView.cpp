/*
 * Keeps the register view's state and rules without widgets: the byte, word and bit grids, the
 * core values (work register, the FSRs and the bytes they point to), and cell editing in the byte
 * and word grids. Refresh reads the image and marks what changed since the previous refresh, both
 * in the shared RamChanged and RamLast tables and in its own last-value fields. It then fills the
 * grid texts, which Look and KeypadFor read afterwards. Typed keys edit a cell's text in place
 * until Enter, Tab or leaving the cell turns it into byte writes, which ApplyRegWrites sends out
 * as fields. FillBitGrid has to run for the current page before the bit grid's look, keypad or bit
 * choice is asked for, since those use BitRange.
 */
#include "workbench/RegView.h"

#include <algorithm>

#include "links/Board.h"
#include "links/ChipTables.h"
#include "links/LuText.h"
#include "links/RegLists.h"

namespace {

constexpr int GridColumns = 9;

// These guards keep addresses outside the image away from the per-address tables: there the mask
// and last value read as 0, the change mark reads as false, and writes are skipped.
bool InImage(int32_t Addr) { return Addr >= 0 && Addr < RamImageSize; }
uint8_t MaskAt(int32_t Addr) { return InImage(Addr) ? RamMask[static_cast<size_t>(Addr)] : 0; }
uint8_t LastAt(int32_t Addr) { return InImage(Addr) ? RamLast[static_cast<size_t>(Addr)] : 0; }
void SetLast(int32_t Addr, uint8_t V) {
  if (InImage(Addr)) RamLast[static_cast<size_t>(Addr)] = V;
}
bool ChangedAt(int32_t Addr) { return InImage(Addr) && RamChanged[static_cast<size_t>(Addr)]; }
void SetChanged(int32_t Addr, bool C) {
  if (InImage(Addr)) RamChanged[static_cast<size_t>(Addr)] = C;
}

// The masked image byte of a listed register, marked against what the view showed last.
uint8_t TakeMasked(int32_t Addr) {
  const uint8_t V = GetImageByte(Addr) & MaskAt(Addr);
  // The change mark is set on every call, so a register that did not change since the last refresh
  // loses its old mark.
  SetChanged(Addr, V != LastAt(Addr));
  SetLast(Addr, V);
  return V;
}

QString Hex(uint32_t V, int Width) { return WordToHexStr(static_cast<uint16_t>(V), static_cast<uint16_t>(Width)); }

uint16_t Fsr(int Sel) {
  // The high byte sits at the given address and the low byte right after it: high 0x01 and low
  // 0x2C give 0x012C.
  const uint16_t Hi = Sel == 0 ? Fsr0HiAddr : Fsr1HiAddr;
  return static_cast<uint16_t>(GetImageByte(Hi) * 256 + GetImageByte(Hi + 1));
}

// A list that does not exist counts as empty.
int ListCount(RegGridKind Kind) {
  switch (Kind) {
    case RegGridKind::Byte:
      return RegByteList ? RegByteList->Count() : 0;
    case RegGridKind::Word:
      return RegWordList ? RegWordList->Count() : 0;
    case RegGridKind::Bit:
      return RegBitList ? RegBitList->Count() : 0;
  }
  return 0;
}

}  // namespace

RegWrites WritesFor(const RegTarget& Target, int32_t Value) {
  // A single register takes the low byte of Value: 0x1234 writes 0x34.
  if (!Target.Pair) return {{Target.Addr, static_cast<uint8_t>(Value & 0xFF)}};
  // A pair writes the high byte to Addr and the low byte to AddrL: 0x1234 gives 0x12, then 0x34.
  const uint32_t V = static_cast<uint32_t>(Value) & 0xFFFF;
  return {{Target.Addr, static_cast<uint8_t>(V >> 8)}, {Target.AddrL, static_cast<uint8_t>(V & 0xFF)}};
}

RegPageRange RegPageRangeOf(int Page) {
  // Pages outside 0..3 fall back to page 0.
  if (Page < 0 || Page > 3) Page = 0;
  RegPageRange R;
  // A page starts after the bit registers of all earlier pages: with counts of 10 and 12, page 1
  // covers list indexes 10 up to, but not including, 22.
  for (int P = 0; P < Page; ++P) R.First += RegBitCount[static_cast<size_t>(P)];
  R.End = R.First + RegBitCount[static_cast<size_t>(Page)];
  return R;
}

void ApplyRegWrites(const RegWrites& Writes) {
  for (const RegWrite& W : Writes) {
    // A whole-byte field goes out as it is; a one-bit field takes its other bits from the
    // image, through the writer in force.
    TRegField F;
    F.Addr = W.Addr;
    F.Width = W.Bit < 0 ? 8 : 1;
    // Bit numbers beyond 7 wrap into 0..7.
    F.Shift = static_cast<uint8_t>(W.Bit < 0 ? 0 : W.Bit & 7);
    F.Defined = 1;
    // For a one-bit field, the bit is taken out of the byte value at its shift: value 0x24 with
    // bit 2 writes 1.
    WriteField(F, W.Bit < 0 ? W.Value : static_cast<uint8_t>((W.Value >> F.Shift) & 1));
  }
}

void RegViewLogic::TakeChipGrids(const ChipModel& Model) {
  ByteGrid = Model.SByteReg;
  WordGrid = Model.SWordReg;
  // Both grids are widened to nine columns, the column count RegisterAt and ShowImageValues use
  // for placing registers.
  ByteGrid.Columns = WordGrid.Columns = GridColumns;
  ByteGrid.SetRows(ByteGrid.Rows);
  WordGrid.SetRows(WordGrid.Rows);
  // Clearing EditPending means a later LeaveCell writes nothing into the grids just replaced.
  EditPending = false;
}

void RegViewLogic::FillBitGrid() {
  RegPageRange R = RegPageRangeOf(RegPage);
  // The counts may promise more registers than the list holds: never read past its end.
  const int Count = ListCount(RegGridKind::Bit);
  R.First = std::min(R.First, Count);
  R.End = std::clamp(R.End, R.First, Count);
  BitRange = R;
  BitGrid.Clear();
  BitGrid.SetRows(R.End - R.First);
  // Grid row r is list entry First + r; column 0 holds the register's name, and columns 1 to 8
  // hold its Bits entries 0 to 7.
  for (int K = R.First; K < R.End; ++K) {
    const TCRREGBit* Reg = RegBitList->Get(K);
    if (!Reg) continue;
    const int Row = K - R.First;
    BitGrid.SetCell(0, Row, Reg->Name);
    for (int B = 0; B < 8; ++B) BitGrid.SetCell(B + 1, Row, Reg->Bits[static_cast<size_t>(B)].Name);
  }
}

RegCoreView RegViewLogic::Refresh(bool Initial) {
  RegCoreView View;
  const uint8_t W = GetImageByte(WorkAddr);
  // An initial refresh reports no change but still stores the value for the next comparison.
  View.WorkChanged = !Initial && W != WorkLast;
  WorkLast = W;
  View.Work = Hex(W, 2);
  // Neither the image nor the link knows the chip's program counter or cycle count.
  View.Pc = QStringLiteral(" Program Counter: ") + IntToHexStr(0);
  View.Cycle = QStringLiteral(" Cycle: ") + Hex(0, 4) + Hex(0, 4);

  // Each FSR is read before the byte it points to, so IND0 and IND1 follow the pointers' current
  // values.
  const uint16_t F0 = Fsr(0), F1 = Fsr(1);
  const uint8_t I0 = GetImageByte(F0), I1 = GetImageByte(F1);
  View.Fsr0 = Hex(F0, 3);
  View.Ind0 = Hex(I0, 2);
  View.Fsr1 = Hex(F1, 3);
  View.Ind1 = Hex(I1, 2);
  View.Fsr0Changed = !Initial && F0 != Fsr0Last;
  View.Ind0Changed = !Initial && I0 != Ind0Last;
  View.Fsr1Changed = !Initial && F1 != Fsr1Last;
  View.Ind1Changed = !Initial && I1 != Ind1Last;
  Fsr0Last = F0;
  Ind0Last = I0;
  Fsr1Last = F1;
  Ind1Last = I1;

  // Bit registers store their masked value here, and TakeMasked updates their change marks.
  if (RegBitList)
    for (int K = 0; K < RegBitList->Count(); ++K) {
      TCRREGBit* Reg = RegBitList->Get(K);
      Reg->Value = TakeMasked(Reg->Addr);
    }
  if (RegByteList)
    for (int K = 0; K < RegByteList->Count(); ++K) {
      TCRREGByte* Reg = RegByteList->Get(K);
      TakeMasked(Reg->Addr);  // the shown value is set with the others below
    }
  if (RegWordList)
    for (int K = 0; K < RegWordList->Count(); ++K) {
      TCRREGWord* Reg = RegWordList->Get(K);
      const uint8_t Hi = GetImageByte(Reg->AddrH) & MaskAt(Reg->AddrH);
      const uint8_t Lo = GetImageByte(Reg->AddrL) & MaskAt(Reg->AddrL);
      // One mark per word: on the high byte when it changed, else on the low byte.
      SetChanged(Reg->AddrH, false);
      SetChanged(Reg->AddrL, false);
      if (Hi != LastAt(Reg->AddrH))
        SetChanged(Reg->AddrH, true);
      else if (Lo != LastAt(Reg->AddrL))
        SetChanged(Reg->AddrL, true);
      // Both last values are stored, whichever byte was marked, so the next refresh compares
      // against this one.
      SetLast(Reg->AddrH, Hi);
      SetLast(Reg->AddrL, Lo);
    }
  // Grid texts are filled last, from the same masked image bytes.
  ShowImageValues();
  return View;
}

void RegViewLogic::ShowImageValues() {
  if (RegByteList)
    for (int K = 0; K < RegByteList->Count(); ++K) {
      TCRREGByte* Reg = RegByteList->Get(K);
      Reg->Value = GetImageByte(Reg->Addr) & MaskAt(Reg->Addr);
      // Register K sits in column K % 9 on odd row 2 * (K / 9) + 1, below the even row above it:
      // register 11 is at column 2, row 3.
      ByteGrid.SetCell(K % GridColumns, 2 * (K / GridColumns) + 1, Hex(Reg->Value, 2));
    }
  if (RegWordList)
    for (int K = 0; K < RegWordList->Count(); ++K) {
      TCRREGWord* Reg = RegWordList->Get(K);
      // The word value is the masked high byte times 256 plus the masked low byte.
      Reg->Value = static_cast<uint16_t>((GetImageByte(Reg->AddrH) & MaskAt(Reg->AddrH)) * 256 +
                                         (GetImageByte(Reg->AddrL) & MaskAt(Reg->AddrL)));
      WordGrid.SetCell(K % GridColumns, 2 * (K / GridColumns) + 1, Hex(Reg->Value, 4));
    }
}

const ChipGrid& RegViewLogic::Grid(RegGridKind Kind) const {
  return Kind == RegGridKind::Byte ? ByteGrid : Kind == RegGridKind::Word ? WordGrid : BitGrid;
}

ChipGrid& RegViewLogic::Grid(RegGridKind Kind) {
  return Kind == RegGridKind::Byte ? ByteGrid : Kind == RegGridKind::Word ? WordGrid : BitGrid;
}

int RegViewLogic::RegisterAt(RegGridKind Kind, int Col, int Row) const {
  // Only odd rows of the byte and word grids hold values; even rows and the bit grid give -1. Row
  // 3, column 2 gives register 11 when the list has at least 12 entries.
  if (Kind == RegGridKind::Bit || Col < 0 || Col >= GridColumns || Row < 0 || Row % 2 == 0) return -1;
  const int K = (Row / 2) * GridColumns + Col;
  return K < ListCount(Kind) ? K : -1;
}

RegLook RegViewLogic::Look(RegGridKind Kind, int Col, int Row) const {
  if (Kind == RegGridKind::Bit) {
    const TCRREGBit* Reg = RegBitList ? RegBitList->Get(BitRange.First + Row) : nullptr;
    // A missing entry or a row outside the page's range draws as plain face.
    if (!Reg || Row < 0 || Row >= BitRange.End - BitRange.First) return RegLook::Face;
    if (Col == 0) return ChangedAt(Reg->Addr) ? RegLook::Changed : RegLook::Face;
    // Column 1 shows bit 7 and column 8 shows bit 0.
    const int Bit = 8 - Col;
    return (Reg->Value >> Bit) & 1 ? RegLook::BitSet : RegLook::BitClear;
  }
  if (Row % 2 == 0) return RegLook::Name;
  const int K = RegisterAt(Kind, Col, Row);
  if (K < 0) return RegLook::Face;
  bool Changed = false;
  if (Kind == RegGridKind::Byte) {
    // A word counts as changed when either of its two bytes is marked.
    Changed = ChangedAt(RegByteList->Get(K)->Addr);
  } else {
    const TCRREGWord* Reg = RegWordList->Get(K);
    Changed = ChangedAt(Reg->AddrH) || ChangedAt(Reg->AddrL);
  }
  return Changed ? RegLook::Changed : RegLook::Face;
}

std::optional<RegKeypadAsk> RegViewLogic::KeypadFor(RegGridKind Kind, int Col, int Row) const {
  RegKeypadAsk Ask;
  if (Kind == RegGridKind::Bit) {
    // In the bit grid, only the name column opens a keypad, and it writes the whole byte.
    if (Col != 0 || Row < 0 || Row >= BitRange.End - BitRange.First) return std::nullopt;
    const TCRREGBit* Reg = RegBitList ? RegBitList->Get(BitRange.First + Row) : nullptr;
    if (!Reg) return std::nullopt;
    Ask.Caption = QStringLiteral("Ram") + Hex(Reg->Addr, 3) + u'=' + Reg->Name;
    Ask.RangeText = QStringLiteral("00~FF");
    Ask.MaxStr = QStringLiteral("FF");
    Ask.Target.Addr = Reg->Addr;
    return Ask;
  }
  const int K = RegisterAt(Kind, Col, Row);
  if (K < 0) return std::nullopt;
  // The caption shows the cell's current text, which may hold digits typed but not yet written.
  const QString Shown = Grid(Kind).Cell(Col, Row);
  if (Kind == RegGridKind::Byte) {
    const uint16_t Addr = RegByteList->Get(K)->Addr;
    Ask.Caption = QStringLiteral("Ram") + Hex(Addr, 3) + u'=' + Shown;
    Ask.RangeText = QStringLiteral("00~FF");
    Ask.MaxStr = QStringLiteral("FF");
    Ask.Target.Addr = Addr;
  } else {
    const TCRREGWord* Reg = RegWordList->Get(K);
    Ask.Caption = QStringLiteral("Ram") + Shown;
    Ask.RangeText = QStringLiteral("0000~FFFF");
    Ask.MaxStr = QStringLiteral("FFFF");
    // A word target is written as a pair, high byte first.
    Ask.Target = {Reg->AddrH, Reg->AddrL, true};
  }
  return Ask;
}

RegKeypadAsk RegViewLogic::WorkAsk() {
  RegKeypadAsk Ask;
  Ask.Caption = QStringLiteral("Work=") + Hex(GetImageByte(WorkAddr), 2);
  Ask.RangeText = QStringLiteral("00~FF");
  Ask.MaxStr = QStringLiteral("FF");
  Ask.Target.Addr = WorkAddr;
  return Ask;
}

RegKeypadAsk RegViewLogic::IndAsk(int Sel) {
  const uint16_t F = Fsr(Sel);
  RegKeypadAsk Ask;
  Ask.Caption = (Sel == 0 ? QStringLiteral("IND0=") : QStringLiteral("IND1=")) + Hex(GetImageByte(F), 2);
  Ask.RangeText = QStringLiteral("00~FF");
  Ask.MaxStr = QStringLiteral("FF");
  Ask.Target.Addr = F;  // the byte the FSR points to; the command layer decides on the address
  return Ask;
}

RegKeypadAsk RegViewLogic::FsrAsk(int Sel) {
  RegKeypadAsk Ask;
  Ask.Caption = (Sel == 0 ? QStringLiteral("FSR0=") : QStringLiteral("FSR1=")) + Hex(Fsr(Sel), 3);
  Ask.RangeText = QStringLiteral("000~FFF");
  Ask.MaxStr = QStringLiteral("FFF");
  // The FSR's two bytes are written as a pair, high byte first.
  Ask.Target = Sel == 0 ? RegTarget{Fsr0HiAddr, Fsr0LoAddr, true} : RegTarget{Fsr1HiAddr, Fsr1LoAddr, true};
  return Ask;
}

bool RegViewLogic::ChooseBit(int Col, int Row) {
  // Bit columns run 1 to 8, and the chosen bit is 8 - Col, so column 8 is bit 0.
  if (Col < 1 || Col > 8 || Row < 0 || Row >= BitRange.End - BitRange.First) return false;
  const TCRREGBit* Reg = RegBitList ? RegBitList->Get(BitRange.First + Row) : nullptr;
  // Cells showing "-" and the two addresses without a bit menu cannot be chosen.
  if (!Reg || BitGrid.Cell(Col, Row) == QLatin1String("-")) return false;
  if (Reg->Addr == NoBitMenuAddrA || Reg->Addr == NoBitMenuAddrB) return false;
  BitReg = Reg->Addr;
  BitNo = 8 - Col;
  return true;
}

RegWrites RegViewLogic::BitWrite(bool Set) const {
  // BitNo is masked to 0..7, both for the bit mask and for the recorded bit number.
  const uint8_t Bit = static_cast<uint8_t>(1u << (BitNo & 7));
  const uint8_t V = GetImageByte(BitReg);
  // The write carries the image byte with the one bit changed, plus the bit number, so
  // ApplyRegWrites sends that bit as a one-bit field.
  return {{BitReg, static_cast<uint8_t>(Set ? (V | Bit) : (V & ~Bit)), static_cast<int8_t>(BitNo & 7)}};
}

void RegViewLogic::RestoreCell(RegGridKind Kind, int Col, int Row) {
  const int K = RegisterAt(Kind, Col, Row);
  if (K < 0) return;
  // The cell shows the value stored at the last refresh again.
  if (Kind == RegGridKind::Byte)
    ByteGrid.SetCell(Col, Row, Hex(RegByteList->Get(K)->Value, 2));
  else
    WordGrid.SetCell(Col, Row, Hex(RegWordList->Get(K)->Value, 4));
}

RegWrites RegViewLogic::WriteCellText(RegGridKind Kind, int Col, int Row) {
  // The pending edit ends here, whether or not a write follows.
  EditPending = false;
  const int K = RegisterAt(Kind, Col, Row);
  if (K < 0) return {};
  const QString Text = Grid(Kind).Cell(Col, Row);
  // Backspace can empty the cell: with no digit there is no value to write.
  if (Text.isEmpty() || !std::all_of(Text.begin(), Text.end(), IsHexDigit)) {
    RestoreCell(Kind, Col, Row);
    return {};
  }
  // KeyPress keeps at most 2 or 4 digits, so V fits the byte or word it is written to.
  const int32_t V = HexStrToInt(Text);
  if (Kind == RegGridKind::Byte) return WritesFor({RegByteList->Get(K)->Addr, 0, false}, V);
  const TCRREGWord* Reg = RegWordList->Get(K);
  return WritesFor({Reg->AddrH, Reg->AddrL, true}, V);
}

RegWrites RegViewLogic::KeyPress(RegGridKind Kind, int Col, int Row, QChar Key) {
  // Keys in the bit grid and in name or empty cells are ignored.
  if (Kind == RegGridKind::Bit || RegisterAt(Kind, Col, Row) < 0) return {};
  Key = Key.toUpper();
  if (Key == u'\r' || Key == u'\t') return WriteCellText(Kind, Col, Row);
  const bool Backspace = Key == u'\b';
  if (!Backspace && !IsHexDigit(Key)) return {};
  if (EditPending && (EditGrid != Kind || EditCol != Col || EditRow != Row)) {
    // A value typed into the other grid is dropped: its cell shows the register again.
    RestoreCell(EditGrid, EditCol, EditRow);
  }
  EditPending = true;
  EditGrid = Kind;
  EditCol = Col;
  EditRow = Row;
  ChipGrid& G = Grid(Kind);
  QString Text = G.Cell(Col, Row);
  if (Backspace) {
    Text.chop(1);
  } else {
    Text += Key;
    // Only the last 2 or 4 digits are kept: a byte cell showing "5A" reads "A1" after typing 1.
    Text = Text.right(Kind == RegGridKind::Byte ? 2 : 4);
  }
  G.SetCell(Col, Row, Text);
  // Typing writes nothing yet; the write waits for Enter, Tab or LeaveCell.
  return {};
}

RegWrites RegViewLogic::LeaveCell(RegGridKind Kind) {
  // Only an edit pending in the grid being left is written.
  if (!EditPending || EditGrid != Kind) return {};
  return WriteCellText(Kind, EditCol, EditRow);
}
