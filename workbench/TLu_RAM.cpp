/*
 * Implements the RAM view: a 16 x 16 grid that shows one bank through RamViewModel, a row of bank
 * buttons under it, and a context menu for marks, hints, snapshot files and spreadsheet export.
 * Values reach the chip in two ways. Typed text is sorted by ClassifyRamKey and is either written
 * at once or held as a pending edit; the pending edit is written when the current cell changes,
 * the keypad opens, or the window loses activation. A value from the hex keypad (double-click or
 * F2) is written directly. A loaded file changes only the image. Col and Row in this class are
 * 1-based, while model indexes are 0-based.
 */
#include "workbench/TLu_RAM.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QShowEvent>
#include <QTableView>
#include <QTemporaryFile>
#include <QTimer>
#include <QVBoxLayout>
#include <optional>

#include "links/Board.h"
#include "links/ChipModel.h"
#include "links/LinkHooks.h"
#include "links/TLu_UP.h"
#include "platform/Accessible.h"
#include "platform/FocusRing.h"
#include "platform/FormControls.h"
#include "platform/Ui.h"
#include "platform/XlsxExport.h"
#include "workbench/BlockWidgets.h"
#include "workbench/RamFile.h"
#include "workbench/RamViewModel.h"
#include "workbench/TLuPopSelHex.h"
#include "workbench/TMainPanel.h"

TLu_RAM* Lu_RAM = nullptr;

namespace {

// Pixel sizes of the grid and the bank buttons.
constexpr int ColumnWidth = 22;
constexpr int HeaderColumnWidth = 28;
constexpr int RowHeight = 18;
constexpr int PanelWidth = 81;

// The character a key event types, as the grid's key handler sees it; null for keys that
// type nothing (arrows, Home, ...).
QChar TypedChar(const QKeyEvent* E) {
  switch (E->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter: return QChar(u'\r');
    case Qt::Key_Tab:
    case Qt::Key_Backtab: return QChar(u'\t');
    case Qt::Key_Backspace: return QChar(u'\b');
    default: break;
  }
  const QString T = E->text();
  return T.isEmpty() || !T[0].isPrint() ? QChar() : T[0];
}

// Cells keep their own colours when selected (a change stays white on blue); the current
// cell shows by its focus ring.
class RamCellDelegate : public FocusRingDelegate {
 public:
  using FocusRingDelegate::FocusRingDelegate;

 protected:
  // Clearing the Selected state stops the style from painting its selection colours over the cell.
  void initStyleOption(QStyleOptionViewItem* Option, const QModelIndex& Index) const override {
    FocusRingDelegate::initStyleOption(Option, Index);
    Option->state &= ~QStyle::State_Selected;
  }
};

// The 16 x 16 grid of a bank, its row and column headers in the model's font, sized to show
// every cell without scrolling.
QTableView* NewRamGrid(QWidget* Parent, QAbstractItemModel* Model) {
  auto* Grid = new QTableView(Parent);
  Grid->setObjectName("SGD");
  Grid->setAccessibleName(QStringLiteral("RAM"));
  AnnounceCellOnFocus(Grid);
  Grid->setModel(Model);
  AnnounceCellChanges(Grid);
  Grid->setItemDelegate(new RamCellDelegate(Grid));
  Grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  Grid->setSelectionMode(QAbstractItemView::ContiguousSelection);
  Grid->setTabKeyNavigation(true);
  Grid->setShowGrid(true);
  Grid->setCornerButtonEnabled(false);
  Grid->setWordWrap(false);
  Grid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  Grid->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // The font is taken from the model's header FontRole for column 0 and is used for the cells and
  // both headers.
  QFont GridFont = Model->headerData(0, Qt::Horizontal, Qt::FontRole).value<QFont>();
  Grid->setFont(GridFont);
  for (QHeaderView* H : {Grid->horizontalHeader(), Grid->verticalHeader()}) {
    H->setSectionResizeMode(QHeaderView::Fixed);
    H->setMinimumSectionSize(1);
    H->setHighlightSections(false);
    H->setSectionsClickable(false);
    H->setFont(GridFont);
  }
  Grid->horizontalHeader()->setDefaultSectionSize(ColumnWidth);
  Grid->horizontalHeader()->setFixedHeight(RowHeight);
  Grid->verticalHeader()->setDefaultSectionSize(RowHeight);
  Grid->verticalHeader()->setFixedWidth(HeaderColumnWidth);
  Grid->verticalHeader()->setDefaultAlignment(Qt::AlignCenter);
  const int Frame = 2 * Grid->frameWidth();
  // Example, before the frame: 28 + 16 x 22 = 380 wide and 18 x 17 = 306 high. The 17 rows are 16
  // cell rows plus the header.
  Grid->setFixedSize(HeaderColumnWidth + 16 * ColumnWidth + Frame, RowHeight * 17 + Frame);
  // A current cell exists from the start, so keys and the keypad have a target before any click.
  Grid->setCurrentIndex(Model->index(0, 0));
  return Grid;
}

}  // namespace

