// Whole measurements on the simulated board: the figures of seeded Gaussian noise against
// an independent long-double computation from the samples the board drew.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QTimer>
#include <qcustomplot.h>
#include <QLabel>
#include <algorithm>
#include <array>
#include <cmath>
#include <ostream>
#include <string>

#include "links/ChipTables.h"
#include "links/LinkHooks.h"
#include "links/RegFields.h"
#include "links/SettingsRecord.h"
#include "links/TLu_UP.h"
#include "links/UsbLink.h"
#include "measurement/EnobChart.h"
#include "measurement/EnobCsv.h"
#include "measurement/TAnxADC.h"
#include "tests/common/TestSupport.h"
#include "tests/measurement/EnobFixtures.h"

namespace {

struct Expected {
  long double Mean = 0, Sigma = 0, Enob = 0, NoiseFree = 0, Vppc = 0;
};

// What the figures must be for the raw samples R at N bits (factor 256 for temperature).
Expected FiguresOf(const std::vector<int32_t>& R, int N, int Factor) {
  const int32_t D = 1 << (24 - N);
  Expected E;
  long double Sum = 0;
  for (int32_t V : R) Sum += static_cast<long double>(Factor) * (V / D);
  E.Mean = Sum / R.size();
  long double Acc = 0;
  for (int32_t V : R) {
    const long double X = static_cast<long double>(Factor) * (V / D) - E.Mean;
    Acc += X * X;
  }
  E.Sigma = std::sqrt(Acc / R.size());
  E.Enob = E.Sigma == 0 ? N : N - std::log2(E.Sigma);
  const auto [Lo, Hi] = std::minmax_element(R.begin(), R.end());
  E.Vppc = std::fabs(NearestEvenL(static_cast<long double>(Factor) * *Hi / D) -
                     NearestEvenL(static_cast<long double>(Factor) * *Lo / D));
  if (E.Vppc == 0) E.Vppc = 1;
  E.NoiseFree = E.Sigma == 0 ? N : N - std::log2(E.Vppc);
  return E;
}

class SimCaptureTest : public SimEnobTest {
 protected:
  void SetUp() override {
    SimEnobTest::SetUp();
    Fw().SetSeed(2957);
  }
  void Choose(int PointsIndex, int ScaleIndex) {
    Controls->NPointIndex->setCurrentIndex(PointsIndex);
    W->NPointIndexChange();
    Controls->TXScale->setCurrentIndex(ScaleIndex);
    W->TXScaleChange();
  }
  // The samples the capture accepted: what the board drew, past the discards.
  std::vector<int32_t> Accepted(const std::vector<int32_t>& History, int Discard) {
    return {History.begin() + Discard, History.begin() + Discard + W->FCount};
  }
};

TEST_F(SimCaptureTest, BridgeNoiseFiguresMatchAnIndependentComputation) {
  Fw().SetAdc(100000.3, 3000);
  Choose(9, 8);  // 16,384 samples at 16 bits
  W->CatchACDCOM("2.5");
  ASSERT_EQ(Status2, "Read Compelete");
  ASSERT_GE(W->FCount, 16384);
  for (int I = 0; I < 5; ++I) EXPECT_EQ(AdcRaw[I], Fw().AdcHistory()[13 + I]);

  const Expected E = FiguresOf(Accepted(Fw().AdcHistory(), 13), 16, 1);
  const long double Fs = 32768.0L * 64;  // 2^(N−1) × G, G = 8 × 4 × 2
  EXPECT_NEAR(Board.AdcMean, E.Mean, 1e-9);
  EXPECT_NEAR(Board.RmsCount, E.Sigma, 1e-9);
  EXPECT_NEAR(Board.Enob, E.Enob, 1e-9);
  EXPECT_EQ(Board.VppCount, E.Vppc);
  EXPECT_NEAR(Board.NoiseFree, E.NoiseFree, 1e-9);
  EXPECT_NEAR(Board.RmsNv, 2.5e9L * E.Sigma / Fs, 1e-6);
  EXPECT_NEAR(Board.VppNv, 2.5e9L * E.Vppc / Fs, 1e-6);
  // The noise is what the board was told: sigma 3000 raw is 3000/256 at 16 bits.
  EXPECT_NEAR(Board.RmsCount, 3000.0 / 256, 0.3);
  EXPECT_EQ(Controls->TXENOB->text(), QString::asprintf("%.2f", Board.Enob));
  EXPECT_EQ(Controls->TXNrms->text(), QString::asprintf("%.2f", Board.RmsNv));
  EXPECT_EQ(Controls->TXOffset->text(), QString::asprintf("%.2f", Board.AdcMean));
  // The board is left as it was found: ADC closed, streaming off.
  EXPECT_FALSE(Fw().AdcOpen());
  EXPECT_EQ(Fw().StreamMode(), 0);
}

TEST_F(SimCaptureTest, TemperatureChannelUsesTheFixedFullScale) {
  Fw().SetTemperature(3000.4, 25);
  Controls->ChTemper->setChecked(true);
  Choose(3, 16);  // 256 samples at 24 bits
  W->CatchACDCOM("1.2");
  ASSERT_EQ(Status2, "Read Compelete");
  const Expected E = FiguresOf(Accepted(Fw().TemperatureHistory(), 13), 24, 256);
  EXPECT_NEAR(Board.AdcMean, E.Mean / 256, 1e-9);
  EXPECT_NEAR(Board.RmsCount, E.Sigma / 256, 1e-9);
  EXPECT_NEAR(Board.Enob, E.Enob, 1e-9);
  EXPECT_NEAR(Board.RmsNv, 1.2e9L * E.Sigma / 33554432.0L, 1e-6);
}

TEST_F(SimCaptureTest, SpecialLinkCaptureOfSeededNoise) {
  Board.Interface = LinkSpecial;
  Fw().SetAdc(-5000, 40);
  Fw().Memory[0x3C] = 0x1B;
  Fw().Memory[0x3D] = 0x08;
  Choose(5, 16);  // 1024 samples at 24 bits
  W->CatchACDCOM("1.2");
  ASSERT_EQ(Status2, "Read Compelete");
  EXPECT_EQ(Fw().Memory[0xF0] & 0x02, 0);  // set for the capture, cleared after
  const Expected E = FiguresOf(Accepted(Fw().AdcHistory(), 6), 24, 1);
  EXPECT_NEAR(Board.RmsCount, E.Sigma, 1e-9);
  EXPECT_NEAR(Board.Enob, E.Enob, 1e-9);
  EXPECT_NEAR(Board.RmsNv, 1.2e9L * E.Sigma / (8388608.0L * 32), 1e-6);
}

// The registers a capture reads for its gain are shown as the chip holds them, values loaded
// from a file there among them: from then on they are the chip's, so a board back at power-on
// is read again before the next write carries one of them.
TEST_F(SimCaptureTest, TheRegistersReadForTheGainAreTheChipsFromThenOn) {
  board_->ResetsOnReplug = true;
  for (bool TwoChannel : {false, true}) {
    SCOPED_TRACE(TwoChannel ? "two-channel capture" : "capture");
    Fw().SetRegister(0, 0x12);
    Fw().SetRegister(1, 0x0113);
    for (int A = 0; A < 3; ++A) Up->UpdateImageAndViews(A, 0x33);  // "Load RAM Data"
    Choose(3, 16);
    if (TwoChannel)
      W->CatchACDCOMSH("2.5");
    else
      W->CatchACDCOM("2.5");
    ASSERT_EQ(Status2, "Read Compelete");
    EXPECT_EQ(GetImageByte(2), 0x01);

    board_->Unplug();
    board_->Replug();
    Up->CheckUsbLink();
    Up->WriteRegister(1, 0x77);
    EXPECT_EQ(Fw().Register(1), 0x0077u) << "the write carried a byte the chip no longer held";
    EXPECT_EQ(GetImageByte(2), 0x00);
  }
}

// A link check in the middle of a capture reads again the bytes the chip refused before; its
// register reads close the ADC after them, and a part that needs it open would bring no more
// conversions: the ADC is left open as the capture had it.
TEST_F(SimCaptureTest, ALinkCheckThatReadsAgainDuringACaptureLeavesTheAdcOpen) {
  Fw().RequireOpen = true;
  Fw().SetAdc(1000, 3);
  Controls->FastRead->setChecked(false);  // one conversion per poll
  Choose(3, 16);
  Fw().RefuseReads = 1;
  Up->WriteRegister(1, 0x13);  // not read back: register 1 is read again at the next check
  QObject Ctx;
  bool Checked = false;
  QObject::connect(&W->Capture(), &PolledCapture::Progress, &Ctx, [&] {
    if (Checked || W->FCount < 50) return;
    Checked = true;
    bus.ClearTranscript();
    LinkTick = 2999;
    Up->Timer1Timer();
    ASSERT_FALSE(bus.Written().empty());
  });
  W->CatchACDCOM("2.5");
  ASSERT_TRUE(Checked);
  EXPECT_EQ(Status2, "Read Compelete");
  EXPECT_EQ(W->FCount, 256);
}

TEST_F(SimCaptureTest, ChartAfterTwoCapturesShowsOnlyTheSecond) {
  W->resize(1127, 498);
  W->show();
  W->ShowChartClick();  // the chart is on screen
  QCPGraph* Series = W->Chart().Series1();
  auto Values = [&] {
    std::vector<double> V;
    for (auto It = Series->data()->constBegin(); It != Series->data()->constEnd(); ++It) V.push_back(It->value);
    return V;
  };

  // A: large 24-bit codes (seven digits), 256 samples.
  Fw().SetAdc(1234567, 1);
  Choose(3, 16);
  W->CatchACDCOM("1.2");
  ASSERT_EQ(Status2, "Read Compelete");
  EXPECT_EQ(Values().size(), size_t(W->FCount));  // drawn at the capture's end
  // The value axis reads the codes in fixed notation, each label its tick exactly (no
  // "1.23457·10⁶" for every tick): whole codes, and decimals where the ticks fall between.
  auto ExpectFixedLabels = [&](bool Whole) {
    W->Chart().replot(QCustomPlot::rpImmediateRefresh);
    const QVector<double> Ticks = W->Chart().yAxis->tickVector();
    const QVector<QString> Labels = W->Chart().yAxis->tickVectorLabels();
    ASSERT_GE(Ticks.size(), 2);
    for (int I = 0; I < Ticks.size(); ++I) {
      SCOPED_TRACE(Labels[I].toStdString() + " at " + std::to_string(Ticks[I]));
      EXPECT_FALSE(Labels[I].contains(u'e') || Labels[I].contains(QChar(0x00B7)));
      EXPECT_EQ(Labels[I].contains(u'.'), !Whole);
      EXPECT_NEAR(Labels[I].toDouble(), Ticks[I], 1e-6);
      EXPECT_GT(Ticks[I], 1234500);
    }
  };
  ExpectFixedLabels(true);
  const double Adjacent[2] = {1234567, 1234568};
  W->Chart().Draw(2, 1, Adjacent, 1, false);
  ExpectFixedLabels(false);

  // B: smaller values and more samples, redrawn live once it has more than A had.
  const size_t Before = Fw().AdcHistory().size();
  Fw().SetAdc(1000, 3);
  Choose(5, 16);
  bool LiveChecked = false;
  QTimer Live;
  QObject::connect(&Live, &QTimer::timeout, [&] {
    if (LiveChecked || !W->CaptureRunning() || W->FCount < 400) return;
    W->LiveChartRedraw();
    const std::vector<double> V = Values();
    LiveChecked = true;
    EXPECT_EQ(V.size(), size_t(W->FCount));
    EXPECT_LT(*std::max_element(V.begin(), V.end()), 2000);
  });
  Live.start(0);
  W->CatchACDCOM("1.2");
  ASSERT_TRUE(LiveChecked);
  ASSERT_EQ(Status2, "Read Compelete");
  const std::vector<double> V = Values();
  ASSERT_EQ(V.size(), size_t(W->FCount));
  for (size_t I = 0; I < V.size(); ++I) ASSERT_EQ(V[I], Fw().AdcHistory()[Before + 13 + I]) << I;
}

// ---- failed transfers after the last sample, and a board that brings none ---------------------

// One kind of measurement on the simulated board.
struct MeasureKind {
  const char* Name;
  bool Special, TwoChannel, Continuous;
};

void PrintTo(const MeasureKind& K, std::ostream* Os) { *Os << K.Name; }

// The fourteen result fields of the board record.
std::array<double, 14> RecordFields() {
  return {Board.AdcMean,  Board.VppNv,    Board.RmsNv,        Board.Enob,         Board.VppCount,
          Board.RmsCount, Board.NoiseFree, Board.TempMean,    Board.TempVppNv,    Board.TempRmsNv,
          Board.TempEnob, Board.TempVppCount, Board.TempRmsCount, Board.TempNoiseFree};
}

void SetRecordFields(double V) {
  for (double* F : {&Board.AdcMean, &Board.VppNv, &Board.RmsNv, &Board.Enob, &Board.VppCount, &Board.RmsCount,
                    &Board.NoiseFree, &Board.TempMean, &Board.TempVppNv, &Board.TempRmsNv, &Board.TempEnob,
                    &Board.TempVppCount, &Board.TempRmsCount, &Board.TempNoiseFree})
    *F = V;
}

class SimMeasureTest : public SimCaptureTest {
 protected:
  static constexpr uint8_t Untouched = 0xEE;  // image bytes 0..2 before each measurement
  static constexpr double Stale = 99;         // result fields before each measurement

