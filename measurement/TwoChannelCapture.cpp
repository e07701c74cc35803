/*
 * Runs the ADC-and-temperature stream capture and turns its pairs into noise figures. Start resets
 * the shared sums and sample cells, puts the bridge into the stream mode chosen by AdcCH and
 * starts the timer. Each Poll then fetches one 64-byte answer, and DecodePairs splits it into
 * pairs. Accept files every pair after the first PairDiscard into the two global arrays, the
 * shared sums and the sink. End stops the timer, runs the end steps and, only for a completed
 * capture whose gains were read, turns the sums into means. TwoChannelFiguresOf and
 * StoreTwoChannelResults derive the figures from the arrays and file them.
 */
#include "measurement/TwoChannelCapture.h"

#include <algorithm>
#include <cmath>

#include "links/ChipTables.h"
#include "links/RegFields.h"
#include "measurement/BoardGain.h"
#include "platform/Clock.h"

std::array<double, MaxSamples> AdcChanAdc{};
std::array<double, MaxSamples> AdcChanTemp{};

namespace {

// Lo starts at 8e8 and Hi at −8e8, so any value between them replaces both on the first
// comparison.
constexpr double ExtremeStart = 8e8;  // start of the running minimum and maximum

// |nearest(max / d) − nearest(min / d)|, 1 when that is 0.
double PeakCount(double Lo, double Hi, int32_t Divisor) {
  // A divisor of 0 or below counts as 1, so the extremes are then used unscaled.
  const double D = Divisor > 0 ? Divisor : 1;
  const double V = std::fabs(NearestEven(Hi / D) - NearestEven(Lo / D));
  // A zero spread counts as one step, so a constant run never gives a peak-to-peak count of 0.
  return V == 0 ? 1 : V;
}

struct ChannelSums {
  double Mean = 0, Vrms = 0, Sigma = 0, Lo = ExtremeStart, Hi = -ExtremeStart;
};

// Mean, RMS, sigma around the mean and the extremes of Factor × V over Count values.
ChannelSums SumsOf(const double* V, size_t Count, double Factor) {
  ChannelSums S;
  // An empty run keeps zero figures and the starting extremes, so PeakCount then sees Lo 8e8 and
  // Hi −8e8.
  if (Count == 0) return S;
  double Sum = 0;
  // The squares are summed in long double so that they keep precision over many 24-bit values.
  long double SumSq = 0;
  for (size_t K = 0; K < Count; ++K) {
    const double X = Factor * V[K];
    Sum += X;
    SumSq += static_cast<long double>(X) * X;
    if (X <= S.Lo) S.Lo = X;
    if (X >= S.Hi) S.Hi = X;
  }
  const double N = static_cast<double>(Count);
  S.Mean = Sum / N;
  S.Vrms = static_cast<double>(std::sqrt(SumSq / N));
  // Sigma takes a second pass around the computed mean rather than using Sum and SumSq, which
  // avoids cancellation when the mean is large next to the spread.
  double Acc = 0;
  for (size_t K = 0; K < Count; ++K) {
    const double D = Factor * V[K] - S.Mean;
    Acc += D * D;
  }
  S.Sigma = std::sqrt(Acc / N);
  return S;
}

}  // namespace

int DecodePairs(const uint8_t* Answer, ChannelPair* Out) {
  // Answer[0] is the slot count, capped at MaxStreamSamples, and a pair takes two slots. An odd
  // count therefore drops its last slot; for example, a count of 7 gives 3 pairs.
  const int Pairs = std::min<int>(Answer[0], MaxStreamSamples) / 2;
  for (int K = 0; K < Pairs; ++K) {
    // Each pair takes 6 bytes after the count byte: ADC in bytes 0–2, then temperature in bytes
    // 3–4; the pair's last byte is not read.
    const uint8_t* A = Answer + 1 + 6 * K;
    const uint8_t* T = A + 3;
    Out[K].Adc = DecodeRaw24(A[0], A[1], A[2]);
    Out[K].Temp = (int32_t{T[0]} << 8) | T[1];  // unsigned
  }
  return Pairs;
}