TLu_RAM::TLu_RAM(QWidget* Parent) : QWidget(Parent) { FormCreate(); }

TLu_RAM::~TLu_RAM() = default;

QAction* TLu_RAM::AddItem(const QString& Name, const QString& Caption, void (TLu_RAM::*Handler)()) {
  QAction* A = NewMenuEntry(PopupMenu1, Name, Caption);
  // The member pointer is captured by value and called on this, wrapped in RunHandler like every
  // other handler in this form.
  connect(A, &QAction::triggered, this, [this, Handler] { RunHandler(this, [&] { (this->*Handler)(); }); });
  return A;
}

void TLu_RAM::FormCreate() {
  setObjectName("Lu_RAM");
  setWindowTitle(QStringLiteral("記憶體"));

  // The model is built with Marks, which the mark, hint and file routines below also use.
  Model = new RamViewModel(Marks, this);
  SGD = NewRamGrid(this, Model);
  // Two filters are installed: the grid for keys and its viewport for mouse presses.
  SGD->installEventFilter(this);
  SGD->viewport()->installEventFilter(this);
  // Moving the current cell writes any pending typed edit.
  connect(SGD->selectionModel(), &QItemSelectionModel::currentChanged, this,
          [this] { RunHandler(this, [this] { SGDSelectCell(); }); });
  connect(SGD, &QAbstractItemView::doubleClicked, this,
          [this] { RunHandler(this, [this] { SGDDblClick(); }); });

  auto* Bar = new QFrame(this);
  Bar->setObjectName("ToolBar1");
  Bar->setAccessibleName(QStringLiteral("Banks"));
  auto* BarLayout = new QHBoxLayout(Bar);
  BarLayout->setContentsMargins(0, 0, 0, 0);
  BarLayout->setSpacing(0);
  for (int N = 0; N < RamBankCount; ++N) {
    QPushButton* P = NewButton(Bar, QStringLiteral("PBank%1").arg(N), QStringLiteral("Bank%1").arg(N));
    P->setFixedWidth(PanelWidth);
    P->setFocusPolicy(Qt::TabFocus);  // reached by Tab; a click leaves the focus on the grid
    connect(P, &QPushButton::clicked, this, [this, N] { RunHandler(this, [this, N] { RAMBANKClick(N); }); });
    BarLayout->addWidget(P);
    PBank[static_cast<size_t>(N)] = P;
  }
  BarLayout->addStretch(1);

  // Nothing writes the hint panel; it stays hidden.
  PnlHint = new QFrame(this);
  PnlHint->setObjectName("PnlHint");
  LHint = NewLabel(PnlHint, "LHint", QString());
  PnlHint->hide();

  auto* Layout = new QVBoxLayout(this);
  Layout->setContentsMargins(0, 0, 0, 0);
  Layout->setSpacing(0);
  Layout->addWidget(SGD);
  Layout->addWidget(Bar);
  Layout->addStretch(1);

  PopupMenu1 = new QMenu(this);
  PopupMenu1->setObjectName("PopupMenu1");
  AddItem("SetMark", "Set Mark", &TLu_RAM::SetMarkClick);
  AddItem("newcolor1", "Set Mark(new color)", &TLu_RAM::newcolor1Click);
  AddItem("RstMark", "Reset Mark", &TLu_RAM::RstMarkClick);
  AddItem("RstAllMark", "Reset All Mark", &TLu_RAM::RstAllMarkClick);
  PopupMenu1->addSeparator();
  AddItem("SetHint1", "Set Hint", &TLu_RAM::SetHint1Click);
  AddItem("ResetHint1", "Reset Hint", &TLu_RAM::ResetHint1Click);
  AddItem("ResetAllHint1", "Reset All Hint", &TLu_RAM::ResetAllHint1Click);
  PopupMenu1->addSeparator();
  AddItem("LoadRam", "Load RAM Data", &TLu_RAM::LoadRamClick);
  AddItem("SaveRam", "Save RAM Data", &TLu_RAM::SaveRamClick);
  AddItem("Excel1", "Save To excel", &TLu_RAM::Excel1Click);
  // The menu entries mirror the bank buttons; ApplyChipModel shows or hides each pair together.
  for (int N = 0; N < RamBankCount; ++N) {
    QAction* A = NewMenuEntry(PopupMenu1, QStringLiteral("RAMBANK%1").arg(N), QStringLiteral("RAMBANK%1").arg(N));
    connect(A, &QAction::triggered, this, [this, N] { RunHandler(this, [this, N] { RAMBANKClick(N); }); });
    RAMBANK[static_cast<size_t>(N)] = A;
  }

  sweep_ = new QTimer(this);
  // An interval of 0 fires on every turn of the event loop, one SweepStep each time.
  sweep_->setInterval(0);
  connect(sweep_, &QTimer::timeout, this, &TLu_RAM::SweepStep);

  MarkColour = DefaultMarkColour;
  RamBank = 0;
  RAMBANKShow();
  PaintBankPanels();
  resize(Layout->sizeHint());  // the MDI frame takes the form's size as designed
}

