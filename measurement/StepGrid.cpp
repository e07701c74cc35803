/*
 * Builds and runs the sweep's string grids, which are QTableWidgets addressed column first. Cell
 * and SetCell range-check every access. FixedCellsDelegate keeps the leading rows and columns from
 * being edited and paints them as headers. It names each editor after its captions and refuses
 * text too long for a column's file field. HeadersFollowCaptions copies the caption row and column
 * into the hidden Qt headers, and those headers are where the delegate reads its captions.
 * NewStepList gives a three-column list; SetUpStepList must then run on it to set its widths,
 * captions and row numbers.
 */
#include "measurement/StepGrid.h"

#include <QApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QPalette>
#include <QPointer>
#include <QTableWidget>
#include <algorithm>

#include "platform/Accessible.h"
#include "platform/Cp950.h"
#include "platform/Ui.h"

// The arguments are column then row, the reverse of Qt's order. The result is empty for a null
// grid, an index out of range, or a cell that has no item.
QString Cell(const QTableWidget* Grid, int Col, int Row) {
  if (!Grid || Row < 0 || Col < 0 || Row >= Grid->rowCount() || Col >= Grid->columnCount()) return {};
  const QTableWidgetItem* item = Grid->item(Row, Col);
  return item ? item->text() : QString();
}

// A missing item is created only for non-empty text, so clearing a cell that was never written
// adds nothing; Cell reads both as empty.
void SetCell(QTableWidget* Grid, int Col, int Row, const QString& Text) {
  if (!Grid || Row < 0 || Col < 0 || Row >= Grid->rowCount() || Col >= Grid->columnCount()) return;
  if (QTableWidgetItem* item = Grid->item(Row, Col)) {
    item->setText(Text);
  } else if (!Text.isEmpty()) {
    Grid->setItem(Row, Col, new QTableWidgetItem(Text));
  }
}

FixedCellsDelegate::FixedCellsDelegate(int FixedRows, int FixedCols, QObject* Parent)
    : FocusRingDelegate(Parent), fixedRows_(FixedRows), fixedCols_(FixedCols) {}

// With FixedRows 1 and FixedCols 1, every cell in row 0 or column 0 is fixed; with 0 and 0, none
// is.
bool FixedCellsDelegate::IsFixed(const QModelIndex& Index) const {
  return Index.row() < fixedRows_ || Index.column() < fixedCols_;
}

QWidget* FixedCellsDelegate::createEditor(QWidget* Parent, const QStyleOptionViewItem& Option,
                                          const QModelIndex& Index) const {
  // A null editor means the view opens none, so fixed cells stay unedited whatever the grid's edit
  // triggers are.
  if (IsFixed(Index)) return nullptr;
  QWidget* Editor = FocusRingDelegate::createEditor(Parent, Option, Index);
  // It reads as the cell it edits: its column's and its row's captions.
  QStringList Said;
  // The header data comes from the hidden headers that HeadersFollowCaptions keeps equal to row 0
  // and column 0. Empty captions are skipped so the name has no stray spaces.
  for (const Qt::Orientation O : {Qt::Horizontal, Qt::Vertical}) {
    const QString Caption = Index.model()->headerData(O == Qt::Horizontal ? Index.column() : Index.row(), O).toString();
    if (!Caption.isEmpty()) Said << Caption;
  }
  if (Editor) Editor->setAccessibleName(Said.join(QLatin1Char(' ')));
  return Editor;
}

void FixedCellsDelegate::setModelData(QWidget* Editor, QAbstractItemModel* Model, const QModelIndex& Index) const {
  const auto* Line = qobject_cast<const QLineEdit*>(Editor);
  // A column is checked only if SetFieldWidth gave it a width, and only when its editor is a
  // QLineEdit.
  const auto Width = widths_.constFind(Index.column());
  if (Line && Width != widths_.constEnd() && !FitsField(Line->text(), *Width)) {
    // The cell keeps its text. Told once the editor has gone: a box shown while it commits
    // would take its focus and commit again.
    QPointer<QWidget> View = qobject_cast<QWidget*>(parent());
    // The message text is built now, so the queued call never touches the editor, which will be
    // gone by then. If the view is deleted before the call runs, the QPointer is null and nothing
    // is shown.
    const QString Text = TooLongForField(Line->text(), *Width);
    QMetaObject::invokeMethod(
        View,
        [View, Text] {
          if (View) TheUi().Message(View, View->window()->windowTitle(), Text, BlockingUi::Icon::Warning);
        },
        Qt::QueuedConnection);
    // The base setModelData is not called, so the model keeps its old text.
    return;
  }
  FocusRingDelegate::setModelData(Editor, Model, Index);
}

