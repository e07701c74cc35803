/*
 * Draws the register view's panels and grids for Qt and for screen readers. TRegPanel is a QLabel
 * that turns a left press and release inside it, or a key when it takes focus, into clicked(). Its
 * accessible interface comes from a factory installed when the first panel is built. RegGridModel
 * asks RegViewLogic for cell texts and RegLook values each time a view reads them, and RegLookText
 * and RegLookBackground turn those looks into colours. Rebuild wraps a grid change in a model
 * reset and empties the cache. Repaint then compares every cell with that cache and signals only
 * the cells that changed.
 */
#include "workbench/RegViewWidgets.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPalette>
#include <algorithm>

#include "platform/FocusRing.h"

namespace {
// Background of RegLook::Face; Silver below is the background of BitClear.
const QColor ButtonFace(0xF0, 0xF0, 0xF0);
const QColor Silver(0xC0, 0xC0, 0xC0);

// A panel as a screen reader meets it: a clickable one is a button (a page button checked
// while its page shows), any other one the text it shows.
class RegPanelAccessible final : public QAccessibleWidget {
 public:
  explicit RegPanelAccessible(TRegPanel* Panel) : QAccessibleWidget(Panel, QAccessible::StaticText) {}

  // Clickable only after TakeKeyboard has given the panel a focus policy other than NoFocus.
  QAccessible::Role role() const override { return Clickable() ? QAccessible::Button : QAccessible::StaticText; }
  QString text(QAccessible::Text Kind) const override {
    // With no accessible name set, the name is the caption without surrounding blanks.
    if (Kind == QAccessible::Name && Panel()->accessibleName().isEmpty()) return Panel()->text().trimmed();
    return QAccessibleWidget::text(Kind);
  }
  QAccessible::State state() const override {
    QAccessible::State S = QAccessibleWidget::state();
    // Only a panel that SetCurrent has been called on becomes checkable; other panels report no
    // checked state.
    if (Panel()->IsChoice()) {
      S.checkable = true;
      S.checked = Panel()->IsCurrent();
    }
    return S;
  }
  QStringList actionNames() const override {
    const QStringList Own = QAccessibleWidget::actionNames();
    return Clickable() ? QStringList{pressAction()} + Own : Own;
  }
  void doAction(const QString& Action) override {
    if (Action == pressAction() && Clickable()) Panel()->Click();
    else QAccessibleWidget::doAction(Action);
  }

