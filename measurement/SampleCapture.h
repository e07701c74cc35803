#pragma once
// One ENOB capture as a state machine driven by the event loop: the preparation runs at
// Start, then one poll of the board per turn of a zero-interval timer, then the end steps.
// Nothing here waits on the event loop, so nothing can re-enter it.

#include <QObject>
#include <QString>
#include <QTimer>
#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "links/Board.h"
#include "links/BoardLink.h"
#include "measurement/CaptureData.h"

// The ENOB window's capture fields, in their declared order.
struct CaptureFields {
  std::array<double, MaxSamples + 1> FRawSample{};
  int32_t FLastCount = 0;
  long double FSumSq = 0;
  int32_t FCount = 0;
  bool FIdle = true;  // no capture runs, or a stop was requested
  int32_t FTarget = 0;
  int32_t FBits = 24;
  double FSum = 0;
  double FElapsed = 0;
  TLinkBuffer FChunkBuf{};
  int32_t FFilterLimit = 0;
  // Scaled value s of every accepted sample, beside its raw value.
  std::vector<int32_t> FScaled = std::vector<int32_t>(MaxSamples);
};

// Where the ENOB window shows what the capture takes.
class CaptureSink {
 public:
  virtual ~CaptureSink() = default;
  virtual void ClearSampleCells(int32_t Count) = 0;
  virtual void SetSampleCell(int32_t I, int32_t S) = 0;
  // After a poll that brought Shown samples (-1: the start): status panel 2, the grid.
  virtual void ShowPoll(int Shown) = 0;
  virtual void RedrawLiveChart() = 0;  // after each Special poll
};

// What a capture reads once at its start; the controls can change meanwhile.
struct CaptureParams {
  uint16_t Interface = LinkBridge;
  bool Fast = true;          // "Contunuous": bridge streaming
  bool Temperature = false;  // the temperature channel (bridge link only)
  int32_t Points = 0;        // SamplePoints
  int32_t Bits = 24;
  int32_t Divisor = 1;
  int32_t FilterLimit = 500;  // the integer in EGv
  bool Photo = true;
};

// A capture that brings no new sample for this long ends as failed; a board that streams
// nothing would be polled for ever (and a sweep step would never return). The slowest output
// rate the chip's settings allow is 10 samples a second ("ADC_CK = 10sps"), and one poll
// brings at most 85 samples (a Special answer of 255 bytes): a board holding back a whole
// answer at that rate leaves 8.5 s without a sample. Twice that, and never under 10 s.
inline constexpr double SlowestOutputRate = 10;  // samples a second
inline constexpr int MostSamplesPerPoll = 85;
inline constexpr double NoSampleLimitMs =
    std::max(10'000.0, 2 * 1000.0 * MostSamplesPerPoll / SlowestOutputRate);

// What every capture shares: "running" kept apart from "stop requested", the poll timer,
// and the end that leaves the window idle. It announces its state (Started, Progress,
// Finished); the program block shows it in the main window's gauge and the ADC window.
class PolledCapture : public QObject {
  Q_OBJECT
 public:
  ~PolledCapture() override;

  // The capture ends after the poll in hand.
  void RequestStop();
  // Ends a running capture now, with its end steps (the window or the program closes).
  void Abort();

  bool Running() const { return running_; }
  bool StopRequested() const { return stopRequested_; }
  const CaptureParams& Params() const { return params_; }
  // Milliseconds since the start of the running capture.
  double ElapsedMs() const;
  // One poll and, when it ends the capture, the end steps (the timer's work; benchmarks).
  // A poll after which the link is down ends the capture as a failed one, and so does a
  // poll that finds no new sample NoSampleLimitMs after the last one (or the start).
  void Step();

  // The gain a completed capture read at its end, for the RMS and for the peak-to-peak
  // figures (each read asks the board).
  double GainRms() const { return gainRms_; }
  double GainVpp() const { return gainVpp_; }
  // One read of the gain over the link kind Interface; nothing when it failed. On the
  // bridge the registers it read are in the image (RegistersRead).
  std::optional<double> ReadGain(uint16_t Interface);

 signals:
  // The capture has begun, 0 % taken: the ADC window's continuous reading must end, its
  // conversions would come between the polls.
  void Started();
  // Percent of the wanted samples taken so far.
  void Progress(int Percent);
  // Ok: the wanted samples and the gain are in, without a stop, a stall or a failed
  // transfer between the first sample and the last gain read.
  void Finished(bool Ok);
  // The bridge registers were read into the image (the ADC window shows them).
  void RegistersRead();

 protected:
  PolledCapture(CaptureFields& Fields, CaptureSink& Sink, QObject* Parent);

  // Marks the capture running with these parameters (divisor at least 1) and clears the
  // count and sums.
  void Begin(const CaptureParams& Params);
  // The capture's time starts now, and it says so (Started).
  void StartClock();
  // After a poll that brought Shown samples: the window, and the progress.
  void ShowPoll(int Shown);
  // One poll of the board; false when one of its transfers failed.
  virtual bool Poll() = 0;
  virtual BoardLink& Link() = 0;
  // After a poll: a stop asked for by anyone (FIdle), a stall or the target reached ends it.
  void EndIfDone();
  virtual void End(bool LinkFailed) = 0;
  // The bridge's end steps: live chart off, ADC closed, streaming off, closed again. After
  // a failed transfer the device is closed and nothing more is sent.
  void EndBridge(bool LinkFailed);
  // True when the run counts: no link failure, no stop, no stall, at least one sample.
  bool Completed(bool LinkFailed) const;
  // After the end steps of a run that counts: the gain twice. False when a read failed.
  bool ReadGains();
  // The last end step: idle again, and the word to whoever waits.
  void Finish(bool Ok);

  CaptureFields& f_;
  CaptureSink& sink_;
  QTimer timer_;
  CaptureParams params_;
  // Samples (pairs) decoded in this run, the discarded ones too: the progress the stall
  // bound watches.
  int32_t decoded_ = 0;

 private:
  void WatchProgress();

  bool running_ = false;
  bool stopRequested_ = false;
  bool stalled_ = false;
  double startMs_ = 0;
  int32_t decodedSeen_ = 0;
  double lastSampleMs_ = 0;
  double gainRms_ = 0;
  double gainVpp_ = 0;
};

class SampleCapture final : public PolledCapture {
  Q_OBJECT
 public:
  static constexpr int BridgeDiscard = 13;
  static constexpr int SpecialDiscard = 6;

  // Link: the board the capture polls (not owned).
  SampleCapture(CaptureFields& Fields, CaptureSink& Sink, BoardLink& Link, QObject* Parent = nullptr);
  ~SampleCapture() override;

  BoardLink& Link() override { return link_; }

  // Prepares and starts a capture; false when one runs already.
  bool Start(const CaptureParams& Params);

 private:
  bool Poll() override;
  void PollBridge();
  bool PollSpecial();
  void Accept(int32_t R);
  void End(bool LinkFailed) override;
  void SetF0Bit(bool On);

  BoardLink& link_;
};