void FixedCellsDelegate::initStyleOption(QStyleOptionViewItem* Option, const QModelIndex& Index) const {
  FocusRingDelegate::initStyleOption(Option, Index);
  if (!IsFixed(Index)) return;
  // Fixed cells take the application palette's button colour.
  Option->backgroundBrush = QApplication::palette().button();
  // A header shows whole: in a narrow column it is drawn smaller, on one line, not cut.
  Option->features &= ~QStyleOptionViewItem::WrapText;
  const QWidget* View = Option->widget;
  const QStyle* Style = View ? View->style() : QApplication::style();
  // Room is the cell width less the focus-frame margin plus one pixel on each side. For example,
  // 30 px with a margin of 2 leaves 30 − 2·3 = 24 px.
  const int Room = Option->rect.width() - 2 * (Style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, View) + 1);
  if (Room <= 0 || Option->text.isEmpty()) return;
  QFont Font = Option->font;
  // The font shrinks one pixel at a time until the text fits or it reaches 7 px. At 7 px, text
  // that is still too wide is clipped, because the grid does no eliding.
  int Pixels = QFontInfo(Font).pixelSize();
  while (QFontMetrics(Font).horizontalAdvance(Option->text) > Room && Pixels > 7) Font.setPixelSize(--Pixels);
  Option->font = Font;
  // The metrics are replaced too, so the style lays the text out with the shrunk font.
  Option->fontMetrics = QFontMetrics(Font);
}

namespace {

// The caption row and column are ordinary cells (the step-table files and the run read
// them as such); a screen reader hears each cell with them: the texts of row 0 are the
// columns' headers and those of column 0 the rows', kept in step with the cells. The
// headers themselves stay hidden.
void HeadersFollowCaptions(QTableWidget* Grid) {
  // First is raised to 0 and Last is cut to the last index that exists. A header whose text
  // already matches is left alone.
  const auto Follow = [Grid](Qt::Orientation O, int First, int Last) {
    const bool Columns = O == Qt::Horizontal;
    Last = std::min(Last, (Columns ? Grid->columnCount() : Grid->rowCount()) - 1);
    for (int N = std::max(First, 0); N <= Last; ++N) {
      const QString Caption = Columns ? Cell(Grid, N, 0) : Cell(Grid, 0, N);
      QTableWidgetItem* Header = Columns ? Grid->horizontalHeaderItem(N) : Grid->verticalHeaderItem(N);
      if (Header && Header->text() == Caption) continue;
      if (Header) Header->setText(Caption);
      else if (Columns) Grid->setHorizontalHeaderItem(N, new QTableWidgetItem(Caption));
      else Grid->setVerticalHeaderItem(N, new QTableWidgetItem(Caption));
    }
  };
  QAbstractItemModel* Model = Grid->model();
  // A changed range is followed only where it touches row 0 or column 0, the only cells that carry
  // captions.
  QObject::connect(Model, &QAbstractItemModel::dataChanged, Grid,
                   [Follow](const QModelIndex& TopLeft, const QModelIndex& BottomRight) {
                     if (TopLeft.row() == 0) Follow(Qt::Horizontal, TopLeft.column(), BottomRight.column());
                     if (TopLeft.column() == 0) Follow(Qt::Vertical, TopLeft.row(), BottomRight.row());
                   });
  QObject::connect(Model, &QAbstractItemModel::columnsInserted, Grid,
                   [Follow](const QModelIndex&, int First, int Last) { Follow(Qt::Horizontal, First, Last); });
  QObject::connect(Model, &QAbstractItemModel::rowsInserted, Grid,
                   [Follow, Grid](const QModelIndex&, int First, int Last) {
                     Follow(Qt::Vertical, First, Last);
                     // A row inserted at 0 pushes the caption row down, so every column's header
                     // is taken again from the new row 0.
                     if (First == 0) Follow(Qt::Horizontal, 0, Grid->columnCount() - 1);
                   });
  // Initial sync for the cells the grid already has.
  Follow(Qt::Horizontal, 0, Grid->columnCount() - 1);
  Follow(Qt::Vertical, 0, Grid->rowCount() - 1);
}

}  // namespace

