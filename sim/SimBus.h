#pragma once
// The simulated USB bus: boards on the HID and kernel-driver paths, behind the bus seam.

#include "platform/Clock.h"
#include "platform/UsbBus.h"

class SimBus final : public UsbBus {
 public:
  // Charges simulated transfer time to this clock (none: transfers take no time).
  void SetClock(VirtualClock* C) { clock_ = C; }
  // One HID board with the real identity, as the simulated program starts with.
  void AddDefaultBoard();

  DevHandle HidGetDevice(uint8_t& Found, int32_t) override {
    Found = 0;
    return InvalidHandle;
  }
  bool HidGetAttributes(DevHandle, uint16_t&, uint16_t&, HidAttributes&) override { return false; }
  bool HidWriteReport(DevHandle, const uint8_t*, uint32_t) override { return false; }
  int HidReadReport(DevHandle, uint8_t*, uint32_t, int) override { return -1; }
  DevHandle DriverOpen(const std::string&) override { return InvalidHandle; }
  bool DriverRequest(DevHandle, uint32_t, const void*, uint32_t, void*, uint32_t, uint32_t&) override {
    return false;
  }
  void CloseHandle(DevHandle) override {}

 private:
  VirtualClock* clock_ = nullptr;
};
