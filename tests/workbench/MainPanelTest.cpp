// Start-up, the slot table, the status bar, shutdown and the release at exit.
#include <QAbstractButton>
#include <QAccessible>
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QMouseEvent>
#include <QProgressBar>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QScreen>
#include <QSizeGrip>
#include <QStatusBar>
#include <QTimer>
#include <stdexcept>

#include "links/LinkHooks.h"
#include "links/RegLists.h"
#include "links/TLu_UP.h"
#include "links/TOption.h"
#include "measurement/TAnxADC.h"
#include "measurement/TFLUKE.h"
#include "measurement/TFPower.h"
#include "measurement/TTMP.h"
#include "measurement/TWeightCAL.h"
#include "platform/LongOperation.h"
#include "tests/common/WindowControls.h"
#include "tests/workbench/ProgramFixture.h"
#include "workbench/RestoreWin.h"
#include "workbench/TADCForm.h"
#include "workbench/TCMPForm.h"
#include "workbench/TLuPopSelHex.h"
#include "workbench/TLu_RAM.h"
#include "workbench/TLu_Reg2.h"
#include "workbench/TOPForm.h"

namespace {

QMdiSubWindow* Frame(int Slot) { return MainPanel->FormSlots[Slot].Sub; }

bool Shown(int Slot) {
  QMdiSubWindow* f = Frame(Slot);
  return f && f->isVisible() && MainPanel->FormSlots[Slot].Form->isVisible();
}

}  // namespace

TEST_F(ProgramTest, StartUpCreatesTheFormsInOrderAndHidesEveryChild) {
  QStringList names;
  for (const auto& f : AppForms()) names << (f ? f->objectName() : QString());
  EXPECT_EQ(names, QStringList({"MainPanel", "Lu_BASE", "Lu_UP", "Option", "Lu_RAM", "Lu_Reg2",
                                "ADCForm", "OPForm", "CMPForm", "LuPopSelHex", "AnxADC", "WeightCAL",
                                "FLUKE", "FPower", "TMP"}));

  const std::vector<std::pair<int, QWidget*>> slotted{
      {1, Lu_RAM}, {2, Lu_Reg2}, {3, ADCForm}, {4, OPForm}, {5, CMPForm}, {6, Option},
      {7, AnxADC}, {8, TMP},     {9, FLUKE},   {11, FPower}, {13, WeightCAL}};
  for (const auto& [slot, form] : slotted) {
    SCOPED_TRACE(slot);
    EXPECT_EQ(MainPanel->FormSlots[slot].Form, form);
    EXPECT_FALSE(form->isVisible());
  }
  for (int empty : {0, 10, 12}) EXPECT_EQ(MainPanel->FormSlots[empty].Form, nullptr);
  // The options window is a hidden normal window, ready to be shown modally.
  EXPECT_TRUE(Option->isWindow());
  EXPECT_EQ(MainPanel->FormSlots[6].Sub, nullptr);

  EXPECT_EQ(MainPanel->windowTitle(), "LU2957 OKTAVIN HID V1.2");
  EXPECT_EQ(AppDir, dir.path() + "/");
  EXPECT_EQ(Board.Com.Handle, -1);
  EXPECT_EQ(Board.Usb.Handle, InvalidHandle);
  EXPECT_FALSE(Board.Usb.Connected);
  EXPECT_FALSE(MainPanel->Gauge1->isVisible());
  EXPECT_EQ(MainPanel->Gauge1->height(), 12);
  EXPECT_EQ(MainPanel->Gauge1->maximum(), 100);
  EXPECT_FALSE(MainPanel->Button1->isVisible());
}

