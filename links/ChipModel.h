#pragma once
// What a chip description load decides for the windows: which menu entries and controls
// are visible or enabled, captions, grid cells, selector positions. The loader fills it;
// each window applies it (Hooks().ApplyChipModel) and renders from it.
// The numeric chip tables live in links/ChipTables.h, the bit fields in links/RegFields.h.

#include <QString>
#include <QStringList>
#include <array>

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
};

extern ChipModel Chip;