  void Prepare(const MeasureKind& K) {
    kind_ = K;
    Up->Timer1->stop();  // no link check between the transfers counted here
    Fw().SetAdc(1000.3, 30);
    Fw().SetRegister(0, 0x12);
    if (K.Special) {
      Board.Interface = LinkSpecial;
      Fw().Memory[0x3C] = 0x1B;
      Fw().Memory[0x3D] = 0x08;
    }
    Controls->FastRead->setChecked(K.Continuous);
    Choose(3, 16);  // 256 samples at 24 bits
  }
  PolledCapture& Capture() {
    return kind_.TwoChannel ? static_cast<PolledCapture&>(W->TwoChannel()) : W->Capture();
  }
  QStringList Panels() const {
    QStringList P;
    const EnobControls& C = *Controls;
    for (const QLabel* L : {C.TXENOB, C.TXNFREE, C.TXOffset, C.TXVPP, C.TXNrms, C.TXVRMS}) P << L->text();
    return P;
  }
  // Runs one measurement (reconnecting a board that a fault left closed); FailAt > 0 fails
  // that transfer of it.
  struct Outcome {
    bool FinishedOk = false;
    QString Status;
    size_t Transfers = 0, LastSampleAt = 0;  // transfers in all, and up to the last sample
    bool FaultHit = false;
  };
  Outcome Measure(int FailAt) {
    Outcome O;
    if (!Board.Usb.Connected) {
      uint8_t St = 0;
      EXPECT_TRUE(UsbConnect(Board.Usb, St));
    }
    Fw().SetSeed(2957);
    for (int A = 0; A < 3; ++A) SetImageByte(A, Untouched);
    SetRecordFields(Stale);
    Status2.clear();
    bus.ClearTranscript();
    if (FailAt > 0) board_->FailTransfer(FailAt);
    QObject Ctx;
    QObject::connect(&Capture(), &PolledCapture::Progress, &Ctx, [&] {
      if (W->FCount >= W->FTarget && O.LastSampleAt == 0) O.LastSampleAt = bus.Transcript().size();
    });
    QObject::connect(&Capture(), &PolledCapture::Finished, &Ctx, [&O](bool Ok) { O.FinishedOk = Ok; });
    if (kind_.TwoChannel)
      W->CatchACDCOMSH("2.5");
    else
      W->CatchACDCOM("2.5");
    O.Status = Status2;
    O.Transfers = bus.Transcript().size();
    for (const SimExchange& E : bus.Transcript()) O.FaultHit = O.FaultHit || !E.Ok;
    return O;
  }