 private:
  TRegPanel* Panel() const { return static_cast<TRegPanel*>(widget()); }
  bool Clickable() const { return Panel()->focusPolicy() != Qt::NoFocus; }
};

QAccessibleInterface* RegPanelFactory(const QString& ClassName, QObject* Object) {
  // Any other class gets null, so Qt picks its default interface for it.
  if (ClassName == QLatin1String("TRegPanel"))
    if (auto* Panel = qobject_cast<TRegPanel*>(Object)) return new RegPanelAccessible(Panel);
  return nullptr;
}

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

TRegPanel::TRegPanel(const QString& Name, const QString& Caption, QWidget* Parent) : QLabel(Parent) {
  // The static is initialised by the first panel's constructor only, so the factory is installed
  // once per process.
  static const bool Installed = (QAccessible::installFactory(RegPanelFactory), true);
  (void)Installed;
  setObjectName(Name);
  setText(Caption);  // here, not in QLabel's constructor: a screen reader asking then would get a plain label
  setAutoFillBackground(true);
  setAlignment(Qt::AlignCenter);
  setFrameStyle(QFrame::Panel | QFrame::Raised);
  setLineWidth(1);
}

void TRegPanel::SetColours(const QColor& Text, const QColor& Background) {
  // A palette change repolishes the panel; the refresh chain runs after every write.
  if (Text == text_ && Background == background_) return;
  text_ = Text;
  background_ = Background;
  QPalette P = palette();
  P.setColor(QPalette::WindowText, Text);
  P.setColor(QPalette::Window, Background);
  setPalette(P);
}

void TRegPanel::SetBevel(Bevel B) {
  // bevelSet_ makes the first call apply its frame style even when it asks for the default Raised.
  if (bevelSet_ && B == bevel_) return;
  bevelSet_ = true;
  bevel_ = B;
  setFrameStyle(QFrame::Panel | (B == Bevel::Raised ? QFrame::Raised : QFrame::Sunken));
}

void TRegPanel::TakeKeyboard() {
  setFocusPolicy(Qt::StrongFocus);
  DrawsOwnFocus(this);
}

void TRegPanel::SetCurrent(bool Current) {
  // Was is false for a panel that is not yet a choice. A first SetCurrent(true) therefore reports
  // a change, and a first SetCurrent(false) does not.
  const bool Was = choice_ && current_;
  choice_ = true;
  current_ = Current;
  if (Was == Current) return;
  // The event names only the checked flag as changed.
  QAccessible::State Changed;
  Changed.checked = true;
  QAccessibleStateChangeEvent Event(this, Changed);
  QAccessible::updateAccessibility(&Event);
}

void TRegPanel::keyPressEvent(QKeyEvent* Event) {
  switch (Event->key()) {
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Menu:
      // A panel that does not take the keyboard passes these keys on to QLabel.
      if (focusPolicy() == Qt::NoFocus) break;
      Event->accept();
      emit clicked();
      return;
    case Qt::Key_F10:
      // F10 clicks only with Shift held, and only on a panel that takes the keyboard.
      if (focusPolicy() == Qt::NoFocus || !(Event->modifiers() & Qt::ShiftModifier)) break;
      Event->accept();
      emit clicked();
      return;
    default:
      break;
  }
  QLabel::keyPressEvent(Event);
}

void TRegPanel::paintEvent(QPaintEvent* Event) {
  QLabel::paintEvent(Event);
  // The focus ring is drawn over the label with the panel's own background. Before SetColours has
  // run, background_ is invalid and the palette's window colour is used instead.
  PaintOwnFocus(this, contentsRect(), background_.isValid() ? background_ : palette().color(QPalette::Window));
}

void TRegPanel::mousePressEvent(QMouseEvent* Event) {
  // Accepting the left press keeps it from reaching a parent panel, so the release comes back to
  // this one.
  if (Event->button() == Qt::LeftButton) Event->accept();
  else QLabel::mousePressEvent(Event);
}

void TRegPanel::mouseReleaseEvent(QMouseEvent* Event) {
  if (Event->button() != Qt::LeftButton) return QLabel::mouseReleaseEvent(Event);
  Event->accept();
  // Releasing outside the panel cancels the click, so pressing and dragging off emits nothing.
  if (rect().contains(Event->position().toPoint())) emit clicked();
}

RegGridModel::RegGridModel(const RegViewLogic& Logic, RegGridKind Kind, QObject* Parent)
    : QAbstractTableModel(Parent), logic_(Logic), kind_(Kind) {}

int RegGridModel::rowCount(const QModelIndex& Parent) const {
  // As a flat table, any valid parent has no child rows.
  return Parent.isValid() ? 0 : logic_.Grid(kind_).Rows;
}

int RegGridModel::columnCount(const QModelIndex& Parent) const {
  return Parent.isValid() ? 0 : logic_.Grid(kind_).Columns;
}

QVariant RegGridModel::data(const QModelIndex& Index, int Role) const {
  if (!Index.isValid()) return {};
  switch (Role) {
    case Qt::DisplayRole:
      return logic_.Grid(kind_).Cell(Index.column(), Index.row());
    case Qt::AccessibleTextRole: {
      // A bit reads with its state, which the grid shows only by colour.
      const QString Text = logic_.Grid(kind_).Cell(Index.column(), Index.row());
      const std::optional<bool> Bit = BitAt(Index);
      // For example, a bit cell reading "RP0" is heard as "RP0 = 1" when its look is BitSet.
      return Bit ? Text + (*Bit ? QStringLiteral(" = 1") : QStringLiteral(" = 0")) : Text;
    }
    case Qt::CheckStateRole: {
      const std::optional<bool> Bit = BitAt(Index);
      return Bit ? QVariant(*Bit ? Qt::Checked : Qt::Unchecked) : QVariant();
    }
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

QVariant RegGridModel::headerData(int Section, Qt::Orientation Orientation, int Role) const {
  if (Role != Qt::DisplayRole || Section < 0) return {};
  const ChipGrid& G = logic_.Grid(kind_);
  if (kind_ == RegGridKind::Bit) {
    if (Orientation == Qt::Vertical) return G.Cell(0, Section);
    // Section 1 gives "Bit 7" and section 8 gives "Bit 0", matching columns 1..8 of SREG; column 0
    // has no header.
    return Section == 0 ? QString() : QStringLiteral("Bit %1").arg(8 - Section);
  }
  // Byte and word grids pair a name row with the value row below it, so the column headers come
  // from the name row of the current band.
  return Orientation == Qt::Horizontal ? G.Cell(Section, nameRow_) : QString();
}

void RegGridModel::ShowHeadersOf(int Row) {
  // Rounds down to the even name row: row 5 and row 4 both give 4, and a negative row gives 0.
  const int NameRow = kind_ == RegGridKind::Bit ? 0 : std::max(Row, 0) / 2 * 2;
  if (NameRow == nameRow_) return;
  nameRow_ = NameRow;
  // An empty grid emits no header change, since it has no columns to name.
  if (columnCount() > 0) emit headerDataChanged(Qt::Horizontal, 0, columnCount() - 1);
}

std::optional<bool> RegGridModel::BitAt(const QModelIndex& Index) const {
  if (kind_ != RegGridKind::Bit || Index.column() < 1) return std::nullopt;
  if (logic_.Grid(kind_).Cell(Index.column(), Index.row()) == QLatin1String("-")) return std::nullopt;  // no such bit
  const RegLook Look = logic_.Look(kind_, Index.column(), Index.row());
  // A cell with any other look, such as Changed, reports no bit state.
  if (Look != RegLook::BitSet && Look != RegLook::BitClear) return std::nullopt;
  return Look == RegLook::BitSet;
}

RegGridModel::Shown RegGridModel::ShownAt(int Col, int Row) const {
  return {logic_.Grid(kind_).Cell(Col, Row), logic_.Look(kind_, Col, Row)};
}

void RegGridModel::Rebuild(const std::function<void()>& Change) {
  beginResetModel();
  // Change runs between the begin and end of the reset, so views never read a half-resized grid.
  if (Change) Change();
  shown_.clear();
  // No header signal is needed here; the reset makes views ask for headers again.
  nameRow_ = 0;
  endResetModel();
}

void RegGridModel::Repaint() {
  const int Rows = rowCount(), Cols = columnCount();
  const size_t Count = static_cast<size_t>(std::max(Rows, 0)) * static_cast<size_t>(std::max(Cols, 0));
  // A size mismatch happens on the first call, after Rebuild, or after a resize. In that case
  // every cell is recorded and one dataChanged covers the whole grid.
  const bool All = shown_.size() != Count;
  if (All) shown_.assign(Count, Shown{});
  for (int R = 0; R < Rows; ++R)
    for (int C = 0; C < Cols; ++C) {
      // Row-major slot: with 9 columns, row 2, column 3 is slot 2*9+3 = 21.
      Shown& Last = shown_[static_cast<size_t>(R) * static_cast<size_t>(Cols) + static_cast<size_t>(C)];
      const Shown Now = ShownAt(C, R);
      if (!All && Now == Last) continue;
      Last = Now;
      if (!All) emit dataChanged(index(R, C), index(R, C));
    }
  if (All && Count > 0) emit dataChanged(index(0, 0), index(Rows - 1, Cols - 1));
}

void RegCellDelegate::initStyleOption(QStyleOptionViewItem* Option, const QModelIndex& Index) const {
  FocusRingDelegate::initStyleOption(Option, Index);
  // Clearing Selected keeps the current cell in its own look colours rather than the selection
  // highlight. The check box is hidden, although CheckStateRole still reports the state.
  Option->state &= ~QStyle::State_Selected;
  Option->features &= ~QStyleOptionViewItem::HasCheckIndicator;  // a bit's state shows by colour
}
