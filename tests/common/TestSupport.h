#pragma once
// Shared fixtures: a fresh board record, a virtual clock and a simulated bus per test.

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <memory>

#include "platform/Clock.h"
#include "sim/SimBus.h"

// Resets the board record, the link buffer and the USB link state.
void ResetLinkState();

class SimTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  VirtualClock clock;
  SimBus bus;
};
