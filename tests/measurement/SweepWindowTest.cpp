// The sweep window and its step lists: controls, grid shapes, the point table, the step
// count, the lockout boxes and the calibrator commands.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <optional>
#include <string>
#include <vector>

#include "links/Instruments.h"
#include "links/LinkHooks.h"
#include "measurement/StepGrid.h"
#include "measurement/TAnxADC.h"
#include "measurement/TFLUKE.h"
#include "measurement/TFPower.h"
#include "measurement/TTMP.h"
#include "platform/Clock.h"
#include "platform/ComPort.h"
#include "platform/Ui.h"
#include "sim/SimInstruments.h"
#include "tests/common/FakeBoardLink.h"
#include "tests/common/ScriptedUi.h"
#include "tests/common/WindowControls.h"

namespace {

// Collects the text of column Col from row FromRow down to the last row; the default of 1 skips
// the header row, so the list holds only data cells.
QStringList Column(const QTableWidget* G, int Col, int FromRow = 1) {
  QStringList out;
  for (int r = FromRow; r < G->rowCount(); ++r) out << Cell(G, Col, r);
  return out;
}

// Collects every column of row R in order; with R = 0 this returns the header captions, including
// an empty corner cell where a grid has one.
QStringList Row(const QTableWidget* G, int R) {
  QStringList out;
  for (int c = 0; c < G->columnCount(); ++c) out << Cell(G, c, R);
  return out;
}

// Builds the three windows fresh for each test: TTMP is handed the ADC reader and both instrument
// windows, and SweepControls gives the tests its widgets by name. Status text is caught by panel
// through the link hooks, and message boxes go to the scripted UI.
class SweepWindowTest : public ::testing::Test {
 protected:
  // The hooks are saved before StatusText is replaced so that TearDown can put them back. status
  // has three slots, so the tests read panels 0 to 2.
  void SetUp() override {
    SetUi(&ui);
    savedHooks = Hooks();
    Hooks().StatusText = [this](int Panel, const QString& Text) { status[Panel] = Text; };
    FLUKE = new TFLUKE;
    FPower = new TFPower;
    TMP = new TTMP(Anx, *FLUKE, *FPower);
    // The connect copies the hook function as it is now, so TMP's StatusText signal also lands in
    // status[Panel].
    QObject::connect(TMP, &TTMP::StatusText, TMP, Hooks().StatusText);
    // Sweep is an optional so a test can rebuild it around a new TMP, as the step-count test does.
    Sweep.emplace(TMP);
  }
  // TMP is deleted before FPower and FLUKE, the windows it was built from. The hooks are restored
  // only after every window is gone.
  void TearDown() override {
    delete TMP;
    delete FPower;
    delete FLUKE;
    TMP = nullptr;
    FPower = nullptr;
    FLUKE = nullptr;
    Hooks() = savedHooks;
    SetUi(nullptr);
  }

  // Types Text into an edit and presses a button or Enter, as a person does.
  void Set(QLineEdit* Edit, const QString& Text) { Edit->setText(Text); }
  // sendEvent delivers the key press at once, without the event queue, so its effect is visible on
  // the next line. No key release is sent.
  void PressEnter(QWidget* W) {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QCoreApplication::sendEvent(W, &press);
  }

