/*
 * Builds the register view: a Work panel, two indirect groups that each show an FSR and the byte
 * it points to, the program counter and cycle count, byte and word register grids, four page
 * buttons and a bit-register grid for the current page. RegDataUpdate takes texts and changed
 * flags from Logic.Refresh, colours the panels and repaints the three grid models. Changes start
 * from a panel click, a grid double-click, a typed key or the bit menu. The hex keypad or the bit
 * choice yields a RegWrites list, which Write hands to ApplyRegWrites before it re-reads the image
 * values. ApplyChipModel rebuilds the byte and word grids from the chip description, and SWSREG
 * rebuilds the bit grid for RegRegPage, so a new description or page must pass through them before
 * anything repaints.
 */
#include "workbench/TLu_Reg2.h"

#include <QEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScreen>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <exception>
#include <string>

#include "links/ChipModel.h"
#include "platform/Accessible.h"
#include "platform/FormControls.h"
#include "platform/Ui.h"
#include "workbench/GridFont.h"
#include "workbench/TLuPopSelHex.h"

// The shared pointer to the view, null until assigned; this file only defines it.
TLu_Reg2* Lu_Reg2 = nullptr;

namespace {

// Grid row height in pixels, used for grid sizes: the byte grid is fixed at 8 * 14 + 2 = 114 px
// and the word grid at 4 * 14 + 2 = 58 px.
constexpr int RowHeight = 14;
// Grid column width; a grid's minimum width allows 9 columns, 9 * 50 = 450 px, plus 2 and a scroll
// bar.
constexpr int ColWidth = 50;
constexpr int PageButtonWidth = 81;

// A panel with a caption and the value panels in a row after it.
QHBoxLayout* RowIn(TRegPanel* Outer) {
  // The outer panel draws its own caption, so the left margin pushes the inner panels past it: the
  // caption's width plus 6 px, or just 2 px with no caption.
  auto* L = new QHBoxLayout(Outer);
  const int Left = Outer->text().isEmpty() ? 2 : Outer->fontMetrics().horizontalAdvance(Outer->text()) + 6;
  L->setContentsMargins(Left, 2, 2, 2);
  L->setSpacing(0);
  Outer->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  return L;
}

// A lowered, fixed-width value panel, tied through MarkValueLabel to the register name it shows,
// and coloured as unchanged until the first refresh.
TRegPanel* ValuePanel(const char* Name, const char* Register, int Width, QWidget* Parent) {
  auto* P = new TRegPanel(QString::fromLatin1(Name), QString(), Parent);
  MarkValueLabel(P, QString::fromLatin1(Register));
  P->SetBevel(TRegPanel::Bevel::Lowered);
  P->setFixedWidth(Width);
  TLu_Reg2::ShowChange(P, false);
  return P;
}

// A frameless, unfilled caption panel exactly as wide as its text plus 4 px, so the value panels
// beside it sit close.
TRegPanel* CaptionPanel(const char* Name, const QString& Caption, QWidget* Parent) {
  auto* P = new TRegPanel(QString::fromLatin1(Name), Caption, Parent);
  P->setFrameStyle(QFrame::NoFrame);
  P->setAutoFillBackground(false);
  P->setFixedWidth(P->fontMetrics().horizontalAdvance(Caption) + 4);
  return P;
}

// Characters a grid key gives: Enter, Tab and Backspace as their control characters.
QChar KeyChar(const QKeyEvent* Key) {
  switch (Key->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
      return u'\r';
    case Qt::Key_Tab:
      return u'\t';
    case Qt::Key_Backspace:
      return u'\b';
    default:
      return Key->text().size() == 1 ? Key->text()[0] : QChar();
  }
}

// Keys the filter leaves to the table view so that it moves the current cell itself.
bool IsNavigation(int Key) {
  switch (Key) {
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
      return true;
    default:
      return false;
  }
}

}  // namespace