TEST_F(ProgramTest, ShowChildKeepsBoundsAndContentsAcrossHideAndShow) {
  auto* edit = new QLineEdit(Lu_RAM);
  MainPanel->ShowChild(Lu_RAM, 1, true);
  ASSERT_TRUE(Shown(1));
  MainPanel->ShowChild(ADCForm, 3, true);
  const QRect moved(37, 23, 333, 222);
  Frame(1)->setGeometry(moved);
  edit->setText("kept");

  // Closed with its own close box: hidden, not freed.
  Frame(1)->close();
  QApplication::processEvents();
  ASSERT_FALSE(Shown(1));
  ASSERT_EQ(MainPanel->FormSlots[1].Form, Lu_RAM);

  MainPanel->ShowChild(Lu_RAM, 1, true);
  ASSERT_TRUE(Shown(1));
  EXPECT_EQ(Frame(1)->geometry(), moved);
  EXPECT_EQ(edit->text(), "kept");
  EXPECT_TRUE(edit->isVisible());

  // Showing another, then the first again: bounds kept, brought to the front.
  MainPanel->ShowChild(ADCForm, 3, true);
  EXPECT_EQ(MainPanel->MdiArea->activeSubWindow(), Frame(3));
  MainPanel->ShowChild(Lu_RAM, 1, true);
  EXPECT_EQ(MainPanel->MdiArea->activeSubWindow(), Frame(1));
  EXPECT_EQ(Frame(1)->geometry(), moved);
  EXPECT_TRUE(Shown(3));
}

TEST_F(ProgramTest, RamAndRegisterViewsOpenWhereTheirFormsPutThem) {
  // Their places count from the edges of the area they show in, not of the screen.
  MainPanel->ShowChild(Lu_RAM, 1, true);
  MainPanel->ShowChild(Lu_Reg2, 2, true);
  const QSize Area = MainPanel->MdiArea->viewport()->size();
  EXPECT_EQ(Frame(1)->pos(), QPoint(Area.width() - Frame(1)->width() - 20, 40));
  EXPECT_EQ(Frame(2)->pos(),
            QPoint(Area.width() - Frame(2)->width() - 20, Area.height() - Frame(2)->height() - 40));
  // Moved by the user, a view comes back where it was left.
  Frame(1)->move(5, 6);
  Frame(1)->close();
  MainPanel->ShowChild(Lu_RAM, 1, true);
  EXPECT_EQ(Frame(1)->pos(), QPoint(5, 6));
}

TEST_F(ProgramTest, EveryWindowOpensWhollyInsideTheArea) {
  // The main window opens on the screen's work area, and every window its menu shows fits
  // in it whole; one left partly outside, or larger than a smaller main window, comes back
  // inside.
  const QRect Work = MainPanel->screen()->availableGeometry();
  EXPECT_TRUE(Work.contains(MainPanel->frameGeometry()));
  EXPECT_GT(MainPanel->width(), Work.width() * 3 / 4);
  const auto Inside = [](int Slot) {
    return QRect(QPoint(0, 0), MainPanel->MdiArea->viewport()->size()).contains(Frame(Slot)->geometry());
  };
  for (int Slot : {1, 2, 3, 7, 8, 9, 11}) {
    SCOPED_TRACE(Slot);
    MainPanel->ShowChild(MainPanel->FormSlots[Slot].Form, Slot, true);
    EXPECT_TRUE(Inside(Slot));
  }
  Frame(1)->move(MainPanel->MdiArea->viewport()->width() - 30, -10);
  Frame(1)->close();
  MainPanel->resize(700, 500);
  QApplication::processEvents();
  for (int Slot : {1, 7}) {
    SCOPED_TRACE(Slot);
    MainPanel->ShowChild(MainPanel->FormSlots[Slot].Form, Slot, true);
    EXPECT_TRUE(Inside(Slot));
  }
}

// The shown controls of Form that are not wholly inside it and every parent between.
QStringList CutControls(QWidget* Form) {
  QStringList Cut;
  for (QWidget* W : Form->findChildren<QWidget*>()) {
    const bool Control = qobject_cast<QLabel*>(W) || qobject_cast<QAbstractButton*>(W) ||
                         qobject_cast<QComboBox*>(W) || qobject_cast<QLineEdit*>(W) ||
                         qobject_cast<QAbstractItemView*>(W);
    if (!Control || !W->isVisibleTo(Form)) continue;
    bool Whole = true;
    for (QWidget* P = W->parentWidget(); Whole && P; P = P == Form ? nullptr : P->parentWidget())
      Whole = P->rect().contains(QRect(W->mapTo(P, QPoint(0, 0)), W->size()));
    if (!Whole) Cut << W->objectName() + QLatin1Char(':') + W->accessibleName();
  }
  return Cut;
}

