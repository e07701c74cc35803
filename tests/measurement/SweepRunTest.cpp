// Whole sweeps on the simulated board and instruments with the virtual clock: the files a
// run leaves, a stop in the middle, a chamber that does not answer, and the order in which
// one step drives the instruments and the chip.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "links/Board.h"
#include "links/ChipTables.h"
#include "links/Instruments.h"
#include "links/LinkHooks.h"
#include "links/TLu_UP.h"
#include "links/UsbLink.h"
#include "measurement/EnobGridModel.h"
#include "measurement/FixedText.h"
#include "measurement/StepGrid.h"
#include "measurement/SweepRun.h"
#include "measurement/SweepStep.h"
#include "measurement/TAnxADC.h"
#include "measurement/TFLUKE.h"
#include "measurement/TFPower.h"
#include "measurement/TTMP.h"
#include "platform/ComPort.h"
#include "platform/LongOperation.h"
#include "platform/Ui.h"
#include "sim/SimInstruments.h"
#include "tests/common/WindowControls.h"
#include "tests/measurement/SweepFixtures.h"
#include "tests/common/LogCapture.h"
#include "tests/common/ScriptedUi.h"
#include "tests/common/TestSupport.h"

namespace {

QList<QByteArray> Lines(const QString& Path) {
  QFile F(Path);
  if (!F.open(QIODevice::ReadOnly)) return {};
  QList<QByteArray> L = F.readAll().split('\n');
  if (!L.isEmpty() && L.back().isEmpty()) L.pop_back();
  return L;
}

int Count(const std::vector<std::string>& Requests, const std::string& What) {
  int n = 0;
  for (const auto& r : Requests) n += r.find(What) != std::string::npos;
  return n;
}

class SweepRunTest : public SimTest {
 protected:
  void SetUp() override {
    SimTest::SetUp();
    ASSERT_TRUE(lab.IsValid());
    ASSERT_TRUE(dir.isValid());
    clock.SetSpinStep(20'000);
    SetClock(&pumped);
    SetUi(&ui);
    AppDir = dir.path() + "/";
    ASSERT_TRUE(lab.WriteComMap(dir.filePath("ComPorts.cfg")));
    ComPort::SetMapFile(dir.filePath("ComPorts.cfg"));
    Open(fluke, "COM1", FlukePort);
    Open(power, "COM2", PowerPort);
    Open(chamber, "COM3", ChamberPort);

    board = &bus.AddHidBoard();
    Up = std::make_unique<TLu_UP>();
    Lu_UP = Up.get();
    PhotoChecked = true;
    uint8_t St = 0;
    ASSERT_TRUE(UsbConnect(Board.Usb, St));
    Board.Interface = LinkBridge;
    board->Firmware.SetSeed(11);
    board->Firmware.SetAdc(100000.3, 3000);
    Hooks().StatusText = [this](int Panel, const QString& Text) {
      status[Panel] = Text;
      if (OnStatus) OnStatus(Panel, Text);
    };
    Anx = std::make_unique<TAnxADC>(Up->Link());
    QObject::connect(Anx.get(), &TAnxADC::StatusText, Anx.get(), Hooks().StatusText);
    AnxADC = Anx.get();
    Enob.emplace(AnxADC);
    Enob->NPointIndex->setCurrentIndex(3);  // 256 samples
    AnxADC->NPointIndexChange();
    FLUKE = new TFLUKE;
    FPower = new TFPower;
    TMP = new TTMP(*Anx, *FLUKE, *FPower);
    QObject::connect(TMP, &TTMP::StatusText, TMP, Hooks().StatusText);
    Sweep.emplace(TMP);
    SetUpSweepTables(*TMP, 2, 2);
    Sweep->Edit2->setText("1");
  }
  void TearDown() override {
    delete TMP;
    delete FPower;
    delete FLUKE;
    TMP = nullptr;
    FPower = nullptr;
    FLUKE = nullptr;
    Anx.reset();
    AnxADC = nullptr;
    Lu_UP = nullptr;
    Up.reset();
    Hooks() = LinkHooks{};
    for (DevcRS232* P : {&FlukePort, &PowerPort, &ChamberPort}) *P = DevcRS232{};
    fluke.Close();
    power.Close();
    chamber.Close();
    ComPort::SetMapFile(QString());
    AppDir.clear();
    SetUi(nullptr);
    SimTest::TearDown();
  }
  void Open(ComPort& Port, const char* Name, DevcRS232& Rec) {
    ASSERT_TRUE(Port.Open(QString::fromLatin1(Name)));
    Rec.Handle = Port.Handle();
    Rec.Opened = true;
  }
  // Starts a sweep by its button and runs the event loop until it ends; one that has not
  // ended after 30 s of wall time fails the test and is stopped as closing the program does.
  void Run(QPushButton* Button) {
    QEventLoop Loop;
    QObject::connect(&TMP->Sweep(), &SweepRun::Ended, &Loop, &QEventLoop::quit);
    QTimer Watchdog;
    Watchdog.setSingleShot(true);
    QObject::connect(&Watchdog, &QTimer::timeout, [] {
      ADD_FAILURE() << "the run did not end";
      LongOperation::StopAll();
    });
    Button->click();
    Watchdog.start(30'000);
    if (TMP->Sweep().Active()) Loop.exec();
  }
  QString File(const char* Name) { return dir.filePath(QString::fromLatin1(Name)); }

  SimInstruments lab;
  // Every turn of a wait; the ones without the busy cursor are counted.
  PumpedClock pumped{clock, [this] {
                       lab.Pump();
                       if (OnPump) OnPump();
                       if (ui.BusyDepth == 0) ++idleTurns;
                     }};
  int idleTurns = 0;
  // Runs after the instruments on every turn of a wait (also the busy ones).
  std::function<void()> OnPump;
  QTemporaryDir dir;
  ComPort fluke, power, chamber;
  ScriptedUi ui;
  SimBoard* board = nullptr;
  std::unique_ptr<TLu_UP> Up;
  std::unique_ptr<TAnxADC> Anx;
  std::optional<EnobControls> Enob;
  std::optional<SweepControls> Sweep;
  QString status[3];
  std::function<void(int, const QString&)> OnStatus;
};

TEST_F(SweepRunTest, ChamberSweepSoaksMeasuresEveryStepAndFinishes) {
  Sweep->TMPData->setRowCount(2);  // as "Download Reg" leaves it for two steps
  Sweep->CHFULL->setChecked(true);
  Enob->TXScale->setCurrentIndex(16);  // 24 bits: samples unscaled
  AnxADC->TXScaleChange();
  // Each step's samples lie around a mean of their own: 20000 × (its file's number + 1).
  OnStatus = [this](int Panel, const QString& Text) {
    if (Panel == 1 && Text.startsWith("Channel"))
      board->Firmware.SetAdc(20000.0 * (2 * (TMP->TempIndex - 1) + Text.section(' ', -1).toInt()), 3000);
  };
  const int64_t Start = clock.NowUs();
  Run(Sweep->TBg);

  EXPECT_FALSE(TMP->Running);
  EXPECT_EQ(TMP->TempIndex, 3);
  EXPECT_EQ(TMP->StepCount, 2);
  EXPECT_EQ(LongOperation::Running(), 0);
  EXPECT_TRUE(Sweep->TBg->isEnabled());
  EXPECT_TRUE(Sweep->TTest->isEnabled());
  EXPECT_TRUE(Enob->BADC->isEnabled());
  // Each point soaked more than a minute of the virtual clock.
  EXPECT_GT(clock.NowUs() - Start, 2 * 60'000'000LL);
  // The chip got each step's value at the address cut to 8 bits.
  EXPECT_EQ(board->Firmware.Register(0) & 0xFF, 0x22u);

  // Set points of both points (-40.0 → FE70, -30.0 → FED4), slopes 0 and 5.0 → 0032.
  const auto& Frames = lab.Chamber.Requests();
  EXPECT_EQ(Count(Frames, "FE70"), 1);
  EXPECT_EQ(Count(Frames, "FED4"), 1);
  EXPECT_EQ(lab.Chamber.Register(0x0107), 0x0032);
  // The finish stopped the chamber and put the calibrator in standby.
  EXPECT_FALSE(lab.Chamber.Running());
  EXPECT_FALSE(lab.Calibrator.Operating);
  EXPECT_NE(lab.Calibrator.Received().find("STBY\r"), std::string::npos);

  // Step table: 2 header lines, then steps 1, 2 of point 1 and of point 2, all measured.
  const QList<QByteArray> B = Lines(File("LuTEMPB.CSV"));
  ASSERT_EQ(B.size(), 6);
  for (int i = 0; i < 4; ++i) {
    const QList<QByteArray> F = B[2 + i].trimmed().split(',');
    ASSERT_EQ(F.size(), 9) << i;
    EXPECT_EQ(F[0].toInt(), i % 2 + 1);
    EXPECT_NE(F[1].trimmed().toDouble(), 0.0) << "step " << i << " has no ADC mean";
    EXPECT_EQ(F[1].trimmed(), FixedText(TMP->StatTable.At(0, i / 2 + 1, i % 2 + 1)).toLatin1());
  }
  // Summary: the point's temperature and humidity on every line.
  const QList<QByteArray> A = Lines(File("LuTEMPA.CSV"));
  ASSERT_EQ(A.size(), 6);
  EXPECT_TRUE(A[2].startsWith("-40.00, 0.00, 1, "));
  EXPECT_TRUE(A[5].startsWith("-30.00, 0.00, 2, "));
  // Full files LuTMP-0..3, one per step in order, each with its own step's samples and the
  // figures logged for that step.
  for (int n = 0; n < 4; ++n) {
    SCOPED_TRACE(n);
    const QList<QByteArray> F = Lines(File(qPrintable(QStringLiteral("TEMP/LuTMP-%1.CSV").arg(n))));
    ASSERT_GE(F.size(), 3);
    double Sum = 0;
    int Count = 0;
    for (int l = 0; l < F.size() - 2; ++l)
      for (const QByteArray& V : F[l].split(','))
        if (!V.trimmed().isEmpty()) {
          Sum += V.trimmed().toDouble();
          ++Count;
        }
    EXPECT_GE(Count, 256);
    EXPECT_NEAR(Sum / Count, 20000.0 * (n + 1), 2000);
    EXPECT_EQ(F.back().split(',').value(0), B[2 + n].split(',').value(1).trimmed());
  }
  EXPECT_FALSE(QFile::exists(File("TEMP/LuTMP-4.CSV")));
  // "ADC" alone writes no meter file; the results grid shows the means.
  EXPECT_FALSE(QFile::exists(File("LuTEMPBryMen.CSV")));
  EXPECT_EQ(Sweep->TMPData->rowCount(), 3);  // a row for every point
  EXPECT_EQ(Cell(Sweep->TMPData, 2, 2), FixedText(TMP->StatTable.At(0, 2, 2)));
  EXPECT_EQ(Cell(Sweep->TMPData, 2, 0), "D - 2");
}

TEST_F(SweepRunTest, StopDuringAStepEndsThePointAfterLoggingIt) {
  Sweep->ETempCount->setText("3");
  TMP->TMPCNTSETClick();
  Sweep->CHFULL->setChecked(true);
  Sweep->CADCBRY->setCurrentIndex(0);
  // "Stop" while point 1's second step runs.
  OnStatus = [this](int Panel, const QString& Text) {
    if (Panel == 1 && Text.endsWith("Step - 2") && TMP->TempIndex == 1) Sweep->Button2->click();
  };
  Run(Sweep->TTest);

  EXPECT_FALSE(TMP->Running);
  EXPECT_EQ(TMP->TempIndex, 2);
  EXPECT_TRUE(Sweep->TTest->isEnabled());
  EXPECT_EQ(LongOperation::Running(), 0);
  // The stopped step was measured and saved; its full sample file was not written.
  EXPECT_NE(TMP->StatTable.At(0, 1, 2), 0.0);
  EXPECT_EQ(TMP->StatTable.At(0, 2, 1), 0.0);
  EXPECT_TRUE(QFile::exists(File("TEMP/LuTMP-0.CSV")));
  EXPECT_FALSE(QFile::exists(File("TEMP/LuTMP-1.CSV")));
  EXPECT_EQ(Lines(File("LuTEMPBryMen.CSV")).size(), 1 + 3 * 2);
  // The button's stop and the finish's stop; the summary is written.
  EXPECT_FALSE(lab.Chamber.Running());
  EXPECT_EQ(Count(lab.Chamber.Requests(), "0101"), 2);
  EXPECT_EQ(Lines(File("LuTEMPA.CSV")).size(), 2 + 3 * 2);
}

TEST_F(SweepRunTest, SilentChamberEndsTheRunWithoutSteps) {
  lab.Chamber.SetMode(SimAnswerMode::Silent);
  Run(Sweep->TBg);

  EXPECT_FALSE(TMP->Running);
  EXPECT_EQ(TMP->TempIndex, 1);
  EXPECT_TRUE(ui.Messages.isEmpty());
  EXPECT_TRUE(Sweep->TBg->isEnabled());
  // The set point went out twice; the slopes never did.
  EXPECT_EQ(Count(lab.Chamber.Requests(), "0102"), 2);
  EXPECT_EQ(Count(lab.Chamber.Requests(), "0106"), 0);
  // No step measured: no result file is rewritten; panel 1 tells why the run ended.
  EXPECT_FALSE(QFile::exists(File("LuTEMPB.CSV")));
  EXPECT_FALSE(QFile::exists(File("LuTEMPA.CSV")));
  EXPECT_EQ(status[1], "Chamber Error !!!!! Point - 1");
}

// An answer that comes but carries no temperature (a word that is no number, or none at
// all) is asked again after a second, as silence is; a second such answer ends the run as a
// silent chamber does, and says so. One alone does not.
TEST_F(SweepRunTest, ChamberAnswersWithoutATemperatureEndTheRunAsSilenceDoes) {
  const struct {
    const char* Name;
    SimAnswerMode Mode;
    int Answers;  // the answers in Mode before the chamber answers whole again (0: all)
    const char* EndStatus;
    int TempIndex;
  } cases[] = {
      {"word not a number", SimAnswerMode::GarbledWord, 0, "Chamber Error !!!!! Point - 1", 1},
      {"no words", SimAnswerMode::Terse, 0, "Chamber Error !!!!! Point - 1", 1},
      {"one word not a number", SimAnswerMode::GarbledWord, 1, "", 3},
      {"one answer without words", SimAnswerMode::Terse, 1, "", 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    lab.Chamber.SetMode(c.Mode);
    lab.Chamber.ClearReceived();
    QStringList Panel1;
    OnStatus = [&](int Panel, const QString& Text) {
      if (Panel == 1) Panel1 << Text;
    };
    OnPump = [&] {
      if (c.Answers && Count(lab.Chamber.Requests(), "RSD") >= c.Answers) lab.Chamber.SetMode(SimAnswerMode::Normal);
    };
    const int64_t Start = clock.NowUs();
    Run(Sweep->TBg);
    OnPump = nullptr;

    EXPECT_FALSE(TMP->Running);
    EXPECT_EQ(TMP->TempIndex, c.TempIndex);
    EXPECT_TRUE(ui.Messages.isEmpty());
    EXPECT_TRUE(Sweep->TBg->isEnabled());
    if (c.Answers == 0) {
      // Asked twice, a second apart; no temperature was ever shown, no step ran.
      EXPECT_EQ(Count(lab.Chamber.Requests(), "RSD"), 2);
      EXPECT_LT(clock.NowUs() - Start, 5'000'000);
      EXPECT_EQ(Panel1.filter(QRegularExpression("^-?[0-9]+\\.[0-9]+$")).size(), 0) << Panel1.join(" | ").toStdString();
      EXPECT_TRUE(Panel1.filter("Channel").isEmpty());
      EXPECT_EQ(status[1].toStdString(), c.EndStatus);
    } else {
      EXPECT_NE(TMP->StatTable.At(0, 2, 2), 0.0);
      EXPECT_TRUE(Panel1.filter("Error").isEmpty()) << Panel1.join(" | ").toStdString();
    }
    lab.Chamber.SetMode(SimAnswerMode::Normal);
  }
}

// A run, with the chamber or without, starts by emptying panel 1 (the last run's end text is
// not this run's), and its end names only the steps that failed in it.
TEST_F(SweepRunTest, ANewRunSaysNothingOfTheLastRunsEnd) {
  for (QPushButton* Button : {Sweep->TTest, Sweep->TBg}) {
    SCOPED_TRACE(Button->text().toStdString());
    // The last run had no board: every step failed.
    board->Unplug();
    Run(Sweep->TTest);
    ASSERT_TRUE(status[1].startsWith("Read Error !!!!! Steps - 4 : ")) << status[1].toStdString();
    board->Replug();
    // In this one only point 2's second step misses its register write.
    QStringList Panel1;
    OnStatus = [&](int Panel, const QString& Text) {
      if (Panel != 1) return;
      Panel1 << Text;
      if (TMP->TempIndex == 2 && Text == QLatin1String("Channel - 0 , Step - 2")) board->FailTransfer(1);
    };
    Run(Button);
    OnStatus = nullptr;
    ASSERT_FALSE(Panel1.isEmpty());
    EXPECT_EQ(Panel1.front().toStdString(), "");
    EXPECT_EQ(status[1].toStdString(), "Read Error !!!!! Steps - 1 : Point - 2 , Step - 2");
  }
}

TEST_F(SweepRunTest, BadPointCellEndsTheRunWithAnErrorAndUnlocksIt) {
  SetCell(Sweep->TMPGrid, 1, 1, "abc");
  Run(Sweep->TBg);
  ASSERT_EQ(ui.Messages.size(), 1);
  EXPECT_EQ(ui.Messages[0].Kind, BlockingUi::Icon::Error);
  EXPECT_FALSE(TMP->Running);
  EXPECT_TRUE(Sweep->TBg->isEnabled());
  EXPECT_EQ(LongOperation::Running(), 0);
  EXPECT_FALSE(QFile::exists(File("LuTEMPA.CSV")));
}

TEST_F(SweepRunTest, OneStepDrivesSupplyCalibratorAndChipInOrder) {
  Sweep->EModenum->setText("1");
  SetCell(PowerList(FPower), 1, 1, "1");
  SetCell(PowerList(FPower), 2, 1, "VOLT 1.5");
  SetCell(FlukeList(FLUKE), 1, 1, "1");
  SetCell(FlukeList(FLUKE), 2, 1, "OUT 1 V");
  SetCell(Sweep->RegChg, 2, 0, "01");  // second register column, value left empty
  board->Firmware.SetRegister(1, 0x55);
  TESTINI(*TMP);
  ASSERT_EQ(TMP->StepCount, 1);
  ASSERT_EQ(TMP->RegCount, 2);
  idleTurns = 0;
  TTESTCOM(*TMP);
  // The busy cursor for the whole of the step's waits.
  EXPECT_EQ(idleTurns, 0);
  EXPECT_EQ(ui.BusyShown, 1);
  EXPECT_EQ(ui.BusyDepth, 0);

  // The supply answers no setting: each command goes out twice.
  EXPECT_EQ(lab.PowerSupply.Requests(),
            (std::vector<std::string>{"VOLT 1.5\r\n", "VOLT 1.5\r\n", "OUTP ON\r\n", "OUTP ON\r\n"}));
  EXPECT_EQ(status[0], "1 - VOLT 1.5");
  EXPECT_EQ(lab.Calibrator.Received(), "STBY\rOUT 1 V\rOPER\r");
  EXPECT_TRUE(lab.Calibrator.Operating);
  EXPECT_EQ(board->Firmware.Register(0) & 0xFF, 0x11u);
  EXPECT_EQ(board->Firmware.Register(1) & 0xFF, 0u);
  EXPECT_EQ(TMP->TempIndex, 2);
  EXPECT_TRUE(QFile::exists(File("LuTEMPB.CSV")));

  // Output off in any case sends no "OUTP ON" (unanswered, it goes out twice); with FkNOINT
  // the calibrator gets no STBY.
  SetCell(PowerList(FPower), 2, 1, "outp Off");
  Sweep->FkNOINT->setChecked(true);
  lab.PowerSupply.ClearReceived();
  lab.Calibrator.ClearReceived();
  TMP->TempIndex = 1;
  TTESTCOM(*TMP);
  EXPECT_EQ(lab.PowerSupply.Requests(), (std::vector<std::string>{"outp Off\r\n", "outp Off\r\n"}));
  EXPECT_EQ(lab.Calibrator.Received(), "OUT 1 V\rOPER\r");

  // A calibrator that sends no line back gets its command, and then "OPER", a second time.
  Sweep->FkNOINT->setChecked(false);
  lab.Calibrator.SetMode(SimAnswerMode::Silent);
  lab.Calibrator.ClearReceived();
  TMP->TempIndex = 1;
  TTESTCOM(*TMP);
  EXPECT_EQ(lab.Calibrator.Received(), "STBY\rOUT 1 V\rSTBY\rOUT 1 V\rOPER\rOPER\r");
}

// ---- runs under faults ---------------------------------------------------------------------

enum class RunKind { Capture, TwoChannel, TTest, TBegin };

// What a fault acts on; Watch, when a fault sets it, sees every status text of the run.
struct FaultRig {
  SimBoard& Board;
  SimInstruments& Lab;
  TTMP& Window;
  std::function<void(int Panel, const QString& Text)>& Watch;
};

// One run with a fault: Fault is applied before the run (AtCapture 0), or once the run's
// AtCapture-th capture has accepted 100 samples. Capture rows name status panel 2 at the
// end; sweep rows name status panel 1 at the end (when given), where the run ended and, per
// line of the step table (point 1 step 1, point 1 step 2, point 2 step 1, ...), M for a
// measured line, F for the zeros of a failed step (and the status bar naming it while the
// run goes on), f for one the run stopped in (no full file, no read error), 0 for a step
// the run did not reach. Why: the reason the debug log gives for the last step that
// measured nothing.
struct FaultRow {
  const char* Name;
  RunKind Kind;
  int AtCapture;
  void (*Fault)(FaultRig&);
  const char* EndStatus;
  int TempIndex;          // sweep rows
  const char* Lines;      // sweep rows
  int64_t BoundUs;        // the run's time on the virtual clock
  const char* Why = "";   // sweep rows
};

void PrintTo(const FaultRow& Row, std::ostream* Os) { *Os << Row.Name; }

class FaultRunTest : public SweepRunTest, public ::testing::WithParamInterface<FaultRow> {
 protected:
  void SetUp() override {
    SweepRunTest::SetUp();
    // Every step sets the supply and the calibrator: a run leaves neither driving the chip.
    for (int s = 1; s <= 2; ++s) {
      SetCell(PowerList(FPower), 1, s, "1");
      SetCell(PowerList(FPower), 2, s, "VOLT 1.5");
      SetCell(FlukeList(FLUKE), 1, s, "1");
      SetCell(FlukeList(FLUKE), 2, s, "OUT 1 V");
    }
    lab.PowerSupply.OutputOn = false;
    Sweep->CHFULL->setChecked(true);
    OnStatus = [this](int Panel, const QString& Text) {
      if (Panel == 1) Status1 << Text;
      if (Watch) Watch(Panel, Text);
    };
  }

  // A person typing into a cell of the grid gets no editor.
  static bool RefusesTyping(QTableWidget* Grid) {
    Grid->setCurrentCell(1, 1);
    QKeyEvent Key(QEvent::KeyPress, Qt::Key_7, Qt::NoModifier, QStringLiteral("7"));
    QCoreApplication::sendEvent(Grid, &Key);
    QWidget* Editor = Grid->indexWidget(Grid->currentIndex());
    if (Editor) {
      QKeyEvent Escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
      QCoreApplication::sendEvent(Editor, &Escape);
    }
    return !Editor;
  }

  // Starts the run of Kind and lets the event loop run until it has ended, at most 30 s of
  // wall time: a run that does not end is stopped the way closing the program stops it.
  void RunToEnd(RunKind Kind, const FaultRow* Row) {
    int Ended = 0;
    bool WasRunning = false, Fired = false;
    QTimer Watch;
    Watch.setInterval(0);
    QObject::connect(&Watch, &QTimer::timeout, [&] {
      // What status panel 1 shows whenever the window gets a turn to show it.
      if (SeenAtTurns.isEmpty() || SeenAtTurns.back() != status[1]) SeenAtTurns << status[1];
      const bool Running = AnxADC->CaptureRunning();
      if (WasRunning && !Running) ++Ended;
      WasRunning = Running;
      if (Row && !Fired && Row->AtCapture > 0 && Running && Ended == Row->AtCapture - 1 && AnxADC->FCount >= 100) {
        Fired = true;
        LockedMeanwhile = !Sweep->TMPCNTSET->isEnabled() && !Sweep->EModenum->isEnabled() &&
                          RefusesTyping(Sweep->RegChg) && RefusesTyping(Sweep->TMPGrid) &&
                          RefusesTyping(FlukeList(FLUKE)) && RefusesTyping(PowerList(FPower));
        Inject(*Row);
      }
    });
    bool TimedOut = false;
    QTimer Watchdog;
    Watchdog.setSingleShot(true);
    QObject::connect(&Watchdog, &QTimer::timeout, [&] {
      TimedOut = true;
      LongOperation::StopAll();
    });
    if (Row && Row->AtCapture == 0) Inject(*Row);
    Watch.start();
    Watchdog.start(30'000);
    switch (Kind) {
      case RunKind::Capture:
      case RunKind::TwoChannel: {
        (Kind == RunKind::Capture ? Enob->CatchADC : Enob->BADC)->click();
        while (AnxADC->CaptureRunning()) QCoreApplication::processEvents();
        break;
      }
      case RunKind::TTest:
        Run(Sweep->TTest);
        break;
      case RunKind::TBegin:
        Run(Sweep->TBg);
        break;
    }
    ASSERT_FALSE(TimedOut) << "the run did not end";
    if (Row && Row->AtCapture > 0) {
      ASSERT_TRUE(Fired) << "the fault was never injected";
    }
  }

  void Inject(const FaultRow& Row) {
    FaultRig Rig{*board, lab, *TMP, Watch};
    Row.Fault(Rig);
  }

  static double Figure(const QByteArray& Line, int Field) {
    return Line.split(',').value(Field).trimmed().toDouble();
  }

  QStringList Status1;
  QStringList SeenAtTurns;
  std::function<void(int, const QString&)> Watch;
  bool LockedMeanwhile = false;
};

// A point's set point as the result lines carry it: 0 for a cell that is no number.
QByteArray PointLabel(const QTableWidget* Grid, int Col, int Point) {
  bool Ok = false;
  const double V = Cell(Grid, Col, Point).toDouble(&Ok);
  return FixedText(Ok ? V : 0.0).toLatin1();
}

TEST_P(FaultRunTest, EndsInTimeInItsStateWithNoEarlierFigures) {
  const FaultRow& Row = GetParam();
  const bool Capture = Row.Kind == RunKind::Capture || Row.Kind == RunKind::TwoChannel;

  // A good run first: its figures are what a faulty run must not carry.
  RunToEnd(Capture ? Row.Kind : RunKind::TTest, nullptr);
  const QList<QByteArray> StepsBefore = Lines(File("LuTEMPB.CSV"));
  const QList<QByteArray> SummaryBefore = Lines(File("LuTEMPA.CSV"));
  ASSERT_NE(Board.AdcMean, 0.0);
  Status1.clear();
  SeenAtTurns.clear();
  lab.PowerSupply.OutputOn = false;
  const int FirstFullFile = TMP->FullFileNo;

  const int64_t Start = clock.NowUs();
  std::optional<LogCapture> Log;
  Log.emplace(QStringLiteral("lu2957hid.sweep.debug=true"));
  RunToEnd(Row.Kind, &Row);
  const QStringList Logged = Log->Lines();
  Log.reset();
  EXPECT_LE(clock.NowUs() - Start, Row.BoundUs);
  EXPECT_EQ(LongOperation::Running(), 0);

  if (Capture) {
    EXPECT_FALSE(AnxADC->CaptureRunning());
    EXPECT_EQ(status[2], Row.EndStatus);
    if (QString(Row.EndStatus) == "Read Error !!!!!") {
      for (double V : {Board.AdcMean, Board.VppNv, Board.RmsNv, Board.Enob, Board.VppCount, Board.RmsCount,
                       Board.NoiseFree})
        EXPECT_EQ(V, 0.0);
      if (Row.Kind == RunKind::TwoChannel) {
        EXPECT_EQ(Board.TempMean, 0.0);
      }
      EXPECT_TRUE(Enob->TXENOB->text().isEmpty());
    } else {
      EXPECT_NE(Board.AdcMean, 0.0);
    }
    return;
  }

  EXPECT_FALSE(TMP->Running);
  EXPECT_EQ(TMP->TempIndex, Row.TempIndex);
  // The debug log says why each failed step measured nothing, and why a run ended early.
  const QString Pattern = Row.Lines;
  const QStringList Nothing = Logged.filter("measured nothing");
  EXPECT_EQ(Nothing.size(), Pattern.count(u'F') + Pattern.count(u'f')) << Logged.join(" | ").toStdString();
  if (*Row.Why) {
    EXPECT_TRUE(!Nothing.isEmpty() && Nothing.back().endsWith(QString::fromUtf8(Row.Why)))
        << Logged.join(" | ").toStdString();
  }
  EXPECT_EQ(Logged.filter("the chamber did not answer").size(), QString(Row.EndStatus).startsWith("Chamber") ? 1 : 0);
  if (*Row.EndStatus) {
    EXPECT_EQ(Status1.value(Status1.size() - 1).toStdString(), Row.EndStatus);
  }
  EXPECT_TRUE(Sweep->TBg->isEnabled() && Sweep->TTest->isEnabled());
  if (Row.AtCapture > 0) {
    EXPECT_TRUE(LockedMeanwhile) << "the run's tables were open while it ran";
  }
  EXPECT_TRUE(Sweep->TMPCNTSET->isEnabled() && Sweep->EModenum->isEnabled());
  EXPECT_NE(Sweep->RegChg->editTriggers(), QAbstractItemView::NoEditTriggers);
  EXPECT_NE(FlukeList(FLUKE)->editTriggers(), QAbstractItemView::NoEditTriggers);
  // Every way out leaves the chamber stopped and the calibrator in standby (when they
  // listen); the supply that powers the chip stays on after a run through every point and
  // is off after any other end.
  if (lab.Chamber.Mode() == SimAnswerMode::Normal) {
    EXPECT_FALSE(lab.Chamber.Running());
  }
  if (lab.Calibrator.Mode() != SimAnswerMode::Vanishing) {
    EXPECT_FALSE(lab.Calibrator.Operating);
  }
  EXPECT_EQ(lab.PowerSupply.OutputOn, Row.TempIndex == 3);

  // A run that logged no step leaves both result files as the good run wrote them;
  // otherwise each line of both is this run's measurement or zeros, never the good run's
  // figures, under this run's set points.
  const QList<QByteArray> Steps = Lines(File("LuTEMPB.CSV"));
  const QList<QByteArray> Summary = Lines(File("LuTEMPA.CSV"));
  if (!Pattern.contains(u'M') && !Pattern.contains(u'F') && !Pattern.contains(u'f')) {
    EXPECT_EQ(Steps, StepsBefore);
    EXPECT_EQ(Summary, SummaryBefore);
    return;
  }
  ASSERT_EQ(Steps.size(), 2 + Pattern.size());
  ASSERT_EQ(Summary.size(), 2 + Pattern.size());
  int FullFile = FirstFullFile;
  for (int i = 0; i < Pattern.size(); ++i) {
    SCOPED_TRACE(i);
    const QChar Kind = Pattern[i];
    const int Point = i / 2 + 1;
    EXPECT_NE(Steps[2 + i], StepsBefore[2 + i]);
    EXPECT_EQ(Figure(Steps[2 + i], 1) != 0, Kind == u'M');
    EXPECT_EQ(Figure(Steps[2 + i], 4) != 0, Kind == u'M');  // ENOB too
    EXPECT_NE(Summary[2 + i], SummaryBefore[2 + i]);
    EXPECT_TRUE(Summary[2 + i].startsWith(PointLabel(Sweep->TMPGrid, 1, Point) + ", " +
                                          PointLabel(Sweep->TMPGrid, 2, Point) + ", "));
    EXPECT_EQ(Figure(Summary[2 + i], 3) != 0, Kind == u'M');
    // The step that failed says so, long enough for the window to show it; a step the
    // run was stopped in failed in nothing.
    const QString Failed = QStringLiteral("Read Error !!!!! Point - %1 , Step - %2").arg(Point).arg(i % 2 + 1);
    if (Kind == u'F') {
      EXPECT_TRUE(SeenAtTurns.contains(Failed)) << SeenAtTurns.join(" | ").toStdString();
    }
    if (Kind == u'f') {
      EXPECT_FALSE(Status1.contains(Failed)) << Status1.join(" | ").toStdString();
    }
    // Its full file: its own samples and figures, or none and the zeros.
    if (Kind == u'M' || Kind == u'F') {
      const QList<QByteArray> Full = Lines(File(qPrintable(QStringLiteral("TEMP/LuTMP-%1.CSV").arg(FullFile++))));
      ASSERT_GE(Full.size(), 2);
      EXPECT_EQ(Full.size() > 2, Kind == u'M');
      EXPECT_EQ(Full.back().split(',').value(0), Steps[2 + i].split(',').value(1).trimmed());
      EXPECT_EQ(Figure(Full.back(), 3), Figure(Steps[2 + i], 4));
    }
  }
  EXPECT_FALSE(QFile::exists(File(qPrintable(QStringLiteral("TEMP/LuTMP-%1.CSV").arg(FullFile)))));
}

constexpr int64_t Second = 1'000'000;

const char* const ReadError = "Read Error !!!!!";

// The register write of the step whose status text is StepText fails, at point Point (every
// point for 0); the link check reconnects the board before the step's capture.
void FailRegisterWrite(FaultRig& R, int Point, const char* StepText) {
  SimBoard* B = &R.Board;
  TTMP* W = &R.Window;
  R.Watch = [B, W, Point, StepText](int Panel, const QString& Text) {
    if (Panel == 1 && (Point == 0 || W->TempIndex == Point) && Text == QLatin1String(StepText)) B->FailTransfer(1);
    // What the link check's timer does meanwhile.
    if (Panel == 2 && !Board.Usb.Connected && Lu_UP) Lu_UP->CheckUsbLink();
  };
}

// The instrument's adapter is pulled as point 1's step 2 begins, before its commands.
void VanishAsPoint1Step2Begins(FaultRig& R, SimInstrument& Instrument) {
  SimInstrument* I = &Instrument;
  TTMP* W = &R.Window;
  R.Watch = [I, W](int Panel, const QString& Text) {
    if (Panel == 1 && W->TempIndex == 1 && Text == "Channel - 0 , Step - 2") I->SetMode(SimAnswerMode::Vanishing);
  };
}

const FaultRow FaultRows[] = {
    // Captures: a link that fails ends them at once, as failed captures.
    {"CaptureBoardPulled", RunKind::Capture, 1, [](FaultRig& R) { R.Board.Unplug(); }, ReadError, 0, "", Second / 10},
    {"CaptureTransferFails", RunKind::Capture, 1, [](FaultRig& R) { R.Board.FailTransfer(2); }, ReadError, 0, "",
     Second / 10},
    {"CaptureBoardSilent", RunKind::Capture, 1, [](FaultRig& R) { R.Board.Silent = true; }, ReadError, 0, "",
     Second + Second / 10},  // one read time-out
    {"CaptureBridgeOpenFails", RunKind::Capture, 0, [](FaultRig& R) { R.Board.FailTransfer(1); }, ReadError, 0, "",
     Second / 10},
    {"CaptureStreamStartFails", RunKind::Capture, 0, [](FaultRig& R) { R.Board.FailTransfer(3); }, ReadError, 0,
     "", Second / 10},
    {"CaptureBoardNeverConnected", RunKind::Capture, 0, [](FaultRig&) { UsbClose(Board.Usb); }, ReadError, 0, "",
     Second / 10},
    {"TwoChannelBoardPulled", RunKind::TwoChannel, 1, [](FaultRig& R) { R.Board.Unplug(); }, ReadError, 0, "",
     Second / 10},
    {"TwoChannelBridgeOpenFails", RunKind::TwoChannel, 0, [](FaultRig& R) { R.Board.FailTransfer(1); }, ReadError,
     0, "", Second / 10},
    // A count byte past the 21 slots of an answer: the pairs that fit are taken.
    {"TwoChannelCountPastTheAnswer", RunKind::TwoChannel, 0,
     [](FaultRig& R) { R.Board.Firmware.ForcedStreamCount = 200; }, "Read Compelete", 0, "", Second / 10},
    // Sweeps: the failed step logs zeros and says so; the run goes on or ends as it should,
    // saying which steps failed. A step without the board is a failed one too.
    {"SweepBoardPulledInStep2", RunKind::TTest, 2, [](FaultRig& R) { R.Board.Unplug(); },
     "Read Error !!!!! Steps - 3 : Point - 1 , Step - 2 ; Point - 2 , Step - 1 ; Point - 2 , Step - 2", 3, "MFFF",
     60 * Second, "no board is connected"},
    {"SweepBoardSilentInStep2", RunKind::TTest, 2, [](FaultRig& R) { R.Board.Silent = true; },
     "Read Error !!!!! Steps - 3 : Point - 1 , Step - 2 ; Point - 2 , Step - 1 ; Point - 2 , Step - 2", 3, "MFFF",
     60 * Second, "no board is connected"},
    {"SweepStopWhileTheBoardStreamsNothing", RunKind::TTest, 2,
     [](FaultRig& R) {
       R.Board.Firmware.StreamBatch = 0;
       QTimer::singleShot(50, SweepControls(&R.Window).Button2, &QPushButton::click);
     },
     "Channel - 0 , Step - 2", 2, "Mf00", 40 * Second, "the run was stopped during its capture"},
    // Without the board at all: every step fails and says so; the summary carries this run's
    // set points, not the good run's.
    {"SweepWithoutTheBoard", RunKind::TTest, 0,
     [](FaultRig& R) {
       R.Board.Unplug();
       SetCell(SweepControls(&R.Window).TMPGrid, 1, 1, "12.50");
       SetCell(SweepControls(&R.Window).TMPGrid, 2, 2, "40.00");
     },
     "Read Error !!!!! Steps - 4 : Point - 1 , Step - 1 ; Point - 1 , Step - 2 ; Point - 2 , Step - 1 ; ...", 3,
     "FFFF", 60 * Second, "no board is connected"},
    // Point 1 step 2's register write fails; the link check reconnects the board before its
    // capture, which would measure at step 1's settings.
    {"SweepRegisterWriteFailsThenReconnects", RunKind::TTest, 0,
     [](FaultRig& R) { FailRegisterWrite(R, 1, "Channel - 0 , Step - 2"); },
     "Read Error !!!!! Steps - 1 : Point - 1 , Step - 2", 3, "MFMM", 60 * Second,
     "the board missed the step's register writes"},
    // The first step of each point misses its register write: each failure is shown while
    // the run goes on, and the run ends naming both.
    {"SweepFirstStepOfEachPointFails", RunKind::TTest, 0,
     [](FaultRig& R) { FailRegisterWrite(R, 0, "Channel - 0 , Step - 1"); },
     "Read Error !!!!! Steps - 2 : Point - 1 , Step - 1 ; Point - 2 , Step - 1", 3, "FMFM", 60 * Second,
     "the board missed the step's register writes"},
    // A capture from the ENOB window still runs when point 1 step 2 would capture: that step
    // cannot start its own, and logs zeros, not the figures the board record holds.
    {"SweepEnobCaptureStillRunning", RunKind::TTest, 0,
     [](FaultRig& R) {
       TTMP* W = &R.Window;
       R.Watch = [W](int Panel, const QString& Text) {
         if (Panel != 1 || W->TempIndex != 1) return;
         QPushButton* Catch = EnobControls(&W->Anx()).CatchADC;
         if (Text == "Channel - 0 , Step - 2") Catch->click();
         if (Text.startsWith("Read Error") && W->Anx().CaptureRunning()) Catch->click();  // stops it
       };
     },
     "Read Error !!!!! Steps - 1 : Point - 1 , Step - 2", 3, "MFMM", 60 * Second,
     "the capture failed or could not start"},
    {"SweepChamberSilent", RunKind::TBegin, 0, [](FaultRig& R) { R.Lab.Chamber.SetMode(SimAnswerMode::Silent); },
     "Chamber Error !!!!! Point - 1", 1, "0000", 10 * Second},
    {"SweepChamberSilentAfterPoint1", RunKind::TBegin, 2,
     [](FaultRig& R) { R.Lab.Chamber.SetMode(SimAnswerMode::Silent); }, "Chamber Error !!!!! Point - 2", 2, "MM00",
     120 * Second},
    // A chamber that still answers its readings but refuses point 2's set point (twice).
    {"SweepChamberRefusesTheNextSetPoint", RunKind::TBegin, 2,
     [](FaultRig& R) { R.Lab.Chamber.SetMode(SimAnswerMode::RefusesWrites); }, "Chamber Error !!!!! Point - 2", 2,
     "MM00", 120 * Second},
    // A chamber that answers, but without its temperature, twice: as a silent one.
    {"SweepChamberAnswersWithoutWordsAfterPoint1", RunKind::TBegin, 2,
     [](FaultRig& R) { R.Lab.Chamber.SetMode(SimAnswerMode::Terse); }, "Chamber Error !!!!! Point - 2", 2, "MM00",
     120 * Second},
    {"SweepBoardPulledThenChamberSilent", RunKind::TBegin, 2,
     [](FaultRig& R) {
       R.Board.Unplug();
       R.Lab.Chamber.SetMode(SimAnswerMode::Silent);
     },
     "Chamber Error !!!!! Point - 2 / Read Error !!!!! Steps - 1 : Point - 1 , Step - 2", 2, "MF00", 120 * Second,
     "the capture failed or could not start"},
    // The calibrator's or the supply's adapter is pulled as the next step's first command comes
    // in: the steps after it were not set as asked, and fail; the debug log says which
    // instrument. The run goes on to its end.
    {"SweepCalibratorGoneAfterStep2", RunKind::TTest, 2,
     [](FaultRig& R) { R.Lab.Calibrator.SetMode(SimAnswerMode::Vanishing); },
     "Read Error !!!!! Steps - 2 : Point - 2 , Step - 1 ; Point - 2 , Step - 2", 3, "MMFF", 60 * Second,
     "the calibrator's command could not be written (its port failed or went away)"},
    {"SweepPowerSupplyGoneAfterStep2", RunKind::TTest, 2,
     [](FaultRig& R) { R.Lab.PowerSupply.SetMode(SimAnswerMode::Vanishing); },
     "Read Error !!!!! Steps - 2 : Point - 2 , Step - 1 ; Point - 2 , Step - 2", 3, "MMFF", 60 * Second,
     "the power supply's command could not be written (its port failed or went away)"},
    // The adapter is pulled as the step's last command to its instrument comes in: the
    // command went out whole, but the line hung up with it, and the step was not set.
    {"SweepCalibratorGoneAtItsOPER", RunKind::TTest, 0,
     [](FaultRig& R) {
       SimInstrument* Calibrator = &R.Lab.Calibrator;
       TTMP* W = &R.Window;
       // Point 1 step 2's calibrator line (panel 2) comes just before its "OPER".
       R.Watch = [Calibrator, W, Armed = false](int Panel, const QString& Text) mutable {
         if (Panel == 1 && W->TempIndex == 1 && Text == "Channel - 0 , Step - 2") Armed = true;
         if (Armed && Panel == 2) {
           Armed = false;
           Calibrator->SetMode(SimAnswerMode::Vanishing);
         }
       };
     },
     "Read Error !!!!! Steps - 3 : Point - 1 , Step - 2 ; Point - 2 , Step - 1 ; Point - 2 , Step - 2", 3, "MFFF",
     60 * Second, "the calibrator's command could not be written (its port failed or went away)"},
    {"SweepCalibratorGoneAtAStbyStep", RunKind::TTest, 0,
     [](FaultRig& R) {
       SweepControls(&R.Window).FkNOINT->setChecked(true);  // the step's "STBY" is its one command
       SetCell(FlukeList(FLUKE), 2, 2, "STBY");
       VanishAsPoint1Step2Begins(R, R.Lab.Calibrator);
     },
     "Read Error !!!!! Steps - 3 : Point - 1 , Step - 2 ; Point - 2 , Step - 1 ; Point - 2 , Step - 2", 3, "MFFF",
     60 * Second, "the calibrator's command could not be written (its port failed or went away)"},
    {"SweepPowerSupplyGoneAtOutputOff", RunKind::TTest, 0,
     [](FaultRig& R) {
       SetCell(PowerList(FPower), 2, 2, "OUTP OFF");  // the step's one command
       VanishAsPoint1Step2Begins(R, R.Lab.PowerSupply);
     },
     "Read Error !!!!! Steps - 3 : Point - 1 , Step - 2 ; Point - 2 , Step - 1 ; Point - 2 , Step - 2", 3, "MFFF",
     60 * Second, "the power supply's command could not be written (its port failed or went away)"},
    {"SweepCalibratorSilent", RunKind::TTest, 0,
     [](FaultRig& R) { R.Lab.Calibrator.SetMode(SimAnswerMode::Silent); }, "Channel - 0 , Step - 2", 3, "MMMM",
     180 * Second},
    // An error that ends the run without its finish; the summary still goes with the step
    // table it rewrote.
    {"SweepPoint2NotANumber", RunKind::TBegin, 0,
     [](FaultRig& R) { SetCell(SweepControls(&R.Window).TMPGrid, 1, 2, "abc"); }, "", 2, "MM00", 120 * Second},
};

INSTANTIATE_TEST_SUITE_P(Faults, FaultRunTest, ::testing::ValuesIn(FaultRows),
                         [](const ::testing::TestParamInfo<FaultRow>& I) { return std::string(I.param.Name); });

}  // namespace

namespace {

// The soak's time in status panel 2: hours without a bound, minutes and seconds in two
// digits each, parts of a second dropped.
TEST(SweepSoakTime, ReadsHoursMinutesAndSeconds) {
  const struct {
    int64_t Seconds;
    const char* Shown;
  } cases[] = {{0, "0:00:00"},    {59, "0:00:59"},    {61, "0:01:01"},    {1201, "0:20:01"},
               {3599, "0:59:59"}, {3600, "1:00:00"}, {3900, "1:05:00"}, {36061, "10:01:01"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Seconds);
    EXPECT_EQ(ElapsedText(c.Seconds * 1'000'000 + 999'999).toStdString(), c.Shown);
  }
}

// A point's settings go to the chamber cut down to the whole degree below, in tenths, as
// 16-bit two's complement words: -40.5 °C goes out as -410 (FE66), -0.5 as -10.
TEST_F(SweepRunTest, ChamberSetPointsAreFlooredToWholeDegreesInTenths) {
  const struct {
    const char* Cells[4];  // temperature, humidity, temperature slope, humidity slope
    const char* SetPoints;
    const char* Slopes;
  } cases[] = {
      {{"-40.5", "-0.5", "0.5", "25.7"}, "01WSD,02,0102,FE66,FFF6", "01WSD,02,0106,0000,00FA"},
      {{"-40.0", "0", "-0.1", "39.9"}, "01WSD,02,0102,FE70,0000", "01WSD,02,0106,FFF6,0186"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.SetPoints);
    for (int col = 0; col < 4; ++col) SetCell(Sweep->TMPGrid, col + 1, 1, c.Cells[col]);
    TMP->TempIndex = 1;
    lab.Chamber.ClearReceived();
    ASSERT_TRUE(LoadTemp(*TMP));
    EXPECT_EQ(lab.Chamber.Requests(),
              (std::vector<std::string>{"\x02" + std::string(c.SetPoints) + "\r\n",
                                        "\x02" + std::string(c.Slopes) + "\r\n"}));
  }
}

// A chamber that holds its reading, at the set point -40.0: a soak begins, and goes on,
// only while the reading is less than 1.5 degrees from it. The word is signed above 0x8000.
TEST_F(SweepRunTest, ChamberReadingSoaksOnlyWithinTheBand) {
  Sweep->ETempCount->setText("1");
  TMP->TMPCNTSETClick();
  lab.Chamber.SetMode(SimAnswerMode::Holding);
  const struct {
    uint16_t Word;
    const char* Shown;  // status panel 1
    uint16_t Then;      // the reading from the soak's first time on (0: the same)
    int SoakTimes;      // soak readings that showed the soak's time
  } cases[] = {
      {0xFE71, "-39.90", 0, 2},        {0xFE62, "-41.40", 0, 2},         {0xFE61, "-41.50", 0, 0},
      {0xFE7E, "-38.60", 0, 2},        {0xFE7F, "-38.50", 0, 0},         {0x8000, "3276.80", 0, 0},
      {0x8001, "-3276.70", 0, 0},      {0xFE62, "-41.40", 0xFE61, 1},    {0xFE7E, "-38.60", 0xFE7F, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.Shown << " then 0x" << std::hex << c.Then);
    lab.Chamber.SetMode(SimAnswerMode::Holding);
    lab.Chamber.SetRegister(0x0001, c.Word);
    QStringList Readings;
    int SoakTimes = 0;
    // "Stop" at the soak's second time, or at the fourth reading; a run that goes on past
    // twelve loses its chamber, which ends it.
    OnStatus = [&](int Panel, const QString& Text) {
      if (Panel == 1 && !Text.isEmpty()) Readings << Text;  // the run's start empties it
      if (Panel == 2 && Text.contains(u':') && ++SoakTimes == 1 && c.Then) lab.Chamber.SetRegister(0x0001, c.Then);
      if ((SoakTimes == 2 || Readings.size() == 4) && TMP->Running) Sweep->Button2->click();
      if (Readings.size() == 12) lab.Chamber.SetMode(SimAnswerMode::Silent);
    };
    Run(Sweep->TBg);
    ASSERT_FALSE(Readings.isEmpty());
    EXPECT_EQ(Readings.front().toStdString(), c.Shown);
    EXPECT_EQ(SoakTimes, c.SoakTimes);
    EXPECT_LT(Readings.size(), 12) << "the run did not end on Stop";
    EXPECT_TRUE(Readings.filter("Channel").isEmpty());
  }
}

}  // namespace
