#pragma once
// The sample grid behind MemoryF: 17 columns, row 0 and column 0 hold the labels (shown as
// the view's headers), sample i sits at column i mod 16 + 1, row i div 16 + 1. The cells
// hold numbers, not texts, so 65,536 samples cost no strings and the CSV writer reads the
// values themselves.

#include <QAbstractTableModel>
#include <QString>
#include <cstdint>
#include <vector>

#include "measurement/FixedText.h"

class EnobGridModel final : public QAbstractTableModel {
  Q_OBJECT
 public:
  enum class CellKind : uint8_t { Empty, Integer, Fixed };
  struct Cell {
    double Value = 0;
    CellKind Kind = CellKind::Empty;
  };
  // Two cells a pair for the two-channel capture: 2 × 65,536 value cells at most.
  static constexpr int32_t MaxCells = 2 * 65536;
  static constexpr int ColCount = 17;

  explicit EnobGridModel(QObject* Parent = nullptr);

  // RowCount counts row 0 (the column labels), as the grid does.
  int32_t RowCount() const { return rowCount_; }
  void SetRowCount(int32_t Rows);

  // Value cell I (sample I); cells past MaxCells are ignored.
  void SetInteger(int32_t I, int64_t Value);
  void SetFixed(int32_t I, double Value);  // shown with two decimals
  void Clear(int32_t I);
  void ClearRange(int32_t From, int32_t To);  // [From, To)
  const Cell& CellAt(int32_t I) const;
  // The text of value cell I as the grid shows it ("" when empty).
  QString CellText(int32_t I) const;
  // The grid's text at column Col, row Row, labels included.
  QString Cells(int Col, int Row) const;

  // Sample cells written since the last Flush are announced to the views in one change.
  void Flush();

  int rowCount(const QModelIndex& Parent = {}) const override;
  int columnCount(const QModelIndex& Parent = {}) const override;
  QVariant data(const QModelIndex& Index, int Role) const override;
  QVariant headerData(int Section, Qt::Orientation Orientation, int Role) const override;

 private:
  void Touch(int32_t I);

  std::vector<Cell> cells_;
  int32_t rowCount_ = 1;
  int32_t dirtyLo_ = -1, dirtyHi_ = -1;
};
