// "Catch ADC" in the whole program on the simulated board: menus, gauge, status, and the
// main window closing in the middle of a capture or of a sweep step.
#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QEventLoop>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <array>

#include "app/WindowSettings.h"
#include "links/ChipTables.h"
#include "links/TLu_UP.h"
#include "measurement/StepGrid.h"
#include "measurement/SweepRun.h"
#include "measurement/TAnxADC.h"
#include "measurement/TTMP.h"
#include "measurement/TWeightCAL.h"
#include "tests/common/WindowControls.h"
#include "tests/measurement/SweepFixtures.h"
#include "workbench/TADCForm.h"
#include "tests/workbench/ProgramFixture.h"

namespace {

class ProgramCaptureTest : public ProgramTest {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    ConnectBoard();
    Board.Interface = LinkBridge;
    bus.BoardAt(0).Firmware.SetAdc(5000, 50);
    EnobControls(AnxADC).NPointIndex->setCurrentIndex(11);
    AnxADC->NPointIndexChange();
  }
  // The four menus a capture turns off; one the chip description hides reads as off anyway.
  bool MenusEnabled() const {
    for (const char* Name : {"Memu_File", "Menu_Option", "Menu_ReadRAM", "Menu_ReadAdc"}) {
      auto* A = MainPanel->findChild<QAction*>(Name);
      if (!A || (A->isVisible() && !A->isEnabled())) return false;
    }
    return true;
  }
  bool MenusDisabled() const {
    for (const char* Name : {"Memu_File", "Menu_Option", "Menu_ReadRAM", "Menu_ReadAdc"}) {
      auto* A = MainPanel->findChild<QAction*>(Name);
      if (!A || A->isEnabled()) return false;
    }
    return true;
  }
  // Runs the event loop until Done, at most 20 s of wall time.
  template <typename F>
  void RunUntil(F&& Done) {
    QElapsedTimer Wall;
    Wall.start();
    while (!Done() && Wall.elapsed() < 20000) QCoreApplication::processEvents();
  }
  // Runs Action at the N-th turn of the event loop after the click, then waits for the end.
  void ClickAndAt(int N, const std::function<void()>& Action) {
    int Turn = 0;
    QTimer T;
    QObject::connect(&T, &QTimer::timeout, [&] {
      if (++Turn == N) Action();
    });
    T.start(0);
    EnobControls(AnxADC).CatchADC->click();
    QElapsedTimer Clock;
    Clock.start();
    while (AnxADC->CaptureRunning() && Clock.elapsed() < 20000) QCoreApplication::processEvents();
    for (int I = 0; I < 5; ++I) QCoreApplication::processEvents();
  }
};

TEST_F(ProgramCaptureTest, CaptureDisablesTheMenusShowsProgressAndGivesThemBack) {
  bool Off = false, GaugeShown = false;
  ClickAndAt(20, [&] {
    Off = MenusDisabled() && !EnobControls(AnxADC).SaveData->isEnabled();
    GaugeShown = MainPanel->Gauge1->isVisible();
  });
  EXPECT_TRUE(Off);
  EXPECT_TRUE(GaugeShown);
  EXPECT_TRUE(MenusEnabled());
  EXPECT_FALSE(MainPanel->Gauge1->isVisible());
  EXPECT_EQ(MainPanel->StatusText(2), "Read Compelete");
  EXPECT_GE(AnxADC->FCount, 65536);
  EXPECT_NEAR(Board.RmsCount, 50, 1);
}

// The program block carries these from the ENOB window to the others.
TEST_F(ProgramCaptureTest, ACaptureEndsTheAdcWindowsContinuousReading) {
  AdcFormControls(ADCForm).BRDADC->click();
  ASSERT_TRUE(AdcReading);
  ASSERT_EQ(AdcFormControls(ADCForm).BRDADC->text(), "Reading");
  ClickAndAt(1, [] {});
  EXPECT_FALSE(AdcReading);
  EXPECT_EQ(AdcFormControls(ADCForm).BRDADC->text(), "STOP");
}

