#pragma once
// The ENOB window under test: over a scripted link (exact frames) or over the simulated
// board (seeded noise), with what both kinds of capture test need.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QStringList>
#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>

#include "links/ChipTables.h"
#include "links/LinkHooks.h"
#include "links/RegFields.h"
#include "links/TLu_UP.h"
#include "links/UsbLink.h"
#include "measurement/CaptureData.h"
#include "measurement/TAnxADC.h"
#include "platform/Clock.h"
#include "tests/common/TestSupport.h"
#include "tests/common/FakeBoardLink.h"
#include "tests/common/WindowControls.h"

// A 24-bit sample as the board sends it, high byte first.
inline std::array<uint8_t, 3> Slot24(int32_t R) {
  const uint32_t U = static_cast<uint32_t>(R) & 0xFFFFFF;
  return {uint8_t(U >> 16), uint8_t(U >> 8), uint8_t(U)};
}

// Halves to even, in long double: the independent check of the peak-to-peak count.
inline long double NearestEvenL(long double X) {
  const long double F = std::floor(X);
  const long double D = X - F;
  if (D != 0.5L) return D < 0.5L ? F : F + 1;
  return std::fmod(F, 2.0L) == 0 ? F : F + 1;
}

// The window with its capture on a scripted link and a virtual clock. A fixture sets
// SamplePoints before SetUp and the gain tables after it, as its runs need.
class ScriptedEnobTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetLinkState();
    Board.Interface = LinkBridge;
    PhotoChecked = true;
    AdcCH = {};
    ScaleDivisor = 1;
    Hooks().StatusText = [this](int Panel, const QString& Text) {
      if (Panel == 2) Status << Text;
    };
    W = std::make_unique<TAnxADC>(Link);
    Controls.emplace(W.get());
    QObject::connect(W.get(), &TAnxADC::StatusText, W.get(), Hooks().StatusText);
  }
  void TearDown() override {
    Controls.reset();
    W.reset();
    Hooks() = LinkHooks{};
    LiveChart = false;
  }
  void WaitIdle() {
    QElapsedTimer T;
    T.start();
    while (W->CaptureRunning() && T.elapsed() < 10000) QCoreApplication::processEvents();
  }
  void ChooseScale(int Index) {
    Controls->TXScale->setCurrentIndex(Index);
    W->TXScaleChange();
  }

  VirtualClock Clock;
  ScopedClock UseClock{Clock};
  FakeBoardLink Link;
  QStringList Status;
  std::unique_ptr<TAnxADC> W;
  std::optional<EnobControls> Controls;  // W's
  int next_ = 0;
};

// The window with the real command layer over a simulated HID board, claimed, with the
// gain fields in bridge register 1 (image bytes 1 and 2): PGA 3, ADGN 2, FRB 1.
class SimEnobTest : public SimTest {
 protected:
  void SetUp() override {
    SimTest::SetUp();
    board_ = &bus.AddHidBoard();
    Up = std::make_unique<TLu_UP>();
    Lu_UP = Up.get();
    PhotoChecked = true;
    uint8_t Status = 0;
    ASSERT_TRUE(UsbConnect(Board.Usb, Status));
    Board.Interface = LinkBridge;
    AdcPGA = {1, 3, 0, 0, 1};
    AdcADGN = {1, 2, 3, 0, 1};
    AdcFRB = {2, 1, 0, 0, 1};
    AdcCH = {};
    PgaGain = {1, 2, 4, 8, 16, 32, 64, 128};
    AdGain = {1, 2, 4, 8};
    Fw().SetRegister(1, 0x0113);  // PGA 3, ADGN 2, FRB 1: G = 8 × 4 × 2
    Hooks().StatusText = [this](int Panel, const QString& Text) {
      if (Panel == 2) Status2 = Text;
    };
    W = std::make_unique<TAnxADC>(Up->Link());
    Controls.emplace(W.get());
    QObject::connect(W.get(), &TAnxADC::StatusText, W.get(), Hooks().StatusText);
  }
  void TearDown() override {
    Controls.reset();
    W.reset();
    Lu_UP = nullptr;
    Up.reset();
    Hooks() = LinkHooks{};
    AdcPGA = AdcADGN = AdcFRB = {};
    PgaGain = {};
    AdGain = {};
    SimTest::TearDown();
  }
  BridgeFirmware& Fw() { return board_->Firmware; }

  SimBoard* board_ = nullptr;
  std::unique_ptr<TLu_UP> Up;
  std::unique_ptr<TAnxADC> W;
  std::optional<EnobControls> Controls;  // W's
  QString Status2;
};
