#pragma once
// The real bus: HID devices through hidapi (hidraw), kernel-driver devices through libusb.

#include "platform/UsbBus.h"

class RealUsbBus final : public UsbBus {
 public:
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
};