// ---- Refresh --------------------------------------------------------------------------------

void TLu_RAM::RAMDataUpdate(bool Initial) {
  RAMBANKShow();
  std::array<QString, RamCellsPerBank> Texts;
  // Texts is filled for the bank ShownRamBank reports, with Initial passed through, and the model
  // then takes all of them at once.
  RefreshRamBank(ShownRamBank(), Initial, Texts);
  Model->SetTexts(Texts);
  PaintBankPanels();
}

void TLu_RAM::RAMBANKShow() { Model->ShowBank(ShownRamBank()); }

void TLu_RAM::RepaintBank() { Model->RepaintAll(); }

void TLu_RAM::RepaintCell(int Col, int Row) {
  // 1-based to 0-based: Col 1, Row 1 is index (0,0).
  const QModelIndex I = Model->index(Row - 1, Col - 1);
  emit Model->dataChanged(I, I);
}

void TLu_RAM::PaintBankPanels() {
  const int Bank = ShownRamBank();
  // paintedBank_ remembers the last bank painted, so an unchanged bank skips the style sheets.
  if (Bank == paintedBank_) return;  // style sheets are costly; a load refreshes 512 times
  paintedBank_ = Bank;
  for (int N = 0; N < RamBankCount; ++N) {
    QPushButton* P = PBank[static_cast<size_t>(N)];
    const bool Raised = N == Bank;
    P->setProperty("raised", Raised);
    // The shown bank's button is yellow and raised; every other button is sunken.
    P->setStyleSheet(Raised ? QStringLiteral("QPushButton{background:yellow;border:2px outset #d0d0d0;}")
                            : QStringLiteral("QPushButton{background:palette(button);border:2px inset #d0d0d0;}"));
  }
}

void TLu_RAM::ApplyChipModel() {
  if (!Chip.DescriptionRead) return;  // the designed banks stay until a description is read
  for (int N = 0; N < RamBankCount; ++N) {
    // Each bank's button and its menu entry are shown or hidden together, following
    // Chip.BankShown.
    PBank[static_cast<size_t>(N)]->setVisible(Chip.BankShown[static_cast<size_t>(N)]);
    RAMBANK[static_cast<size_t>(N)]->setVisible(Chip.BankShown[static_cast<size_t>(N)]);
  }
  RAMBANKShow();
  PaintBankPanels();
}

