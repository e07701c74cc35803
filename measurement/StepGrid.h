#pragma once
// The sweep's string grids: cells addressed column first, as the step tables and result
// files name them; row 0 and column 0 may be fixed (header look, never edited).

#include <QHash>
#include <QString>

#include "platform/FocusRing.h"
#include "platform/FormControls.h"

class QTableWidget;

// The text of cell (Col, Row); empty outside the grid or for a cell never written.
QString Cell(const QTableWidget* Grid, int Col, int Row);
// Writes cell (Col, Row); a cell outside the grid is not written.
void SetCell(QTableWidget* Grid, int Col, int Row, const QString& Text);

// The fixed fields of the step-table files, in bytes of code page 950: an instrument
// step's "Step" cell, a register cell, a step's delay and reference voltage.
inline constexpr int StepFieldWidth = 4;
inline constexpr int RegFieldWidth = 4;
inline constexpr int ColumnFieldWidth = 6;

// Whether Text fits a file field of Width bytes; a longer text would not read back.
bool FitsField(const QString& Text, int Width);
// What the engineer is told about a text that does not fit.
QString TooLongForField(const QString& Text, int Width);

// Keeps the first FixedRows rows and FixedCols columns from being edited and paints them
// as headers. A column with a field width refuses a longer text typed into it.
class FixedCellsDelegate final : public FocusRingDelegate {
 public:
  FixedCellsDelegate(int FixedRows, int FixedCols, QObject* Parent);
  QWidget* createEditor(QWidget* Parent, const QStyleOptionViewItem& Option,
                        const QModelIndex& Index) const override;
  void setModelData(QWidget* Editor, QAbstractItemModel* Model, const QModelIndex& Index) const override;
  void SetFieldWidth(int Col, int Width) { widths_.insert(Col, Width); }

 protected:
  void initStyleOption(QStyleOptionViewItem* Option, const QModelIndex& Index) const override;

 private:
  bool IsFixed(const QModelIndex& Index) const;
  int fixedRows_, fixedCols_;
  QHash<int, int> widths_;
};

// Locked: the grid's editors stay shut (scrolling and selection stay); unlocked: the edit
// triggers it had come back.
void LockGridEdits(QTableWidget* Grid, bool Locked);

// The delegate NewStepGrid gave Grid.
FixedCellsDelegate* StepDelegate(const QTableWidget* Grid);

// A grid as the sweep windows use it: no Qt headers (row 0 and column 0 are cells), the
// given fixed rows and columns, default column width DefaultWidth.
QTableWidget* NewStepGrid(QWidget* Parent, const QString& Name, const QString& AccessibleName, int Cols,
                          int Rows, int FixedRows, int FixedCols, int DefaultWidth, const Place& Where = Place());
// A maker (for a table row, see MakeControls) of such a grid; the row's caption is what it reads as.
inline auto StepGridOf(int Cols, int Rows, int FixedRows, int FixedCols, int DefaultWidth) {
  return [=](QWidget* Parent, const QString& Name, const QString& AccessibleName, const Place& Where) {
    return NewStepGrid(Parent, Name, AccessibleName, Cols, Rows, FixedRows, FixedCols, DefaultWidth, Where);
  };
}

// Rows of an instrument step list at creation: 48 steps and the header row.
inline constexpr int StepListRows = 49;
// An instrument step list ("序號", "Step", "輸入值"), 338 × 622 pixels; the "Step" column
// takes what its file field holds.
QTableWidget* NewStepList(QWidget* Parent, const QString& Name, const QString& AccessibleName);
// Column widths, headers and the row numbers of every row.
void SetUpStepList(QTableWidget* Grid);
