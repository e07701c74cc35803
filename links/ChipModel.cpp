/*
 * Defines the shared chip model and window state, and the range-checked cell storage of ChipGrid,
 * which keeps Rows x Columns texts row by row.
 */
#include "links/ChipModel.h"

#include <algorithm>

ChipModel Chip;
uint8_t RamBank = 0;
uint8_t RegPage = 0;
bool CfgSwitch3 = false;

void ChipGrid::SetRows(int NewRows) {
  NewRows = std::max(NewRows, 0);
  Cells.resize(static_cast<size_t>(NewRows) * static_cast<size_t>(Columns));
  Rows = NewRows;
}

void ChipGrid::Clear() {
  Columns = 9;
  Rows = 0;
  Cells.clear();
}

QString ChipGrid::Cell(int Col, int Row) const {
  if (Col < 0 || Col >= Columns || Row < 0 || Row >= Rows) return {};
  // Row-major index: with 9 columns, cell (2, 3) sits at 3 * 9 + 2 = 29.
  return Cells[static_cast<size_t>(Row) * Columns + Col];
}

void ChipGrid::SetCell(int Col, int Row, const QString& Text) {
  if (Col < 0 || Col >= Columns || Row < 0 || Row >= Rows) return;
  Cells[static_cast<size_t>(Row) * Columns + Col] = Text;
}