void TLu_RAM::RAMBANKClick(int Bank) {
  // Out-of-range banks are ignored.
  if (Bank < 0 || Bank >= RamBankCount) return;
  RamBank = static_cast<uint8_t>(Bank);
  PaintBankPanels();
  RAMBANKShow();
  BANKUPDATA();
  RepaintBank();
}

QString TLu_RAM::CellText(int Col, int Row) const { return Model->CellText(Col, Row); }

QString TLu_RAM::RowHeader(int Row) const { return Model->RowHeader(Row); }

QPoint TLu_RAM::CellAt(const QPoint& Pos) const {
  const QModelIndex I = SGD->indexAt(Pos);
  // Valid cells are at least (1,1), so a null QPoint can mean "no cell". CurrentCell below follows
  // the same rule.
  return I.isValid() ? QPoint(I.column() + 1, I.row() + 1) : QPoint();
}

QPoint TLu_RAM::CurrentCell() const {
  const QModelIndex I = SGD->currentIndex();
  return I.isValid() ? QPoint(I.column() + 1, I.row() + 1) : QPoint();
}

// ---- Writes ---------------------------------------------------------------------------------

void TLu_RAM::WriteRegister(int Addr, uint8_t Value) {
  // The write is dropped without Lu_UP or when the address is outside 0..RamTableSize-1.
  if (Lu_UP && Addr >= 0 && Addr < RamTableSize) Lu_UP->WriteRegister(static_cast<uint16_t>(Addr), Value);
}

void TLu_RAM::StoreImageByte(int Addr, uint8_t Value) {
  if (Lu_UP) {
    Lu_UP->UpdateImageAndViews(static_cast<uint16_t>(Addr), Value);
  } else {
    // Without Lu_UP, the image byte is set directly and the views are refreshed through the hook.
    SetImageByte(Addr, Value);
    CallHook(Hooks().RefreshViews);
  }
}

void TLu_RAM::WriteCellText(int Col, int Row) {
  const int Addr = RamCellAddr(ShownRamBank(), Col, Row);
  // A mask of 0 marks a cell that takes no writes; its text goes back to "-" and nothing is
  // written.
  if (RamMaskAt(Addr) == 0) {
    Model->SetCellText(Col, Row, QStringLiteral("-"));
    return;
  }
  WriteRegister(Addr, RamCellValue(CellText(Col, Row)));
}

void TLu_RAM::SGDMouseDown(const QPoint& Pos) {
  MouseDownPoint = Pos;
  // The press makes the cell under it current, as the grid itself does, for every button.
  const QModelIndex Under = SGD->indexAt(Pos);
  // Any button, right included, moves the current cell, so the context menu acts on the cell under
  // the mouse.
  if (Under.isValid() && Under != SGD->currentIndex()) SGD->setCurrentIndex(Under);
}

// The keypad, marks and hints act on the current cell: where the mouse pressed last, or
// where the keyboard moved since.
void TLu_RAM::SGDDblClick() {
  const QPoint Cell = CurrentCell();
  if (Cell.isNull()) return;
  const int Addr = RamCellAddr(ShownRamBank(), Cell.x(), Cell.y());
  if (RamMaskAt(Addr) == 0) return;
  const QRect R = SGD->visualRect(Model->index(Cell.y() - 1, Cell.x() - 1));
  const QString Caption = RamKeypadCaption(Addr, CellText(Cell.x(), Cell.y()));
  SGDSelectCell();  // a typed write still pending goes first
  const std::optional<int32_t> Value =
      PopSelHexBelow(SGD->viewport(), R, Caption, QStringLiteral("00~FF"), QStringLiteral("FF"));
  // The "FF" limit already keeps the value within a byte; the mask makes the conversion explicit.
  if (Value) WriteRegister(Addr, static_cast<uint8_t>(*Value & 0xFF));
}