TEST_F(ProgramCaptureTest, TheScaleChosenInTheEnobWindowShowsInTheSwitchTestWindow) {
  EnobControls(AnxADC).TXScale->setCurrentIndex(5);
  emit EnobControls(AnxADC).TXScale->activated(5);
  EXPECT_EQ(SwitchTestControls(WeightCAL).TXScale->currentIndex(), 5);
  EXPECT_EQ(AnxADC->FBits, 13);
}

// Where a Special preset write is recorded follows the ENOB window's function list, whether
// the settings file or the list chose it.
TEST_F(ProgramCaptureTest, TheEnobWindowsFunctionChoiceReachesTheCommandLayer) {
  SettingsRecord R = CollectSettings();
  R.Groups = SettingsGroups;
  R.ComFun = 1;  // "DMM"
  ApplySettings(R);
  Board.Interface = LinkSpecial;
  ScalePreset.fill(0);
  DmmPreset.fill(0);
  Lu_UP->WriteRegister(0x3D, 7);
  EXPECT_EQ(DmmPreset[1], 7);
  EXPECT_EQ(ScalePreset[1], 0);

  EnobControls(AnxADC).ComFun->setCurrentIndex(0);  // "Scale"
  Lu_UP->WriteRegister(0x3C, 5);
  EXPECT_EQ(ScalePreset[0], 5);
  EXPECT_EQ(DmmPreset[0], 0);
}

TEST_F(ProgramCaptureTest, ClosingTheProgramStopsTheCaptureFirst) {
  ClickAndAt(20, [] { MainPanel->close(); });
  EXPECT_EQ(MainPanel->StatusText(2), "Read Error !!!!!");
  EXPECT_LT(AnxADC->FCount, 65536);
  EXPECT_TRUE(MenusEnabled());
  EXPECT_FALSE(MainPanel->isVisible());  // closed once the capture had ended
}

TEST_F(ProgramCaptureTest, ASweepLocksTheStepTableCommandsUntilItEnds) {
  EnobControls(AnxADC).NPointIndex->setCurrentIndex(3);  // 256 samples
  AnxADC->NPointIndexChange();
  SweepControls(TMP).ETempCount->setText("1");
  TMP->TMPCNTSETClick();
  SweepControls(TMP).EModenum->setText("1");
  TMP->Modenum();
  SetCell(SweepControls(TMP).RegChg, 1, 0, "100");
  SetCell(SweepControls(TMP).RegChg, 1, 1, "11");
  const std::array<QAction*, 5> Commands{MainPanel->DownloadReg1, MainPanel->DownLoadFluke1, MainPanel->DownloadPower1,
                                         MainPanel->SaveReg1, MainPanel->SMenu_Option};
  for (QAction* A : Commands) A->setVisible(true);  // as a description with the sweep's sections shows them
  auto CommandsOn = [&] {
    return std::all_of(Commands.begin(), Commands.end(), [](const QAction* A) { return A->isEnabled(); });
  };
  auto CommandsOff = [&] {
    return std::none_of(Commands.begin(), Commands.end(), [](const QAction* A) { return A->isEnabled(); });
  };
  bool OffMeanwhile = false;
  QTimer Watch;
  QObject::connect(&Watch, &QTimer::timeout, [&] {
    if (AnxADC->CaptureRunning()) OffMeanwhile = CommandsOff() && !SweepControls(TMP).TMPCNTSET->isEnabled();
  });
  Watch.start(0);
  QEventLoop Loop;
  QObject::connect(&TMP->Sweep(), &SweepRun::Ended, &Loop, &QEventLoop::quit);
  QTimer::singleShot(20000, &Loop, &QEventLoop::quit);
  SweepControls(TMP).TTest->click();
  Loop.exec();
  ASSERT_FALSE(TMP->Sweep().Active());
  EXPECT_TRUE(OffMeanwhile);
  EXPECT_TRUE(CommandsOn());
  EXPECT_TRUE(SweepControls(TMP).TMPCNTSET->isEnabled());
}

