/*
 * Stores up to MaxCells sample values as typed numbers and exposes them as a Qt table whose rows
 * are groups of 16 samples. Each setter writes a cell and widens a dirty index range. Flush turns
 * that range into one dataChanged over the rows it covers, so callers set many cells and then
 * flush once. Labels come from Cells and are served as header data, which is why the model reports
 * one row and one column fewer than the grid counts.
 */
#include "measurement/EnobGridModel.h"

#include <algorithm>

#include "links/LuText.h"

EnobGridModel::EnobGridModel(QObject* Parent) : QAbstractTableModel(Parent), cells_(MaxCells) {}

void EnobGridModel::SetRowCount(int32_t Rows) {
  if (Rows < 1) Rows = 1;
  if (Rows == rowCount_) return;
  beginResetModel();
  rowCount_ = Rows;
  // The reset repaints every view, so pending dirty cells need no separate announcement.
  dirtyLo_ = dirtyHi_ = -1;
  endResetModel();
}

void EnobGridModel::Touch(int32_t I) {
  // Keeps [dirtyLo_, dirtyHi_] as the smallest range holding every touched index; -1 means nothing
  // is pending.
  if (dirtyLo_ < 0 || I < dirtyLo_) dirtyLo_ = I;
  if (I > dirtyHi_) dirtyHi_ = I;
}

void EnobGridModel::SetInteger(int32_t I, int64_t Value) {
  if (I < 0 || I >= MaxCells) return;
  cells_[I] = {static_cast<double>(Value), CellKind::Integer};
  Touch(I);
}

void EnobGridModel::SetFixed(int32_t I, double Value) {
  if (I < 0 || I >= MaxCells) return;
  cells_[I] = {Value, CellKind::Fixed};
  Touch(I);
}

void EnobGridModel::Clear(int32_t I) {
  if (I < 0 || I >= MaxCells) return;
  cells_[I] = {};
  Touch(I);
}

void EnobGridModel::ClearRange(int32_t From, int32_t To) {
  From = std::max(From, 0);
  To = std::min(To, MaxCells);
  if (From >= To) return;
  std::fill(cells_.begin() + From, cells_.begin() + To, Cell{});
  // Touching both ends is enough because the dirty range is contiguous.
  Touch(From);
  Touch(To - 1);
}

const EnobGridModel::Cell& EnobGridModel::CellAt(int32_t I) const {
  static const Cell Empty{};
  return I >= 0 && I < MaxCells ? cells_[I] : Empty;
}

QString EnobGridModel::CellText(int32_t I) const {
  const Cell& C = CellAt(I);
  switch (C.Kind) {
    case CellKind::Integer: return QString::number(static_cast<qint64>(C.Value));
    case CellKind::Fixed: return FixedText(C.Value);
    case CellKind::Empty: break;
  }
  return {};
}

QString EnobGridModel::Cells(int Col, int Row) const {
  if (Col < 0 || Col >= ColCount || Row < 0) return {};
  if (Row == 0) return Col == 0 ? QString() : WordToHexStr(static_cast<uint16_t>(Col - 1), 2);
  if (Col == 0) return Row < rowCount_ ? WordToHexStr(static_cast<uint16_t>(Row - 1), 4) : QString();
  return CellText((Row - 1) * 16 + (Col - 1));
}

void EnobGridModel::Flush() {
  if (dirtyLo_ < 0) return;
  // Cells 35 and 40 both fall in row 2, so one row is announced. A range starting past the shown
  // rows is dropped, and its top is clamped to rowCount() − 1.
  const int RowLo = dirtyLo_ / 16, RowHi = dirtyHi_ / 16;
  dirtyLo_ = dirtyHi_ = -1;
  const int Rows = rowCount();
  if (RowLo >= Rows) return;
  emit dataChanged(index(RowLo, 0), index(std::min(RowHi, Rows - 1), 15), {Qt::DisplayRole});
}

int EnobGridModel::rowCount(const QModelIndex& Parent) const {
  return Parent.isValid() ? 0 : rowCount_ - 1;
}

int EnobGridModel::columnCount(const QModelIndex& Parent) const {
  return Parent.isValid() ? 0 : ColCount - 1;
}

QVariant EnobGridModel::data(const QModelIndex& Index, int Role) const {
  if (!Index.isValid()) return {};
  if (Role == Qt::DisplayRole || Role == Qt::AccessibleTextRole)
    return CellText(Index.row() * 16 + Index.column());
  if (Role == Qt::TextAlignmentRole) return int(Qt::AlignRight | Qt::AlignVCenter);
  return {};
}

QVariant EnobGridModel::headerData(int Section, Qt::Orientation Orientation, int Role) const {
  if (Role != Qt::DisplayRole) return QAbstractTableModel::headerData(Section, Orientation, Role);
  // Section s maps to grid column or row s + 1, skipping the label row and column.
  return Orientation == Qt::Horizontal ? Cells(Section + 1, 0) : Cells(0, Section + 1);
}
