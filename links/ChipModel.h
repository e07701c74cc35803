#pragma once
// What a chip description load decides for the windows: which menu entries and controls
// are visible or enabled, captions, grid cells, selector positions. The loader fills it;
// each window applies it (Hooks().ApplyChipModel) and renders from it.
// The numeric chip tables live in links/ChipTables.h, the bit fields in links/RegFields.h.

#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>
#include <set>
#include <vector>

// Cell texts of a register-view grid (SByteReg, SWordReg). Cell (Col, Row) as in the grid.
struct ChipGrid {
  int Columns = 9;
  int Rows = 0;
  std::vector<QString> Cells;  // Rows x Columns, row by row

  // Resizes to Rows rows; existing cells keep their text, new ones are empty.
  void SetRows(int NewRows);
  // Empties the grid: 9 columns, no rows.
  void Clear();
  QString Cell(int Col, int Row) const;  // "" outside the grid
  void SetCell(int Col, int Row, const QString& Text);  // ignored outside the grid
};

// One position selector of the op-amp or comparator window (OP0P, OP0N, CPIH, CPIL).
struct ChipSelector {
  bool Loaded = false;              // a description has given this key (else keep the designed state)
  int Positions = 0;                // 4 or 8
  std::array<bool, 8> Exists{};     // position i: switches enabled, label (and picture) shown
  std::array<QString, 8> Caption{}; // label text of position i ("Float" for "--" in the comparator)
  QStringList Codes;                // items of the selector's list, in position order
  int Selected = -1;                // 0 (first item) after a load, -1 when the list is empty
};

struct ChipModel {
  // Flag keywords seen by the last load (every load starts with all of them false).
  bool ShowFluke = false;         // "#FLUKE": Fluke, Save Fluke, DownLoad Fluke; calibrator port group
  bool ShowPower = false;         // "#POWER": Power, Save Power, Download Power; power-supply group
  bool ShowEnob = false;          // "#ENOB": ENOB Test
  bool ShowContinue = false;      // "#CONTINUE": 連續讀取
  bool ShowChamber = false;       // "#CHAMBER": chamber port group
  bool ShowRegisterTest = false;  // "#REGISTERTEST": File menu, Save Reg, Download Reg
  // True once any load ran (before it, every entry keeps its designed visibility).
  bool AnyLoad = false;
  // True once a load found the description file (the tables, banks, pages and grids below
  // were reset by a load; before it the views keep their designed state).
  bool DescriptionRead = false;

  // RAM view: bank panels PBank0..PBank4 and menu items RAMBANK0..RAMBANK4 shown.
  std::array<bool, 5> BankShown{};
  // Register view: page buttons PPage1, PPAGE2, PPAGE3, PPAGE4 shown.
  std::array<bool, 4> PageShown{};
  // Register view caption: ProductName + "Register"; empty until a "#PRODUCT" line set it.
  QString RegCaption;
  // Register view grids. SREG is 9 columns; the view fills it (SWSREG) from RegBitList.
  ChipGrid SByteReg;
  ChipGrid SWordReg;  // kept from the previous load until the first "#REGWORD" line

  // objectNames of the ADC, op-amp and comparator controls that a load enabled
  // (PEXOSC, TXLDO, INX00..INX11, TXOP0P, PPMX, ...). Kept across loads. Each window
  // looks up only its own children; PENVDDA and TXVDDA stand in both the op-amp and the
  // comparator window, which is harmless since a load only ever enables.
  std::set<QString> Enabled;

  // Position selectors; a selector keeps its state when a description lacks its key.
  ChipSelector OP0P, OP0N, CPIH, CPIL;

  // Captions of the comparator panels PPMX, PTCX, PDAX (empty: keep the designed caption).
  QString PpmxCaption, PtcxCaption, PdaxCaption;
  // The last load read a "CPOIF" line: the comparator window draws PCPOIF off.
  bool DrawCpoifOff = false;
};

extern ChipModel Chip;

// Window state that every load checks after reading the description.
extern uint8_t RamBank;    // RAM view's bank, 0..4 (settings line 10)
extern uint8_t RegPage;    // register view's bit-register page, 0..3 (settings line 9)
extern bool CfgSwitch3;    // settings flag, cleared by a description without "#ADC0S"
