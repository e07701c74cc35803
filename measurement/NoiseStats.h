#pragma once
// The noise figures of one capture: mean, RMS and peak-to-peak noise in counts and nV,
// ENOB and noise-free bits, and the analog gain they are referred to. Pure functions.

#include <QString>
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

struct STND;

// Nearest integer, a half going to the even neighbour (2.5 → 2, 3.5 → 4, −2.5 → −2).
double NearestEven(double X);

// The reference voltage of a text in volts; 0 or a text that is not a number gives 1.2.
double ParseVref(const QString& Text);

// The full-scale count: 2^25 for the temperature channel, else 2^(N − 1) × G.
double FullScale(int Bits, double Gain, bool Temperature);

// Peak-to-peak count from the raw extremes: |nearest(max/d) − nearest(min/d)| (×256 on the
// temperature channel), raised to 1 when 0.
double PeakToPeakCount(double RawMin, double RawMax, int32_t Divisor, bool Temperature);

struct NoiseFigures {
  double Mean = 0;       // m, as the panel "Average" shows it
  double Vrms = 0;       // RMS of x
  double Sigma = 0;      // RMS noise in counts
  double Enob = 0;
  double RmsNv = 0;
  double VppCount = 0;
  double NoiseFree = 0;
  double VppNv = 0;
};

// ENOB, nV and noise-free figures from m, RMS, sigma and the peak-to-peak count.
// A full scale of 0 (no gain known) gives 0 nV rather than a division by zero.
NoiseFigures FiguresFrom(double Mean, double Vrms, double Sigma, double VppCount, int Bits,
                         double Vref, double Gain, bool Temperature);

// Stores the seven results in the board record; the temperature channel's mean and counts
// are divided by 256 there.
void StoreResults(STND& Record, const NoiseFigures& F, bool Temperature);

struct SampleSpread {
  double Sigma = 0;
  double RawMin = 0;
  double RawMax = 0;
};

// One pass: sigma of x = Factor × s around Mean, and the extremes of the raw values.
// Count 0 gives zeros.
SampleSpread SpreadOf(const int32_t* Scaled, const double* Raw, size_t Count, double Mean, int Factor);

// Analog gain on the Special link from chip bytes 0x3C (g) and 0x3D (h).
double SpecialGain(uint8_t G, uint8_t H);
// Analog gain on the bridge link from the PGA, ADGN and FRB field values. The indexes are
// taken within the tables whatever width the description gave the fields.
double BridgeGain(uint8_t Pga, uint8_t Adgn, uint8_t Frb, const std::array<uint8_t, 8>& PgaTable,
                  const std::array<uint8_t, 4>& AdTable);

// "Avr. Times" item index 0..5 → group size 1..32; 1 for anything else.
int GroupSizeForIndex(int Index);

struct ReCalResult {
  std::vector<double> Averages;  // avg_g of each complete group
  NoiseFigures Figures;
  int32_t LastCount = 0;         // largest power of two not above the group count
};

// Re-averaging of Count raw values in groups of A. Fewer values than A gives no groups
// (an empty result), never a division by zero.
ReCalResult ReCalFigures(const double* Raw, size_t Count, int A, int32_t Divisor, int Bits,
                         double Vref, double Gain);
