#pragma once
// The RAM view's grid as a table model: 16 x 16 data cells of the shown bank, the column
// headers "0" to "F" and the row headers of the bank. Looks are read from the change
// table and the marks at paint time, so a mark or a refresh shows at the next paint.

#include <QAbstractTableModel>
#include <array>

#include "workbench/RamView.h"

class RamViewModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  RamViewModel(const RamMarks& Marks, QObject* Parent = nullptr);

  int rowCount(const QModelIndex& Parent = {}) const override;
  int columnCount(const QModelIndex& Parent = {}) const override;
  QVariant data(const QModelIndex& Index, int Role) const override;
  QVariant headerData(int Section, Qt::Orientation Orientation, int Role) const override;

  // Grid cells as the view names them: Col and Row 1..16.
  QString CellText(int Col, int Row) const;
  void SetCellText(int Col, int Row, const QString& Text);
  // The texts of a refresh, row by row. Only the cells whose text or look changed repaint.
  void SetTexts(const std::array<QString, RamCellsPerBank>& Texts);
  // The row headers of Bank.
  void ShowBank(uint8_t Bank);
  QString RowHeader(int Row) const;
  // A cell shown blank (the repaint sweep), -1 for none; Cell = (Row - 1) * 16 + Col - 1.
  void SetBlankCell(int Cell);
  // Every data cell repaints (marks, hints, a bank switch).
  void RepaintAll();

 private:
  RamCellLook LookOf(int Cell) const;

  const RamMarks& marks_;
  std::array<QString, RamCellsPerBank> texts_;
  std::array<RamCellLook, RamCellsPerBank> looks_;  // as last announced to the view
  std::array<QString, 16> rowHeaders_;
  int blank_ = -1;
};
