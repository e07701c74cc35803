#pragma once
// Operations that run across many turns of the event loop (captures, sweeps, table
// downloads) hold a LongOperation while they run. Closing the main window asks every one
// of them to stop and closes only once the last has ended, so nothing they use is freed
// under them.

#include <functional>

class LongOperation {
 public:
  // Registers a running operation. Stop asks it to end; it may end later, at its next poll.
  explicit LongOperation(std::function<void()> Stop);
  // The operation has ended.
  ~LongOperation();
  LongOperation(const LongOperation&) = delete;
  LongOperation& operator=(const LongOperation&) = delete;

  // Number of operations running.
  static int Running();
  // Asks every running operation to stop.
  static void StopAll();
  // Runs Then once, from the event loop, after the last running operation has ended
  // (at the next turn of the loop when none is running). A later call replaces it.
  static void WhenNoneRunning(std::function<void()> Then);

 private:
  std::function<void()> stop_;
};
