// The figures of one capture and of the re-averaging, and the analog gain.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "links/Board.h"
#include "measurement/NoiseStats.h"

TEST(NoiseStats, NearestHalvesGoToEven) {
  const double Cases[][2] = {{2.5, 2},   {3.5, 4},    {-2.5, -2}, {-3.5, -4}, {0.5, 0}, {-0.5, 0},
                             {3.906, 4}, {-3.906, -4}, {2.4999, 2}, {2.5001, 3}, {7, 7}};
  for (auto& C : Cases) EXPECT_EQ(NearestEven(C[0]), C[1]) << C[0];
}

TEST(NoiseStats, RefVoltText) {
  EXPECT_DOUBLE_EQ(ParseVref("2.5"), 2.5);
  EXPECT_DOUBLE_EQ(ParseVref("0"), 1.2);
  EXPECT_DOUBLE_EQ(ParseVref("abc"), 1.2);
  EXPECT_DOUBLE_EQ(ParseVref(""), 1.2);
  EXPECT_DOUBLE_EQ(ParseVref("2,5"), 1.2);  // "." is the decimal point in any locale
}

TEST(NoiseStats, AllSamplesEqual) {
  const std::vector<int32_t> S(64, 5);
  const std::vector<double> R(64, 5.0 * 256);
  const SampleSpread Sp = SpreadOf(S.data(), R.data(), S.size(), 5.0, 1);
  EXPECT_EQ(Sp.Sigma, 0);
  const double Vppc = PeakToPeakCount(Sp.RawMin, Sp.RawMax, 256, false);
  EXPECT_EQ(Vppc, 1);
  const NoiseFigures F = FiguresFrom(5, 5, Sp.Sigma, Vppc, 16, 1.2, 1, false);
  EXPECT_EQ(F.Enob, 16);
  EXPECT_EQ(F.NoiseFree, 16);
  EXPECT_EQ(F.RmsNv, 0);
}

TEST(NoiseStats, FiguresOfHandWorkedInputs) {
  EXPECT_DOUBLE_EQ(FiguresFrom(0, 0, 2, 1, 16, 1.2, 1, false).Enob, 15);
  // Raw extremes ±1000 with d = 256: 4 − (−4).
  const double Vppc = PeakToPeakCount(-1000, 1000, 256, false);
  EXPECT_EQ(Vppc, 8);
  EXPECT_DOUBLE_EQ(FiguresFrom(0, 0, 1, Vppc, 20, 1.2, 1, false).NoiseFree, 17);
  // Halves to even on both ends: 2.5 → 2 and −2.5 → −2.
  EXPECT_EQ(PeakToPeakCount(-2.5 * 256, 2.5 * 256, 256, false), 4);
  // Temperature: the extremes take the factor 256, the full scale is 2^25 whatever N and G.
  EXPECT_EQ(PeakToPeakCount(-1, 1, 1, true), 512);
  EXPECT_EQ(FullScale(12, 64, true), 33554432.0);
  EXPECT_EQ(FullScale(16, 4, false), 32768.0 * 4);
  // nV: Vref × 1e9 × count / FS.
  const NoiseFigures F = FiguresFrom(0, 0, 3, 12, 16, 2.5, 2, false);
  EXPECT_DOUBLE_EQ(F.RmsNv, 2.5e9 * 3 / 65536);
  EXPECT_DOUBLE_EQ(F.VppNv, 2.5e9 * 12 / 65536);
  // No gain known: no division by zero.
  const NoiseFigures Z = FiguresFrom(0, 0, 3, 12, 16, 2.5, 0, false);
  EXPECT_EQ(Z.RmsNv, 0);
  EXPECT_EQ(Z.VppNv, 0);
}

TEST(NoiseStats, TemperatureResultsInBoard) {
  STND Rec;
  NoiseFigures F;
  F.Mean = 2560;
  F.Sigma = 512;
  F.VppCount = 1024;
  F.Enob = 15;
  StoreResults(Rec, F, true);
  EXPECT_EQ(Rec.AdcMean, 10);
  EXPECT_EQ(Rec.RmsCount, 2);
  EXPECT_EQ(Rec.VppCount, 4);
  EXPECT_EQ(Rec.Enob, 15);
}

TEST(NoiseStats, Gains) {
  EXPECT_EQ(SpecialGain(0x1B, 0x00), 16);
  EXPECT_EQ(SpecialGain(0x1B, 0x08), 32);
  EXPECT_EQ(SpecialGain(2, 0), 1);  // a failed read of 0x3C counts as 2
  const std::array<uint8_t, 8> Pga{1, 2, 4, 8, 16, 32, 64, 128};
  const std::array<uint8_t, 4> Ad{1, 2, 4, 8};
  EXPECT_EQ(BridgeGain(3, 2, 0, Pga, Ad), 32);
  EXPECT_EQ(BridgeGain(3, 2, 1, Pga, Ad), 64);
  // A description that gives the fields 8 bits still indexes inside the tables.
  EXPECT_EQ(BridgeGain(0xFB, 0xFE, 0, Pga, Ad), 32);
}

TEST(NoiseStats, ReAveraging) {
  std::vector<double> Raw(1024);
  for (size_t I = 0; I < Raw.size(); ++I) Raw[I] = (I % 4) * 256.0 - 300;
  const ReCalResult R = ReCalFigures(Raw.data(), Raw.size(), 4, 256, 16, 1.2, 1);
  ASSERT_EQ(R.Averages.size(), 256u);
  EXPECT_EQ(R.LastCount, 256);
  EXPECT_DOUBLE_EQ(R.Averages[0], (-300 - 44 + 212 + 468) / 4.0);
  EXPECT_EQ(R.Figures.Sigma, 0);  // every group has the same mean
  EXPECT_EQ(R.Figures.Enob, 16);

  const ReCalResult P = ReCalFigures(Raw.data(), 100, 4, 256, 16, 1.2, 1);
  EXPECT_EQ(P.Averages.size(), 25u);
  EXPECT_EQ(P.LastCount, 16);  // largest power of two not above 25

  // Two groups averaging 1000 and 1004 (divisor 1, 16 bits): sigma 2, so the noise-free
  // figure comes from the peak-to-peak count 4.
  const double Spread[] = {998, 1002, 999, 1001, 1003, 1005, 1004, 1004};
  const ReCalResult N = ReCalFigures(Spread, 8, 4, 1, 16, 1.2, 1);
  ASSERT_EQ(N.Averages, (std::vector<double>{1000, 1004}));
  EXPECT_DOUBLE_EQ(N.Figures.Mean, 1002);
  EXPECT_DOUBLE_EQ(N.Figures.Sigma, 2);
  EXPECT_DOUBLE_EQ(N.Figures.Enob, 15);
  EXPECT_EQ(N.Figures.VppCount, 4);
  EXPECT_DOUBLE_EQ(N.Figures.NoiseFree, 14);
  EXPECT_DOUBLE_EQ(N.Figures.VppNv, 1.2e9 * 4 / 32768);

  // Fewer samples than one group: nothing, and no division by zero.
  const ReCalResult E = ReCalFigures(Raw.data(), 3, 4, 256, 16, 1.2, 1);
  EXPECT_TRUE(E.Averages.empty());
  EXPECT_EQ(E.LastCount, 0);
}