TwoChannelFigures TwoChannelFiguresOf(const double* Adc, const double* Temp, size_t Count, int Bits,
                                      int32_t Divisor, double Vref, double GainRms, double GainVpp) {
  if (Bits == 0) Bits = 1;
  TwoChannelFigures R;
  const ChannelSums A = SumsOf(Adc, Count, 1.0);
  const double VppA = PeakCount(A.Lo, A.Hi, Divisor);
  // R.Adc takes its RMS figures from the first gain read; its VppNv is then overwritten using the
  // second.
  R.Adc = FiguresFrom(A.Mean, A.Vrms, A.Sigma, VppA, Bits, Vref, GainRms, false);
  // The peak-to-peak figure takes the second gain read.
  const double Fs = FullScale(Bits, GainVpp, false);
  // A zero full scale leaves VppNv at 0 instead of dividing. For example, Vref 2.5, VppA 4 and Fs
  // 16,777,216 give 2.5e9 × 4 / 16,777,216 ≈ 596 nV.
  R.Adc.VppNv = Fs != 0 ? Vref * 1e9 * VppA / Fs : 0;

  // Temperature codes are multiplied by 256, so a 16-bit code spans a 24-bit range; their figures
  // use 24 bits and gain 1.
  const ChannelSums T = SumsOf(Temp, Count, 256.0);
  R.Temp = FiguresFrom(T.Mean, T.Vrms, T.Sigma, PeakCount(T.Lo, T.Hi, Divisor), 24, Vref, 1, true);
  return R;
}

void StoreTwoChannelResults(STND& Record, const TwoChannelFigures& F) {
  StoreResults(Record, F.Adc, false);
  // Mean, peak-to-peak count and sigma are divided by 256 back into temperature codes. The nV,
  // ENOB and noise-free figures stay as derived.
  Record.TempMean = F.Temp.Mean / 256;
  Record.TempVppNv = F.Temp.VppNv;
  Record.TempRmsNv = F.Temp.RmsNv;
  Record.TempEnob = F.Temp.Enob;
  Record.TempVppCount = F.Temp.VppCount / 256;
  Record.TempRmsCount = F.Temp.Sigma / 256;
  Record.TempNoiseFree = F.Temp.NoiseFree;
}

void StoreFailedResults(STND& Record, bool TwoChannel) {
  // Default-constructed figures, so exactly the fields a finished capture of that kind writes get
  // zeros.
  if (TwoChannel)
    StoreTwoChannelResults(Record, TwoChannelFigures{});
  else
    StoreResults(Record, NoiseFigures{}, false);
}

// ---- the capture ---------------------------------------------------------------------------

TwoChannelCapture::TwoChannelCapture(CaptureFields& Fields, TwoChannelFields& Sums, CaptureSink& Sink,
                                     SampleCapture& Single, QObject* Parent)
    : PolledCapture(Fields, Sink, Parent), s_(Sums), single_(Single) {}

TwoChannelCapture::~TwoChannelCapture() = default;

bool TwoChannelCapture::Start(const CaptureParams& Params) {
  // Both captures share one link, so neither starts while the other runs.
  if (Running() || single_.Running()) return false;
  Begin(Params);

  // The sink gets two cells per pair (ADC, then temperature). AdcRaw is cleared only up to
  // MaxSamples.
  const int32_t Points = std::clamp<int32_t>(params_.Points, 0, MaxSamples);
  sink_.ClearSampleCells(2 * Points);
  std::fill(AdcRaw.begin(), AdcRaw.begin() + std::min(2 * Points, MaxSamples), 0.0);
  StartClock();
  // A Points below 1 sets a target of 256 pairs.
  f_.FTarget = params_.Points < 1 ? 256 : Points;
  // The shared sums restart from zero for every capture.
  s_ = TwoChannelFields{};

  if (params_.Interface != LinkBridge) {
    // No pairs come over the other links: only the end steps run.
    End(false);
    return true;
  }
  if (CheckPhoto) CheckPhoto();
  BoardLink& L = Link();
  // Their results are not examined: a lost link shows at the open below.
  ReadBridgeRegisters(L);
  emit RegistersRead();
  // A bridge that does not open ends the capture as a link failure. Start still returns true,
  // since the capture did start.
  if (!L.BridgeOpen()) {
    End(true);
    return true;
  }
  // A three-byte frame that selects the stream mode; its four-byte answer must arrive before
  // polling begins.
  LinkBuffer[0] = 0xC4;
  LinkBuffer[1] = 0x03;
  LinkBuffer[2] = AdcCH.Value == 1 ? StreamModeCh1 : StreamModeCh0;
  if (!L.UsbWrite(3) || !L.UsbRead(4)) {
    End(true);
    return true;
  }
  f_.FFilterLimit = std::max(params_.FilterLimit, 100);
  LiveChart = true;
  timer_.start();
  return true;
}