// The menus and their actions exist before they are connected, and the panels before the rows that
// lay them out; the grid models come before any grid.
TLu_Reg2::TLu_Reg2(QWidget* Parent) : QWidget(Parent) {
  setObjectName("Lu_Reg2");
  setWindowTitle(QStringLiteral("暫存器"));
  resize(484, 540);

  PMenuReg = new QMenu(this);
  PMenuReg->setObjectName("PMenuReg");
  PMRegModify = NewMenuEntry(PMenuReg, "PMRegModify", QStringLiteral("更改儲存值"));
  PMenuIND = new QMenu(this);
  PMenuIND->setObjectName("PMenuIND");
  PMIND_IND = NewMenuEntry(PMenuIND, "PMIND_IND", QStringLiteral("更改儲存值"));
  PMIND_FSR = NewMenuEntry(PMenuIND, "PMIND_FSR", QStringLiteral("更改位址"));
  PMenuIND->addSeparator();
  for (int i = 0; i < 2; ++i) PMenuIND->addAction(QString())->setVisible(false);
  PMenuBit = new QMenu(this);
  PMenuBit->setObjectName("PMenuBit");
  PMBitSet = NewMenuEntry(PMenuBit, "PMBitSet", QStringLiteral("=1"));
  PMBitClr = NewMenuEntry(PMenuBit, "PMBitClr", QStringLiteral("=0"));
  HelpPopup = new QMenu(this);
  HelpPopup->setObjectName("HelpPopup");
  HelpBytePopUp = new QMenu(this);
  HelpBytePopUp->setObjectName("HelpBytePopUp");
  HelpWordPopUp = new QMenu(this);
  HelpWordPopUp->setObjectName("HelpWordPopUp");
  for (QMenu* M : {HelpPopup, HelpBytePopUp, HelpWordPopUp}) M->addAction(QString());

  connect(PMRegModify, &QAction::triggered, this, [this] { PMRegModifyClick(); });
  connect(PMIND_IND, &QAction::triggered, this, [this] { PMIND_INDClick(); });
  connect(PMIND_FSR, &QAction::triggered, this, [this] { PMIND_FSRClick(); });
  // The FSR entry is retitled each time the menu opens, so it names the group that IndClick
  // selected.
  connect(PMenuIND, &QMenu::aboutToShow, this, [this] { PMenuINDPopup(); });
  connect(PMenuBit, &QMenu::aboutToShow, this, [this] { PMenuBitPopup(); });
  connect(PMBitSet, &QAction::triggered, this, [this] { PMBitSetClick(); });
  connect(PMBitClr, &QAction::triggered, this, [this] { PMBitClrClick(); });

  auto* Main = new QVBoxLayout(this);
  Main->setContentsMargins(4, 4, 4, 4);
  Main->setSpacing(2);
  // The Row1 and Row2 widgets stay null until BuildPanels has run, so it comes first.
  BuildPanels();
  auto* Row1 = new QHBoxLayout;
  Row1->setSpacing(2);
  Row1->addWidget(PnlWork_B);
  Row1->addWidget(PnlIND0_B);
  Row1->addWidget(PnlIND1_B);
  Row1->addStretch(1);
  auto* Row2 = new QHBoxLayout;
  Row2->setSpacing(2);
  Row2->addWidget(PnlPC, 1);
  Row2->addWidget(PnlCycle, 1);
  Main->addLayout(Row1);
  Main->addLayout(Row2);

  // MakeGrid decides a grid's kind by comparing its model with SByteRegModel and SWordRegModel, so
  // all three models must exist before the first grid; a grid built earlier would be treated as
  // the bit grid.
  SByteRegModel = new RegGridModel(Logic, RegGridKind::Byte, this);
  SWordRegModel = new RegGridModel(Logic, RegGridKind::Word, this);
  SREGModel = new RegGridModel(Logic, RegGridKind::Bit, this);
  QLabel* ByteCaption = NewLabel(this, QString(), QStringLiteral("Byte "), Main);
  SByteReg = MakeGrid("SByteReg", "Byte registers", SByteRegModel, HelpBytePopUp);
  ByteCaption->setBuddy(SByteReg);
  SByteReg->setFixedHeight(RowHeight * 8 + 2);
  Main->addWidget(SByteReg);
  QLabel* WordCaption = NewLabel(this, QString(), QStringLiteral("Word"), Main);
  SWordReg = MakeGrid("SWordReg", "Word registers", SWordRegModel, HelpWordPopUp);
  WordCaption->setBuddy(SWordReg);
  SWordReg->setFixedHeight(RowHeight * 4 + 2);
  Main->addWidget(SWordReg);

  auto* Pages = new QHBoxLayout;
  Pages->setSpacing(0);
  const char* PageNames[4] = {"PPage1", "PPAGE2", "PPAGE3", "PPAGE4"};
  // Each button captures its own index, so a click on PAGE3 calls PageClick(2).
  for (int p = 0; p < 4; ++p) {
    auto* B = new TRegPanel(QString::fromLatin1(PageNames[p]), QStringLiteral("PAGE%1").arg(p + 1), this);
    B->setFixedSize(PageButtonWidth, 20);
    B->TakeKeyboard();
    connect(B, &TRegPanel::clicked, this, [this, p] { PageClick(p); });
    PageButtons[static_cast<size_t>(p)] = B;
    Pages->addWidget(B);
  }
  Pages->addStretch(1);
  Main->addLayout(Pages);

  SREG = MakeGrid("SREG", "Bit registers", SREGModel, HelpPopup);
  Main->addWidget(SREG, 1);
  Main->addStretch(0);

  BtMore = NewButton(this, "BtMore", QStringLiteral("more"));
  BtMore->hide();
  TBar = new QToolBar(this);
  TBar->setObjectName("TBar");
  TBar->hide();

  // Placement uses the size set by resize above.
  FormCreate();
  // A description loaded before this view existed still shapes it.
  if (Chip.DescriptionRead)
    ApplyChipModel();
  else
    SWSREG();
}

