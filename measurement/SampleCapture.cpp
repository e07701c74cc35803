/*
 * Runs one ENOB capture over the board link as a timer-driven state machine. Start clears the sink
 * and arrays, prepares the link and starts a zero-interval timer. Each timeout calls Step, which
 * polls once by bridge or Special framing and skips the first decoded samples; Accept stores the
 * rest and grows the sums in CaptureFields. WatchProgress and EndIfDone decide when to stop. End
 * runs the link's end steps, reads the gain and turns the sums into mean and RMS before Finish
 * reports the result.
 */
#include "measurement/SampleCapture.h"

#include <algorithm>
#include <cmath>

#include "links/ChipTables.h"
#include "links/RegFields.h"
#include "measurement/BoardGain.h"
#include "platform/Clock.h"

PolledCapture::PolledCapture(CaptureFields& Fields, CaptureSink& Sink, QObject* Parent)
    : QObject(Parent), f_(Fields), sink_(Sink) {
  // An interval of 0 fires once per event-loop pass, so polls run back to back between other
  // events.
  timer_.setInterval(0);
  connect(&timer_, &QTimer::timeout, this, &PolledCapture::Step);
}

PolledCapture::~PolledCapture() = default;

double PolledCapture::ElapsedMs() const { return TheClock().NowMs() - startMs_; }

void PolledCapture::Begin(const CaptureParams& Params) {
  params_ = Params;
  // The divisor is kept at least 1 for all later scaling.
  if (params_.Divisor < 1) params_.Divisor = 1;
  running_ = true;
  stopRequested_ = false;
  stalled_ = false;
  f_.FIdle = false;
  f_.FCount = 0;
  f_.FSum = 0;
  f_.FSumSq = 0;
  decoded_ = 0;
  decodedSeen_ = 0;
}

void PolledCapture::StartClock() {
  startMs_ = TheClock().NowMs();
  lastSampleMs_ = startMs_;
  f_.FElapsed = 0;
  sink_.ShowPoll(-1);
  emit Started();
}

void PolledCapture::ShowPoll(int Shown) {
  sink_.ShowPoll(Shown);
  // Multiplied in 64 bits so FCount × 100 cannot overflow.
  emit Progress(static_cast<int>(int64_t{f_.FCount} * 100 / f_.FTarget));
}

void PolledCapture::RequestStop() {
  if (!running_) return;
  stopRequested_ = true;
  // FIdle is set as well, so EndIfDone sees the stop after the poll in hand.
  f_.FIdle = true;
}

void PolledCapture::Abort() {
  if (!running_) return;
  RequestStop();
  End(false);
}

void PolledCapture::Step() {
  if (!running_) return;
  // A failed transfer closed the device: no later poll can bring a sample, and the link
  // check may reopen it with nothing streaming. The capture ends failed instead of polling.
  if (!Poll() || !Link().LinkUp()) {
    End(true);
    return;
  }
  WatchProgress();
  EndIfDone();
}

void PolledCapture::WatchProgress() {
  const double Now = TheClock().NowMs();
  if (decoded_ != decodedSeen_) {
    decodedSeen_ = decoded_;
    // Any decoded sample, discarded ones included, resets the stall clock.
    lastSampleMs_ = Now;
  } else if (Now - lastSampleMs_ > NoSampleLimitMs) {
    stalled_ = true;
  }
}

void PolledCapture::EndIfDone() {
  // FIdle set by anyone else (the other capture button, the settings read) stops it too.
  if (f_.FIdle) stopRequested_ = true;
  // With FTarget 256, the Step that brings FCount to 256 ends the run through End(false).
  if (f_.FCount >= f_.FTarget || stopRequested_ || stalled_) End(false);
}

void PolledCapture::EndBridge(bool LinkFailed) {
  LiveChart = false;
  if (LinkFailed) return;
  BoardLink& L = Link();
  L.BridgeClose();
  L.BridgeStartStream(0);
  L.BridgeClose();
}

bool PolledCapture::Completed(bool LinkFailed) const {
  // FCount > 0 keeps End from dividing its sums by zero.
  return !LinkFailed && !stalled_ && !stopRequested_ && !f_.FIdle && f_.FCount > 0;
}

