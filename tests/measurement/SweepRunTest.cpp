// Whole sweeps on the simulated board and instruments with the virtual clock: the files a
// run leaves, a stop in the middle, a chamber that does not answer, and the order in which
// one step drives the instruments and the chip.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QEventLoop>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <memory>
#include <string>

#include "links/Board.h"
#include "links/ChipTables.h"
#include "links/Instruments.h"
#include "links/LinkHooks.h"
#include "links/TLu_UP.h"
#include "links/UsbLink.h"
#include "measurement/EnobGridModel.h"
#include "measurement/StepGrid.h"
#include "measurement/SweepRun.h"
#include "measurement/SweepStep.h"
#include "measurement/TAnxADC.h"
#include "measurement/TFLUKE.h"
#include "measurement/TFPower.h"
#include "measurement/TTMP.h"
#include "platform/ComPort.h"
#include "platform/Ui.h"
#include "sim/SimInstruments.h"
#include "tests/common/TestSupport.h"
#include "workbench/LongOperation.h"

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
    Anx = std::make_unique<TAnxADC>();
    AnxADC = Anx.get();
    AnxADC->NPointIndex->setCurrentIndex(3);  // 256 samples
    AnxADC->NPointIndexChange();
    FLUKE = new TFLUKE;
    FPower = new TFPower;
    TMP = new TTMP;
    // Two points, two steps writing bridge register 0 (0x100 cut to 8 bits).
    TMP->ETempCount->setText("2");
    TMP->TMPCNTSETClick();
    TMP->EModenum->setText("2");
    TMP->Modenum();
    SetCell(TMP->RegChg, 1, 0, "100");
    SetCell(TMP->RegChg, 1, 1, "11");
    SetCell(TMP->RegChg, 1, 2, "22");
    SetCell(TMP->RegChg, AcmColumn, 1, "2.5");
    SetCell(TMP->RegChg, AcmColumn, 2, "2.5");
    TMP->Edit2->setText("1");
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
  // Starts a sweep by its button and runs the event loop until it ends.
  void Run(QPushButton* Button) {
    QEventLoop Loop;
    QObject::connect(&SweepRunOf(*TMP), &SweepRun::Ended, &Loop, &QEventLoop::quit);
    Button->click();
    if (SweepRunOf(*TMP).Active()) Loop.exec();
  }
  QString File(const char* Name) { return dir.filePath(QString::fromLatin1(Name)); }

  SimInstruments lab;
  // Every turn of a wait; the ones without the busy cursor are counted.
  PumpedClock pumped{clock, [this] {
                       lab.Pump();
                       if (ui.BusyDepth == 0) ++idleTurns;
                     }};
  int idleTurns = 0;
  QTemporaryDir dir;
  ComPort fluke, power, chamber;
  ScriptedUi ui;
  SimBoard* board = nullptr;
  std::unique_ptr<TLu_UP> Up;
  std::unique_ptr<TAnxADC> Anx;
  QString status[3];
  std::function<void(int, const QString&)> OnStatus;
};

TEST_F(SweepRunTest, ChamberSweepSoaksMeasuresEveryStepAndFinishes) {
  const int64_t Start = clock.NowUs();
  Run(TMP->TBg);

  EXPECT_FALSE(TMP->Running);
  EXPECT_EQ(TMP->TempIndex, 3);
  EXPECT_EQ(TMP->StepCount, 2);
  EXPECT_EQ(LongOperation::Running(), 0);
  EXPECT_TRUE(TMP->TBg->isEnabled());
  EXPECT_TRUE(TMP->TTest->isEnabled());
  EXPECT_TRUE(AnxADC->BADC->isEnabled());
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
  // "ADC" alone writes no meter file; the results grid shows the means.
  EXPECT_FALSE(QFile::exists(File("LuTEMPBryMen.CSV")));
  EXPECT_EQ(Cell(TMP->TMPData, 2, 2), FixedText(TMP->StatTable.At(0, 2, 2)));
  EXPECT_EQ(Cell(TMP->TMPData, 2, 0), "D - 2");
}

TEST_F(SweepRunTest, StopDuringAStepEndsThePointAfterLoggingIt) {
  TMP->ETempCount->setText("3");
  TMP->TMPCNTSETClick();
  TMP->CHFULL->setChecked(true);
  TMP->CADCBRY->setCurrentIndex(0);
  // "Stop" while point 1's second step runs.
  OnStatus = [this](int Panel, const QString& Text) {
    if (Panel == 1 && Text.endsWith("Step - 2") && TMP->TempIndex == 1) TMP->Button2->click();
  };
  Run(TMP->TTest);

  EXPECT_FALSE(TMP->Running);
  EXPECT_EQ(TMP->TempIndex, 2);
  EXPECT_TRUE(TMP->TTest->isEnabled());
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
  Run(TMP->TBg);

  EXPECT_FALSE(TMP->Running);
  EXPECT_EQ(TMP->TempIndex, 1);
  EXPECT_TRUE(ui.Messages.isEmpty());
  EXPECT_TRUE(TMP->TBg->isEnabled());
  // The set point went out twice; the slopes never did.
  EXPECT_EQ(Count(lab.Chamber.Requests(), "0102"), 2);
  EXPECT_EQ(Count(lab.Chamber.Requests(), "0106"), 0);
  EXPECT_FALSE(QFile::exists(File("LuTEMPB.CSV")));
  EXPECT_EQ(Lines(File("LuTEMPA.CSV")).size(), 2 + 2 * 2);
}

TEST_F(SweepRunTest, BadPointCellEndsTheRunWithAnErrorAndUnlocksIt) {
  SetCell(TMP->TMPGrid, 1, 1, "abc");
  Run(TMP->TBg);
  ASSERT_EQ(ui.Messages.size(), 1);
  EXPECT_EQ(ui.Messages[0].Kind, BlockingUi::Icon::Error);
  EXPECT_FALSE(TMP->Running);
  EXPECT_TRUE(TMP->TBg->isEnabled());
  EXPECT_EQ(LongOperation::Running(), 0);
  EXPECT_FALSE(QFile::exists(File("LuTEMPA.CSV")));
}

TEST_F(SweepRunTest, OneStepDrivesSupplyCalibratorAndChipInOrder) {
  TMP->EModenum->setText("1");
  SetCell(FPower->PowerGd, 1, 1, "1");
  SetCell(FPower->PowerGd, 2, 1, "VOLT 1.5");
  SetCell(FLUKE->FlukeGd, 1, 1, "1");
  SetCell(FLUKE->FlukeGd, 2, 1, "OUT 1 V");
  SetCell(TMP->RegChg, 2, 0, "01");  // second register column, value left empty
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
  SetCell(FPower->PowerGd, 2, 1, "outp Off");
  TMP->FkNOINT->setChecked(true);
  lab.PowerSupply.ClearReceived();
  lab.Calibrator.ClearReceived();
  TMP->TempIndex = 1;
  TTESTCOM(*TMP);
  EXPECT_EQ(lab.PowerSupply.Requests(), (std::vector<std::string>{"outp Off\r\n", "outp Off\r\n"}));
  EXPECT_EQ(lab.Calibrator.Received(), "OUT 1 V\rOPER\r");
}

}  // namespace