bool TwoChannelCapture::Poll() {
  BoardLink& L = Link();
  LinkBuffer[0] = 0xC4;
  LinkBuffer[1] = 0x04;
  // A failed exchange returns false to the polling base.
  if (!L.UsbWrite(2) || !L.UsbRead(64)) return false;
  // The raw slot count, odd or beyond the cap, is what ShowPoll receives.
  const uint8_t Slots = LinkBuffer[0];
  ChannelPair Pairs[MaxStreamSamples / 2];
  const int N = DecodePairs(LinkBuffer.data(), Pairs);
  for (int K = 0; K < N; ++K) {
    // The first PairDiscard (9) pairs are dropped; decoded_ counts every decoded pair, kept or
    // not.
    if (decoded_ >= PairDiscard) Accept(Pairs[K]);
    ++decoded_;
  }
  ShowPoll(Slots);
  return true;
}

void TwoChannelCapture::Accept(const ChannelPair& P) {
  const int32_t K = f_.FCount;
  if (K >= MaxSamples) return;  // the arrays end here
  AdcChanAdc[K] = P.Adc;
  s_.FSumAdc += P.Adc;
  s_.FSumSqAdc += static_cast<long double>(P.Adc) * P.Adc;
  // Cell 2K gets the scaled ADC value and cell 2K+1 the raw temperature code, matching the 2 ×
  // Points cells cleared at Start.
  sink_.SetSampleCell(2 * K, ScaleSample(P.Adc, params_.Divisor));
  AdcChanTemp[K] = P.Temp;
  // The temperature sum uses 256 × code, the same scale TwoChannelFiguresOf uses.
  s_.FSumTemp += 256.0 * P.Temp;
  sink_.SetSampleCell(2 * K + 1, P.Temp);
  // The chart and the re-averaging see the ADC channel, as it arrives.
  AdcRaw[K] = P.Adc;
  f_.FRawSample[K] = P.Adc;
  // FCount advances last, after every store at index K.
  f_.FCount = K + 1;
}

void TwoChannelCapture::End(bool LinkFailed) {
  timer_.stop();
  BoardLink& L = Link();
  // The bridge end steps run before the elapsed time is taken.
  if (params_.Interface == LinkBridge) EndBridge(LinkFailed);
  f_.FElapsed = ElapsedMs();
  // On the other links, one byte at block 0xF0 is read and written back with bit 1 cleared.
  if (params_.Interface != LinkBridge && L.ReadBlock(0xF0, 1)) {
    LinkBuffer[5] = static_cast<uint8_t>(LinkBuffer[0] & 0xFD);
    L.WriteBlock(0xF0, 1);
  }
  // A stopped, failed or empty capture has no result: the sums stay sums.
  const bool Ok = Completed(LinkFailed) && ReadGains();
  if (Ok) {
    const int32_t K = std::min(f_.FCount, MaxSamples);
    // After the division FSumSqAdc holds the RMS, and the other two hold means. For example, ADC
    // values 3 and 5 give a mean of 4 and an RMS of √17 ≈ 4.12.
    s_.FSumSqAdc = std::sqrt(s_.FSumSqAdc / K);
    s_.FSumAdc = s_.FSumAdc / K;
    s_.FSumTemp = s_.FSumTemp / K;
    f_.FLastCount = f_.FCount;
  }
  Finish(Ok);
}
