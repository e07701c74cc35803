#pragma once
// What the RAM view shows and writes, without widgets: the cell texts of the shown bank and
// the change marks of the last refresh, the colour marks and hints the engineer keeps per
// address, how a cell is drawn, and what a typed key does.

#include <QColor>
#include <QString>
#include <array>
#include <cstdint>

inline constexpr int RamBankCount = 5;
inline constexpr int RamCellsPerBank = 256;
// The per-address tables cover the image (banks 0 to 3); bank 4 lies beyond them.
inline constexpr int RamTableSize = 1024;

// The bank the view shows: RamBank, or 0 when it holds no bank number.
uint8_t ShownRamBank();
// Address of grid cell (Col, Row), both 1..16, of Bank.
int RamCellAddr(uint8_t Bank, int Col, int Row);
// RamMask of Addr; 0 outside the tables, so an address there takes no write, mark or hint.
uint8_t RamMaskAt(int Addr);
// The row header of grid row Row (1..16): "000" to "0F0" for bank 0, "400" to "4F0" for bank 4.
QString RamRowHeader(uint8_t Bank, int Row);
// A cell's text: the masked image byte as two upper-case hex digits, "-" where nothing exists.
QString RamCellText(int Addr);

// The refresh of one bank: the 256 cell texts (row by row), RamChanged and RamLast of its
// addresses. Initial marks nothing as changed. RamLast inside the register areas belongs to
// the register view, which refreshes after this.
void RefreshRamBank(uint8_t Bank, bool Initial, std::array<QString, RamCellsPerBank>& Texts);

// A mark colour as stored in files: red + 256 * green + 65536 * blue.
using TColor = int32_t;
inline constexpr TColor DefaultMarkColour = 0x808080;  // grey
QColor ToQColor(TColor Colour);
TColor FromQColor(const QColor& Colour);

// The engineer's marks and hints, by address, kept across bank switches until exit.
struct RamMarks {
  std::array<bool, RamTableSize> MarkFlags{};
  std::array<TColor, RamTableSize> MarkColours{};
  std::array<bool, RamTableSize> HintFlags{};
  std::array<QString, RamTableSize> HintTexts{};
  // A hint's bytes as a .ram file held them: written back while the hint still reads as them.
  std::array<QByteArray, RamTableSize> HintBytes{};

  // One address; false (nothing done) where no cell exists.
  bool SetMark(int Addr, bool Mark, TColor Colour);
  bool SetHint(int Addr, const QString& Text);
  void ClearAllMarks();  // colours stay
  void SetAllHints(const QString& Text);
};

// How a data cell is drawn: a change of the last refresh beats a mark.
struct RamCellLook {
  QColor Background;
  QColor Text;
  bool Underline = false;
  bool operator==(const RamCellLook&) const = default;
};
RamCellLook LookOfRamCell(int Addr, const RamMarks& Marks);
// What the look shows, in words: "changed" or "marked", and "hint"; empty for a plain cell.
QString RamCellState(int Addr, const RamMarks& Marks);

// The keypad's caption for a cell: "Ram0112=5A".
QString RamKeypadCaption(int Addr, const QString& CellText);

// What a key typed on the grid's current cell does.
enum class RamKeyAction {
  Discard,      // not taken
  ResetText,    // the cell holds nothing: discarded, and the cell shows "-" again
  WriteNow,     // Enter or Tab: the cell's text goes to the chip
  Pending,      // a hex digit or Backspace: the write waits for Enter, a move or leaving
};
// Key is the typed character (Enter '\r', Tab '\t', Backspace '\b'); Mask the cell's RamMask.
RamKeyAction ClassifyRamKey(QChar Key, uint8_t Mask);

// The byte a cell's text writes: read as hex, taken as a byte.
uint8_t RamCellValue(const QString& Text);
