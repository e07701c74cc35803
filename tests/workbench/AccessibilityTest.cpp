// What a screen reader reads: every form's accessible tree, walked offscreen with every
// window shown as the menus show them.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QMdiSubWindow>
#include <QProgressBar>
#include <QTableWidget>
#include <string>

#include "links/ChipTables.h"
#include "links/TLu_UP.h"
#include "links/TOption.h"
#include "measurement/StepGrid.h"
#include "measurement/TAnxADC.h"
#include "measurement/TFLUKE.h"
#include "measurement/TFPower.h"
#include "measurement/TTMP.h"
#include "measurement/TWeightCAL.h"
#include "platform/Accessible.h"
#include "tests/common/TestSupport.h"
#include "tests/common/WindowControls.h"
#include "tests/workbench/ProgramFixture.h"
#include "workbench/BlockWidgets.h"
#include "workbench/TADCForm.h"
#include "workbench/TCMPForm.h"
#include "workbench/TLuPopSelHex.h"
#include "workbench/TLu_RAM.h"
#include "workbench/TLu_Reg2.h"
#include "workbench/TOPForm.h"

namespace {

bool IsButton(QAccessible::Role R) {
  return R == QAccessible::Button || R == QAccessible::CheckBox || R == QAccessible::RadioButton;
}

// What a person clicks, types into or reads as a whole.
bool IsControl(const QAccessibleInterface* I) {
  switch (I->role()) {
    case QAccessible::Button:
    case QAccessible::CheckBox:
    case QAccessible::RadioButton:
    case QAccessible::ComboBox:
    case QAccessible::EditableText:
    case QAccessible::Table:
    case QAccessible::ProgressBar:
    case QAccessible::MenuItem:
    case QAccessible::Border:  // a panel that holds controls
      return true;
    default:
      return I->state().focusable;
  }
}

QString Where(const QAccessibleInterface* I) {
  const QObject* O = I->object();
  QString Path;
  for (; O; O = O->parent()) Path.prepend(QLatin1Char('/') + O->objectName());
  return Path + QStringLiteral(" (") + I->text(QAccessible::Name) + QLatin1Char(')');
}

// The captions a control reads with ("labelled by").
QStringList Captions(QAccessibleInterface* I) {
  QStringList Names;
  for (const auto& [Caption, Kind] : I->relations(QAccessible::Label)) Names << Caption->text(QAccessible::Name);
  return Names;
}

// The faults of one tree: unnamed controls, controls read as their component name, sibling
// buttons sharing a name, labels whose name is not what they show, lists that do not read
// as their current item with a caption, one-bit panels whose state is not what they show,
// and widgets reported as showing while a later sibling covers them whole.
void Walk(QAccessibleInterface* I, QStringList& Faults) {
  if (!I || I->state().invisible) return;
  const QString Name = I->text(QAccessible::Name);
  if (IsControl(I) && Name.trimmed().isEmpty()) Faults << QStringLiteral("unnamed: ") + Where(I);
  auto* W = qobject_cast<QWidget*>(I->object());
  // A component name is heard only where it is also what the control shows.
  if (W && !W->objectName().isEmpty()) {
    const auto* Shown = qobject_cast<QLabel*>(W);
    const auto* Button = qobject_cast<QAbstractButton*>(W);
    const QString Text = Shown ? Shown->text() : Button ? Button->text() : QString();
    for (const QString& Said : {Name, I->text(QAccessible::Description)})
      if (Said == W->objectName() && Said != Text) Faults << QStringLiteral("reads as its component name: ") + Where(I);
  }
  // A label reads as what it shows, unless it is the caption of a control.
  if (auto* L = qobject_cast<QLabel*>(W); L && I->role() != QAccessible::Button && !L->buddy() &&
                                          (IsValueLabel(L) || !L->text().isEmpty()) &&
                                          Name.trimmed() != L->text().trimmed())
    Faults << QStringLiteral("label named '%1', shows '%2': ").arg(Name, L->text()) + Where(I);
  // A list reads as its current item (its caption while it has none), with its caption.
  if (auto* List = qobject_cast<QComboBox*>(W); List && I->role() == QAccessible::ComboBox) {
    const QStringList Said = Captions(I);
    if (Said.isEmpty() || Said.first().trimmed().isEmpty())
      Faults << QStringLiteral("list without a caption: ") + Where(I);
    else if (Name != (List->currentText().isEmpty() ? Said.first() : List->currentText()))
      Faults << QStringLiteral("list not read as its current item: ") + Where(I);
  }
  // A value label with a caption beside it reads with it.
  if (auto* L = qobject_cast<QLabel*>(W); L && IsValueLabel(L))
    for (QLabel* Caption : L->parentWidget()->findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly))
      if (Caption->buddy() == L && !Captions(I).contains(Caption->text()))
        Faults << QStringLiteral("value label without its caption: ") + Where(I);
  if (auto* P = qobject_cast<TBlockPanel*>(W); P && I->state().checked != (P->Look() == PanelLook::On))
    Faults << QStringLiteral("one-bit panel reads other than it shows: ") + Where(I);
  if (I->role() == QAccessible::Table) return;  // its cells are the model's texts