// Returns whether the grid should still get the key: true only when there is no current cell, or
// for Tab after a reset or an immediate write.
bool TLu_RAM::SGDKeyPress(QChar Key) {
  const QModelIndex Current = SGD->currentIndex();
  if (!Current.isValid()) return true;
  const int Col = Current.column() + 1, Row = Current.row() + 1;
  const int Addr = RamCellAddr(ShownRamBank(), Col, Row);
  const bool Moves = Key == u'\t';  // Tab still moves to the next cell
  switch (ClassifyRamKey(Key, RamMaskAt(Addr))) {
    case RamKeyAction::ResetText:
      Model->SetCellText(Col, Row, QStringLiteral("-"));
      return Moves;
    case RamKeyAction::WriteNow:
      EditPending = false;
      WriteRegister(Addr, RamCellValue(CellText(Col, Row)));
      return Moves;
    case RamKeyAction::Pending:
      // The cell is remembered so that SGDSelectCell can write it later, even after the current
      // cell has moved on.
      EditPending = true;
      EditCol = Col;
      EditRow = Row;
      return false;
    case RamKeyAction::Discard:
      break;
  }
  return false;
}

void TLu_RAM::SGDSelectCell() {
  if (!EditPending) return;
  // The flag is cleared before the write, so a call made during the write does not write the same
  // cell twice.
  EditPending = false;
  WriteCellText(EditCol, EditRow);
}

void TLu_RAM::FormDeactivate() { SGDSelectCell(); }

// ---- Marks and hints ------------------------------------------------------------------------

void TLu_RAM::MarkCell(bool Mark, bool NewColour, bool All) {
  // All clears every mark whatever Mark says, then sweeps so that every cell shows the change.
  if (All) {
    Marks.ClearAllMarks();
    StartSweep();
    return;
  }
  const QPoint Cell = CurrentCell();
  if (Cell.isNull()) return;
  const int Addr = RamCellAddr(ShownRamBank(), Cell.x(), Cell.y());
  // Cells with a mask of 0 cannot be marked; hints below have no such check.
  if (RamMaskAt(Addr) == 0) return;
  if (NewColour) {
    // Cancel keeps the colour the dialog had.
    const QColor Chosen = TheUi().ChooseColour(this, ToQColor(MarkColour));
    if (Chosen.isValid()) MarkColour = FromQColor(Chosen);
  }
  Marks.SetMark(Addr, Mark, MarkColour);
  RepaintCell(Cell.x(), Cell.y());
}

void TLu_RAM::HintCell(const QString& Text, bool All) {
  if (All) {
    Marks.SetAllHints(Text);
    StartSweep();
    return;
  }
  const QPoint Cell = CurrentCell();
  if (Cell.isNull()) return;
  // Repaints only when SetHint reports a change.
  if (Marks.SetHint(RamCellAddr(ShownRamBank(), Cell.x(), Cell.y()), Text)) RepaintCell(Cell.x(), Cell.y());
}

void TLu_RAM::RstAllMarkClick() {
  // Every mark is cleared only after the user confirms.
  if (TheUi().Ask(this, QStringLiteral("Warning"), QStringLiteral("Are you sure to reset all mark?"),
                  BlockingUi::Icon::Warning))
    MarkCell(false, false, true);
}

void TLu_RAM::ResetAllHint1Click() {
  if (TheUi().Ask(this, QStringLiteral("Warning"), QStringLiteral("Are you sure to reset all Hint?"),
                  BlockingUi::Icon::Warning))
    HintCell(QString(), true);
}

// Every cell blanks and comes back in turn, one step per turn of the event loop; the looks
// are read at paint time, so a write in between shows at once.
void TLu_RAM::StartSweep() {
  sweepStep_ = 0;
  Model->RepaintAll();
  sweep_->start();
}

void TLu_RAM::SweepStep() {
  // It takes 2 x RamCellsPerBank steps. An even step blanks cell step/2 and an odd step blanks
  // none. For example, step 6 blanks cell 3 and step 7 shows it again.
  if (sweepStep_ >= 2 * RamCellsPerBank) {
    sweep_->stop();
    Model->SetBlankCell(-1);
    return;
  }
  Model->SetBlankCell(sweepStep_ % 2 == 0 ? sweepStep_ / 2 : -1);
  ++sweepStep_;
}