QTableWidget* NewStepGrid(QWidget* Parent, const QString& Name, const QString& AccessibleName, int Cols,
                          int Rows, int FixedRows, int FixedCols, int DefaultWidth, const Place& Where) {
  // QTableWidget takes rows before columns, unlike this function's parameters.
  auto* g = new QTableWidget(Rows, Cols, Parent);
  g->setObjectName(Name);
  g->setAccessibleName(AccessibleName);
  AnnounceCellOnFocus(g);
  g->horizontalHeader()->hide();
  g->verticalHeader()->hide();
  // Widths as narrow as 20 must hold.
  g->horizontalHeader()->setMinimumSectionSize(0);
  g->horizontalHeader()->setDefaultSectionSize(DefaultWidth);
  // Rows are 20 px high by default.
  g->verticalHeader()->setDefaultSectionSize(20);
  // Narrow hex columns clip their text rather than show only an ellipsis.
  g->setTextElideMode(Qt::ElideNone);
  // The delegate belongs to the grid, so StepDelegate finds it and it is deleted with the grid.
  g->setItemDelegate(new FixedCellsDelegate(FixedRows, FixedCols, g));
  g->setTabKeyNavigation(false);  // Tab moves on to the next control; arrows move inside
  HeadersFollowCaptions(g);
  Where.Put(g);
  return g;
}

// The triggers in force before locking are kept in a dynamic property. A second lock keeps the
// first one's saved triggers rather than saving NoEditTriggers, and an unlock with nothing saved
// does nothing.
void LockGridEdits(QTableWidget* Grid, bool Locked) {
  const char* Kept = "unlockedEditTriggers";
  const QVariant Triggers = Grid->property(Kept);
  if (Locked && !Triggers.isValid()) {
    Grid->setProperty(Kept, int(Grid->editTriggers()));
    Grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  } else if (!Locked && Triggers.isValid()) {
    Grid->setEditTriggers(QAbstractItemView::EditTriggers(Triggers.toInt()));
    // An invalid QVariant removes the property, so the next lock saves the triggers again.
    Grid->setProperty(Kept, QVariant());
  }
}

FixedCellsDelegate* StepDelegate(const QTableWidget* Grid) {
  // The result is null if Grid's delegate is not a FixedCellsDelegate, as for a grid not made by
  // NewStepGrid.
  return Grid ? dynamic_cast<FixedCellsDelegate*>(Grid->itemDelegate()) : nullptr;
}

// The count is bytes after conversion to code page 950, not characters. With Width 4, "0A1F" fits,
// but three Chinese characters, at two bytes each, take 6 bytes and do not.
bool FitsField(const QString& Text, int Width) { return ToCp950(Text).size() <= Width; }

QString TooLongForField(const QString& Text, int Width) {
  return QStringLiteral("\"%1\" is longer than its field in the file (%2 characters) and would not read back.")
      .arg(Text)
      .arg(Width);
}

QTableWidget* NewStepList(QWidget* Parent, const QString& Name, const QString& AccessibleName) {
  // The list has 3 columns and StepListRows rows, with row 0 and column 0 fixed and a default
  // width of 64. NewStepGrid always sets the delegate, so StepDelegate is non-null here.
  QTableWidget* g = NewStepGrid(Parent, Name, AccessibleName, 3, StepListRows, 1, 1, 64);
  StepDelegate(g)->SetFieldWidth(1, StepFieldWidth);
  g->setFixedSize(338, 622);
  return g;
}

// The widths 28 + 30 + 240 make 298 px. The captions go to row 0, where HeadersFollowCaptions
// picks them up. Rows 1 to rowCount − 1 are numbered, so rows added after this call stay
// unnumbered until it runs again.
void SetUpStepList(QTableWidget* Grid) {
  Grid->setColumnWidth(0, 28);
  Grid->setColumnWidth(1, 30);
  Grid->setColumnWidth(2, 240);
  SetCell(Grid, 0, 0, QStringLiteral("序號"));
  SetCell(Grid, 1, 0, QStringLiteral("Step"));
  SetCell(Grid, 2, 0, QStringLiteral("輸入值"));
  for (int r = 1; r < Grid->rowCount(); ++r) SetCell(Grid, 0, r, QString::number(r));
}