  ScriptedUi ui;
  LinkHooks savedHooks;
  QString status[3];
  FakeBoardLink Link;
  // Anx is built from Link, so Link must stay declared above it; members are constructed in
  // declaration order.
  TAnxADC Anx{Link};
  std::optional<SweepControls> Sweep;
};

TEST_F(SweepWindowTest, ControlsCarryTheirNamesCaptionsAndDefaults) {
  EXPECT_EQ(TMP->objectName(), "TMP");
  EXPECT_EQ(TMP->windowTitle(), "Temperature Test");
  EXPECT_EQ(FLUKE->windowTitle(), "FLUKE-5500");
  EXPECT_EQ(FPower->windowTitle(), "Power Supply");

  struct Edit {
    const char* name;
    const char* text;
    const char* label;
  };
  // Each entry gives the edit's object name, its default text and the accessible name it must
  // carry.
  for (const Edit& e : std::vector<Edit>{{"ETempCount", "5", "輸入測試溫度數量"},
                                         {"ETMPBG", "-40.0", "輸入開始溫度"},
                                         {"ETMPScale", "10.0", "輸入溫度隔數"},
                                         {"EModenum", "1000", "輸入最大測試模式數量"},
                                         {"Edit2", "20", "等待溫度穩定時間"},
                                         {"PDlyT", "2000", "Power Supply Delay Time"}}) {
    auto* w = TMP->findChild<QLineEdit*>(e.name);
    ASSERT_NE(w, nullptr) << e.name;
    EXPECT_EQ(w->text(), QString::fromUtf8(e.text)) << e.name;
    EXPECT_EQ(w->accessibleName(), QString::fromUtf8(e.label)) << e.name;
  }
  struct Captioned {
    const char* name;
    const char* caption;
  };
  for (const Captioned& b : std::vector<Captioned>{{"TMPCNTSET", "SET"},
                                                   {"LKENTER", "ENTER"},
                                                   {"Button4", "STBY"},
                                                   {"Button1", "RUN"},
                                                   {"Button2", "Stop"},
                                                   {"TBg", "T-Begin"},
                                                   {"TTest", "T-Test"},
                                                   {"ENSave", "SaveData"}}) {
    auto* w = TMP->findChild<QPushButton*>(b.name);
    ASSERT_NE(w, nullptr) << b.name;
    EXPECT_EQ(w->text(), QString::fromUtf8(b.caption)) << b.name;
  }
  for (const Captioned& b : std::vector<Captioned>{{"CHFULL", "儲存完整檔案"},
                                                   {"FkNOINT", "不關閉Fluke"},
                                                   {"ChADCTemp", "交替測量ADC與溫度"},
                                                   {"LK330mV", "Lockout  330mV"},
                                                   {"LK3V", "Lockout  3.3V"}}) {
    auto* w = TMP->findChild<QCheckBox*>(b.name);
    ASSERT_NE(w, nullptr) << b.name;
    EXPECT_EQ(w->text(), QString::fromUtf8(b.caption)) << b.name;
    // Every check box starts unticked.
    EXPECT_FALSE(w->isChecked()) << b.name;
  }
  auto* measure = TMP->findChild<QComboBox*>("CADCBRY");
  ASSERT_NE(measure, nullptr);
  EXPECT_EQ(measure->count(), 3);
  EXPECT_EQ(measure->itemText(0), "ADC & Brymen");
  EXPECT_EQ(measure->itemText(2), "Brymen");
  // The window opens with the middle entry, index 1, selected.
  EXPECT_EQ(measure->currentIndex(), 1);
  // The timer exists with a 1000 ms interval but is not started until something starts it.
  EXPECT_FALSE(Sweep->Timer1->isActive());
  EXPECT_EQ(Sweep->Timer1->interval(), 1000);
}

TEST_F(SweepWindowTest, GridsHaveTheirCreatedShapes) {
  // Before the step count is first applied the step table keeps its designed 5 × 5.
  EXPECT_EQ(Sweep->RegChg->columnCount(), 5);
  EXPECT_EQ(Sweep->RegChg->rowCount(), 5);
  EXPECT_EQ(Sweep->TMPGrid->columnCount(), 5);
  // Six rows are the header row plus one row for each of the five default points.
  EXPECT_EQ(Sweep->TMPGrid->rowCount(), 6);
  EXPECT_EQ(Sweep->TMPGrid->columnWidth(0), 20);
  EXPECT_EQ(Row(Sweep->TMPGrid, 0), QStringList({"", "溫度", "濕度", "溫度斜率", "濕度斜率"}));
  EXPECT_EQ(Sweep->TMPData->rowCount(), 6);
  EXPECT_EQ(Sweep->TMPData->columnWidth(0), 20);
  EXPECT_EQ(Row(Sweep->TMPData, 0), QStringList({"", "平均值", "RMS", "Noise", "Enob"}));
  // The result grid numbers its data rows 1 to 5 in column 0.
  EXPECT_EQ(Column(Sweep->TMPData, 0), QStringList({"1", "2", "3", "4", "5"}));

  // The calibrator and supply lists share one shape: a header row plus 48 numbered step rows.
  for (QTableWidget* g : {FlukeList(FLUKE), PowerList(FPower)}) {
    SCOPED_TRACE(g->objectName().toStdString());
    EXPECT_EQ(g->size(), QSize(338, 622));
    EXPECT_EQ(g->columnCount(), 3);
    EXPECT_EQ(g->rowCount(), 49);
    EXPECT_EQ(Row(g, 0), QStringList({"序號", "Step", "輸入值"}));
    EXPECT_EQ(g->columnWidth(0), 28);
    EXPECT_EQ(g->columnWidth(1), 30);
    EXPECT_EQ(g->columnWidth(2), 240);
    EXPECT_EQ(Cell(g, 0, 48), "48");
  }
  // The grid found by its name is the one each list reads its steps from.
  SetCell(FlukeList(FLUKE), 2, 48, "OUT 1 V");
  EXPECT_EQ(FLUKE->Command(48), "OUT 1 V");
  SetCell(PowerList(FPower), 2, 48, "VOLT 1.5");
  EXPECT_EQ(FPower->Command(48), "VOLT 1.5");
}

TEST_F(SweepWindowTest, PointTableStaysWithinTheChamberAndTheTables) {
  EXPECT_EQ(TMP->TempCount, 5);
  // The defaults, 5 points from -40.0 in steps of 10.0, give -40 + 10·k for k = 0 to 4.
  EXPECT_EQ(Column(Sweep->TMPGrid, 1), QStringList({"-40.00", "-30.00", "-20.00", "-10.00", "0.00"}));
  EXPECT_EQ(Row(Sweep->TMPGrid, 5), QStringList({"5", "0.00", "0.00", "0.00", "5.00"}));

  struct Case {
    const char *count, *start, *interval;
    int points;
    const char* shown;  // what the count edit shows afterwards
    const char* last;   // the last point's temperature
  };
  // Two limits show here. 21 points from -40 at 10 would end at 160, so only 20 are made and the
  // edit is rewritten to "20"; it ends at 150.00. 50 points at 1.0 are cut to 30, ending at -40 +
  // 29 = -11.00. "0" and "" still give one point but keep their text. "3x" counts as 3, so 25,
  // 25.5, 26.00. A start of 151 gives no points at all.
  const std::vector<Case> cases{
      {"20", "-40.0", "10.0", 20, "20", "150.00"},
      {"21", "-40.0", "10.0", 20, "20", "150.00"},
      {"0", "-40.0", "10.0", 1, "0", "-40.00"},
      {"", "-40.0", "10.0", 1, "", "-40.00"},
      {"3x", "25", "0.5", 3, "3x", "26.00"},
      {"50", "-40.0", "1.0", 30, "30", "-11.00"},
      {"4", "151", "1.0", 0, "0", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.count) + " from " + c.start);
    Sweep->ETempCount->setText(c.count);
    Sweep->ETMPBG->setText(c.start);
    Sweep->ETMPScale->setText(c.interval);
    Sweep->TMPCNTSET->click();
    EXPECT_EQ(TMP->TempCount, c.points);
    EXPECT_EQ(Sweep->ETempCount->text(), c.shown);
    // Both grids always hold one header row plus one row for each point.
    EXPECT_EQ(Sweep->TMPGrid->rowCount(), c.points + 1);
    EXPECT_EQ(Sweep->TMPData->rowCount(), c.points + 1);
    // With zero points there is no data row whose temperature could be read.
    if (c.points > 0) { EXPECT_EQ(Cell(Sweep->TMPGrid, 1, c.points), QString(c.last)); }
  }
  // None of the cases above raises a message, not even the clipped or partly numeric counts.
  EXPECT_TRUE(ui.Messages.isEmpty());

