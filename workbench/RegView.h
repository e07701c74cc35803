#pragma once
// What the register view shows and what its clicks and keys write, without widgets: the
// core panels, the byte, word and bit-register grids, change marks, the keypad requests,
// the bit menu and typed values. Reads the RAM image, the chip tables and the register
// lists; writes only through the writes it hands back.

#include <QChar>
#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

#include "links/ChipModel.h"

// Fixed image addresses of the core registers.
inline constexpr uint16_t WorkAddr = 0x29;
inline constexpr uint16_t Fsr0HiAddr = 0x0F, Fsr0LoAddr = 0x10;
inline constexpr uint16_t Fsr1HiAddr = 0x11, Fsr1LoAddr = 0x12;
// Bit registers whose bits the bit menu leaves alone (the whole register stays writable).
inline constexpr uint16_t NoBitMenuAddrA = 0x31, NoBitMenuAddrB = 0x32;

enum class RegGridKind { Byte, Word, Bit };

// How a panel or grid cell is drawn.
enum class RegLook {
  Changed,    // white on blue
  Unchanged,  // core panel: blue on white
  Face,       // black on the button face
  Name,       // name row: black on white
  BitSet,     // blue on white
  BitClear,   // black on silver
};

// One register write, in the order a user action makes them.
struct RegWrite {
  uint16_t Addr = 0;
  uint8_t Value = 0;
  // -1: the whole byte is the user's. 0..7: only this bit is; the others come from the
  // image byte, which the write makes the chip's first.
  int8_t Bit = -1;
  bool operator==(const RegWrite&) const = default;
};
using RegWrites = std::vector<RegWrite>;

// Where a keypad value goes: one byte register, or a pair (high byte, then low byte).
struct RegTarget {
  uint16_t Addr = 0;    // the byte register, or the high byte of a pair
  uint16_t AddrL = 0;   // low byte of a pair
  bool Pair = false;
};
RegWrites WritesFor(const RegTarget& Target, int32_t Value);

// A keypad request: its caption, range text and maximum, and where the value goes.
struct RegKeypadAsk {
  QString Caption, RangeText, MaxStr;
  RegTarget Target;
};

// The core panels' texts and change marks of one refresh.
struct RegCoreView {
  QString Work, Fsr0, Ind0, Fsr1, Ind1, Pc, Cycle;
  bool WorkChanged = false, Fsr0Changed = false, Ind0Changed = false, Fsr1Changed = false,
       Ind1Changed = false;
};

// [First, End) of the bit registers of Page in RegBitList; a page above 3 gives page 0's.
struct RegPageRange {
  int First = 0;
  int End = 0;
};
RegPageRange RegPageRangeOf(int Page);

// Writes one whole register through the register writer in force (the command layer's
// WriteRegister: sent, read back, image stored, views refreshed).
void ApplyRegWrites(const RegWrites& Writes);

class RegViewLogic {
 public:
  // Core registers' values at the last refresh.
  uint8_t Ind0Last = 0, Ind1Last = 0;
  uint16_t Fsr0Last = 0, Fsr1Last = 0;
  int IndSel = 0;       // 0: IND0/FSR0 group, 1: IND1/FSR1 group
  uint16_t BitReg = 0;  // register and bit chosen for the bit menu
  int BitNo = 0;
  uint8_t WorkLast = 0;
  // A typed value waiting in a value cell. It belongs to one grid: leaving a cell of the
  // other grid must not write this grid's text through that grid's register.
  bool EditPending = false;
  RegGridKind EditGrid = RegGridKind::Byte;
  int EditCol = 0, EditRow = 0;

  // Cell texts: SByteReg, SWordReg (names from the chip description, values from the
  // image) and SREG (column 0 the register's name, 1..8 its bits 7..0).
  ChipGrid ByteGrid, WordGrid, BitGrid;
  RegPageRange BitRange;  // RegBitList indexes of SREG's rows

  // Takes the name grids that the last chip description load built.
  void TakeChipGrids(const ChipModel& Model);
  // Fills SREG with the bit registers of RegPage (without the refresh).
  void FillBitGrid();
  // Refreshes the core values, the lists' Value fields, RamLast/RamChanged of the listed
  // registers and the value cells. Initial: no core panel is marked as changed.
  RegCoreView Refresh(bool Initial);
  // The value cells of the byte and word grids from the image, marks untouched: after a
  // write that sent nothing or failed, no cell keeps a value the chip does not hold.
  void ShowImageValues();

  const ChipGrid& Grid(RegGridKind Kind) const;
  ChipGrid& Grid(RegGridKind Kind);
  RegLook Look(RegGridKind Kind, int Col, int Row) const;

  // The keypad for a double-click on a cell: SREG column 0, or a value cell of an
  // existing byte or word register; nothing elsewhere.
  std::optional<RegKeypadAsk> KeypadFor(RegGridKind Kind, int Col, int Row) const;
  // Keypads of the core panels (read from the image when asked).
  static RegKeypadAsk WorkAsk();
  static RegKeypadAsk IndAsk(int Sel);
  static RegKeypadAsk FsrAsk(int Sel);

  // A double-click on a bit cell of SREG: True (BitReg, BitNo set) when the bit menu opens.
  bool ChooseBit(int Col, int Row);
  // The bit menu's "=1" / "=0" on BitReg, BitNo.
  RegWrites BitWrite(bool Set) const;

  // A typed character on a byte or word grid cell ('\r' Enter, '\t' Tab, '\b' Backspace).
  RegWrites KeyPress(RegGridKind Kind, int Col, int Row, QChar Key);
  // The selection of Kind's grid moves: a value typed into it is written.
  RegWrites LeaveCell(RegGridKind Kind);

 private:
  // Index k of the byte or word register of a value cell, or -1.
  int RegisterAt(RegGridKind Kind, int Col, int Row) const;
  RegWrites WriteCellText(RegGridKind Kind, int Col, int Row);
  // Shows the register's value again in its cell (a typed text that is not written).
  void RestoreCell(RegGridKind Kind, int Col, int Row);
};