std::optional<double> PolledCapture::ReadGain(uint16_t Interface) {
  const std::optional<double> G = ReadBoardGain(Link(), Interface);
  if (Interface == LinkBridge) emit RegistersRead();
  return G;
}

bool PolledCapture::ReadGains() {
  // The figures are made from these: a gain not read from the chip makes none.
  const std::optional<double> Rms = ReadGain(params_.Interface);
  if (!Rms) return false;
  const std::optional<double> Vpp = ReadGain(params_.Interface);
  if (!Vpp) return false;
  gainRms_ = *Rms;
  gainVpp_ = *Vpp;
  return true;
}

void PolledCapture::Finish(bool Ok) {
  f_.FIdle = true;
  running_ = false;
  stopRequested_ = false;
  emit Finished(Ok);
}

SampleCapture::SampleCapture(CaptureFields& Fields, CaptureSink& Sink, BoardLink& Link, QObject* Parent)
    : PolledCapture(Fields, Sink, Parent), link_(Link) {}

SampleCapture::~SampleCapture() = default;

bool SampleCapture::Start(const CaptureParams& Params) {
  if (Running()) return false;
  Begin(Params);
  // Only the bridge has a temperature channel, so the flag is dropped on other links.
  if (params_.Interface != LinkBridge) params_.Temperature = false;

  const int32_t Clear = std::clamp<int32_t>(params_.Points, 0, MaxSamples);
  sink_.ClearSampleCells(Clear);
  std::fill(AdcRaw.begin(), AdcRaw.begin() + Clear, 0.0);
  if (params_.Interface == LinkSpecial) SetF0Bit(true);
  StartClock();
  // Points of 0 or less asks for 256, and anything above MaxSamples is capped. Example: Points 0
  // gives an FTarget of 256.
  f_.FTarget = std::min<int32_t>(params_.Points < 1 ? 256 : params_.Points, MaxSamples);

  if (params_.Interface == LinkBridge) {
    const uint8_t Mode = params_.Temperature ? 3 : (AdcCH.Value == 1 ? 2 : 1);
    // Without the open and the stream start no poll brings anything.
    if (!link_.BridgeOpen() || (params_.Fast && !link_.BridgeStartStream(Mode))) {
      End(true);
      return true;
    }
    f_.FFilterLimit = params_.Temperature ? std::max(params_.FilterLimit, 1) : std::max(params_.FilterLimit, 100);
    LiveChart = true;
  } else if (params_.Interface != LinkSpecial) {
    // No framing for this kind: nothing to poll.
    End(false);
    return true;
  }
  timer_.start();
  return true;
}

bool SampleCapture::Poll() {
  if (params_.Interface != LinkBridge) return PollSpecial();
  PollBridge();
  return true;
}

void SampleCapture::Accept(int32_t R) {
  const int32_t I = f_.FCount;
  // Past MaxSamples the sample is dropped and FCount stops growing. Because FTarget never exceeds
  // MaxSamples, the target is still reached.
  if (I >= MaxSamples) return;  // the arrays end here
  const int32_t S = ScaleSample(R, params_.Divisor);
  // On the temperature channel x is 256 × s; StoreResults later divides its mean and counts by
  // 256.
  const double X = params_.Temperature ? 256.0 * S : S;
  AdcRaw[I] = R;
  f_.FRawSample[I] = R;
  f_.FScaled[I] = S;
  f_.FSum += X;
  f_.FSumSq += static_cast<long double>(X) * X;
  sink_.SetSampleCell(I, S);
  f_.FCount = I + 1;
}