  QMap<QString, int> ButtonNames;
  QList<QWidget*> Shown;
  for (int K = 0; K < I->childCount(); ++K) {
    QAccessibleInterface* C = I->child(K);
    if (!C || C->state().invisible) continue;
    if (IsButton(C->role()) && ++ButtonNames[C->text(QAccessible::Name)] == 2)
      Faults << QStringLiteral("sibling buttons share the name: ") + Where(C);
    // Windows overlap and come to the front when asked; a control under another is lost.
    if (auto* CW = qobject_cast<QWidget*>(C->object()); CW && !CW->isWindow() && !qobject_cast<QMdiSubWindow*>(CW))
      Shown << CW;
  }
  for (QWidget* Under : Shown)
    for (QWidget* Over : Shown)
      if (Over != Under && Over->parentWidget() == Under->parentWidget() &&
          Under->parentWidget()->children().indexOf(Over) > Under->parentWidget()->children().indexOf(Under) &&
          Over->geometry().contains(Under->geometry()) && !Over->testAttribute(Qt::WA_TranslucentBackground) &&
          Over->autoFillBackground())
        Faults << QStringLiteral("covered, yet reported showing: ") +
                      Where(QAccessible::queryAccessibleInterface(Under));
  for (int K = 0; K < I->childCount(); ++K) Walk(I->child(K), Faults);
}

class AccessibilityTest : public ProgramTest {
 protected:
  void PrepareFolder() override { CopyShippedIncludes(dir); }

  // Every window, as its menu entry or button shows it.
  QList<QWidget*> ShowEveryForm() {
    MainPanel->ShowChild(Lu_RAM, 1, true);
    MainPanel->ShowChild(Lu_Reg2, 2, true);
    MainPanel->ShowChild(ADCForm, 3, true);
    MainPanel->ShowChild(OPForm, 4, true);
    MainPanel->ShowChild(CMPForm, 5, true);
    MainPanel->ShowChild(AnxADC, 7, true);
    MainPanel->ShowChild(TMP, 8, true);
    MainPanel->ShowChild(FLUKE, 9, true);
    MainPanel->ShowChild(FPower, 11, true);
    MainPanel->ShowChild(WeightCAL, 13, true);
    Option->show();
    LuPopSelHex->show();
    QApplication::processEvents();
    return {MainPanel, Option, LuPopSelHex};
  }
};

