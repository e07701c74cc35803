// The real bus where it runs without hardware: names, missing devices, unknown handles.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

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

// Only devices with the driver's identity are numbered: hubs, keyboards and a board's HID
// interface never take a number, and no number reaches past the last board.
TEST(DriverDeviceName, NumbersOnlyTheDriversDevices) {
  const UsbIdentity hub{0x1D6B, 0x0002}, keyboard{0x046D, 0xC31C}, board{0x0547, 0x1004},
      hidBoard{0x04D8, 0x2008}, otherProduct{0x0547, 0x1005}, otherVendor{0x0548, 0x1004};
  std::vector<UsbIdentity> many(40, keyboard);
  many.push_back(board);  // past the 32nd listed device
  const struct {
    const char* Why;
    std::vector<UsbIdentity> List;
    int N, At;
  } cases[] = {
      {"empty bus", {}, 0, -1},
      {"no board", {hub, keyboard, hidBoard, otherProduct, otherVendor}, 0, -1},
      {"first board after other devices", {hub, keyboard, board, hub, board}, 0, 2},
      {"second board", {hub, keyboard, board, hub, board}, 1, 4},
      {"no third board", {hub, keyboard, board, hub, board}, 2, -1},
      {"board past the 32nd device", many, 0, 40},
      {"negative number", {board}, -1, -1},
  };
  for (const auto& c : cases) EXPECT_EQ(DriverListIndex(c.List, c.N), c.At) << c.Why;
}

// A hidraw node's location is the USB device its sysfs path runs through: the same text
// libusb's bus and port numbers give for that device, never a hub above it or an interface.
TEST(DeviceLocation, UsbPortFromTheSysfsPathOfAHidrawNode) {
  const struct {
    const char* Path;
    const char* Port;
  } cases[] = {
      {"/sys/devices/pci0000:00/0000:00:14.0/usb3/3-1/3-1.2/3-1.2:1.0/0003:04D8:2008.0005", "3-1.2"},
      {"/sys/devices/pci0000:00/0000:00:14.0/usb1/1-4/1-4:1.0/0003:04D8:2008.0001", "1-4"},
      {"/sys/devices/platform/soc/3f980000.usb/usb1/1-1/1-1.3/1-1.3.4/1-1.3.4:1.0/0003:04D8:2008.0002",
       "1-1.3.4"},
      {"/sys/devices/virtual/misc/uhid/0003:04D8:2008.0007", ""},  // not on USB
      {"/sys/devices/pci0000:00/0000:00:14.0/usb2", ""},          // a root hub is no port
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(UsbPortInSysfsPath(c.Path), c.Port) << c.Path;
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