void TLu_Reg2::BuildPanels() {
  PnlWork_B = new TRegPanel("PnlWork_B", QStringLiteral(" Work:"), this);
  // The Work value is a 28 px child of its 90 x 24 outer panel, laid out after the " Work:"
  // caption.
  PnlWork = ValuePanel("PnlWork", "Work", 28, PnlWork_B);
  auto* W = RowIn(PnlWork_B);
  W->addWidget(PnlWork);
  W->addStretch(1);
  PnlWork_B->setFixedSize(90, 24);

  // N: the group's number, which names its registers FSRn and INDn.
  auto group = [this](const char* Outer, const char* Open, const char* Close, const char* Fsr, const char* Ind,
                      const QString& OpenText, char N, TRegPanel*& OuterP, TRegPanel*& OpenP, TRegPanel*& FsrP,
                      TRegPanel*& CloseP, TRegPanel*& IndP) {
    OuterP = new TRegPanel(QString::fromLatin1(Outer), QString(), this);
    OpenP = CaptionPanel(Open, OpenText, OuterP);
    // The group number is appended to the prefixes, giving FSR0 and IND0 for group '0'. The FSR
    // panel is 36 px wide and the IND panel 28 px.
    FsrP = ValuePanel(Fsr, (std::string("FSR") + N).c_str(), 36, OuterP);
    CloseP = CaptionPanel(Close, QStringLiteral("]="), OuterP);
    IndP = ValuePanel(Ind, (std::string("IND") + N).c_str(), 28, OuterP);
    auto* L = RowIn(OuterP);
    for (QWidget* P : {OpenP, FsrP, CloseP, IndP}) L->addWidget(P);
    L->addStretch(1);
    OuterP->setFixedHeight(24);
    OuterP->setMinimumWidth(150);
  };
  // Each group reads as its caption, the FSR value, "]=" and the IND value in one row.
  group("PnlIND0_B", "Panel10", "Panel13", "PnlIND0_1", "PnlIND0_2", QStringLiteral(" IND0: M["), '0', PnlIND0_B,
        Panel10, PnlIND0_1, Panel13, PnlIND0_2);
  group("PnlIND1_B", "Panel2", "Panel5", "PnlIND1_1", "PnlIND1_2", QStringLiteral(" IND1: M["), '1', PnlIND1_B,
        Panel2, PnlIND1_1, Panel5, PnlIND1_2);

  PnlPC = new TRegPanel("PnlPC", QStringLiteral(" Program Counter: "), this);
  PnlCycle = new TRegPanel("PnlCycle", QStringLiteral(" Cycle: "), this);
  for (TRegPanel* P : {PnlPC, PnlCycle}) {
    P->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    P->setFixedHeight(22);
    // The PC and cycle panels take MarkValueLabel without a register name.
    MarkValueLabel(P);
  }
  for (TRegPanel* P : {PnlWork_B, PnlIND0_B, PnlIND1_B, PnlPC}) P->TakeKeyboard();

  // A click on the Work value and a click on its outer panel both end in PnlRegClick, which maps
  // the value to the outer panel. A click on the PC panel also opens the menu, but
  // PMRegModifyClick acts only on Work.
  connect(PnlWork_B, &TRegPanel::clicked, this, [this] { PnlRegClick(PnlWork_B); });
  connect(PnlWork, &TRegPanel::clicked, this, [this] { PnlRegClick(PnlWork); });
  connect(PnlPC, &TRegPanel::clicked, this, [this] { PnlRegClick(PnlPC); });
  // Every part of an IND group, caption or value, opens the same menu for that group.
  for (TRegPanel* P : {PnlIND0_B, Panel10, PnlIND0_1, Panel13, PnlIND0_2})
    connect(P, &TRegPanel::clicked, this, [this] { PnlIND0_BClick(); });
  for (TRegPanel* P : {PnlIND1_B, Panel2, PnlIND1_1, Panel5, PnlIND1_2})
    connect(P, &TRegPanel::clicked, this, [this] { PnlIND1_BClick(); });
}