TEST_F(AccessibilityTest, EveryFormReadsWholeThroughTheAccessibilityLayer) {
  ASSERT_TRUE(Chip.DescriptionRead);
  // "USB Scan", then "Catch ADC": the status panels and the result panels hold values.
  bus.AddHidBoard();
  MainPanel->USBScanClick();
  ASSERT_EQ(MainPanel->StatusText(0), "USB On Line");
  bus.BoardAt(0).Firmware.SetAdc(5000, 50);
  EnobControls(AnxADC).NPointIndex->setCurrentIndex(3);
  AnxADC->NPointIndexChange();
  AnxADC->CatchACDCOM(QStringLiteral("1.2"));
  ASSERT_EQ(MainPanel->StatusText(2), "Read Compelete");
  ASSERT_FALSE(EnobControls(AnxADC).TXENOB->text().isEmpty());
  QStringList Faults;
  for (QWidget* Form : ShowEveryForm()) Walk(QAccessible::queryAccessibleInterface(Form), Faults);
  // The register bits, shown only by colour, read with their state.
  QAccessibleTableInterface* Bits = QAccessible::queryAccessibleInterface(Lu_Reg2->SREG)->tableInterface();
  ASSERT_NE(Bits, nullptr);
  int Read = 0;
  for (int R = 0; R < Bits->rowCount(); ++R)
    for (int C = 1; C < Bits->columnCount(); ++C) {
      QAccessibleInterface* Cell = Bits->cellAt(R, C);
      const QString Name = Cell ? Cell->text(QAccessible::Name) : QString();
      if (Name == QLatin1String("-")) continue;
      ++Read;
      if (!Name.endsWith(Cell->state().checked ? QLatin1String(" = 1") : QLatin1String(" = 0")))
        Faults << QStringLiteral("bit reads '%1' without its state").arg(Name);
    }
  EXPECT_GE(Read, 24);
  Option->hide();
  LuPopSelHex->hide();
  EXPECT_TRUE(Faults.isEmpty()) << Faults.join(QLatin1Char('\n')).toStdString();
}

// What a grid's cell (Row, Col) is heard with: its column's header and its row's, as
// "column | row".
std::string HeadersOf(QWidget* Grid, int Row, int Col) {
  QAccessibleTableInterface* Table = QAccessible::queryAccessibleInterface(Grid)->tableInterface();
  QAccessibleInterface* Cell = Table ? Table->cellAt(Row, Col) : nullptr;
  if (!Cell || !Cell->tableCellInterface()) return "no cell";
  QStringList Said;
  for (const auto& Headers : {Cell->tableCellInterface()->columnHeaderCells(), Cell->tableCellInterface()->rowHeaderCells()})
    Said << (Headers.isEmpty() ? QStringLiteral("none") : Headers.first()->text(QAccessible::Name));
  return Said.join(QStringLiteral(" | ")).toStdString();
}
std::string ColumnHeaderOf(QWidget* Grid, int Row, int Col) {
  const std::string Both = HeadersOf(Grid, Row, Col);
  return Both.substr(0, Both.find(" | "));
}

std::string Description(QWidget* W) {
  return QAccessible::queryAccessibleInterface(W)->text(QAccessible::Description).toStdString();
}
std::string Text(const QModelIndex& Index) { return Index.data().toString().toStdString(); }