void SampleCapture::PollBridge() {
  int32_t Raw[MaxStreamSamples];
  int N = 0;
  if (params_.Fast) {
    // A count past what 64 bytes hold: the samples that fit are taken.
    const int C = std::min<int>(link_.BridgeReadStream(), MaxStreamSamples);
    for (int K = 0; K < C; ++K) {
      // Stream samples sit in 3-byte slots after the leading byte, so sample K starts at byte 1 +
      // 3K.
      const uint8_t* Slot = &LinkBuffer[1 + 3 * K];
      Raw[N++] = params_.Temperature ? DecodeRaw16(Slot[0], Slot[1]) : DecodeRaw24(Slot[0], Slot[1], Slot[2]);
    }
  } else if (params_.Temperature) {
    link_.WriteField(AdcTS, 1);
    link_.BridgeOpen();
    link_.WaitMs(20);
    if (link_.BridgeWaitReady() == 0 && link_.BridgeReadConversion(6, AdcSDOH.Value) == 0)
      Raw[N++] = DecodeRaw16(AdcADCOM.Value, AdcADCOL.Value);
  } else {
    const uint8_t Channel = AdcCH.Value == 1 ? 4 : 2;
    if (link_.BridgeWaitReady() == 0 && link_.BridgeReadConversion(Channel, AdcSDOH.Value) == 0)
      Raw[N++] = DecodeRaw24(AdcADCOH.Value, AdcADCOM.Value, AdcADCOL.Value);
  }
  for (int K = 0; K < N; ++K) {
    // The first BridgeDiscard decoded samples are counted in decoded_ but not stored.
    if (decoded_ >= BridgeDiscard) Accept(Raw[K]);
    ++decoded_;
  }
  ShowPoll(N);
}

bool SampleCapture::PollSpecial() {
  const uint8_t K = params_.Photo ? 0xBE : 0xBA;
  LinkBuffer[0] = K;
  LinkBuffer[1] = 0x81;
  if (!link_.UsbWrite(2) || !link_.UsbRead(1)) return false;
  // The first reply byte is the number of bytes waiting. Fewer than 3 hold no sample, and the poll
  // then only redraws the chart.
  const int N = LinkBuffer[0];
  if (N >= 3) {
    LinkBuffer[0] = K;
    LinkBuffer[1] = 0x82;
    LinkBuffer[2] = static_cast<uint8_t>(N);
    int Want = std::min(N, 64);
    if (!link_.UsbWrite(3) || !link_.UsbRead(static_cast<uint8_t>(Want))) return false;
    std::copy_n(LinkBuffer.begin(), Want, f_.FChunkBuf.begin());
    int Got = Want;
    // Bytes past the first 64 are read in chunks of at most 64, with chunk P landing at offset 64
    // × P. Example: N = 150 is read as 64, 64 and 22.
    for (int P = 1; Got < N; ++P) {
      Want = std::min(N - Got, 64);
      LinkBuffer[0] = 0x82;
      LinkBuffer[1] = static_cast<uint8_t>(Want);
      if (!link_.UsbWrite(3) || !link_.UsbRead(static_cast<uint8_t>(Want))) return false;
      std::copy_n(LinkBuffer.begin(), Want, f_.FChunkBuf.begin() + 64 * P);
      Got += Want;
    }
    std::copy_n(f_.FChunkBuf.begin(), 256, LinkBuffer.begin());
    for (int S = 0; S < N / 3; ++S) {
      const uint8_t* B = &LinkBuffer[3 * S];
      // The bytes of each 3-byte group are passed in reverse order. A trailing partial group is
      // ignored.
      if (decoded_ >= SpecialDiscard) Accept(DecodeRaw24(B[2], B[1], B[0]));
      ++decoded_;
    }
    ShowPoll(N);
  }
  sink_.RedrawLiveChart();
  return true;
}

void SampleCapture::SetF0Bit(bool On) {
  // The write-back needs the byte read: a failed read writes nothing.
  if (!link_.ReadBlock(0xF0, 1)) return;
  LinkBuffer[5] = On ? static_cast<uint8_t>(LinkBuffer[0] | 0x02) : static_cast<uint8_t>(LinkBuffer[0] & 0xFD);
  link_.WriteBlock(0xF0, 1);
}

void SampleCapture::End(bool LinkFailed) {
  timer_.stop();
  if (params_.Interface == LinkBridge) EndBridge(LinkFailed);
  // Elapsed time is taken after the bridge end steps, so they are included in it.
  f_.FElapsed = ElapsedMs();
  if (params_.Interface == LinkSpecial && !LinkFailed) SetF0Bit(false);
  const bool Ok = Completed(LinkFailed) && ReadGains();
  if (Ok) {
    // On an Ok run, FSumSq becomes the RMS of x and FSum its mean over FCount samples. Any other
    // run keeps the raw sums.
    f_.FSumSq = std::sqrt(f_.FSumSq / f_.FCount);
    f_.FSum = f_.FSum / f_.FCount;
    f_.FLastCount = f_.FCount;
  }
  Finish(Ok);
}
