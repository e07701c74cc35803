#pragma once
// The ADC-and-temperature capture: the bridge streams pairs (a 24-bit ADC slot, then a
// 16-bit temperature slot) and both channels get their noise figures. Like SampleCapture it
// is a state machine on the event loop: preparation at Start, one poll per turn of a
// zero-interval timer, then the end steps.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>

#include "links/Board.h"
#include "measurement/CaptureData.h"
#include "measurement/NoiseStats.h"
#include "measurement/SampleCapture.h"

// Entry k: the signed raw ADC value and the unsigned raw temperature code (0..65,535) of
// accepted pair k of the last two-channel capture. The sweep's sample file reads them.
extern std::array<double, MaxSamples> AdcChanAdc;
extern std::array<double, MaxSamples> AdcChanTemp;

// The capture's own accumulators, beside the single-channel ones.
struct TwoChannelFields {
  double FSumAdc = 0;       // sum of the ADC values; after a completed capture their mean
  long double FSumSqAdc = 0;  // sum of their squares; afterwards the root of their mean
  double FSumTemp = 0;      // sum of 256 × temperature; afterwards its mean
};

// One pair of a stream answer.
struct ChannelPair {
  int32_t Adc = 0;
  int32_t Temp = 0;
};

// The pairs of a 64-byte stream answer in LinkBuffer layout (count byte n, then n slots of
// 3 bytes). Of a count beyond the 21 slots the answer can hold, the slots that fit are
// taken; an odd last slot is left. Returns the number of pairs written to Out.
int DecodePairs(const uint8_t* Answer, ChannelPair* Out);

// What the two channels give over Count pairs.
struct TwoChannelFigures {
  NoiseFigures Adc;   // mean and sigma in raw counts, peak-to-peak on scaled extremes
  NoiseFigures Temp;  // over T = 256 × code, against 24 bits and a full scale of 2^25
};

// The figures of Count pairs at Bits (0 counts as 1), scale divisor Divisor, reference
// Vref; GainRms and GainVpp are the two gain reads. Count 0 gives the figures of an empty run.
TwoChannelFigures TwoChannelFiguresOf(const double* Adc, const double* Temp, size_t Count, int Bits,
                                      int32_t Divisor, double Vref, double GainRms, double GainVpp);

// Writes all fourteen results into the board record.
void StoreTwoChannelResults(STND& Record, const TwoChannelFigures& F);
// The results of a stopped or failed capture: zeros in the fields that kind of capture
// writes (the first seven for one channel, all fourteen for two).
void StoreFailedResults(STND& Record, bool TwoChannel);

class TwoChannelCapture final : public PolledCapture {
  Q_OBJECT
 public:
  static constexpr int PairDiscard = 9;
  static constexpr uint8_t StreamModeCh0 = 7;  // ADC input pair 0 with temperature
  static constexpr uint8_t StreamModeCh1 = 8;  // ADC input pair 1 with temperature

  // The link is the one the single-channel capture uses (tests script both at once).
  TwoChannelCapture(CaptureFields& Fields, TwoChannelFields& Sums, CaptureSink& Sink,
                    SampleCapture& Single, QObject* Parent = nullptr);
  ~TwoChannelCapture() override;

  // Checks the optocoupler box before the bridge frames are built.
  std::function<void()> CheckPhoto;

  // Prepares and starts a capture; false when one (of either kind) runs already.
  bool Start(const CaptureParams& Params);

 private:
  bool Poll() override;
  void Accept(const ChannelPair& P);
  void End(bool LinkFailed) override;
  BoardLink& Link() override { return single_.Link(); }

  TwoChannelFields& s_;
  SampleCapture& single_;
};
