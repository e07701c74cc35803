/*
 * Holds the RAM view's rules without widgets: bank and cell addressing, cell texts from the masked
 * image, per-refresh change marks, the engineer's marks and hints, cell looks, and what typed keys
 * mean. RefreshRamBank updates the shared RamChanged and RamLast tables. LookOfRamCell and
 * RamCellState later read those tables, so a refresh has to run before the looks it should
 * produce. The per-address functions go through RamMaskAt or an explicit bound on RamTableSize,
 * which keeps bank 4 out of the tables.
 */
#include "workbench/RamView.h"

#include <QStringList>

#include "links/Board.h"
#include "links/ChipModel.h"
#include "links/ChipTables.h"
#include "links/LuText.h"

// A RamBank of 5 or more shows bank 0.
uint8_t ShownRamBank() { return RamBank < RamBankCount ? RamBank : 0; }

// Col and Row start at 1: bank 1, column 3, row 2 gives 256 + 16 + 2 = 274.
int RamCellAddr(uint8_t Bank, int Col, int Row) { return Bank * 256 + (Row - 1) * 16 + (Col - 1); }

uint8_t RamMaskAt(int Addr) {
  return Addr >= 0 && Addr < RamTableSize ? RamMask[static_cast<size_t>(Addr)] : 0;
}

QString RamRowHeader(uint8_t Bank, int Row) {
  // Bank * 16 + Row - 1 gives the upper hex digits of the row's first address, and the appended
  // "0" completes it: bank 2, row 3 gives "22" then "220".
  return WordToHexStr(static_cast<uint16_t>(Bank * 16 + Row - 1), 2) + QLatin1Char('0');
}

QString RamCellText(int Addr) {
  const uint8_t Mask = RamMaskAt(Addr);
  if (Mask == 0) return QStringLiteral("-");
  // Only the bits the mask keeps are shown.
  return WordToHexStr(static_cast<uint16_t>(GetImageByte(Addr) & Mask), 2);
}

namespace {

bool InRegisterArea(int Addr) {
  // An address belongs to the register area when it lies inside either inclusive range.
  const bool Outside0 = Addr < Reg0Lo || Addr > Reg0Hi;
  const bool Outside1 = Addr < Reg1Lo || Addr > Reg1Hi;
  return !(Outside0 && Outside1);
}

}  // namespace

void RefreshRamBank(uint8_t Bank, bool Initial, std::array<QString, RamCellsPerBank>& Texts) {
  for (int I = 0; I < RamCellsPerBank; ++I) {
    const int A = Bank * 256 + I;
    Texts[static_cast<size_t>(I)] = RamCellText(A);
    if (A >= RamTableSize) continue;  // bank 4 has no change tables
    const auto Idx = static_cast<size_t>(A);
    const uint8_t V = GetImageByte(A) & RamMask[Idx];
    // The compare is against the value stored on the previous refresh; an initial refresh clears
    // every change mark of the bank.
    RamChanged[Idx] = !Initial && V != RamLast[Idx];
    if (!InRegisterArea(A)) RamLast[Idx] = V;
  }
}

QColor ToQColor(TColor Colour) {
  // Red is the low byte, then green, then blue: the grey default 0x808080 maps to (128, 128, 128).
  return QColor(Colour & 0xFF, (Colour >> 8) & 0xFF, (Colour >> 16) & 0xFF);
}

TColor FromQColor(const QColor& Colour) {
  return Colour.red() + 256 * Colour.green() + 65536 * Colour.blue();
}

bool RamMarks::SetMark(int Addr, bool Mark, TColor Colour) {
  if (RamMaskAt(Addr) == 0) return false;
  MarkFlags[static_cast<size_t>(Addr)] = Mark;
  MarkColours[static_cast<size_t>(Addr)] = Colour;
  return true;
}

bool RamMarks::SetHint(int Addr, const QString& Text) {
  if (RamMaskAt(Addr) == 0) return false;
  HintTexts[static_cast<size_t>(Addr)] = Text;
  // An empty text clears the hint flag, which removes the cell's underline.
  HintFlags[static_cast<size_t>(Addr)] = !Text.isEmpty();
  return true;
}

void RamMarks::ClearAllMarks() { MarkFlags.fill(false); }

void RamMarks::SetAllHints(const QString& Text) {
  HintTexts.fill(Text);
  // Every address gets the same text, and the flag follows whether that text is empty.
  HintFlags.fill(!Text.isEmpty());
}

RamCellLook LookOfRamCell(int Addr, const RamMarks& Marks) {
  RamCellLook Look{Qt::white, Qt::black, false};
  if (Addr < 0 || Addr >= RamTableSize) return Look;
  const auto Idx = static_cast<size_t>(Addr);
  // A change from the last refresh overrides a mark's colour; the hint underline shows in either
  // case.
  if (RamChanged[Idx]) {
    Look.Background = Qt::blue;
    Look.Text = Qt::white;
  } else if (Marks.MarkFlags[Idx]) {
    Look.Background = ToQColor(Marks.MarkColours[Idx]);
    Look.Text = Qt::white;
  }
  Look.Underline = Marks.HintFlags[Idx];
  return Look;
}

QString RamCellState(int Addr, const RamMarks& Marks) {
  if (Addr < 0 || Addr >= RamTableSize) return {};
  const auto Idx = static_cast<size_t>(Addr);
  QStringList Shown;
  if (RamChanged[Idx]) Shown << QStringLiteral("changed");
  else if (Marks.MarkFlags[Idx]) Shown << QStringLiteral("marked");
  if (Marks.HintFlags[Idx]) Shown << QStringLiteral("hint");
  return Shown.join(QStringLiteral(", "));
}

QString RamKeypadCaption(int Addr, const QString& CellText) {
  return QStringLiteral("Ram") + WordToHexStr(static_cast<uint16_t>(Addr), 4) + QLatin1Char('=') +
         CellText;
}

RamKeyAction ClassifyRamKey(QChar Key, uint8_t Mask) {
  if (Mask == 0) return RamKeyAction::ResetText;
  const char16_t K = Key.toUpper().unicode();
  // Upper-casing first lets lower-case hex digits count as digits.
  if (K == u'\r' || K == u'\t') return RamKeyAction::WriteNow;
  if (K == u'\b' || IsHexDigit(K))
    return RamKeyAction::Pending;
  return RamKeyAction::Discard;
}

// Only the low eight bits of the parsed value are kept.
uint8_t RamCellValue(const QString& Text) { return static_cast<uint8_t>(HexStrToInt(Text) & 0xFF); }