// ---- Snapshot file and export ---------------------------------------------------------------

void TLu_RAM::SaveRamClick() {
  // The one overwrite question is the program's own, about the name with its extension.
  QString Name =
      TheUi().SaveFileName(this, QStringLiteral("Save RAM Data"), QString(), QStringLiteral("*.ram"), false);
  if (Name.isEmpty()) return;
  // ".ram" is added only when the chosen name has no extension, so the overwrite question below is
  // asked about the final name.
  if (QFileInfo(Name).suffix().isEmpty()) Name += QStringLiteral(".ram");
  if (QFileInfo::exists(Name) && !TheUi().Ask(this, QStringLiteral("Warning"),
                                              QStringLiteral("File ") + Name + QStringLiteral(" exist! Overwrite?"),
                                              BlockingUi::Icon::Warning))
    return;
  SaveRamFile(Name);
}

void TLu_RAM::SaveRamFile(const QString& FileName) {
  QString Error;
  // On failure the message names the file and gives the error text.
  if (!WriteRamFile(FileName, Marks, Error))
    TheUi().Message(this, windowTitle(), QStringLiteral("I/O error: %1\n%2").arg(FileName, Error),
                    BlockingUi::Icon::Error);
}

void TLu_RAM::LoadRamClick() {
  const QString Name = TheUi().OpenFileName(this, QStringLiteral("Load RAM Data"), QString(), QStringLiteral("*.ram"));
  if (Name.isEmpty()) return;
  LoadRamFile(Name);
}

void TLu_RAM::LoadRamFile(const QString& FileName) {
  // The whole file is read before anything changes: a bad file leaves image and marks alone.
  RamFileData Data;
  QString Error;
  if (!ReadRamFile(FileName, Data, Error)) {
    TheUi().Message(this, windowTitle(), QStringLiteral("I/O error: %1\n%2").arg(FileName, Error),
                    BlockingUi::Icon::Error);
    return;
  }
  // Into the image only; every view follows address by address. The chip is not written.
  for (int A = 0; A < RamFileCount(); ++A) StoreImageByte(A, RamFileValue(Data, A));
  // The bank is refreshed before the file's marks are applied, and a final repaint shows the
  // marks.
  RAMDataUpdate(true);
  ApplyRamFileMarks(Data, Marks);
  RepaintBank();
}

void TLu_RAM::Excel1Click() {
  // A new sheet per export, kept where the spreadsheet program can open it.
  QString Path;
  QString Error = QStringLiteral("No file name could be chosen.");
  {
    QTemporaryFile Name(QDir::tempPath() + QStringLiteral("/UserData-XXXXXX.xlsx"));
    // With auto-remove off the file outlives the QTemporaryFile. The block closes it before the
    // sheet is written to the same path.
    Name.setAutoRemove(false);
    if (Name.open()) Path = Name.fileName();
    else Error = Name.errorString();
  }
  if (Path.isEmpty() || !WriteXlsxSheet(Path, QString::fromLatin1(RamSheetName), RamExportCells(), Error)) {
    // A file left after a failed write is removed, so a failed export leaves no half-written
    // sheet.
    if (!Path.isEmpty()) QFile::remove(Path);
    TheUi().Message(this, windowTitle(), QStringLiteral("The sheet could not be written:\n%1").arg(Error),
                    BlockingUi::Icon::Error);
    return;
  }
  // ExcelFile keeps the path of the last sheet that was written.
  ExcelFile = Path;
  if (!TheUi().OpenWithDesktop(Path))
    TheUi().Message(this, windowTitle(),
                    QStringLiteral("The sheet was written to %1.\nNo spreadsheet program is set up to open it.")
                        .arg(QDir::toNativeSeparators(Path)),
                    BlockingUi::Icon::Information);
}

// ---- Window events --------------------------------------------------------------------------

void TLu_RAM::showEvent(QShowEvent* Event) {
  QWidget::showEvent(Event);
  // Only a show the program asked for starts watching the frame and refreshes the grid.
  if (Event->spontaneous()) return;  // a restored main window is no new show
  WatchFrame();
  RAMDataUpdate(true);
}

