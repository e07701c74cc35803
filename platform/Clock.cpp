/*
 * Implements the busy wait on the clock in force, and the real clock behind it.
 */
#include "platform/Clock.h"

#include <chrono>
#include <thread>

void Clock::WaitMs(double Ms) {
  const int64_t start = NowUs();
  // The loop runs until strictly more than Ms has passed; each turn calls Spin, which lets a
  // virtual clock advance.
  const double spanUs = Ms * 1000.0;
  while (static_cast<double>(NowUs() - start) <= spanUs) Spin();
}

int64_t SystemClock::NowUs() {
  using namespace std::chrono;
  return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

void SystemClock::Spin() { std::this_thread::yield(); }

namespace {
SystemClock& TheSystemClock() {
  static SystemClock c;
  return c;
}
// Null means the system clock is in force.
Clock* current = nullptr;
}  // namespace

Clock& TheClock() { return current ? *current : TheSystemClock(); }
void SetClock(Clock* C) { current = C; }
