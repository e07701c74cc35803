/*
 * Shows one bank of the RAM image as a 16 by 16 Qt table model. It keeps the cell texts pushed by
 * each refresh, the looks last announced to the view, the row headers of the shown bank, and one
 * optional blank cell. Colours, underline and state words are computed at paint time from the
 * shared change tables and the referenced RamMarks. Changes reach the view through dataChanged and
 * headerDataChanged, and SetTexts signals only the cells whose text or look differ. The model
 * holds Marks by reference, so that object has to outlive the model.
 */
#include "workbench/RamViewModel.h"

#include <QFont>
#include <QFontDatabase>

namespace {

bool IsCell(int Col, int Row) { return Col >= 1 && Col <= 16 && Row >= 1 && Row <= 16; }

QFont GridFont() {
  QFont F(QStringLiteral("Courier New"));
  F.setStyleHint(QFont::TypeWriter);
  F.setFixedPitch(true);
  F.setPixelSize(12);  // two digits in a 22-pixel column
  return F;
}

}  // namespace

RamViewModel::RamViewModel(const RamMarks& Marks, QObject* Parent)
    : QAbstractTableModel(Parent), marks_(Marks) {
  // rowHeaders_ start empty, so this first call always fills them with bank 0's headers.
  ShowBank(0);
}

int RamViewModel::rowCount(const QModelIndex& Parent) const { return Parent.isValid() ? 0 : 16; }
int RamViewModel::columnCount(const QModelIndex& Parent) const { return Parent.isValid() ? 0 : 16; }

QVariant RamViewModel::data(const QModelIndex& Index, int Role) const {
  if (!Index.isValid()) return {};
  // Cells are numbered row by row, so row 2, column 5 is cell 37, which matches the order of a
  // refresh's texts.
  const int Cell = Index.row() * 16 + Index.column();
  switch (Role) {
    case Qt::DisplayRole:
      // The blank cell hides only its displayed text; the accessible text still reports the value.
      return Cell == blank_ ? QString() : texts_[static_cast<size_t>(Cell)];
    case Qt::AccessibleTextRole:
      return texts_[static_cast<size_t>(Cell)];
    case Qt::AccessibleDescriptionRole:  // what the colours and the underline show
      // The address uses the bank shown now, not necessarily the bank the texts came from.
      return RamCellState(ShownRamBank() * 256 + Cell, marks_);
    case Qt::TextAlignmentRole:
      return QVariant::fromValue(Qt::Alignment(Qt::AlignHCenter | Qt::AlignTop));
    default:
      break;
  }
  // The remaining roles all depend on the cell's look; any other role gives an empty value.
  if (Role != Qt::BackgroundRole && Role != Qt::ForegroundRole && Role != Qt::FontRole) return {};
  const RamCellLook Look = LookOf(Cell);
  if (Role == Qt::BackgroundRole) return Look.Background;
  if (Role == Qt::ForegroundRole) return Look.Text;
  QFont F = GridFont();
  // The font is the grid font, underlined when the cell carries a hint.
  F.setUnderline(Look.Underline);
  return F;
}

QVariant RamViewModel::headerData(int Section, Qt::Orientation Orientation, int Role) const {
  if (Section < 0 || Section >= 16) return {};
  if (Role == Qt::FontRole) return GridFont();
  if (Role != Qt::DisplayRole) return {};
  // Column headers are the column's hex digit, "0" to "F".
  if (Orientation == Qt::Horizontal) return QString::number(Section, 16).toUpper();
  return rowHeaders_[static_cast<size_t>(Section)];
}

QString RamViewModel::CellText(int Col, int Row) const {
  return IsCell(Col, Row) ? texts_[static_cast<size_t>((Row - 1) * 16 + Col - 1)] : QString();
}

void RamViewModel::SetCellText(int Col, int Row, const QString& Text) {
  if (!IsCell(Col, Row)) return;
  texts_[static_cast<size_t>((Row - 1) * 16 + Col - 1)] = Text;
  const QModelIndex I = index(Row - 1, Col - 1);
  emit dataChanged(I, I);
}

// The address follows the bank shown at paint time.
RamCellLook RamViewModel::LookOf(int Cell) const { return LookOfRamCell(ShownRamBank() * 256 + Cell, marks_); }

void RamViewModel::SetTexts(const std::array<QString, RamCellsPerBank>& Texts) {
  for (int C = 0; C < RamCellsPerBank; ++C) {
    const auto I = static_cast<size_t>(C);
    const RamCellLook Look = LookOf(C);
    // Looks are compared with the ones last announced, so a change mark or mark colour that flips
    // repaints the cell even when its text is the same.
    if (Texts[I] == texts_[I] && Look == looks_[I]) continue;
    texts_[I] = Texts[I];
    looks_[I] = Look;
    emit dataChanged(index(C / 16, C % 16), index(C / 16, C % 16));
  }
}

void RamViewModel::ShowBank(uint8_t Bank) {
  // Comparing the first header is enough here, because row 1's header differs for each of banks 0
  // to 4.
  if (RamRowHeader(Bank, 1) == rowHeaders_[0]) return;  // every refresh asks; headers change with the bank
  for (int R = 1; R <= 16; ++R) rowHeaders_[static_cast<size_t>(R - 1)] = RamRowHeader(Bank, R);
  emit headerDataChanged(Qt::Vertical, 0, 15);
}

QString RamViewModel::RowHeader(int Row) const {
  return Row >= 1 && Row <= 16 ? rowHeaders_[static_cast<size_t>(Row - 1)] : QString();
}

void RamViewModel::SetBlankCell(int Cell) {
  const int Old = blank_;
  // A cell outside 0..255 counts as no blank cell.
  blank_ = Cell >= 0 && Cell < RamCellsPerBank ? Cell : -1;
  // Both the old and the new blank cell repaint, so the previous one shows its text again.
  for (int C : {Old, blank_})
    if (C >= 0) emit dataChanged(index(C / 16, C % 16), index(C / 16, C % 16));
}

void RamViewModel::RepaintAll() {
  // looks_ is brought up to date before the signal, so a later SetTexts compares against what was
  // just painted.
  for (int C = 0; C < RamCellsPerBank; ++C) looks_[static_cast<size_t>(C)] = LookOf(C);
  emit dataChanged(index(0, 0), index(15, 15));
}