TEST_F(ProgramTest, OnTheSmallestScreenEveryControlShowsWhole) {
  // 1024 x 768, less a title bar.
  MainPanel->setGeometry(0, 0, 1024, 740);
  QApplication::processEvents();
  for (int Slot : {1, 2, 3, 7, 8, 9, 11}) {
    QWidget* Form = MainPanel->FormSlots[Slot].Form;
    MainPanel->ShowChild(Form, Slot, true);
    QApplication::processEvents();
    EXPECT_TRUE(QRect(QPoint(0, 0), MainPanel->MdiArea->viewport()->size()).contains(Frame(Slot)->geometry()));
    EXPECT_EQ(CutControls(Form), QStringList()) << Form->objectName().toStdString();
  }
}

// At 1024 x 768 the ENOB window is narrower than designed: the controls above the samples
// wrap onto further lines, and the grid and the chart start below the last of them.
TEST_F(ProgramTest, OnTheSmallestScreenNoEnobControlLiesUnderTheSamples) {
  MainPanel->setGeometry(0, 0, 1024, 740);
  QApplication::processEvents();
  MainPanel->ShowChild(AnxADC, 7, true);
  QApplication::processEvents();
  const EnobControls C(AnxADC);
  auto* Chart = AnxADC->findChild<QWidget*>(QStringLiteral("Chart1"));
  ASSERT_TRUE(Chart);
  // The strip did wrap: the ENOB result is no longer on the line of "Catch ADC".
  ASSERT_GT(C.TXENOB->mapTo(AnxADC, QPoint(0, 0)).y(), C.CatchADC->mapTo(AnxADC, QPoint(0, 0)).y() + 25);
  auto Placed = [](const QWidget* W) { return QRect(W->mapTo(AnxADC, QPoint(0, 0)), W->size()); };
  QStringList Under;
  for (QWidget* W : AnxADC->findChildren<QWidget*>()) {
    const bool Control = qobject_cast<QLabel*>(W) || qobject_cast<QAbstractButton*>(W) ||
                         qobject_cast<QComboBox*>(W) || qobject_cast<QLineEdit*>(W);
    if (!Control || !W->isVisibleTo(AnxADC) || W == C.MemoryF || C.MemoryF->isAncestorOf(W) || W == Chart ||
        Chart->isAncestorOf(W))
      continue;
    if (Placed(W).intersects(Placed(C.MemoryF)) || Placed(W).intersects(Placed(Chart)))
      Under << W->objectName() + QLatin1Char(':') + W->accessibleName();
  }
  EXPECT_EQ(Under, QStringList());
}

// A text longer than its panel (a run's end naming its failed steps) is cut there; its tip
// and what a screen reader hears carry it whole. The status bar's grip has a name.
TEST_F(ProgramTest, AStatusTextCutAtItsPanelCanStillBeReadWhole) {
  MainPanel->setGeometry(0, 0, 1366, 740);
  MainPanel->show();
  QApplication::processEvents();
  const QString Long = QStringLiteral(
      "Chamber Error !!!!! Point - 2 / Read Error !!!!! Steps - 4 : Point - 1 , Step - 1 ; Point - 1 , Step - 2 ; "
      "Point - 2 , Step - 1 ; ...");
  Hooks().StatusText(1, Long);
  QLabel* Panel = MainPanel->StatusPanels[1];
  ASSERT_GT(Panel->fontMetrics().horizontalAdvance(Long), Panel->contentsRect().width());
  EXPECT_EQ(Panel->toolTip(), Long);
  QAccessibleInterface* Said = QAccessible::queryAccessibleInterface(Panel);
  ASSERT_TRUE(Said);
  EXPECT_EQ(Said->text(QAccessible::Name), Long);
  // The next text replaces the tip too.
  Hooks().StatusText(1, QStringLiteral("Channel - 0 , Step - 1"));
  EXPECT_EQ(Panel->toolTip(), QStringLiteral("Channel - 0 , Step - 1"));

  auto* Grip = MainPanel->statusBar()->findChild<QSizeGrip*>();
  ASSERT_TRUE(Grip);
  QAccessibleInterface* GripSaid = QAccessible::queryAccessibleInterface(Grip);
  ASSERT_TRUE(GripSaid);
  EXPECT_FALSE(GripSaid->text(QAccessible::Name).trimmed().isEmpty());
}

