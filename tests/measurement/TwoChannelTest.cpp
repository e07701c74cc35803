// The ADC-and-temperature capture: frames, discards and pairs against a scripted board, the
// fourteen figures against an independent computation on the simulated board, stops and
// failures, and the sweep's clear, trigger and timed wait.
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include "links/ChipTables.h"
#include "links/LinkHooks.h"
#include "links/RegFields.h"
#include "links/TLu_UP.h"
#include "links/TOption.h"
#include "links/UsbLink.h"
#include "measurement/EnobGridModel.h"
#include "measurement/SweepStep.h"
#include "measurement/TAnxADC.h"
#include "measurement/TwoChannelCapture.h"
#include "platform/Clock.h"
#include "platform/LongOperation.h"
#include "tests/common/TestSupport.h"
#include "tests/common/WindowControls.h"
#include "tests/measurement/EnobFixtures.h"
#include "tests/workbench/ProgramFixture.h"

namespace {

// ---- an independent computation of the fourteen figures ------------------------------------

struct Channel {
  long double Mean = 0, Sigma = 0, Vppc = 0;
};

Channel ChannelOf(const std::vector<long double>& V, int32_t D) {
  Channel C;
  for (long double X : V) C.Mean += X;
  C.Mean /= V.size();
  for (long double X : V) C.Sigma += (X - C.Mean) * (X - C.Mean);
  C.Sigma = std::sqrt(C.Sigma / V.size());
  const auto [Lo, Hi] = std::minmax_element(V.begin(), V.end());
  C.Vppc = std::fabs(NearestEvenL(*Hi / D) - NearestEvenL(*Lo / D));
  if (C.Vppc == 0) C.Vppc = 1;
  return C;
}

// Compares the board record with what pairs (A, T) must give at N bits, reference Vref, gain G.
void ExpectFourteen(const std::vector<int32_t>& A, const std::vector<int32_t>& T, int N, long double Vref,
                    long double G) {
  const int32_t D = 1 << (24 - N);
  std::vector<long double> Av(A.begin(), A.end()), Tv;
  for (int32_t X : T) Tv.push_back(256.0L * X);
  const Channel Ca = ChannelOf(Av, D), Cb = ChannelOf(Tv, D);
  const long double Fs = std::ldexp(1.0L, N - 1) * G;
  const long double Tfs = 33554432.0L;
  const auto Rel = [](long double E) { return 1e-9 * std::max<long double>(1, std::fabs(E)); };
  EXPECT_NEAR(Board.AdcMean, Ca.Mean, Rel(Ca.Mean));
  EXPECT_NEAR(Board.RmsCount, Ca.Sigma, Rel(Ca.Sigma));
  EXPECT_EQ(Board.VppCount, Ca.Vppc);
  EXPECT_NEAR(Board.Enob, Ca.Sigma == 0 ? N : N - std::log2(Ca.Sigma), 1e-9);
  EXPECT_NEAR(Board.NoiseFree, Ca.Sigma == 0 ? N : N - std::log2(Ca.Vppc), 1e-9);
  EXPECT_NEAR(Board.RmsNv, Vref * 1e9L * Ca.Sigma / Fs, Rel(Vref * 1e9L * Ca.Sigma / Fs));
  EXPECT_NEAR(Board.VppNv, Vref * 1e9L * Ca.Vppc / Fs, Rel(Vref * 1e9L * Ca.Vppc / Fs));
  EXPECT_NEAR(Board.TempMean, Cb.Mean / 256, Rel(Cb.Mean));
  EXPECT_NEAR(Board.TempRmsCount, Cb.Sigma / 256, Rel(Cb.Sigma));
  EXPECT_EQ(Board.TempVppCount, Cb.Vppc / 256);
  EXPECT_NEAR(Board.TempEnob, Cb.Sigma == 0 ? 24 : 24 - std::log2(Cb.Sigma), 1e-9);
  EXPECT_NEAR(Board.TempNoiseFree, Cb.Sigma == 0 ? 24 : 24 - std::log2(Cb.Vppc), 1e-9);
  EXPECT_NEAR(Board.TempRmsNv, Vref * 1e9L * Cb.Sigma / Tfs, Rel(Vref * 1e9L * Cb.Sigma / Tfs));
  EXPECT_NEAR(Board.TempVppNv, Vref * 1e9L * Cb.Vppc / Tfs, Rel(Vref * 1e9L * Cb.Vppc / Tfs));
}

// ---- scripted board ----------------------------------------------------------------------------

std::vector<uint8_t> StreamAnswer(int Count, const std::vector<std::array<uint8_t, 3>>& Slots) {
  std::vector<uint8_t> A(64, 0);
  A[0] = static_cast<uint8_t>(Count);
  for (size_t K = 0; K < Slots.size() && 3 + 3 * K < 64; ++K)
    std::copy(Slots[K].begin(), Slots[K].end(), A.begin() + 1 + 3 * static_cast<long>(K));
  return A;
}

std::array<uint8_t, 3> Temp16(int32_t T) { return {uint8_t(T >> 8), uint8_t(T), 0xEE}; }

// Pair n of a scripted run.
int32_t AdcOf(int N) { return (N % 2 ? 1 : -1) * (N * 7919 % 90001); }
int32_t TempOf(int N) { return 20000 + N * 13 % 700; }

class TwoChannelTest : public ScriptedEnobTest {
 protected:
  void SetUp() override {
    SamplePoints = 32;
    ScriptedEnobTest::SetUp();
    PgaGain = {2, 0, 0, 0, 0, 0, 0, 0};  // the gain fields have no width: G = 2 × 4
    AdGain = {4, 0, 0, 0};
  }
  void TearDown() override {
    ScriptedEnobTest::TearDown();
    PgaGain = {};
    AdGain = {};
    AdcPGA = {};
  }
  // The stream start's answer, then Count answers of whole pairs numbered on from next_.
  void QueueRun(int Answers, int PairsEach) {
    Link.Reads.push_back({0xFA, 0, 0, 0});
    QueueAnswers(Answers, PairsEach);
  }
  void QueueAnswers(int Answers, int PairsEach) {
    for (int A = 0; A < Answers; ++A) {
      std::vector<std::array<uint8_t, 3>> Slots;
      for (int K = 0; K < PairsEach; ++K, ++next_) {
        Slots.push_back(Slot24(AdcOf(next_)));
        Slots.push_back(Temp16(TempOf(next_)));
      }
      Link.Reads.push_back(StreamAnswer(2 * PairsEach, Slots));
    }
  }
};

TEST_F(TwoChannelTest, PairsAfterNineDiscardsFillArraysGridAndFigures) {
  ChooseScale(8);  // 16 bits, divisor 256
  PhotoChecked = false;
  QueueRun(5, 10);  // 50 pairs: 9 lost, 41 kept for a target of 32
  W->BADCClick();
  WaitIdle();

  EXPECT_TRUE(PhotoChecked);  // the capture checks the optocoupler box
  EXPECT_EQ(Status.last(), "Read Compelete");
  EXPECT_EQ(Status.at(0), "20");  // each answer shows its slot count
  ASSERT_EQ(W->FCount, 41);
  EXPECT_EQ(W->FLastCount, 41);
  EXPECT_EQ(W->FFilterLimit, 500);
  EXPECT_TRUE(W->FIdle);
  EXPECT_FALSE(LiveChart);
  for (int K : {0, 31, 40}) {
    EXPECT_EQ(AdcChanAdc[K], AdcOf(K + 9));
    EXPECT_EQ(AdcChanTemp[K], TempOf(K + 9));
    EXPECT_EQ(AdcRaw[K], AdcOf(K + 9));  // the chart and the re-averaging see the ADC channel
    EXPECT_EQ(W->Grid().CellText(2 * K), QString::number(AdcOf(K + 9) / 256));
    EXPECT_EQ(W->Grid().CellText(2 * K + 1), QString::number(TempOf(K + 9)));
  }
  EXPECT_EQ(W->Grid().RowCount(), 32 / 16 * 2 + 1);

  // Registers into the image, open, stream mode 7, the polls, the end steps, the gain twice.
  QStringList Expected{"readblock 0 1", "readblock 1 1", "open", "w C4 03 07", "r 4"};
  for (int I = 0; I < 5; ++I) Expected << "w C4 04" << "r 64";
  Expected << "close" << "stream 0" << "close" << "readblock 0 1" << "readblock 1 1" << "readblock 0 1"
           << "readblock 1 1";
  EXPECT_EQ(Link.Log, Expected);

  std::vector<int32_t> A, T;
  for (int K = 0; K < 41; ++K) {
    A.push_back(AdcOf(K + 9));
    T.push_back(TempOf(K + 9));
  }
  ExpectFourteen(A, T, 16, 1.2L, 8);
  // Mean and sigma are raw counts whatever the scale; the panels show the ADC channel.
  EXPECT_EQ(Controls->TXOffset->text(), QString::asprintf("%.2f", Board.AdcMean));
  EXPECT_EQ(Controls->TXENOB->text(), QString::asprintf("%.2f", Board.Enob));
  EXPECT_EQ(Controls->TXVPP->text(), QString::asprintf("%.2f", Board.VppNv));
  EXPECT_DOUBLE_EQ(W->FSumAdc, Board.AdcMean);
  EXPECT_DOUBLE_EQ(W->FSumTemp, 256 * Board.TempMean);
}

TEST_F(TwoChannelTest, AnswerFramingEdgeCases) {
  // Extreme slots, an odd count, a count that takes nothing and one past what 64 bytes hold.
  SamplePoints = 32;
  AdcCH.Value = 1;
  Link.Reads.push_back({0xFA, 0, 0, 0});
  QueueAnswers(1, 9);  // 9 pairs, all discarded
  Link.Reads.push_back(StreamAnswer(1, {Slot24(5)}));
  std::vector<std::array<uint8_t, 3>> Over;
  for (int K = 0; K < 10; ++K) Over.insert(Over.end(), {Slot24(1000 + K), Temp16(100 + K)});
  Over.push_back(Slot24(-7));
  Link.Reads.push_back(StreamAnswer(200, Over));  // count past 21 slots: the 10 pairs that fit
  std::vector<std::array<uint8_t, 3>> Slots{{0x80, 0x00, 0x00}, {0xFF, 0xFF, 0x00}, {0xFF, 0xFF, 0xFF},
                                            {0x00, 0x00, 0x00}, {0x7F, 0xFF, 0xFF}, {0x12, 0x34, 0x00}};
  for (int K = 0; K < 7; ++K) Slots.insert(Slots.end(), {Slot24(0), Temp16(1)});
  Slots.push_back(Slot24(-7));  // slot 21: odd, left
  Link.Reads.push_back(StreamAnswer(21, Slots));
  QueueAnswers(3, 10);
  W->BADCClick();
  WaitIdle();

  EXPECT_EQ(Link.Log.at(3), "w C4 03 08");  // input pair 1
  EXPECT_EQ(Status.mid(0, 4), (QStringList{"18", "1", "200", "21"}));
  EXPECT_EQ(AdcChanAdc[0], 1000);
  EXPECT_EQ(AdcChanTemp[0], 100);
  EXPECT_EQ(AdcChanAdc[9], 1009);
  EXPECT_EQ(AdcChanTemp[9], 109);
  EXPECT_EQ(AdcChanAdc[10], -8388608);
  EXPECT_EQ(AdcChanTemp[10], 65535);  // unsigned
  EXPECT_EQ(AdcChanAdc[11], -1);
  EXPECT_EQ(AdcChanAdc[12], 8388607);
  EXPECT_EQ(AdcChanTemp[12], 0x1234);
  EXPECT_EQ(AdcChanAdc[20], AdcOf(9));  // 10 pairs from 21 slots, the odd one left
  EXPECT_EQ(W->FCount, 40);
}

TEST_F(TwoChannelTest, StopByEitherButtonEndsAfterTheAnswerInHand) {
  for (bool ByCatch : {false, true}) {
    SCOPED_TRACE(ByCatch ? "Catch ADC" : "ADC-Temp");
    Link.Log.clear();
    Link.Reads.clear();
    Status.clear();
    Board.Enob = 3;
    W->FLastCount = 77;
    QueueRun(10, 10);
    W->BADCClick();
    ASSERT_TRUE(W->CaptureRunning());
    EXPECT_FALSE(Controls->SaveData->isEnabled());
    W->TwoChannel().Step();
    W->TwoChannel().Step();
    if (ByCatch)
      W->CatchADCClick();
    else
      W->BADCClick();
    EXPECT_TRUE(W->CaptureRunning());  // running, with a stop requested
    EXPECT_TRUE(W->TwoChannel().StopRequested());
    W->TwoChannel().Step();  // the answer in hand is still taken
    EXPECT_FALSE(W->CaptureRunning());
    EXPECT_EQ(W->FCount, 30 - 9);
    EXPECT_EQ(W->FLastCount, 77);
    EXPECT_EQ(Status.last(), "Read Error !!!!!");
    EXPECT_EQ(Link.Log.mid(Link.Log.size() - 3), (QStringList{"close", "stream 0", "close"}));
    EXPECT_EQ(Board.Enob, 0);  // no figures from a stopped capture
    EXPECT_TRUE(Controls->TXENOB->text().isEmpty());
    EXPECT_TRUE(Controls->SaveData->isEnabled());
    EXPECT_TRUE(W->FIdle);
  }
}

TEST_F(TwoChannelTest, FailedTransferEndsAtOnceAndLeavesTheWindowIdle) {
  // The stream start fails, then a poll fails mid-run: no further frame either time.
  W->BADCClick();
  EXPECT_FALSE(W->CaptureRunning());
  EXPECT_EQ(Link.Log.mid(3), (QStringList{"w C4 03 07", "r 4"}));
  EXPECT_EQ(Status.last(), "Read Error !!!!!");

  Link.Log.clear();
  QueueRun(2, 10);
  W->BADCClick();  // a new capture starts
  WaitIdle();
  EXPECT_EQ(Link.Log.mid(Link.Log.size() - 2), (QStringList{"w C4 04", "r 64"}));
  EXPECT_EQ(W->FCount, 20 - 9);
  EXPECT_EQ(Status.last(), "Read Error !!!!!");
  EXPECT_TRUE(W->FIdle);
  EXPECT_FALSE(LiveChart);
  EXPECT_TRUE(Controls->SaveData->isEnabled());
}

// The gain is read twice at the end, for the RMS and then for the peak-to-peak figures. A
// read that fails makes the measurement a failed one and never puts a byte the chip did
// not send into the image.
TEST_F(TwoChannelTest, GainReadsAtTheEnd) {
  AdcPGA = {1, 3, 0, 0, 1};  // image byte 1, bits 0..2
  PgaGain = {1, 2, 4, 8, 0, 0, 0, 0};
  AdGain = {1, 0, 0, 0};
  ChooseScale(0);  // 8 bits
  struct Case {
    const char* Name;
    std::vector<std::optional<uint32_t>> Registers;  // 0 and 1 at the start, then per gain read
    const char* Status;
    double VppNv;
  } Cases[] = {
      // Gains 1 and 4: 1 V × 10^9 × 1 count / (2^7 × 4), not / (2^7 × 1).
      {"Gains1And4", {0x12, 0x0000, 0x12, 0x0000, 0x12, 0x0002}, "Read Compelete", 1953125},
      // BridgeValue still holds register 1 (0x13) from the start: image byte 0 keeps 0x12.
      {"Register0ReadFails", {0x12, 0x0113, std::nullopt, 0x0113}, "Read Error !!!!!", 0},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    Link.RegisterReads.assign(C.Registers.begin(), C.Registers.end());
    SetImageByte(0, 0x34);
    Link.Reads.push_back({0xFA, 0, 0, 0});
    std::vector<std::array<uint8_t, 3>> Slots;  // equal pairs: a peak-to-peak count of 1
    for (int K = 0; K < 10; ++K) Slots.insert(Slots.end(), {Slot24(1000), Temp16(20000)});
    for (int A = 0; A < 5; ++A) Link.Reads.push_back(StreamAnswer(20, Slots));
    W->CatchACDCOMSH("1");
    EXPECT_EQ(Status.last(), C.Status);
    EXPECT_EQ(Board.VppNv, C.VppNv);
    EXPECT_EQ(GetImageByte(0), 0x12);
    EXPECT_TRUE(Link.RegisterReads.empty());
  }
}

TEST_F(TwoChannelTest, SpecialLinkRequestsNoPairAndClearsBitOneOfF0) {
  Board.Interface = LinkSpecial;
  Link.BlockReads = {0xA7};
  W->CatchACDCOMSH("1.2");
  EXPECT_EQ(Link.Log, (QStringList{"readblock f0 1", "writeblock f0 1 a5"}));
  EXPECT_EQ(W->FCount, 0);
  EXPECT_EQ(Status.last(), "Read Error !!!!!");  // an empty capture has no result
  EXPECT_TRUE(W->FIdle);
}

// ---- sweep helpers -------------------------------------------------------------------------------

TEST_F(TwoChannelTest, ClrTmpEmptiesTheSingleChannelCellsOnly) {
  W->Grid().SetRowCount(9);
  for (int I = 0; I < 80; ++I) {
    W->Grid().SetInteger(I, I + 1);
    AdcRaw[I] = I + 1;
  }
  SamplePoints = 64;
  W->ClrTMP();
  EXPECT_EQ(W->Grid().CellText(63), "");
  EXPECT_EQ(W->Grid().CellText(64), "65");
  EXPECT_EQ(AdcRaw[63], 0);
  EXPECT_EQ(AdcRaw[64], 65);
  EXPECT_EQ(W->Grid().RowCount(), 9);
}

TEST_F(TwoChannelTest, TriggerSetsBitTwoAndNeverWritesWithoutTheRead) {
  Board.Interface = LinkSpecial;
  Link.BlockReads = {0x81};
  EXPECT_TRUE(TMPTRIGER(Link));
  EXPECT_EQ(Link.Log, (QStringList{"readblock f0 1", "writeblock f0 1 85"}));
  Link.Log.clear();
  Link.BlockReadOk = false;
  EXPECT_FALSE(TMPTRIGER(Link));
  EXPECT_EQ(Link.Log, QStringList{"readblock f0 1"});
}

TEST_F(TwoChannelTest, TimedWaitCountsSecondsAndEndsWhenTheProgramCloses) {
  // Zero seconds: the first pass in which the clock has moved ends it.
  const auto Show = [this](const QString& Seconds) { Status << Seconds; };
  Clock.SetSpinStep(1000);
  const int64_t T0 = Clock.NowUs();
  WaitTRIGER(0, Show);
  EXPECT_EQ(Clock.NowUs() - T0, 1000);
  EXPECT_EQ(Status, (QStringList{"0", "0"}));

  // 75 s in half-second passes: 0 to 59, then 0 to 15.
  Status.clear();
  Clock.SetSpinStep(500'000);
  WaitTRIGER(75, Show);
  QStringList Shown, Seconds;
  for (const QString& S : Status)
    if (Shown.isEmpty() || Shown.last() != S) Shown << S;
  for (int S = 0; S < 75 + 1; ++S) Seconds << QString::number(S % 60);
  EXPECT_EQ(Shown, Seconds);
  EXPECT_GT(Clock.NowUs() - T0, 75'000'000);

  // Closing the program asks every long operation to stop; the wait is one.
  Status.clear();
  const int64_t T1 = Clock.NowUs();
  WaitTRIGER(100000, [](const QString& Text) {
    if (Text == "5") LongOperation::StopAll();
  });
  EXPECT_LT(Clock.NowUs() - T1, 10'000'000);
  EXPECT_EQ(LongOperation::Running(), 0);
}

// ---- the simulated board ---------------------------------------------------------------------------

class SimTwoChannelTest : public SimEnobTest {
 protected:
  void SetUp() override {
    SimEnobTest::SetUp();
    Fw().SetSeed(57);
    Fw().StreamBatch = 20;
  }
};

TEST_F(SimTwoChannelTest, SeededNoiseGivesTheFourteenFigures) {
  Fw().SetAdc(-250000.5, 1800);
  Fw().SetTemperature(21000.3, 9);
  Controls->TXScale->setCurrentIndex(4);  // 12 bits
  W->TXScaleChange();
  SamplePoints = 4096;
  W->CatchACDCOMSH("2.5");
  ASSERT_EQ(Status2, "Read Compelete");
  ASSERT_GE(W->FCount, 4096);
  const int K = W->FCount;
  const std::vector<int32_t> A(Fw().AdcHistory().begin() + 9, Fw().AdcHistory().begin() + 9 + K);
  const std::vector<int32_t> T(Fw().TemperatureHistory().begin() + 9, Fw().TemperatureHistory().begin() + 9 + K);
  EXPECT_EQ(AdcChanAdc[K - 1], A.back());
  EXPECT_EQ(AdcChanTemp[K - 1], T.back());
  ExpectFourteen(A, T, 12, 2.5L, 64);
  EXPECT_NEAR(Board.RmsCount, 1800, 60);  // raw counts, not divided by the scale
  EXPECT_NEAR(Board.TempRmsCount, 9, 1);
  // Stream mode 7 asked, the board left closed with streaming off.
  const auto& Rq = Fw().Requests;
  EXPECT_TRUE(std::any_of(Rq.begin(), Rq.end(), [](const std::vector<uint8_t>& R) {
    return R.size() >= 3 && R[0] == 0xC4 && R[1] == 0x03 && R[2] == 0x07;
  }));
  EXPECT_FALSE(Fw().AdcOpen());
  EXPECT_EQ(Fw().StreamMode(), 0);
}

TEST_F(SimTwoChannelTest, NeverStoresPastTheArrays) {
  Fw().SetAdc(1000, 3);
  Fw().SetTemperature(30000, 0);
  Fw().SetKeepHistory(false);
  SamplePoints = 65536;
  W->CatchACDCOMSH("1.2");
  ASSERT_EQ(Status2, "Read Compelete");
  EXPECT_EQ(W->FCount, 65536);  // the last answer carried 5 more
  EXPECT_EQ(W->Grid().RowCount(), 65536 / 16 * 2 + 1);
  // A constant temperature: sigma 0 gives 24 bits and a peak-to-peak count of 1/256.
  EXPECT_EQ(Board.TempEnob, 24);
  EXPECT_EQ(Board.TempNoiseFree, 24);
  EXPECT_EQ(Board.TempVppCount, 1.0 / 256);
  EXPECT_EQ(Board.TempMean, 30000);
  EXPECT_LT(Board.Enob, 24);
}

TEST_F(SimTwoChannelTest, TriggerOverTheSpecialLinkSetsBitTwoOfF0) {
  Board.Interface = LinkSpecial;
  Fw().Memory[0xF0] = 0x81;
  EXPECT_TRUE(TMPTRIGER(W->Capture().Link()));
  EXPECT_EQ(Fw().Memory[0xF0], 0x85);
  W->CatchACDCOMSH("1.2");  // the capture clears bit 1 only
  EXPECT_EQ(Fw().Memory[0xF0], 0x85);
  Fw().Memory[0xF0] = 0x87;
  W->CatchACDCOMSH("1.2");
  EXPECT_EQ(Fw().Memory[0xF0], 0x85);
}

// ---- in the program --------------------------------------------------------------------------------

class ProgramTwoChannelTest : public ProgramTest {};

TEST_F(ProgramTwoChannelTest, ButtonTurnsMenusOffAndClosingTheProgramStopsItFirst) {
  ConnectBoard();
  Board.Interface = LinkBridge;
  bus.BoardAt(0).Firmware.SetAdc(5000, 50);
  SamplePoints = 65536;
  {
    const QSignalBlocker B(OptionControls(Option).Photo);
    OptionControls(Option).Photo->setChecked(false);
  }
  PhotoChecked = false;
  bool Off = false, Gauge = false;
  int Turn = 0;
  QTimer T;
  QObject::connect(&T, &QTimer::timeout, [&] {
    if (++Turn != 20) return;
    Off = true;
    for (const char* Name : {"Memu_File", "Menu_Option", "Menu_ReadRAM", "Menu_ReadAdc"})
      if (const QAction* A = MainPanel->findChild<QAction*>(Name)) Off = Off && !A->isEnabled();
      else Off = false;
    Gauge = MainPanel->Gauge1->isVisible();
    MainPanel->close();
  });
  T.start(0);
  EnobControls(AnxADC).BADC->click();
  QElapsedTimer Wall;
  Wall.start();
  while (AnxADC->CaptureRunning() && Wall.elapsed() < 20000) QCoreApplication::processEvents();
  for (int I = 0; I < 5; ++I) QCoreApplication::processEvents();

  EXPECT_TRUE(Off);
  EXPECT_TRUE(Gauge);
  EXPECT_TRUE(OptionControls(Option).Photo->isChecked());
  EXPECT_EQ(MainPanel->StatusText(2), "Read Error !!!!!");
  EXPECT_LT(AnxADC->FCount, 65536);
  // An entry the chip description hides reads as off whatever its state.
  for (const char* Name : {"Memu_File", "Menu_Option", "Menu_ReadRAM", "Menu_ReadAdc"}) {
    const QAction* A = MainPanel->findChild<QAction*>(Name);
    ASSERT_NE(A, nullptr) << Name;
    EXPECT_TRUE(A->isEnabled() || !A->isVisible()) << Name;
  }
  EXPECT_FALSE(MainPanel->Gauge1->isVisible());
  EXPECT_FALSE(MainPanel->isVisible());  // closed once the capture had ended
}

}  // namespace