TEST_F(ProgramCaptureTest, ClosingTheProgramDuringAStepsTriggerWaitStartsNoCapture) {
  // 65,536 samples: a capture that ran after the close would show.
  int Started = 0;
  QObject::connect(&AnxADC->Capture(), &PolledCapture::Started, [&] { ++Started; });
  SetUpSweepTables(*TMP, 2, 2);
  SetCell(SweepControls(TMP).RegChg, DelayColumn, 1, "100");  // each trigger wait 100 s

  int64_t ClosedAt = 0, EndedAt = 0;
  int StartedBeforeClose = -1;
  QObject::connect(&TMP->Sweep(), &SweepRun::Ended, [&] { EndedAt = clock.NowUs(); });
  QTimer Watch;
  QObject::connect(&Watch, &QTimer::timeout, [&] {
    if (!ClosedAt && TMP->Sweep().Active() && MainPanel->StatusText(2) == "3") {
      ClosedAt = clock.NowUs();
      StartedBeforeClose = Started;
      MainPanel->close();
      // A person who clicks the ENOB window's capture once the close has begun starts none.
      EnobControls(AnxADC).CatchADC->click();
    }
  });
  Watch.start(0);
  const int64_t Start = clock.NowUs();
  SweepControls(TMP).TTest->click();
  RunUntil([&] { return EndedAt && !MainPanel->isVisible(); });

  ASSERT_NE(ClosedAt, 0) << "the trigger wait never came";
  EXPECT_EQ(StartedBeforeClose, 0);
  EXPECT_EQ(Started, 0) << "a capture started after the close had begun";
  EXPECT_FALSE(TMP->Sweep().Active());
  EXPECT_FALSE(MainPanel->isVisible());
  // The wait ended at the close; the finish took seconds, not the second wait or a step.
  EXPECT_LT(EndedAt - Start, 100'000'000);
  EXPECT_LT(EndedAt - ClosedAt, 10'000'000);
  EXPECT_EQ(TMP->TempIndex, 2);
}

TEST_F(ProgramCaptureTest, ClosingTheEnobWindowDuringACaptureLetsEnobTestShowItAgain) {
  int Started = 0;
  QObject::connect(&AnxADC->Capture(), &PolledCapture::Started, [&] { ++Started; });
  QAction* Entry = MainPanel->Menu_ReadAdc;
  Entry->setVisible(true);  // as a description with "#ENOB" shows it
  Entry->trigger();
  QMdiSubWindow* Frame = MainPanel->FormSlots[7].Sub;
  ASSERT_NE(Frame, nullptr);
  ASSERT_TRUE(Frame->isVisible());

  bool OffWhileShown = false, OnWhileClosed = false, ShownAgain = false, OffAgain = false, StillRunning = false;
  int Turn = 0;
  QTimer Steps;
  QObject::connect(&Steps, &QTimer::timeout, [&] {
    if (!AnxADC->CaptureRunning()) return;
    switch (++Turn) {
      case 5:
        OffWhileShown = !Entry->isEnabled();
        Frame->close();
        OnWhileClosed = Entry->isEnabled();
        break;
      case 10:
        Entry->trigger();
        ShownAgain = Frame->isVisible() && AnxADC->isVisible();
        OffAgain = !Entry->isEnabled();
        StillRunning = AnxADC->CaptureRunning();
        break;
    }
  });
  Steps.start(0);
  EnobControls(AnxADC).CatchADC->click();
  RunUntil([&] { return !AnxADC->CaptureRunning(); });

  EXPECT_TRUE(OffWhileShown);
  EXPECT_TRUE(OnWhileClosed) << "a closed ENOB window could not be brought back";
  EXPECT_TRUE(ShownAgain);
  EXPECT_TRUE(OffAgain);
  EXPECT_TRUE(StillRunning);
  // The entry showed the window; it started nothing.
  EXPECT_EQ(Started, 1);
  EXPECT_EQ(MainPanel->StatusText(2), "Read Compelete");
  EXPECT_TRUE(Entry->isEnabled());
}

}  // namespace