QTableView* TLu_Reg2::MakeGrid(const char* Name, const char* Spoken, RegGridModel* Model, QMenu* Help) {
  auto* V = new QTableView(this);
  V->setObjectName(QString::fromLatin1(Name));
  V->setAccessibleName(QString::fromLatin1(Spoken));
  AnnounceCellOnFocus(V);
  V->setFont(RegisterGridFont());
  V->setModel(Model);
  AnnounceCellChanges(V);
  V->setItemDelegate(new RegCellDelegate(V));
  V->horizontalHeader()->hide();
  V->verticalHeader()->hide();
  for (QHeaderView* H : {V->horizontalHeader(), V->verticalHeader()}) {
    H->setMinimumSectionSize(1);
    H->setSectionResizeMode(QHeaderView::Fixed);
  }
  V->horizontalHeader()->setDefaultSectionSize(ColWidth);
  V->verticalHeader()->setDefaultSectionSize(RowHeight);
  V->setSelectionMode(QAbstractItemView::SingleSelection);
  V->setEditTriggers(QAbstractItemView::NoEditTriggers);
  V->setTabKeyNavigation(false);
  V->setWordWrap(false);
  // For example, 9 * 50 + 2 = 452 px plus the style's scroll-bar extent.
  V->setMinimumWidth(9 * ColWidth + 2 + V->style()->pixelMetric(QStyle::PM_ScrollBarExtent));
  V->setContextMenuPolicy(Qt::CustomContextMenu);
  // A right-click opens this grid's help menu at the click point, mapped from viewport to screen
  // coordinates.
  connect(V, &QWidget::customContextMenuRequested, this,
          [this, V, Help](const QPoint& At) { PopupMenuAt(Help, windowTitle(), V->viewport()->mapToGlobal(At)); });
  // The filter watches the view for keys and its viewport for mouse presses, as eventFilter
  // expects.
  V->installEventFilter(this);
  V->viewport()->installEventFilter(this);

  const RegGridKind Kind = Model == SByteRegModel   ? RegGridKind::Byte
                           : Model == SWordRegModel ? RegGridKind::Word
                                                    : RegGridKind::Bit;
  // The bit grid has only a double-click handler. Byte and word grids also track the current cell:
  // moving it shows that row's headers and writes any value left typed in the previous cell.
  if (Kind == RegGridKind::Bit) {
    connect(V, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& I) { SREGDblClick(I); });
  } else {
    connect(V, &QAbstractItemView::doubleClicked, this,
            [this, Kind](const QModelIndex& I) { GridDblClick(Kind, I); });
    connect(V->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this, Kind, Model](const QModelIndex& Current) {
              Model->ShowHeadersOf(Current.row());
              GridSelectCell(Kind);
            });
  }
  return V;
}