TEST_F(AccessibilityTest, ValuesAreHeardWithWhatTheyAre) {
  ShowEveryForm();
  // Value labels say what they are (the status panels are found by it).
  const std::pair<QWidget*, const char*> Described[] = {
      {MainPanel->StatusPanels[0], "Status panel 0"}, {MainPanel->StatusPanels[1], "Status panel 1"},
      {MainPanel->StatusPanels[2], "Status panel 2"}, {Lu_Reg2->PnlWork, "Work"},
      {Lu_Reg2->PnlIND0_1, "FSR0"}, {Lu_Reg2->PnlIND0_2, "IND0"},
      {Lu_Reg2->PnlIND1_1, "FSR1"}, {Lu_Reg2->PnlIND1_2, "IND1"},
      {ChildOf<QLabel>(ADCForm, "TXADC"), "Conversion result"}, {ChildOf<QLabel>(ADCForm, "LLDO"), "LDO voltage"}};
  for (const auto& [Label, Said] : Described) EXPECT_EQ(Description(Label), Said) << Label->objectName().toStdString();
  EXPECT_EQ(QAccessible::queryAccessibleInterface(MainPanel->Gauge1)->text(QAccessible::Name).toStdString(),
            "Capture progress");

  // A unit after a field is said with it.
  const std::pair<QWidget*, const char*> Units[] = {{ChildOf<QLineEdit>(TMP, "ETMPBG"), "攝氏度"},
                                                    {ChildOf<QLineEdit>(TMP, "Edit2"), "分"},
                                                    {ChildOf<QLineEdit>(TMP, "PDlyT"), "ms"},
                                                    {ChildOf<QLineEdit>(AnxADC, "EREFV"), "V"}};
  for (const auto& [Field, Unit] : Units) {
    EXPECT_EQ(Description(Field), Unit);
    EXPECT_TRUE(Captions(QAccessible::queryAccessibleInterface(Field)).contains(Unit)) << Unit;
  }

  // The sweep's grids and the step lists: a cell is heard with the caption row's text over
  // it and the caption column's beside it, as they change.
  auto* Steps = ChildOf<QTableWidget>(TMP, "RegChg");
  SetCell(Steps, 3, 0, QStringLiteral("1A"));
  TMP->Modenum();
  for (QTableWidget* Grid : {ChildOf<QTableWidget>(TMP, "TMPGrid"), Steps, ChildOf<QTableWidget>(TMP, "TMPData"),
                             ChildOf<QTableWidget>(FLUKE, "FlukeGd"), ChildOf<QTableWidget>(FPower, "PowerGd")})
    for (int C = 0; C < Grid->columnCount(); ++C)
      EXPECT_EQ(HeadersOf(Grid, 2, C), (Cell(Grid, C, 0) + " | " + Cell(Grid, 0, 2)).toStdString())
          << Grid->objectName().toStdString() << " column " << C;
  EXPECT_EQ(HeadersOf(Steps, 5, 3), "1A | Value-5");
  // A cell's editor is named after the cell.
  auto* Points = ChildOf<QTableWidget>(TMP, "TMPGrid");
  Points->edit(Points->model()->index(2, 1));
  auto* Editor = Points->viewport()->findChild<QLineEdit*>();
  ASSERT_NE(Editor, nullptr);
  EXPECT_EQ(QAccessible::queryAccessibleInterface(Editor)->text(QAccessible::Name).toStdString(), "溫度 2");

  // The register grids: a value under its register's name.
  for (QTableView* Grid : {Lu_Reg2->SByteReg, Lu_Reg2->SWordReg})
    for (int C = 0; C < Grid->model()->columnCount(); ++C)
      EXPECT_EQ(ColumnHeaderOf(Grid, 1, C), Text(Grid->model()->index(0, C)));
  EXPECT_EQ(ColumnHeaderOf(Lu_Reg2->SByteReg, 1, 0), "ADCOH");

  // A RAM cell's colours and underline in words.
  RamChanged.fill(false);
  Lu_RAM->Marks.SetMark(1, true, DefaultMarkColour);
  Lu_RAM->Marks.SetHint(2, QStringLiteral("x"));
  Lu_RAM->Marks.SetMark(3, true, DefaultMarkColour);
  Lu_RAM->Marks.SetHint(3, QStringLiteral("y"));
  RamChanged[4] = true;
  Lu_RAM->RepaintBank();
  QAccessibleTableInterface* Ram = QAccessible::queryAccessibleInterface(Lu_RAM->SGD)->tableInterface();
  QStringList States;
  for (int C = 0; C < 5; ++C) States << Ram->cellAt(0, C)->text(QAccessible::Description);
  EXPECT_EQ(States.join(QLatin1Char('/')).toStdString(), "/marked/hint/marked, hint/changed");
  Option->hide();
  LuPopSelHex->hide();
}

// Where a grid holds more registers than a row takes, the names over the values change
// with the band of rows the current cell is in.
TEST_F(AccessibilityTest, RegisterValuesBeyondTheFirstRowAreHeardWithTheirOwnNames) {
  Board.ChipIndex = 1;
  ASSERT_TRUE(Option->GetSELUP(1));
  QTableView* Bytes = Lu_Reg2->SByteReg;
  ASSERT_GE(Bytes->model()->rowCount(), 4);
  const std::string Tenth = Text(Bytes->model()->index(2, 0));
  ASSERT_FALSE(Tenth.empty());
  EXPECT_EQ(ColumnHeaderOf(Bytes, 1, 0), Text(Bytes->model()->index(0, 0)));
  Bytes->setCurrentIndex(Bytes->model()->index(3, 0));
  EXPECT_EQ(ColumnHeaderOf(Bytes, 3, 0), Tenth);
  Bytes->setCurrentIndex(Bytes->model()->index(1, 2));
  EXPECT_EQ(ColumnHeaderOf(Bytes, 1, 2), Text(Bytes->model()->index(0, 2)));
}

}  // namespace