TEST_F(ProgramTest, StatusPanelWidthsStayAsCreatedWhenTheWindowIsResized) {
  const int third = MainPanel->StatusPanels[0]->width();
  EXPECT_GT(third, 0);
  EXPECT_EQ(MainPanel->StatusPanels[1]->width(), third);
  const int lastBefore = MainPanel->StatusPanels[2]->width();

  MainPanel->resize(MainPanel->width() + 300, MainPanel->height() + 100);
  QApplication::processEvents();
  EXPECT_EQ(MainPanel->StatusPanels[0]->width(), third);
  EXPECT_EQ(MainPanel->StatusPanels[1]->width(), third);
  EXPECT_GT(MainPanel->StatusPanels[2]->width(), lastBefore);  // the last panel takes the rest

  MainPanel->showMaximized();
  QApplication::processEvents();
  EXPECT_EQ(MainPanel->StatusPanels[0]->width(), third);
  EXPECT_EQ(MainPanel->StatusPanels[1]->width(), third);

  Hooks().StatusText(2, "Read Compelete");
  EXPECT_EQ(MainPanel->StatusText(2), "Read Compelete");
}

TEST_F(ProgramTest, ClosingHidesShownChildrenAndFreesTheRegisterLists) {
  MainPanel->ShowChild(Lu_RAM, 1, true);
  MainPanel->ShowChild(ADCForm, 3, true);
  SweepControls(TMP).Timer1->start();
  MainPanel->ShowChild(TMP, 8, true);
  ASSERT_TRUE(RegBitList);

  EXPECT_TRUE(MainPanel->close());
  for (int slot : {1, 3, 8}) EXPECT_FALSE(Shown(slot)) << slot;
  EXPECT_FALSE(SweepControls(TMP).Timer1->isActive());  // the sweep window's close stops its timer
  EXPECT_FALSE(RegBitList);
  EXPECT_FALSE(RegByteList);
  EXPECT_FALSE(RegWordList);
  EXPECT_FALSE(MainPanel->isVisible());
  EXPECT_TRUE(ui.Messages.isEmpty());
}

TEST_F(ProgramTest, AFileThatCannotBeWrittenAtCloseIsReportedAndTheProgramStillCloses) {
  struct Case {
    bool settingsFails, setupFails;
    int messages;
  };
  for (const Case c : {Case{true, false, 1}, Case{false, true, 1}, Case{true, true, 2}}) {
    SCOPED_TRACE(testing::Message() << c.settingsFails << c.setupFails);
    MainPanel->show();
    MainPanel->ShowChild(Lu_RAM, 1, true);
    ui.Messages.clear();
    QStringList written;
    auto writer = [&written](bool Fails) {
      return [&written, Fails](const QString& FileName) {
        written << QFileInfo(FileName).fileName();
        if (Fails) throw std::runtime_error("disk full");
      };
    };
    MainPanel->WriteSettingsAtClose = writer(c.settingsFails);
    MainPanel->WriteSetupAtClose = writer(c.setupFails);

    EXPECT_TRUE(MainPanel->close());
    EXPECT_EQ(written, QStringList({"LuADC.cfg", "StepADC.txt"}));
    ASSERT_EQ(ui.Messages.size(), c.messages);
    EXPECT_TRUE(ui.Messages[0].Text.contains(c.settingsFails ? "LuADC.cfg" : "StepADC.txt"));
    EXPECT_EQ(ui.Messages[0].Kind, BlockingUi::Icon::Error);
    EXPECT_FALSE(MainPanel->isVisible());
    EXPECT_FALSE(Shown(1));
  }
}

