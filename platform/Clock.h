#pragma once
// One clock for every wait of the program: a monotonic "now" and a busy wait.
// Tests install a VirtualClock so that long waits (soaks, 1 s pauses) cost nothing.

#include <cstdint>
#include <memory>

class Clock {
 public:
  virtual ~Clock() = default;
  // Monotonic time in microseconds since an arbitrary origin.
  virtual int64_t NowUs() = 0;
  // One turn of a busy-wait loop; a virtual clock advances here so loops end.
  virtual void Spin() = 0;

  double NowMs() { return static_cast<double>(NowUs()) / 1000.0; }
  // Busy wait until more than Ms milliseconds have passed. Processes no events.
  void WaitMs(double Ms);
};

class SystemClock final : public Clock {
 public:
  int64_t NowUs() override;
  void Spin() override;
};

// Time moves only when told to: by Advance, by each Spin (SpinStepUs), and by
// whatever the simulated devices charge per transfer.
class VirtualClock final : public Clock {
 public:
  explicit VirtualClock(int64_t SpinStepUs = 1000) : spinStepUs_(SpinStepUs) {}
  int64_t NowUs() override { return nowUs_; }
  void Spin() override { nowUs_ += spinStepUs_; }
  void Advance(int64_t Us) { nowUs_ += Us; }
  void SetSpinStep(int64_t Us) { spinStepUs_ = Us; }

 private:
  int64_t nowUs_ = 1'000'000;
  int64_t spinStepUs_;
};

// The clock in force; a SystemClock unless a test installed another.
Clock& TheClock();
// Installs C (not owned) as the clock in force; nullptr restores the system clock.
void SetClock(Clock* C);

// Installs a clock for the life of a scope (tests).
class ScopedClock {
 public:
  explicit ScopedClock(Clock& C) { SetClock(&C); }
  ~ScopedClock() { SetClock(nullptr); }
  ScopedClock(const ScopedClock&) = delete;
  ScopedClock& operator=(const ScopedClock&) = delete;
};
