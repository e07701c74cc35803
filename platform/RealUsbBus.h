#pragma once
// The real bus: HID devices through hidapi (hidraw), kernel-driver devices through libusb.
//
// HID: index I is the I-th entry of hid_enumerate (the list is taken afresh at index 0, so
// one scan sees one list). Vendor, product and version come from the enumeration entry.
// hidapi cannot tell the report lengths, so a device with the board's identity reports 65/65
// (id 0 + 64 bytes, the board's only report) and any other device 0/0. The board uses no
// numbered reports: hid_read delivers the 64 data bytes, and we put the id 0 in front.
//
// Kernel driver: "Luusb-N" is the N-th device, in libusb_get_device_list order, that the
// board's kernel driver would serve: one with the descriptor identity 0547:1004. Nothing
// else on the machine is numbered or opened. The four request codes are served as the
// driver did:
//   descriptor  the 18-byte device descriptor at the front of the 148-byte answer;
//   pipe info   16-byte header (bytes 0-1 total length, 2 interface, 3 alternate setting,
//               4-6 class/subclass/protocol, 12 pipe count) and one 20-byte entry per
//               endpoint of interface 0 (0-1 max packet size, 2 address, 3 attributes,
//               4 interval);
//   bulk read / bulk write on the endpoint of the given pipe number, which must point the
//               right way; BulkTimeoutMs each. A write succeeds only when every byte went out.
// Interface 0 is claimed (its kernel driver detached) at the first bulk request, not at the
// open: a device that answers the scan's query wrongly is closed untouched.
//
// A device's location is its USB port as the kernel names it ("3-1.2": bus 3, port 1 of the
// root hub, port 2 of the hub there), from libusb's port numbers or, for a hidraw node, from
// its sysfs path; then "#" and the serial number when the device has one.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/UsbBus.h"

// Vendor and product identifiers of one listed USB device.
struct UsbIdentity {
  uint16_t Vendor = 0;
  uint16_t Product = 0;
};

// The position in List (libusb's order) of the device "Luusb-N" names: the N-th device with
// the board's kernel-driver identity. -1 when there are not that many.
int DriverListIndex(const std::vector<UsbIdentity>& List, int N);

// The USB port named in a sysfs device path (the last component of the form "3-1.2");
// empty when the path names none.
std::string UsbPortInSysfsPath(const std::string& Path);
// A location text: Port, then "#" and Serial when there is one.
std::string DeviceLocationText(const std::string& Port, const std::string& Serial);

class RealUsbBus final : public UsbBus {
 public:
  static constexpr unsigned BulkTimeoutMs = 1000;

  RealUsbBus();
  ~RealUsbBus() override;
  RealUsbBus(const RealUsbBus&) = delete;
  RealUsbBus& operator=(const RealUsbBus&) = delete;

  DevHandle HidGetDevice(uint8_t& Found, int32_t Index) override;
  bool HidGetAttributes(DevHandle Handle, uint16_t& InputReportLength, uint16_t& OutputReportLength,
                        HidAttributes& Attributes) override;
  bool HidWriteReport(DevHandle Handle, const uint8_t* Report, uint32_t Len) override;
  int HidReadReport(DevHandle Handle, uint8_t* Report, uint32_t Len, int TimeoutMs) override;
  DevHandle DriverOpen(const std::string& Name) override;
  bool DriverRequest(DevHandle Handle, uint32_t Code, const void* In, uint32_t InLen, void* Out,
                     uint32_t OutLen, uint32_t& Returned) override;
  void CloseHandle(DevHandle Handle) override;
  std::string DeviceLocation(DevHandle Handle) override;

 private:
  struct Impl;
  std::unique_ptr<Impl> d_;
};