  // "SET" rewrites the rows edited by hand.
  Sweep->ETempCount->setText("2");
  Sweep->ETMPBG->setText("-40.0");
  Sweep->ETMPScale->setText("10.0");
  Sweep->TMPCNTSET->click();
  // Column 2 of row 1 is changed by hand; the second SET must rewrite it to its computed 0.00.
  SetCell(Sweep->TMPGrid, 2, 1, "55");
  Sweep->TMPCNTSET->click();
  EXPECT_EQ(Cell(Sweep->TMPGrid, 2, 1), "0.00");

  // A start that is no number: reported; the count is taken, the rows stay.
  Sweep->ETempCount->setText("4");
  Sweep->ETMPBG->setText("abc");
  Sweep->TMPCNTSET->click();
  ASSERT_EQ(ui.Messages.size(), 1);
  EXPECT_TRUE(ui.Messages[0].Text.contains("abc"));
  EXPECT_EQ(TMP->TempCount, 4);
  // Three rows remain from the 2-point table built above, although TempCount is now 4.
  EXPECT_EQ(Sweep->TMPGrid->rowCount(), 3);
}

TEST_F(SweepWindowTest, StepCountSizesTheStepTableAndLists) {
  struct Case {
    const char* typed;
    int rows;
    const char* shown;
  };
  // 0, 20000 and non-numeric text fall back to 48 steps, and the edit is rewritten to "48". 10000
  // and 3 are kept as typed.
  for (const Case& c : std::vector<Case>{{"0", 48, "48"}, {"20000", 48, "48"}, {"abc", 48, "48"},
                                         {"10000", 10000, "10000"}, {"3", 3, "3"}}) {
    SCOPED_TRACE(c.typed);
    Sweep->EModenum->setText(c.typed);
    // Modenum reads the edit and resizes the step table and both instrument lists as it returns
    // the count.
    EXPECT_EQ(TMP->Modenum(), c.rows);
    EXPECT_EQ(Sweep->EModenum->text(), c.shown);
    EXPECT_EQ(Sweep->RegChg->columnCount(), 13);
    EXPECT_EQ(Sweep->RegChg->rowCount(), c.rows + 1);
    EXPECT_EQ(FlukeList(FLUKE)->rowCount(), c.rows + 1);
    EXPECT_EQ(PowerList(FPower)->rowCount(), c.rows + 1);
    // Column 0 of the last step row is labelled "Value-N", where N is the step count.
    EXPECT_EQ(Cell(Sweep->RegChg, 0, c.rows), QStringLiteral("Value-%1").arg(c.rows));
  }
  // Column 0 is headed "Address" and the last two of the 13 columns "Delay" and "ACM".
  EXPECT_EQ(Row(Sweep->RegChg, 0).mid(0, 1) + Row(Sweep->RegChg, 0).mid(11), QStringList({"Address", "Delay", "ACM"}));

  // Widths are only set for columns up to the row count, so a fresh window with 3 rows
  // keeps the default width from column 4 on; column 12 always does.
  delete TMP;
  // TMP is rebuilt from the same instrument windows, and Sweep is replaced so that its widgets
  // belong to the new window.
  TMP = new TTMP(Anx, *FLUKE, *FPower);
  Sweep.emplace(TMP);
  Sweep->EModenum->setText("3");
  TMP->Modenum();
  const QHeaderView* h = Sweep->RegChg->horizontalHeader();
  // With 3 rows, column 0 is 60 wide, the step columns up to 3 are 22, and column 4 onward keeps
  // the default 50.
  EXPECT_EQ(h->sectionSize(0), 60);
  EXPECT_EQ(h->sectionSize(3), 22);
  EXPECT_EQ(h->sectionSize(4), 50);
  EXPECT_EQ(h->sectionSize(11), 50);
  Sweep->EModenum->setText("12");
  TMP->Modenum();
  // With 12 rows, widths are set as far as column 11: column 10 gets 22 and column 11 gets 40.
  EXPECT_EQ(h->sectionSize(10), 22);
  EXPECT_EQ(h->sectionSize(11), 40);
  EXPECT_EQ(h->sectionSize(12), 50);
}

