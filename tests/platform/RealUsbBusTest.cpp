// The real bus where it runs without hardware: names, missing devices, unknown handles.
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "platform/RealUsbBus.h"

namespace {

TEST(DriverDeviceName, OnlyLuusbZeroToThirtyOneNamesADevice) {
  const struct {
    const char* Name;
    int N;
  } cases[] = {
      {"Luusb-0", 0},   {"Luusb-7", 7},    {"Luusb-31", 31},  {"Luusb-32", -1}, {"Luusb-99", -1},
      {"Luusb-", -1},   {"Luusb-01", -1},  {"Luusb--1", -1},  {"Luusb-1x", -1}, {"Luusb-123", -1},
      {"luusb-1", -1},  {"Luusb 1", -1},   {"/dev/bus/usb/001/002", -1},        {"", -1},
  };
  for (const auto& c : cases) EXPECT_EQ(DriverDeviceNumber(c.Name), c.N) << c.Name;
}

TEST(RealUsbBus, RefusesWhatIsNotThereWithoutCrashing) {
  RealUsbBus bus;
  for (const char* name : {"Luusb-99", "Luusb-32", "../Luusb-0", "/dev/bus/usb/001/001"})
    EXPECT_EQ(bus.DriverOpen(name), InvalidHandle) << name;

  uint8_t found = 1;
  EXPECT_EQ(bus.HidGetDevice(found, 100000), InvalidHandle);
  EXPECT_EQ(found, 0);
  EXPECT_EQ(bus.HidGetDevice(found, -1), InvalidHandle);
  EXPECT_EQ(found, 0);

  // Handles the bus never gave out.
  const DevHandle stranger = 4242;
  uint16_t in = 0, out = 0;
  HidAttributes a;
  std::array<uint8_t, 356> buf{};
  const uint8_t pipe[4] = {0, 0, 0, 0};
  uint32_t n = 7;
  EXPECT_FALSE(bus.HidGetAttributes(stranger, in, out, a));
  EXPECT_FALSE(bus.HidWriteReport(stranger, buf.data(), 65));
  EXPECT_EQ(bus.HidReadReport(stranger, buf.data(), 65, 10), -1);
  EXPECT_FALSE(bus.DriverRequest(stranger, DriverIoctl::GetDeviceDescriptor, buf.data(), 148, buf.data(), 148, n));
  EXPECT_EQ(n, 0u);
  EXPECT_FALSE(bus.DriverRequest(stranger, DriverIoctl::BulkRead, pipe, 4, buf.data(), 8, n));
  bus.CloseHandle(stranger);
  bus.CloseHandle(InvalidHandle);
}

}  // namespace