void TLu_Reg2::FormCreate() {
  // A window of its own until the main window takes it in: the screen is its area.
  if (const QScreen* S = QGuiApplication::primaryScreen()) move(DesignedPlace(size(), S->geometry().size()));
}

// 20 pixels from the right edge of the area it shows in, 40 from its bottom.
QPoint TLu_Reg2::DesignedPlace(QSize Frame, QSize Area) const {
  // With a 1920 x 1080 area and a 484 x 540 frame this gives (1416, 500).
  return {Area.width() - Frame.width() - 20, Area.height() - Frame.height() - 40};
}

QTableView* TLu_Reg2::GridOf(RegGridKind Kind) const {
  // Any kind other than Byte or Word maps to the bit grid; ModelOf follows the same rule.
  return Kind == RegGridKind::Byte ? SByteReg : Kind == RegGridKind::Word ? SWordReg : SREG;
}

RegGridModel* TLu_Reg2::ModelOf(RegGridKind Kind) const {
  return Kind == RegGridKind::Byte ? SByteRegModel : Kind == RegGridKind::Word ? SWordRegModel : SREGModel;
}

// The range comes from RegPageRangeOf for RegPage, with End placed in the first argument and First
// in the second.
void TLu_Reg2::rkrr(int& EndIdx, int& FirstIdx) const {
  const RegPageRange R = RegPageRangeOf(RegPage);
  EndIdx = R.End;
  FirstIdx = R.First;
}

// A TRegPanel takes its colours through SetColours. A plain QLabel gets them through its palette,
// with auto-fill on so the background shows. A null panel is left alone.
void TLu_Reg2::ShowChange(QLabel* Panel, bool Changed) {
  auto* P = qobject_cast<TRegPanel*>(Panel);
  const RegLook Look = Changed ? RegLook::Changed : RegLook::Unchanged;
  if (P) {
    P->SetColours(RegLookText(Look), RegLookBackground(Look));
  } else if (Panel) {
    QPalette Pal = Panel->palette();
    Pal.setColor(QPalette::WindowText, RegLookText(Look));
    Pal.setColor(QPalette::Window, RegLookBackground(Look));
    Panel->setAutoFillBackground(true);
    Panel->setPalette(Pal);
  }
}

// The panels Tab reaches read as everything they hold: " Work:" and its value, the FSR
// and the byte it points to.
void TLu_Reg2::SpeakGroups() {
  const auto Say = [](QWidget* Group, const QString& Text) {
    // The name is set only when it differs, so an unchanged value is not set again on every
    // refresh.
    if (Group->accessibleName() != Text) Group->setAccessibleName(Text);
  };
  Say(PnlWork_B, PnlWork_B->text().trimmed() + u' ' + PnlWork->text());
  // The parts are joined and then trimmed, which drops the caption's leading space.
  Say(PnlIND0_B, (Panel10->text() + PnlIND0_1->text() + Panel13->text() + PnlIND0_2->text()).trimmed());
  Say(PnlIND1_B, (Panel2->text() + PnlIND1_1->text() + Panel5->text() + PnlIND1_2->text()).trimmed());
}

