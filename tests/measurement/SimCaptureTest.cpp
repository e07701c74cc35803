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
#include <cmath>

#include "links/ChipTables.h"
#include "links/LinkHooks.h"
#include "links/RegFields.h"
#include "links/TLu_UP.h"
#include "links/UsbLink.h"
#include "measurement/EnobChart.h"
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
    W->NPointIndex->setCurrentIndex(PointsIndex);
    W->NPointIndexChange();
    W->TXScale->setCurrentIndex(ScaleIndex);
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
  EXPECT_EQ(W->TXENOB->text(), QString::asprintf("%.2f", Board.Enob));
  EXPECT_EQ(W->TXNrms->text(), QString::asprintf("%.2f", Board.RmsNv));
  EXPECT_EQ(W->TXOffset->text(), QString::asprintf("%.2f", Board.AdcMean));
  // The board is left as it was found: ADC closed, streaming off.
  EXPECT_FALSE(Fw().AdcOpen());
  EXPECT_EQ(Fw().StreamMode(), 0);
}

TEST_F(SimCaptureTest, TemperatureChannelUsesTheFixedFullScale) {
  Fw().SetTemperature(3000.4, 25);
  W->ChTemper->setChecked(true);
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

}  // namespace