TEST_F(ProgramTest, ClosingDuringALongOperationStopsItAndClosesOnceItEnded) {
  MainPanel->ShowChild(Lu_RAM, 1, true);
  int stops = 0;
  auto op = std::make_unique<LongOperation>([&stops] { ++stops; });

  EXPECT_FALSE(MainPanel->close());
  EXPECT_EQ(stops, 1);
  QApplication::processEvents();
  // Meanwhile a click on the menu bar starts nothing.
  int scans = 0;
  QObject::connect(MainPanel->USBScan, &QAction::triggered, [&scans] { ++scans; });
  QMenuBar* Bar = MainPanel->menuBar();
  const QPoint At = Bar->actionGeometry(MainPanel->USBScan).center();
  for (const QEvent::Type Type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
    QMouseEvent Click(Type, At, Bar->mapToGlobal(At), Qt::LeftButton,
                      Type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(Bar, &Click);
  }
  EXPECT_EQ(scans, 0);
  // Nothing of the shutdown step ran while the operation still unwinds.
  EXPECT_TRUE(MainPanel->isVisible());
  EXPECT_TRUE(Shown(1));
  EXPECT_TRUE(RegBitList);

  op.reset();  // the operation reaches its next poll and ends
  QApplication::processEvents();
  EXPECT_FALSE(MainPanel->isVisible());
  EXPECT_FALSE(Shown(1));
  EXPECT_FALSE(RegBitList);
}

TEST_F(ProgramTest, ALongOperationThatStopsAtOnceLetsTheCloseGoOn) {
  std::unique_ptr<LongOperation> op;
  op = std::make_unique<LongOperation>([&op] { op.reset(); });
  EXPECT_FALSE(MainPanel->close());
  EXPECT_FALSE(op);
  QApplication::processEvents();
  EXPECT_FALSE(MainPanel->isVisible());
}

TEST_F(ProgramTest, TheReleaseFrameIsSentAtExitOnlyForAConnectedDevice) {
  for (const bool connected : {true, false}) {
    SCOPED_TRACE(connected);
    ConnectBoard();
    SimBoard& board = bus.BoardAt(bus.BoardCount() - 1);
    if (!connected) Board.Usb.Connected = false;
    bus.ClearTranscript();

    DestroyForms();

    std::vector<std::vector<uint8_t>> written = bus.Written();
    if (connected) {
      ASSERT_EQ(written.size(), 1u);
      EXPECT_EQ(std::vector<uint8_t>(written[0].begin(), written[0].begin() + 4),
                (std::vector<uint8_t>{0xF9, 0x01, 0xFF, 0xFF}));
      EXPECT_EQ(board.Releases(), 1);
      EXPECT_EQ(board.OpenHandles(), 0);
      EXPECT_FALSE(Board.Usb.Connected);
    } else {
      EXPECT_TRUE(written.empty());
      EXPECT_EQ(board.Releases(), 0);
    }
    // Next round on a fresh program.
    if (board.OpenHandles() > 0) UsbClose(Board.Usb);
    CreateForms(dir.path() + "/");
    ActivateForms();
  }
}

using ProgramRunTest = SimTest;

TEST_F(ProgramRunTest, ClosingTheMainWindowEndsTheProgram) {
  // Also when the geometry file marks the hidden command-layer form ("Coredesk") and the
  // keypad as showing: neither comes up, and the program ends with its main window.
  for (const bool restoredShowing : {false, true}) {
    SCOPED_TRACE(restoredShowing);
    ScriptedUi ui;
    SetUi(&ui);
    QTemporaryDir dir;
    if (restoredShowing) {
      const Node up{10, 10, 200, 100, WinNormal, 1, QStringLiteral("Lu_UP")};
      const Node keypad{10, 300, 116, 185, WinNormal, 1, QStringLiteral("LuPopSelHex")};
      QFile wst(dir.filePath(QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName() + ".wst"));
      ASSERT_TRUE(wst.open(QIODevice::WriteOnly));
      wst.write(FormatGeometryFile({&up, &keypad}));
    }
    bool shown = false, restored = false;
    QObject scope;
    QTimer::singleShot(0, &scope, [&] {
      shown = MainPanel && MainPanel->isVisible();
      restored = (Lu_UP && Lu_UP->isVisible()) || (LuPopSelHex && LuPopSelHex->isVisible());
      if (MainPanel) MainPanel->close();
    });
    QTimer guard;  // a program that does not end fails the test instead of hanging it
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(99); });
    guard.start(5000);
    EXPECT_EQ(RunProgram(dir.path() + "/"), 0);
    EXPECT_TRUE(shown);
    // Never shown at start-up, whatever the file says: no modal keypad, no empty window.
    EXPECT_FALSE(restored);
    EXPECT_EQ(MainPanel, nullptr);
    SetUi(nullptr);
  }
}