void TLu_Reg2::ApplyChipModel() {
  // Nothing changes until Chip.DescriptionRead is set.
  if (!Chip.DescriptionRead) return;  // before the first description the view keeps its designed state
  if (!Chip.RegCaption.isEmpty()) setWindowTitle(Chip.RegCaption);
  for (int p = 0; p < 4; ++p) PageButtons[static_cast<size_t>(p)]->setVisible(Chip.PageShown[static_cast<size_t>(p)]);
  {
    // Selection signals are blocked while the models rebuild, so currentChanged does not run
    // GridSelectCell and write during the rebuild. The blockers end at the closing brace, before
    // SWSREG.
    const QSignalBlocker BlockByte(SByteReg->selectionModel());
    const QSignalBlocker BlockWord(SWordReg->selectionModel());
    // TakeChipGrids runs inside both models' Rebuild calls, word nested in byte.
    SByteRegModel->Rebuild([this] { SWordRegModel->Rebuild([this] { Logic.TakeChipGrids(Chip); }); });
  }
  SWSREG();
}

void TLu_Reg2::SWSREG() {
  {
    const QSignalBlocker Block(SREG->selectionModel());
    SREGModel->Rebuild([this] { Logic.FillBitGrid(); });
  }
  // The bit grid may grow to its rows plus two; with 10 rows that is 14 * 12 = 168 px.
  SREG->setMaximumHeight(RowHeight * (Logic.BitGrid.Rows + 2));
  RegDataUpdate(true);
}

void TLu_Reg2::RegDataUpdate(bool Initial) {
  // One Refresh call gives every text and changed flag; the PC and cycle panels carry no changed
  // colour.
  const RegCoreView V = Logic.Refresh(Initial);
  PnlWork->setText(V.Work);
  ShowChange(PnlWork, V.WorkChanged);
  PnlPC->setText(V.Pc);
  PnlCycle->setText(V.Cycle);
  PnlIND0_1->setText(V.Fsr0);
  PnlIND0_2->setText(V.Ind0);
  PnlIND1_1->setText(V.Fsr1);
  PnlIND1_2->setText(V.Ind1);
  ShowChange(PnlIND0_1, V.Fsr0Changed);
  ShowChange(PnlIND0_2, V.Ind0Changed);
  ShowChange(PnlIND1_1, V.Fsr1Changed);
  ShowChange(PnlIND1_2, V.Ind1Changed);
  // SpeakGroups reads the panel texts, so it runs after they are set.
  SpeakGroups();
  SREGModel->Repaint();
  PaintPageButtons();
  SByteRegModel->Repaint();
  SWordRegModel->Repaint();
}

void TLu_Reg2::PaintPageButtons() {
  // Only the current page's button is raised and coloured; with RegPage 2, PAGE3 turns red and the
  // other three are lowered in the face colour.
  static const QColor PageColour[4] = {Qt::yellow, QColor(0, 0x80, 0), Qt::red, Qt::white};
  const int Current = RegPage;
  for (int p = 0; p < 4; ++p) {
    TRegPanel* B = PageButtons[static_cast<size_t>(p)];
    const bool On = p == Current;
    B->SetCurrent(On);
    B->SetBevel(On ? TRegPanel::Bevel::Raised : TRegPanel::Bevel::Lowered);
    B->SetColours(Qt::black, On ? PageColour[p] : RegLookBackground(RegLook::Face));
  }
}

// Returns false when the keypad gives no value, and then Value is left as it was.
bool TLu_Reg2::PopHexAt(const QWidget* Control, const QRect& Rect, const RegKeypadAsk& Ask, int32_t& Value) {
  const std::optional<int32_t> V = PopSelHexBelow(Control, Rect, Ask.Caption, Ask.RangeText, Ask.MaxStr);
  if (!V) return false;
  Value = *V;
  return true;
}

