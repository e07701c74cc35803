#pragma once
// One ENOB capture as a state machine driven by the event loop: the preparation runs at
// Start, then one poll of the board per turn of a zero-interval timer, then the end steps.
// Nothing here waits on the event loop, so nothing can re-enter it.

#include <QObject>
#include <QString>
#include <QTimer>
#include <array>
#include <cstdint>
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
  // A poll after which the link is down ends the capture as a failed one.
  void Step();

 signals:
  // The capture has begun (the ADC window's continuous reading is off); 0 % taken.
  void Started();
  // Percent of the wanted samples taken so far.
  void Progress(int Percent);
  // Ok: the wanted samples are in, without a stop or a link failure.
  void Finished(bool Ok);

 protected:
  PolledCapture(CaptureFields& Fields, CaptureSink& Sink, QObject* Parent);

  // Marks the capture running with these parameters (divisor at least 1), clears the
  // count and sums, and ends the ADC window's continuous reading: its conversions would
  // come between the polls.
  void Begin(const CaptureParams& Params);
  // The capture's time starts now, and it says so (Started).
  void StartClock();
  // After a poll that brought Shown samples: the window, and the progress.
  void ShowPoll(int Shown);
  // One poll of the board; false when one of its transfers failed.
  virtual bool Poll() = 0;
  virtual BoardLink& Link() = 0;
  // After a poll: a stop asked for by anyone (FIdle) or the target reached ends it.
  void EndIfDone();
  virtual void End(bool LinkFailed) = 0;
  // The bridge's end steps: live chart off, ADC closed, streaming off, closed again. After
  // a failed transfer the device is closed and nothing more is sent.
  void EndBridge(bool LinkFailed);
  // True when the run counts: no link failure, no stop, at least one sample.
  bool Completed(bool LinkFailed) const;
  // The last end step: idle again, and the word to whoever waits.
  void Finish(bool Ok);

  CaptureFields& f_;
  CaptureSink& sink_;
  QTimer timer_;
  CaptureParams params_;

 private:
  bool running_ = false;
  bool stopRequested_ = false;
  double startMs_ = 0;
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
  int32_t runNumber_ = 0;
};