  MeasureKind kind_{};
};

class FailedTransferAfterTheLastSample : public SimMeasureTest, public ::testing::WithParamInterface<MeasureKind> {};

// Whichever transfer fails between the last sample and the last gain read (the end steps,
// the bit of F0, either register read of either gain read, their open and close), the
// measurement is a failed one: no figure, and no image byte the chip did not send.
TEST_P(FailedTransferAfterTheLastSample, FailsTheMeasurementAndKeepsTheImageTrue) {
  Prepare(GetParam());
  const bool Bridge = !GetParam().Special;
  const std::array<uint8_t, 3> Chip{0x12, 0x13, 0x01};  // registers 0 and 1 as the image holds them

  const Outcome Good = Measure(0);
  ASSERT_TRUE(Good.FinishedOk);
  ASSERT_EQ(Good.Status, "Read Compelete");
  ASSERT_GT(Good.LastSampleAt, 0u);
  ASSERT_GT(Good.Transfers, Good.LastSampleAt);
  const std::array<double, 14> Figures = RecordFields();
  EXPECT_NE(Figures[2], Stale);
  EXPECT_NE(Figures[2], 0);
  if (Bridge) {
    for (int A = 0; A < 3; ++A) EXPECT_EQ(GetImageByte(A), Chip[A]) << A;
  }

  for (size_t N = Good.LastSampleAt + 1; N <= Good.Transfers; ++N) {
    SCOPED_TRACE("transfer " + std::to_string(N) + " of " + std::to_string(Good.Transfers));
    const Outcome O = Measure(static_cast<int>(N));
    ASSERT_TRUE(O.FaultHit);
    EXPECT_FALSE(O.FinishedOk);  // what a sweep step takes
    EXPECT_EQ(O.Status, "Read Error !!!!!");
    const std::array<double, 14> R = RecordFields();
    for (size_t F = 0; F < R.size(); ++F)
      EXPECT_EQ(R[F], F < 7 || GetParam().TwoChannel ? 0 : Stale) << "field " << F;
    EXPECT_EQ(Panels(), QStringList(6, QString()));
    for (int A = 0; A < 3; ++A) {
      const uint8_t B = GetImageByte(A);
      EXPECT_TRUE(B == Untouched || (Bridge && B == Chip[A])) << "image byte " << A << " = " << int(B);
    }
  }

  // The link is back: the same measurement gives the same figures again.
  EXPECT_TRUE(Measure(0).FinishedOk);
  EXPECT_EQ(RecordFields(), Figures);
}

INSTANTIATE_TEST_SUITE_P(Kinds, FailedTransferAfterTheLastSample,
                         ::testing::Values(MeasureKind{"BridgeStream", false, false, true},
                                           MeasureKind{"BridgeConversions", false, false, false},
                                           MeasureKind{"Special", true, false, true},
                                           MeasureKind{"TwoChannel", false, true, true}),
                         [](const auto& Info) { return std::string(Info.param.Name); });

class FailedReAveraging : public SimMeasureTest, public ::testing::WithParamInterface<MeasureKind> {
 protected:
  // "Avr. Times" item Index, chosen as a person does.
  void Choose(int Index) {
    Controls->CMAVR->setCurrentIndex(Index);
    W->CMAVRChange();
  }
  QByteArray Csv() { return BuildEnobCsv(W->Grid(), W->FCount, Board); }
};

// Whichever transfer of the re-averaging's gain read fails, the status says "Read Error !!!!!"
// and "Avr. Times" goes back to the averaging whose figures the panels, the board record and
// a CSV saved next still carry.
TEST_P(FailedReAveraging, PutsTheListBackToTheAveragingOnShow) {
  Prepare(GetParam());
  ASSERT_TRUE(Measure(0).FinishedOk);
  Choose(2);  // 4
  const QStringList Shown = Panels();
  const std::array<double, 14> Kept = RecordFields();
  const QByteArray File = Csv();
  const int32_t Drawn = W->FLastCount;
  ASSERT_EQ(Drawn, 64);

  // The transfers of a good one.
  bus.ClearTranscript();
  Choose(3);  // 8
  const size_t Transfers = bus.Transcript().size();
  ASSERT_GT(Transfers, 0u);
  ASSERT_NE(Panels(), Shown);
  Choose(2);
  ASSERT_EQ(Panels(), Shown);

  for (size_t N = 1; N <= Transfers; ++N) {
    SCOPED_TRACE("transfer " + std::to_string(N) + " of " + std::to_string(Transfers));
    if (!Board.Usb.Connected) {
      uint8_t St = 0;
      ASSERT_TRUE(UsbConnect(Board.Usb, St));
    }
    Status2.clear();
    board_->FailTransfer(static_cast<int>(N));
    Choose(3);
    EXPECT_EQ(Status2.toStdString(), "Read Error !!!!!");
    EXPECT_EQ(Controls->CMAVR->currentText().toStdString(), "4");
    EXPECT_EQ(Panels(), Shown);
    EXPECT_EQ(RecordFields(), Kept);
    EXPECT_EQ(Csv(), File);
    EXPECT_EQ(W->FLastCount, Drawn);
  }
}

// After a new capture the figures on show are its own, in groups of 1, whatever the list
// still says; a settings file read meanwhile selects an item but averages nothing. A
// failed choice puts the list back to the averaging of the figures on show.
TEST_P(FailedReAveraging, PutsTheListBackToTheFiguresOwnAveragingAfterACaptureOrASettingsRead) {
  Prepare(GetParam());
  ASSERT_TRUE(Measure(0).FinishedOk);
  Choose(3);  // 8: works
  ASSERT_EQ(W->FLastCount, 32);

  // A new capture: the list still says 8 over figures of groups of 1.
  ASSERT_TRUE(Measure(0).FinishedOk);
  ASSERT_EQ(Controls->CMAVR->currentText().toStdString(), "8");
  const QStringList Captured = Panels();
  const std::array<double, 14> Kept = RecordFields();
  board_->FailTransfer(1);
  Choose(4);  // 16: its gain read fails
  EXPECT_EQ(Status2.toStdString(), "Read Error !!!!!");
  EXPECT_EQ(Controls->CMAVR->currentText().toStdString(), "1");
  EXPECT_EQ(Panels(), Captured);
  EXPECT_EQ(RecordFields(), Kept);
  if (!Board.Usb.Connected) {
    uint8_t St = 0;
    ASSERT_TRUE(UsbConnect(Board.Usb, St));
  }

  // Averaged by 8, then the settings file selects 2: the figures stay those of 8.
  Choose(3);
  ASSERT_EQ(Controls->CMAVR->currentText().toStdString(), "8");
  const QStringList Averaged = Panels();
  SettingsRecord R;
  W->CollectSettings(R);
  R.Groups = 13;
  R.CMAVR = 1;
  W->ApplySettings(R);
  ASSERT_EQ(Controls->CMAVR->currentText().toStdString(), "2");
  ASSERT_EQ(Panels(), Averaged);
  board_->FailTransfer(1);
  Choose(4);
  EXPECT_EQ(Status2.toStdString(), "Read Error !!!!!");
  EXPECT_EQ(Controls->CMAVR->currentText().toStdString(), "8");
  EXPECT_EQ(Panels(), Averaged);
}

// A capture stopped before 32 samples: "32" averages nothing (not one whole group), so the
// samples on show stay the capture's own, and a failed choice after it puts the list back to
// "1", not to "32".
TEST_P(FailedReAveraging, AfterAChoiceThatAveragedNothingPutsTheListBackToTheCapturesOwn) {
  Prepare(GetParam());
  QObject Ctx;
  QObject::connect(&W->Capture(), &PolledCapture::Progress, &Ctx, [this] {
    if (W->FCount > 0) W->StopCapture();
  });
  ASSERT_FALSE(Measure(0).FinishedOk);
  ASSERT_GT(W->FCount, 0);
  ASSERT_LT(W->FCount, 32);
  const QByteArray Stopped = Csv();
  Choose(5);  // 32
  ASSERT_EQ(Csv(), Stopped);

  board_->FailTransfer(1);
  Choose(0);  // 1: its gain read fails
  EXPECT_EQ(Status2.toStdString(), "Read Error !!!!!");
  EXPECT_EQ(Controls->CMAVR->currentText().toStdString(), "1");
  EXPECT_EQ(Csv(), Stopped);
}

INSTANTIATE_TEST_SUITE_P(Kinds, FailedReAveraging,
                         ::testing::Values(MeasureKind{"Bridge", false, false, true},
                                           MeasureKind{"Special", true, false, true}),
                         [](const auto& Info) { return std::string(Info.param.Name); });

// A board that brings no sample: each transfer takes 20 ms, and the capture ends as failed
// once NoSampleLimitMs have passed without one, leaving the board closed and not streaming.
struct StarvedCase {
  MeasureKind Kind;
  void (*Starve)(BridgeFirmware& F);
  double OverMs;  // what the poll that finds the bound passed and the end steps may add
};

void PrintTo(const StarvedCase& C, std::ostream* Os) { *Os << C.Kind.Name; }

class ABoardThatBringsNoSample : public SimMeasureTest, public ::testing::WithParamInterface<StarvedCase> {};

TEST_P(ABoardThatBringsNoSample, EndsTheCaptureAsFailed) {
  Prepare(GetParam().Kind);
  GetParam().Starve(Fw());
  bus.SetLatencyUs(20'000);
  const Outcome O = Measure(0);  // returns: a sweep step goes on
  EXPECT_FALSE(O.FinishedOk);
  EXPECT_EQ(O.Status, "Read Error !!!!!");
  EXPECT_EQ(W->FCount, 0);
  EXPECT_FALSE(W->CaptureRunning());
  EXPECT_GT(W->FElapsed, NoSampleLimitMs);
  EXPECT_LT(W->FElapsed, NoSampleLimitMs + GetParam().OverMs);
  EXPECT_EQ(RecordFields()[0], 0);
  EXPECT_EQ(Panels(), QStringList(6, QString()));
  EXPECT_FALSE(Fw().AdcOpen());
  EXPECT_EQ(Fw().StreamMode(), 0);
  EXPECT_EQ(Fw().Memory[0xF0] & 0x02, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, ABoardThatBringsNoSample,
    ::testing::Values(
        StarvedCase{{"BridgeStreamOfNothing", false, false, true}, [](BridgeFirmware& F) { F.StreamBatch = 0; }, 300},
        StarvedCase{{"BridgeConversionNeverReady", false, false, false},
                    [](BridgeFirmware& F) { F.NotReadyPolls = 1 << 30; }, 1300},
        StarvedCase{{"SpecialNothingReady", true, false, true}, [](BridgeFirmware& F) { F.SpecialBatch = 0; }, 300},
        StarvedCase{{"TwoChannelStreamOfNothing", false, true, true}, [](BridgeFirmware& F) { F.StreamBatch = 0; },
                    300},
        StarvedCase{{"TwoChannelCountOfOne", false, true, true},
                    [](BridgeFirmware& F) { F.ForcedStreamCount = 1; }, 300}),
    [](const auto& Info) { return std::string(Info.param.Kind.Name); });

}  // namespace
