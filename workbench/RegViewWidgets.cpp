#include "workbench/RegViewWidgets.h"

#include <QMouseEvent>
#include <QPalette>

namespace {
const QColor ButtonFace(0xF0, 0xF0, 0xF0);
const QColor Silver(0xC0, 0xC0, 0xC0);
}  // namespace

QColor RegLookText(RegLook Look) {
  switch (Look) {
    case RegLook::Changed:
      return Qt::white;
    case RegLook::Unchanged:
    case RegLook::BitSet:
      return Qt::blue;
    default:
      return Qt::black;
  }
}

QColor RegLookBackground(RegLook Look) {
  switch (Look) {
    case RegLook::Changed:
      return Qt::blue;
    case RegLook::Face:
      return ButtonFace;
    case RegLook::BitClear:
      return Silver;
    default:
      return Qt::white;
  }
}

TRegPanel::TRegPanel(const QString& Name, const QString& Caption, QWidget* Parent) : QLabel(Caption, Parent) {
  setObjectName(Name);
  setAccessibleName(Caption.trimmed().isEmpty() ? Name : Caption.trimmed());
  setAutoFillBackground(true);
  setAlignment(Qt::AlignCenter);
  setFrameStyle(QFrame::Panel | QFrame::Raised);
  setLineWidth(1);
}

void TRegPanel::SetColours(const QColor& Text, const QColor& Background) {
  QPalette P = palette();
  P.setColor(QPalette::WindowText, Text);
  P.setColor(QPalette::Window, Background);
  setPalette(P);
}

void TRegPanel::SetBevel(Bevel B) {
  setFrameStyle(QFrame::Panel | (B == Bevel::Raised ? QFrame::Raised : QFrame::Sunken));
}

void TRegPanel::mousePressEvent(QMouseEvent* Event) {
  if (Event->button() == Qt::LeftButton) Event->accept();
  else QLabel::mousePressEvent(Event);
}

void TRegPanel::mouseReleaseEvent(QMouseEvent* Event) {
  if (Event->button() != Qt::LeftButton) return QLabel::mouseReleaseEvent(Event);
  Event->accept();
  if (rect().contains(Event->position().toPoint())) emit clicked();
}

RegGridModel::RegGridModel(const RegViewLogic& Logic, RegGridKind Kind, QObject* Parent)
    : QAbstractTableModel(Parent), logic_(Logic), kind_(Kind) {}

int RegGridModel::rowCount(const QModelIndex& Parent) const {
  return Parent.isValid() ? 0 : logic_.Grid(kind_).Rows;
}

int RegGridModel::columnCount(const QModelIndex& Parent) const {
  return Parent.isValid() ? 0 : logic_.Grid(kind_).Columns;
}

QVariant RegGridModel::data(const QModelIndex& Index, int Role) const {
  if (!Index.isValid()) return {};
  switch (Role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
      return logic_.Grid(kind_).Cell(Index.column(), Index.row());
    case Qt::ForegroundRole:
      return RegLookText(logic_.Look(kind_, Index.column(), Index.row()));
    case Qt::BackgroundRole:
      return RegLookBackground(logic_.Look(kind_, Index.column(), Index.row()));
    case Qt::TextAlignmentRole:
      return QVariant::fromValue(Qt::AlignHCenter | Qt::AlignTop);
    default:
      return {};
  }
}

void RegGridModel::Rebuild(const std::function<void()>& Change) {
  beginResetModel();
  if (Change) Change();
  endResetModel();
}

void RegGridModel::Repaint() {
  const int Rows = rowCount(), Cols = columnCount();
  if (Rows > 0 && Cols > 0) emit dataChanged(index(0, 0), index(Rows - 1, Cols - 1));
}

void RegCellDelegate::initStyleOption(QStyleOptionViewItem* Option, const QModelIndex& Index) const {
  QStyledItemDelegate::initStyleOption(Option, Index);
  Option->state &= ~QStyle::State_Selected;
}