void TLu_Reg2::AskAndWrite(const QWidget* Control, const QRect& Rect, const RegKeypadAsk& Ask) {
  int32_t Value = 0;
  // Nothing is written unless the keypad returns a value; WritesFor turns the target and value
  // into writes.
  if (PopHexAt(Control, Rect, Ask, Value)) Write(WritesFor(Ask.Target, Value));
}

void TLu_Reg2::Write(const RegWrites& Writes) {
  // An empty list does nothing, not even a repaint.
  if (Writes.empty()) return;
  // A write runs the command layer and the refresh chain; nothing of it may escape a handler.
  try {
    ApplyRegWrites(Writes);
  } catch (const std::exception& E) {
    TheUi().Message(this, windowTitle(), QString::fromLocal8Bit(E.what()), BlockingUi::Icon::Error);
  }
  // A write the link did not carry, or that failed, ran no refresh: the typed value goes.
  Logic.ShowImageValues();
  SByteRegModel->Repaint();
  SWordRegModel->Repaint();
}

void TLu_Reg2::PnlRegClick(TRegPanel* Clicked) {
  // The Work value maps to its outer panel, so the menu opens under the whole group. RegPanel
  // keeps the panel for PMRegModifyClick.
  TRegPanel* Under = Clicked == PnlWork ? PnlWork_B : Clicked;
  if (!Under) return;
  RegPanel = Under;
  PopupMenuAt(PMenuReg, windowTitle(), Under->mapToGlobal(QPoint(0, Under->height())));
}

void TLu_Reg2::PMRegModifyClick() {
  // The program counter has no register behind it: only Work is changed here.
  if (RegPanel != PnlWork_B) return;
  AskAndWrite(PnlWork_B, PnlWork_B->rect(), RegViewLogic::WorkAsk());
}

void TLu_Reg2::IndClick(int Sel, TRegPanel* Group) {
  // The group is stored before the menu opens, so PMenuINDPopup and the menu handlers act on it.
  Logic.IndSel = Sel;
  IndPanel = Group;
  PopupMenuAt(PMenuIND, windowTitle(), Group->mapToGlobal(QPoint(0, Group->height())));
}

void TLu_Reg2::PnlIND0_BClick() { IndClick(0, PnlIND0_B); }
void TLu_Reg2::PnlIND1_BClick() { IndClick(1, PnlIND1_B); }

void TLu_Reg2::PMenuINDPopup() {
  PMIND_FSR->setText(Logic.IndSel == 0 ? QStringLiteral("Modify FSR0") : QStringLiteral("Modify FSR1"));
}

void TLu_Reg2::PMIND_INDClick() {
  // The group defaults to group 0's panel when IndPanel has not been set yet.
  QWidget* Group = IndPanel ? IndPanel : PnlIND0_B;
  AskAndWrite(Group, Group->rect(), RegViewLogic::IndAsk(Logic.IndSel));
}

void TLu_Reg2::PMIND_FSRClick() {
  QWidget* Group = IndPanel ? IndPanel : PnlIND0_B;
  AskAndWrite(Group, Group->rect(), RegViewLogic::FsrAsk(Logic.IndSel));
}

void TLu_Reg2::PMenuBitPopup() {
  PMBitSet->setText(QStringLiteral("=1"));
  PMBitClr->setText(QStringLiteral("=0"));
}

// BitWrite acts on the bit that ChooseBit picked in SREGDblClick.
void TLu_Reg2::PMBitSetClick() { Write(Logic.BitWrite(true)); }
void TLu_Reg2::PMBitClrClick() { Write(Logic.BitWrite(false)); }

