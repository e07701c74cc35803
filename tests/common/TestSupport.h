#pragma once
// Shared fixtures: a fresh board record, a virtual clock and a simulated bus per test.

#include <gtest/gtest.h>

#include <QObject>
#include <QString>
#include <QTemporaryDir>
#include <memory>
#include <stdexcept>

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

// What a test looks up and goes on to use. ASSERT_NE cannot hand the pointer back, so a
// missing one throws: gtest reports that as a failure of the test, naming what was missing,
// where a null pointer would crash the whole test program.
template <typename T>
T* Required(T* Found, const QString& What) {
  if (!Found) throw std::runtime_error("not found: " + What.toStdString());
  return Found;
}

// The child of Parent named Name, of type T; a test fails without it.
template <typename T>
T* ChildOf(const QObject* Parent, const QString& Name) {
  return Required(Parent->findChild<T*>(Name), Name);
}
