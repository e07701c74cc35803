/*
 * Zeroes the shared link state; SimTest installs its virtual clock and simulated bus per test,
 * then unhooks both.
 */
#include "tests/common/TestSupport.h"

#include "links/Board.h"
#include "links/UsbLink.h"

void ResetLinkState() {
  Board = STND{};
  LinkBuffer.fill(0);
  BridgeValue.fill(0);
  HidMode = false;
}

void SimTest::SetUp() {
  ResetLinkState();
  bus.SetClock(&clock);
  SetClock(&clock);
  SetBus(&bus);
}

void SimTest::TearDown() {
  SetBus(nullptr);
  SetClock(nullptr);
}