void TLu_Reg2::SREGDblClick(const QModelIndex& Cell) {
  if (!Cell.isValid()) return;
  const QRect R = SREG->visualRect(Cell);
  // Column 0 holds the register, which gets the keypad. Any other column is a bit, and the bit
  // menu opens at the cell's bottom-left only when Logic.ChooseBit accepts it.
  if (Cell.column() == 0) {
    if (const auto Ask = Logic.KeypadFor(RegGridKind::Bit, 0, Cell.row())) AskAndWrite(SREG->viewport(), R, *Ask);
    return;
  }
  if (Logic.ChooseBit(Cell.column(), Cell.row()))
    PopupMenuAt(PMenuBit, windowTitle(), SREG->viewport()->mapToGlobal(R.bottomLeft()));
}

void TLu_Reg2::GridDblClick(RegGridKind Kind, const QModelIndex& Cell) {
  if (!Cell.isValid()) return;
  // A value typed into the grid goes out before the keypad shows the register.
  Write(Logic.LeaveCell(Kind));
  const auto Ask = Logic.KeypadFor(Kind, Cell.column(), Cell.row());
  // When KeypadFor gives no keypad for this cell, only the pending write above happens.
  if (!Ask) return;
  QTableView* V = GridOf(Kind);
  AskAndWrite(V->viewport(), V->visualRect(Cell), *Ask);
}

// Moving to another cell writes a value left typed in the cell just left.
void TLu_Reg2::GridSelectCell(RegGridKind Kind) { Write(Logic.LeaveCell(Kind)); }

void TLu_Reg2::GridKeyPress(RegGridKind Kind, QChar Key) {
  const QModelIndex Cur = GridOf(Kind)->currentIndex();
  // There is no effect without a current cell or when KeyChar gave no character.
  if (!Cur.isValid() || Key.isNull()) return;
  const RegWrites W = Logic.KeyPress(Kind, Cur.column(), Cur.row(), Key);
  // A value dropped from the other grid shows its register again there.
  SByteRegModel->Repaint();
  SWordRegModel->Repaint();
  // The write follows the repaint, and Write repaints again afterwards.
  Write(W);
}

void TLu_Reg2::PageClick(int Page) {
  // SWSREG rebuilds the bit grid for the new page, and its refresh marks the button through
  // PaintPageButtons.
  RegPage = static_cast<uint8_t>(Page);
  SWSREG();
}

bool TLu_Reg2::eventFilter(QObject* Watched, QEvent* Event) {
  if (Event->type() == QEvent::MouseButtonPress) {
    for (QTableView* V : {SREG, SByteReg, SWordReg})
      if (V && Watched == V->viewport()) MouseDownPoint = static_cast<QMouseEvent*>(Event)->position().toPoint();
    return QWidget::eventFilter(Watched, Event);
  }
  if (Event->type() == QEvent::KeyPress && Watched == SREG) {
    // Enter, Space or the menu key on a cell does what a double-click does: the keypad on
    // a register's name, the bit menu on a bit.
    const int Key = static_cast<QKeyEvent*>(Event)->key();
    if (Key == Qt::Key_Return || Key == Qt::Key_Enter || Key == Qt::Key_Space || Key == Qt::Key_Menu) {
      SREGDblClick(SREG->currentIndex());
      return true;
    }
    return QWidget::eventFilter(Watched, Event);
  }
  if (Event->type() == QEvent::KeyPress && (Watched == SByteReg || Watched == SWordReg)) {
    const auto* Key = static_cast<QKeyEvent*>(Event);
    // Returning false lets the view handle its own navigation.
    if (IsNavigation(Key->key())) return false;
    // Every other key goes to GridKeyPress and is consumed, except Tab and Backtab.
    GridKeyPress(Watched == SByteReg ? RegGridKind::Byte : RegGridKind::Word, KeyChar(Key));
    // Tab writes a typed value, then moves on to the next control as everywhere else.
    return Key->key() != Qt::Key_Tab && Key->key() != Qt::Key_Backtab;
  }
  return QWidget::eventFilter(Watched, Event);
}
