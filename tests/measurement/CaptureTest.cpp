// Captures on both links against a scripted board: frames, discards, stops, failures.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>

#include "links/ChipTables.h"
#include "links/LinkHooks.h"
#include "links/RegFields.h"
#include "links/TLu_UP.h"
#include "links/UsbLink.h"
#include "measurement/EnobChart.h"
#include "measurement/EnobGridModel.h"
#include "measurement/TAnxADC.h"
#include "platform/Clock.h"
#include "platform/LongOperation.h"
#include "platform/Ui.h"
#include "sim/SimBus.h"
#include "tests/common/ScriptedUi.h"
#include "tests/common/TestSupport.h"
#include "tests/measurement/EnobFixtures.h"

namespace {

// The raw value of decoded sample n of a scripted run.
int32_t RawOf(int N) { return (N % 2 ? 1 : -1) * (N * 37 % 1000); }

class CaptureTest : public ScriptedEnobTest {
 protected:
  void SetUp() override {
    SamplePoints = 256;
    ScriptedEnobTest::SetUp();
  }

  // Count stream answers of PerAnswer samples numbered from 0.
  void QueueStreams(int Count, int PerAnswer) {
    for (int A = 0; A < Count; ++A) {
      FakeBoardLink::Stream S;
      S.Count = PerAnswer;
      for (int K = 0; K < PerAnswer; ++K) S.Slots.push_back(Slot24(RawOf(next_++)));
      Link.Streams.push_back(S);
    }
  }
};

TEST_F(CaptureTest, BridgeStreamDiscardsThirteenAndKeepsTheOvershoot) {
  ChooseScale(8);  // 16 bits, divisor 256
  QueueStreams(39, 7);  // 273 decoded: 13 lost, 260 kept for a target of 256
  EXPECT_TRUE(W->CatchACDCOM("1.2"));

  EXPECT_EQ(W->FCount, 260);
  EXPECT_EQ(W->FLastCount, 260);
  EXPECT_EQ(AdcRaw[0], RawOf(13));
  EXPECT_EQ(AdcRaw[259], RawOf(272));
  EXPECT_EQ(W->Grid().CellText(0), QString::number(RawOf(13) / 256));
  EXPECT_EQ(W->Grid().RowCount(), 17);
  EXPECT_EQ(W->FFilterLimit, 500);
  EXPECT_FALSE(LiveChart);
  EXPECT_TRUE(W->FIdle);
  EXPECT_EQ(Status.last(), "Read Compelete");
  EXPECT_EQ(Status.at(1), "7");  // each poll shows its sample count

  // Open, stream mode 1, the polls, then close / stop streaming / close, then the gain twice.
  QStringList Expected{"open", "stream 1"};
  for (int I = 0; I < 39; ++I) Expected << "read";
  Expected << "close" << "stream 0" << "close" << "readblock 0 1" << "readblock 1 1" << "readblock 0 1"
           << "readblock 1 1";
  EXPECT_EQ(Link.Log, Expected);
  EXPECT_FALSE(Controls->TXENOB->text().isEmpty());
}

TEST_F(CaptureTest, TemperatureStreamDecodesSixteenBitsAndScalesBy256) {
  Controls->ChTemper->setChecked(true);
  Controls->EGv->setText("0");
  SamplePoints = 32;
  FakeBoardLink::Stream S;
  S.Count = 21;
  for (int K = 0; K < 21; ++K) S.Slots.push_back({0x80, 0x10, 0xEE});  // −32752, third byte ignored
  Link.Streams.assign(3, S);
  W->CatchACDCOM("1.2");
  EXPECT_EQ(Link.Log.at(1), "stream 3");
  EXPECT_EQ(W->FFilterLimit, 1);
  EXPECT_EQ(W->FCount, 63 - 13);
  EXPECT_EQ(AdcRaw[0], -32752);
  EXPECT_DOUBLE_EQ(Board.AdcMean, -32752);  // the mean of s; the panel shows 256 × it
  EXPECT_EQ(Controls->TXOffset->text(), QString::asprintf("%.2f", -32752.0 * 256));
  EXPECT_EQ(Board.RmsCount, 0);
  EXPECT_EQ(Board.Enob, 24);
}

TEST_F(CaptureTest, SingleConversionsUseTheChannelOfTheInputPair) {
  Controls->FastRead->setChecked(false);
  SamplePoints = 32;
  AdcCH.Value = 1;
  AdcSDOH.Value = 1;
  Link.Conversion = {0xFF, 0xFE, 0xD4};  // −300
  W->CatchACDCOM("1.2");
  EXPECT_EQ(W->FCount, 32);
  EXPECT_EQ(Link.Log.count("conv 4 1"), 45);  // 13 discarded first
  EXPECT_FALSE(Link.Log.contains("stream 1"));
  EXPECT_EQ(AdcRaw[31], -300);

  // Temperature single conversions: TS on, open, 20 ms, then channel 6.
  Link.Log.clear();
  Controls->ChTemper->setChecked(true);
  Link.Conversion = {0x00, 0x7F, 0x00};
  W->CatchACDCOM("1.2");
  const int First = Link.Log.indexOf(QString("field %1 1").arg(AdcTS.Addr));
  ASSERT_GE(First, 0);
  EXPECT_EQ(Link.Log.mid(First, 5), (QStringList{QString("field %1 1").arg(AdcTS.Addr), "open", "wait 20",
                                                  "ready", "conv 6 1"}));
  EXPECT_EQ(AdcRaw[0], 32512);
}

TEST_F(CaptureTest, StreamCountPastWhatTheAnswerHoldsTakesTheSamplesThatFit) {
  SamplePoints = 32;
  QueueStreams(3, 21);
  Link.Streams.front().Count = 255;
  W->CatchACDCOM("1.2");
  EXPECT_EQ(W->FCount, 63 - 13);
  EXPECT_EQ(AdcRaw[0], RawOf(13));
  EXPECT_EQ(AdcRaw[49], RawOf(62));
}

TEST_F(CaptureTest, LastAnswerNeverStoresPastTheArrays) {
  SamplePoints = 65536;
  QueueStreams(3122, 21);  // 65,562 decoded, 65,549 past the discards
  W->CatchACDCOM("1.2");
  EXPECT_EQ(W->FCount, 65536);
  EXPECT_EQ(AdcRaw[65535], RawOf(65535 + 13));
  EXPECT_EQ(W->Grid().RowCount(), 4097);
  EXPECT_EQ(Status.last(), "Read Compelete");
}

TEST_F(CaptureTest, StopClickEndsAfterThePollInHandAndNeverNests) {
  QueueStreams(100, 7);
  bool DisabledMeanwhile = false;
  Link.OnPoll = [&](int Poll) {
    if (Poll != 5) return;
    const EnobControls& C = *Controls;
    DisabledMeanwhile = !C.SaveData->isEnabled() && !C.ShowChart->isEnabled() && !C.TXScale->isEnabled() &&
                        !C.CMAVR->isEnabled() && !C.NPointIndex->isEnabled() && !C.ChTemper->isEnabled() &&
                        !C.EREFV->isEnabled() && C.CatchADC->isEnabled();
    W->CatchADCClick();  // stop
    W->CatchADCClick();  // again before the capture has ended: still only a stop
  };
  W->CatchADCClick();
  WaitIdle();
  EXPECT_TRUE(DisabledMeanwhile);
  EXPECT_EQ(Link.Polls, 5);
  EXPECT_EQ(Link.Log.count("open"), 1);
  EXPECT_EQ(Status.last(), "Read Error !!!!!");
  EXPECT_EQ(W->FCount, 35 - 13);
  EXPECT_EQ(W->Grid().CellText(21), QString::number(RawOf(34)));  // the grid keeps what it showed
  // No figures from a stopped capture.
  EXPECT_TRUE(Controls->TXENOB->text().isEmpty());
  EXPECT_TRUE(Controls->TXOffset->text().isEmpty());
  EXPECT_EQ(Board.Enob, 0);
  EXPECT_EQ(Board.AdcMean, 0);
  // Everything back on.
  EXPECT_TRUE(Controls->SaveData->isEnabled());
  EXPECT_TRUE(Controls->ShowChart->isEnabled());
  EXPECT_TRUE(Controls->TXScale->isEnabled());
  EXPECT_TRUE(W->FIdle);
  EXPECT_FALSE(LiveChart);
}

TEST_F(CaptureTest, ClosingTheWindowHidesItAndOnlyClosingTheProgramStopsTheCapture) {
  // Closed at poll 3, the capture completes; closing the program (StopAll) stops the next.
  QueueStreams(100, 7);
  Link.OnPoll = [&](int Poll) {
    if (Poll == 3) W->close();
    if (Poll == 45) LongOperation::StopAll();
  };
  W->show();
  W->CatchADCClick();
  WaitIdle();
  EXPECT_FALSE(W->isVisible());
  EXPECT_EQ(Link.Polls, 39);
  EXPECT_EQ(Status.last(), "Read Compelete");
  EXPECT_TRUE(Controls->CatchADC->isEnabled());

  W->CatchADCClick();
  WaitIdle();
  EXPECT_EQ(Link.Polls, 45);
  EXPECT_EQ(Status.last(), "Read Error !!!!!");
  EXPECT_TRUE(Controls->SaveData->isEnabled());
}

TEST_F(CaptureTest, SpecialLinkFramesPiecesAndDiscards) {
  Board.Interface = LinkSpecial;
  SamplePoints = 32;
  Link.BlockReads = {0x40, 0x42, 0x1B, 0x08, 0x1B, 0x08};
  std::vector<uint8_t> Data(130);
  for (int I = 0; I < 130; ++I) Data[I] = static_cast<uint8_t>(I);
  Link.Reads = {{2},
                {130},
                std::vector<uint8_t>(Data.begin(), Data.begin() + 64),
                std::vector<uint8_t>(Data.begin() + 64, Data.begin() + 128),
                std::vector<uint8_t>(Data.begin() + 128, Data.end())};
  W->CatchACDCOM("2.5");

  const QStringList Expected{
      "readblock f0 1", "writeblock f0 1 42",        // bit 1 of F0 set
      "w BE 81", "r 1",                               // n = 2: nothing more
      "w BE 81", "r 1", "w BE 82 82", "r 64",         // n = 130
      "w 82 40 02", "r 64", "w 82 02 42", "r 2",      // continuations keep byte 2
      "readblock f0 1", "writeblock f0 1 40",         // and cleared
      "readblock 3c 1", "readblock 3d 1", "readblock 3c 1", "readblock 3d 1"};
  EXPECT_EQ(Link.Log, Expected);
  EXPECT_EQ(W->FCount, 43 - 6);
  EXPECT_EQ(AdcRaw[0], DecodeRaw24(20, 19, 18));  // lo mid hi, sample 6
  EXPECT_EQ(W->Chart().DrawnCount(), 37);         // redrawn after every poll
  EXPECT_EQ(Status.last(), "Read Compelete");
  EXPECT_EQ(Status.at(Status.size() - 2), "130");
  // Gain 0x1B with 0x3D bit 3: 32; 2^(24−1) × 32 full scale.
  EXPECT_NEAR(Board.RmsNv, 2.5e9 * Board.RmsCount / (8388608.0 * 32), 1e-9);

  // Exactly 3 bytes ready, one sample: its data request goes out.
  Link.Log.clear();
  Link.BlockReads = {0x40, 0x42, 0x1B, 0x08, 0x1B, 0x08};
  Link.Reads = {{3}, {1, 2, 3}};
  W->CatchACDCOM("2.5");
  EXPECT_EQ(Link.Log.mid(2, 4), (QStringList{"w BE 81", "r 1", "w BE 82 03", "r 3"}));

  // A simulated board with one sample ready at each count query finishes its capture.
  SimBus Bus;
  Bus.SetClock(&Clock);
  Bus.SetLatencyUs(1000);  // time goes on: a capture that took nothing would end at its bound
  SimBoard& Sim = Bus.AddHidBoard();
  Sim.Firmware.SetAdc(-5000, 40);
  Sim.Firmware.SpecialBatch = 1;
  SetBus(&Bus);
  {
    TLu_UP Up;
    Up.Timer1->stop();
    uint8_t St = 0;
    EXPECT_TRUE(UsbConnect(Board.Usb, St));
    Board.Interface = LinkSpecial;
    TAnxADC OnSim(Up.Link());
    QString Shown;
    QObject::connect(&OnSim, &TAnxADC::StatusText, [&Shown](int, const QString& T) { Shown = T; });
    OnSim.CatchACDCOM("1.2");
    EXPECT_EQ(Shown, "Read Compelete");
    EXPECT_EQ(OnSim.FCount, 32);
    EXPECT_EQ(AdcRaw[0], Sim.Firmware.AdcHistory().at(6));
  }
  SetBus(nullptr);
}

// The bound on a board that brings nothing counts from the last sample, not from the start:
// a board slower than any real output rate but never silent for that long completes.
TEST_F(CaptureTest, NoSampleBoundCountsFromTheLastSample) {
  SamplePoints = 32;
  constexpr int PollsPerAnswer = 16;  // one poll a second, samples every 16 s
  for (int A = 0; A < 7; ++A) {
    Link.Streams.insert(Link.Streams.end(), PollsPerAnswer - 1, FakeBoardLink::Stream{});
    QueueStreams(1, 7);
  }
  static_assert(PollsPerAnswer * 1000 < NoSampleLimitMs);
  Link.OnPoll = [&](int) { Clock.Advance(1'000'000); };
  W->CatchACDCOM("1.2");
  EXPECT_EQ(Status.last(), "Read Compelete");
  EXPECT_EQ(W->FCount, 49 - 13);
  EXPECT_GT(W->FElapsed, 6 * PollsPerAnswer * 1000.0);
}

TEST_F(CaptureTest, SpecialTransferFailureEndsAtOnceAndLeavesTheWindowIdle) {
  Board.Interface = LinkSpecial;
  SamplePoints = 32;
  Link.BlockReads = {0x00};
  Link.Reads = {{0}};  // the second count query fails
  W->CatchACDCOM("1.2");
  EXPECT_EQ(Link.Log.last(), "r 1");  // nothing after the failure, F0 stays set
  EXPECT_EQ(Status.last(), "Read Error !!!!!");
  EXPECT_FALSE(W->CaptureRunning());
  EXPECT_TRUE(W->FIdle);

  Link.Log.clear();
  W->CatchACDCOM("1.2");  // a new capture starts
  EXPECT_EQ(Link.Log.first(), "readblock f0 1");
}

TEST_F(CaptureTest, FailedReadOfF0WritesNothingBack) {
  Board.Interface = LinkSpecial;
  SamplePoints = 32;
  Link.BlockReadOk = false;
  std::vector<uint8_t> Data(63);
  Link.Reads = {{63}, Data};
  W->CatchACDCOM("1.2");
  EXPECT_EQ(W->FCount, 15);
  for (const QString& L : Link.Log) EXPECT_FALSE(L.startsWith("writeblock")) << L.toStdString();
}

TEST_F(CaptureTest, NoScaleChosenNeverDividesByZero) {
  ScaleDivisor = 0;
  SamplePoints = 32;
  QueueStreams(10, 7);
  W->CatchACDCOM("1.2");
  EXPECT_EQ(W->Grid().CellText(0), QString::number(RawOf(13)));
  W->ChartFun(W->FCount);
  ASSERT_FALSE(W->Chart().Series1()->data()->isEmpty());
  EXPECT_EQ(W->Chart().Series1()->data()->at(0)->value, RawOf(13));
  Controls->CMAVR->setCurrentIndex(1);
  W->CMAVRChange();
  EXPECT_FALSE(Controls->TXENOB->text().contains("nan"));
}

TEST_F(CaptureTest, LiveChartSpansTheTimeSoFarAndTheToggleTheDuration) {
  SamplePoints = 1024;
  QueueStreams(150, 7);
  double SpanAtRedraw = -1, ElapsedAtRedraw = 0;
  const double Start = Clock.NowMs();
  Link.OnPoll = [&](int Poll) {
    Clock.Advance(2000);  // 2 ms per poll
    if (Poll == 50) {
      LiveChart = true;
      W->LiveChartRedraw();
      SpanAtRedraw = W->Chart().TimeAt(W->Chart().DrawnCount());
      ElapsedAtRedraw = Clock.NowMs() - Start;
    }
  };
  W->CatchACDCOM("1.2");
  EXPECT_DOUBLE_EQ(SpanAtRedraw, ElapsedAtRedraw);

  // After the capture: its duration, samples spread evenly.
  W->FElapsed = 2048;
  W->FLastCount = 1024;
  W->ShowChartClick();
  EXPECT_EQ(Controls->ShowChart->text(), "Chang to vaule");
  EXPECT_EQ(W->Chart().Series1()->data()->size(), 1024);
  EXPECT_DOUBLE_EQ(W->Chart().TimeAt(1023), 2046);
  EXPECT_DOUBLE_EQ(W->Chart().TimeAt(1), 2);
  EXPECT_EQ(W->Chart().Title(), "Time Domain");
  W->ShowChartClick();
  EXPECT_EQ(Controls->ShowChart->text(), "Chang to Chart");
}

TEST_F(CaptureTest, ReAveragingRewritesTheGridFromTheCapturedSamples) {
  SamplePoints = 1024;
  ChooseScale(8);
  QueueStreams(149, 7);  // 1043 decoded, 1030 kept
  W->CatchACDCOM("1.2");
  ASSERT_EQ(W->FCount, 1030);
  const int32_t Count = W->FCount;

  Controls->CMAVR->setCurrentIndex(2);  // 4: 257 groups, the last 2 samples make none
  W->CMAVRChange();
  EXPECT_EQ(W->FLastCount, 256);
  EXPECT_FALSE(W->Grid().CellText(256).isEmpty());
  EXPECT_EQ(W->Grid().CellText(257), "");
  EXPECT_EQ(W->Grid().CellText(1027), "");
  EXPECT_EQ(W->Grid().CellText(1028), QString::number(RawOf(1028 + 13) / 256));
  const double Avg0 = (RawOf(13) + RawOf(14) + RawOf(15) + RawOf(16)) / 4.0;
  EXPECT_EQ(W->Grid().CellText(0), QString::asprintf("%.2f", Avg0 / 256));
  EXPECT_EQ(W->FCount, Count);  // the capture itself is kept

  // Back to 1: floor, not truncation (−300 / 256 shows −2).
  W->FRawSample[0] = -300;
  Controls->CMAVR->setCurrentIndex(0);
  W->CMAVRChange();
  EXPECT_EQ(W->Grid().CellText(0), "-2");

  // Fewer samples than one group: nothing changes.
  const QString Before = Controls->TXENOB->text();
  W->FCount = 3;
  Controls->CMAVR->setCurrentIndex(5);
  W->CMAVRChange();
  EXPECT_EQ(Controls->TXENOB->text(), Before);
}

TEST_F(CaptureTest, SaveToCsvAsksForTheNameAndCancelWritesNothing) {
  SamplePoints = 32;
  QueueStreams(10, 7);
  W->CatchACDCOM("1.2");
  QTemporaryDir Dir;
  ScriptedUi Ui;
  SetUi(&Ui);
  Ui.FileAnswers = {Dir.filePath("LuADC.CSV")};
  W->SaveDataClick();
  QFile F(Dir.filePath("LuADC.CSV"));
  ASSERT_TRUE(F.open(QIODevice::ReadOnly));
  const QByteArray First = F.readLine();
  EXPECT_TRUE(First.startsWith(QByteArray::number(RawOf(13)) + ", "));
  EXPECT_TRUE(First.endsWith(", \r\n"));
  W->SaveDataClick();  // cancelled: no answer left
  EXPECT_TRUE(Ui.Messages.isEmpty());
  SetUi(nullptr);
}

}  // namespace