TEST_F(SweepWindowTest, EnterInTheStepCountNumbersOnlyTheCalibratorList) {
  Sweep->EModenum->setText("60");
  PressEnter(Sweep->EModenum);
  // Both lists grow to 61 rows, but only the calibrator list numbers the new ones; the supply list
  // stops at 48, and row 49 stays blank.
  EXPECT_EQ(FlukeList(FLUKE)->rowCount(), 61);
  EXPECT_EQ(Cell(FlukeList(FLUKE), 0, 60), "60");
  EXPECT_EQ(PowerList(FPower)->rowCount(), 61);
  EXPECT_EQ(Cell(PowerList(FPower), 0, 48), "48");
  EXPECT_EQ(Cell(PowerList(FPower), 0, 49), "");
}

TEST_F(SweepWindowTest, ResultGridIsReadOnlyAndClickShowsTheMeansAgain) {
  EXPECT_EQ(Sweep->TMPData->editTriggers(), QAbstractItemView::NoEditTriggers);
  // A 2 × 2 block of means is set up, and the grid gets three columns: one for numbering and one
  // per step.
  TMP->TempCount = 2;
  TMP->StepCount = 2;
  Sweep->TMPData->setColumnCount(3);
  // Set takes the kind of value first, then the point row, then the step column; kind 0 is what
  // the grid shows.
  TMP->StatTable.Set(0, 1, 1, 1.5);
  TMP->StatTable.Set(0, 2, 2, -123.456);
  TMP->StatTable.Set(1, 2, 1, 9.0);  // not a mean
  TMP->StatTable.Set(0, 31, 1, 7.0);  // outside the table: ignored
  // At reads an out-of-range cell as 0.0, so the rejected Set left nothing behind.
  EXPECT_EQ(TMP->StatTable.At(0, 31, 1), 0.0);
  emit Sweep->TMPData->cellClicked(1, 1);
  // Cells are rounded to two decimals, so -123.456 shows as -123.46; the kind-1 value of 9.0 never
  // appears.
  EXPECT_EQ(Row(Sweep->TMPData, 1).mid(1), QStringList({"1.50", "0.00"}));
  EXPECT_EQ(Row(Sweep->TMPData, 2).mid(1), QStringList({"0.00", "-123.46"}));
}