// Top 40, 20 pixels from the right edge of the area it shows in.
QPoint TLu_RAM::DesignedPlace(QSize Frame, QSize Area) const { return {Area.width() - Frame.width() - 20, 40}; }

void TLu_RAM::WatchFrame() {
  QMdiSubWindow* Sub = MdiFrameOf(this);
  // Each frame is connected only once; a different frame gets its own connection.
  if (!Sub || Sub == frame_) return;
  frame_ = Sub;
  connect(Sub, &QMdiSubWindow::windowStateChanged, this, [this](Qt::WindowStates Old, Qt::WindowStates New) {
    // Losing activation writes any pending typed edit.
    if ((Old & Qt::WindowActive) && !(New & Qt::WindowActive)) RunHandler(this, [this] { FormDeactivate(); });
  });
}

void TLu_RAM::contextMenuEvent(QContextMenuEvent* Event) {
  // A keyboard request opens the menu under the current cell; a mouse request opens it at the
  // pointer.
  if (Event->reason() == QContextMenuEvent::Keyboard) PopupAtCurrentCell();
  else PopupMenuAt(PopupMenu1, windowTitle(), Event->globalPos());
  Event->accept();
}

void TLu_RAM::PopupAtCurrentCell() {
  const QModelIndex I = SGD->currentIndex();
  // Below the current cell, or at the grid's top-left corner when there is no current cell.
  const QPoint At = I.isValid() ? SGD->viewport()->mapToGlobal(SGD->visualRect(I).bottomLeft())
                                : SGD->mapToGlobal(QPoint(0, 0));
  PopupMenuAt(PopupMenu1, windowTitle(), At);
}

bool TLu_RAM::eventFilter(QObject* Watched, QEvent* Event) {
  if (Watched == SGD->viewport() && Event->type() == QEvent::MouseButtonPress) {
    // The press is only recorded, not consumed, so the grid still handles it.
    SGDMouseDown(static_cast<QMouseEvent*>(Event)->position().toPoint());
  } else if (Watched == SGD && Event->type() == QEvent::KeyPress) {
    const auto* KeyEvent = static_cast<QKeyEvent*>(Event);
    const int Code = KeyEvent->key();
    const Qt::KeyboardModifiers Mods = KeyEvent->modifiers();
    // The keyboard's ways to what the mouse does: F2 the keypad (a double-click), the
    // menu key or Shift+F10 the menu.
    if (Code == Qt::Key_F2) {
      RunHandler(this, [this] { SGDDblClick(); });
      return true;
    }
    if (Code == Qt::Key_Menu || (Code == Qt::Key_F10 && (Mods & Qt::ShiftModifier))) {
      PopupAtCurrentCell();
      return true;
    }
    // Tab walks the cells one by one; Escape leaves the grid at once for the next control.
    if (Code == Qt::Key_Escape && !(Mods & (Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier))) {
      focusNextPrevChild(true);
      return true;
    }
    const QChar Key = TypedChar(KeyEvent);
    if (!Key.isNull()) {
      bool PassOn = false;
      RunHandler(this, [&] { PassOn = SGDKeyPress(Key); });
      if (!PassOn) return true;
      // Tab moves from cell to cell; past the last cell (Shift+Tab: before the first) it
      // moves on to the next control instead of coming round again.
      const bool Forward = Code == Qt::Key_Tab && !(Mods & Qt::ShiftModifier);
      const QModelIndex At = SGD->currentIndex();
      // Example: a forward Tab on row 15, column 15 of the 16 x 16 grid moves the focus to the
      // next control.
      const bool Edge = Forward ? At.row() == Model->rowCount() - 1 && At.column() == Model->columnCount() - 1
                                : At.row() == 0 && At.column() == 0;
      if (Key == u'\t' && Edge) {
        focusNextPrevChild(Forward);
        return true;
      }
    }
  }
  // Everything not handled above, including arrows and other keys that type nothing, goes to the
  // grid as usual.
  return QWidget::eventFilter(Watched, Event);
}
