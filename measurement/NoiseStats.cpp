/*
 * Pure arithmetic behind the ENOB window's noise figures. SpreadOf and ReCalFigures reduce samples
 * to mean, RMS, sigma and extremes. PeakToPeakCount and FullScale turn those into counts and a
 * full-scale reference. FiguresFrom derives ENOB, noise-free bits and nV values, and StoreResults
 * copies them into the board record. The gain helpers decode register fields into the gain that
 * FullScale multiplies by.
 */
#include "measurement/NoiseStats.h"

#include <QLocale>
#include <algorithm>
#include <cmath>

#include "links/Board.h"

double NearestEven(double X) {
  const double F = std::floor(X);
  const double D = X - F;
  if (D > 0.5) return F + 1;
  if (D < 0.5) return F;
  // An exact half picks whichever of F and F + 1 is even: X = 3.5 gives F = 3, which is odd, so
  // the result is 4.
  return std::fmod(F, 2.0) == 0 ? F : F + 1;
}

double ParseVref(const QString& Text) {
  bool Ok = false;
  // Parsed with the C locale, so the decimal point is "." whatever the system settings.
  const double V = QLocale::c().toDouble(Text.trimmed(), &Ok);
  if (!Ok || V == 0 || !std::isfinite(V)) return 1.2;
  return V;
}

double FullScale(int Bits, double Gain, bool Temperature) {
  if (Temperature) return 33554432.0;
  return std::ldexp(1.0, Bits - 1) * Gain;
}

double PeakToPeakCount(double RawMin, double RawMax, int32_t Divisor, bool Temperature) {
  const double D = Divisor > 0 ? Divisor : 1;
  const double K = Temperature ? 256.0 : 1.0;
  const double V = std::fabs(NearestEven(K * RawMax / D) - NearestEven(K * RawMin / D));
  return V == 0 ? 1 : V;
}

NoiseFigures FiguresFrom(double Mean, double Vrms, double Sigma, double VppCount, int Bits,
                         double Vref, double Gain, bool Temperature) {
  NoiseFigures F;
  F.Mean = Mean;
  F.Vrms = Vrms;
  F.Sigma = Sigma;
  F.VppCount = VppCount;
  // A sigma of 0 would make log2 infinite, so both bit figures fall back to Bits. Example: Bits 24
  // and Sigma 4 give an ENOB of 22.
  F.Enob = Sigma == 0 ? Bits : Bits - std::log2(Sigma);
  F.NoiseFree = Sigma == 0 ? Bits : Bits - std::log2(VppCount);
  const double Fs = FullScale(Bits, Gain, Temperature);
  if (Fs != 0) {
    F.RmsNv = Vref * 1e9 * Sigma / Fs;
    F.VppNv = Vref * 1e9 * VppCount / Fs;
  }
  return F;
}

void StoreResults(STND& Record, const NoiseFigures& F, bool Temperature) {
  const double K = Temperature ? 256.0 : 1.0;
  Record.AdcMean = F.Mean / K;
  Record.VppNv = F.VppNv;
  Record.RmsNv = F.RmsNv;
  Record.Enob = F.Enob;
  Record.VppCount = F.VppCount / K;
  Record.RmsCount = F.Sigma / K;
  Record.NoiseFree = F.NoiseFree;
}

SampleSpread SpreadOf(const int32_t* Scaled, const double* Raw, size_t Count, double Mean, int Factor) {
  SampleSpread S;
  if (Count == 0) return S;
  double Acc = 0;
  double Lo = Raw[0], Hi = Raw[0];
  for (size_t I = 0; I < Count; ++I) {
    // Deviations use the scaled samples times Factor, while the extremes track the raw values.
    const double D = static_cast<double>(Scaled[I]) * Factor - Mean;
    Acc += D * D;
    Lo = std::min(Lo, Raw[I]);
    Hi = std::max(Hi, Raw[I]);
  }
  S.Sigma = std::sqrt(Acc / static_cast<double>(Count));
  S.RawMin = Lo;
  S.RawMax = Hi;
  return S;
}

double SpecialGain(uint8_t G, uint8_t H) {
  static constexpr double Pga[8] = {0.25, 0.5, 1, 2, 4, 8, 16, 16};
  static constexpr double Adc[4] = {1, 2, 4, 8};
  // Bits 0–2 of G pick the PGA factor and bits 3–4 the ADC factor; bit 3 of H doubles the product.
  // G = 0x0B gives 2 × 2 = 4.
  const double Gain = Pga[G & 7] * Adc[(G >> 3) & 3];
  return (H & 0x08) ? 2 * Gain : Gain;
}

double BridgeGain(uint8_t Pga, uint8_t Adgn, uint8_t Frb, const std::array<uint8_t, 8>& PgaTable,
                  const std::array<uint8_t, 4>& AdTable) {
  const int Product = PgaTable[Pga % PgaTable.size()] * AdTable[Adgn % AdTable.size()];
  return Frb != 0 ? 2.0 * Product : Product;
}

int GroupSizeForIndex(int Index) { return Index >= 0 && Index <= 5 ? 1 << Index : 1; }

ReCalResult ReCalFigures(const double* Raw, size_t Count, int A, int32_t Divisor, int Bits,
                         double Vref, double Gain) {
  ReCalResult R;
  if (A < 1) A = 1;
  const size_t M = Count / static_cast<size_t>(A);
  if (M == 0) return R;
  const double D = Divisor > 0 ? Divisor : 1;
  R.Averages.resize(M);
  double Sum = 0, SumSq = 0;
  double Lo = 0, Hi = 0;
  for (size_t G = 0; G < M; ++G) {
    double S = 0;
    for (int J = 0; J < A; ++J) S += Raw[G * A + J];
    const double Avg = S / A;
    R.Averages[G] = Avg;
    Sum += Avg;
    // SumSq is taken on Avg / D, while Sum stays in raw units and is divided by D once for the
    // mean.
    SumSq += (Avg / D) * (Avg / D);
    // Lo and Hi start at the first group average rather than at 0.
    Lo = G == 0 ? Avg : std::min(Lo, Avg);
    Hi = G == 0 ? Avg : std::max(Hi, Avg);
  }
  const double Mean = Sum / D / static_cast<double>(M);
  const double Rms = std::sqrt(SumSq / static_cast<double>(M));
  double Acc = 0;
  for (double Avg : R.Averages) Acc += (Avg / D - Mean) * (Avg / D - Mean);
  const double Sigma = std::sqrt(Acc / static_cast<double>(M));
  R.Figures = FiguresFrom(Mean, Rms, Sigma, PeakToPeakCount(Lo, Hi, Divisor, false), Bits, Vref,
                          Gain, false);
  int32_t P = 1;
  while (static_cast<size_t>(P) * 2 <= M) P *= 2;
  R.LastCount = P;
  return R;
}