TEST_F(SweepWindowTest, LockoutBoxesExcludeEachOther) {
  Sweep->LK3V->click();
  EXPECT_TRUE(Sweep->LK3V->isChecked());
  Sweep->LK330mV->click();
  EXPECT_TRUE(Sweep->LK330mV->isChecked());
  EXPECT_FALSE(Sweep->LK3V->isChecked());
  // Unticking one leaves the other alone.
  Sweep->LK330mV->click();
  EXPECT_FALSE(Sweep->LK330mV->isChecked());
  EXPECT_FALSE(Sweep->LK3V->isChecked());
}

// The calibrator on COM1, simulated.
class SweepCalibratorTest : public SweepWindowTest {
 protected:
  // The pumped clock replaces the platform clock, so waits in the code under test advance virtual
  // time and pump the simulator. The COM map written into the temporary directory lets COM1 open
  // the simulated calibrator, and that port's handle is handed to FlukePort.
  void SetUp() override {
    SweepWindowTest::SetUp();
    ASSERT_TRUE(lab.IsValid());
    ASSERT_TRUE(dir.isValid());
    clock.SetSpinStep(2000);
    SetClock(&pumped);
    ASSERT_TRUE(lab.WriteComMap(dir.filePath("ComPorts.cfg")));
    ComPort::SetMapFile(dir.filePath("ComPorts.cfg"));
    ASSERT_TRUE(port.Open(QStringLiteral("COM1")));
    FlukePort.Handle = port.Handle();
    FlukePort.Opened = true;
  }
  void TearDown() override {
    // FlukePort is released before the port closes, and the clock and map file are reset before
    // the base fixture deletes the windows.
    FlukePort.Handle = -1;
    FlukePort.Opened = false;
    port.Close();
    ComPort::SetMapFile(QString());
    SetClock(nullptr);
    SweepWindowTest::TearDown();
  }

  VirtualClock clock;
  SimInstruments lab;
  // Each clock turn pumps the simulated instruments and counts the turns taken while no busy
  // cursor is shown.
  PumpedClock pumped{clock, [this] {
                       lab.Pump();
                       if (ui.BusyDepth == 0) ++idleTurns;
                     }};
  int idleTurns = 0;
  QTemporaryDir dir;
  ComPort port;
};

TEST_F(SweepCalibratorTest, EnterSendsTheRangeLockout) {
  struct Case {
    bool lk3v, lk330;
    std::string sent;
  };
  // With a lockout box ticked, the calibrator is put on standby and unlocked, driven to a level in
  // that range (600 mV for 3.3 V, 100 mV for 330 mV), locked there and returned to 0 V. With
  // neither box ticked, only the first two commands are sent. Each command ends with a carriage
  // return.
  const std::vector<Case> cases{
      {true, false, "STBY\rRANGELCK OFF\rOUT 600 mV ,0 Hz \rRANGELCK ON\rOUT 0 V ,0 Hz\r"},
      {false, true, "STBY\rRANGELCK OFF\rOUT 100 mV ,0 Hz \rRANGELCK ON\rOUT 0 V ,0 Hz\r"},
      {false, false, "STBY\rRANGELCK OFF\r"},
  };
  for (const Case& c : cases) {
    Sweep->LK3V->setChecked(c.lk3v);
    Sweep->LK330mV->setChecked(c.lk330);
    // The received bytes are cleared so each case compares only what its own click sent.
    lab.Calibrator.ClearReceived();
    Sweep->LKENTER->click();
    // One more pump lets the simulator take in what the click wrote before Received is read.
    lab.Pump();
    EXPECT_EQ(lab.Calibrator.Received(), c.sent);
  }
}

TEST_F(SweepCalibratorTest, StandbyShowsTheCalibratorsReplyOrNothing) {
  Sweep->Button4->click();
  EXPECT_EQ(lab.Calibrator.Received(), "STBY\r");
  EXPECT_FALSE(lab.Calibrator.Operating);
  // The calibrator's reply to STBY is shown in status panel 2.
  EXPECT_EQ(status[2], "STBY");

  lab.Calibrator.SetMode(SimAnswerMode::Silent);
  // A stale text is planted so the test can show that a silent calibrator blanks the panel rather
  // than leaving it.
  status[2] = "old";
  const int64_t start = clock.NowUs();
  idleTurns = 0;
  Sweep->Button4->click();
  EXPECT_EQ(status[2], "");
  // 20 ms per text, 500 ms, then the 5 s line time-out, all under the busy cursor.
  EXPECT_GE(clock.NowUs() - start, 5'540'000);
  // No idle turns means every clock turn during the wait ran under the busy cursor, and afterwards
  // the busy depth is back to zero.
  EXPECT_EQ(idleTurns, 0);
  EXPECT_EQ(ui.BusyDepth, 0);
}

}  // namespace
