#pragma once
// The USB bus seam. Two layers sit on it, as the link expects them:
//  - the LuHID layer: HID device by index, its attributes, one report out, one report in;
//  - the kernel-driver layer: device by name ("Luusb-N"), device I/O control requests.
// Backends: the real one (hidapi, libusb) and the simulated board of sim/.

#include <cstdint>
#include <string>

using DevHandle = intptr_t;
inline constexpr DevHandle InvalidHandle = -1;

struct HidAttributes {
  uint16_t VendorID = 0;
  uint16_t ProductID = 0;
  uint16_t VersionNumber = 0;
};

// Device I/O control codes of the general-purpose kernel driver.
namespace DriverIoctl {
inline constexpr uint32_t GetDeviceDescriptor = 0x222004;
inline constexpr uint32_t GetPipeInfo = 0x222000;
inline constexpr uint32_t BulkRead = 0x22204E;
inline constexpr uint32_t BulkWrite = 0x222051;
inline constexpr uint32_t DescriptorSize = 148;
inline constexpr uint32_t PipeInfoSize = 356;  // 16-byte header + 17 entries of 20 bytes
inline constexpr uint32_t PipeInfoHeader = 16;
inline constexpr uint32_t PipeEntrySize = 20;
inline constexpr int PipeCount = 17;
}  // namespace DriverIoctl

// N of a kernel-driver device name "Luusb-N" (N 0 to 31, plain decimal); -1 for any other name.
inline int DriverDeviceNumber(const std::string& Name) {
  static constexpr char prefix[] = "Luusb-";
  constexpr size_t prefixLen = sizeof(prefix) - 1;
  if (Name.size() <= prefixLen || Name.size() > prefixLen + 2 || Name.compare(0, prefixLen, prefix) != 0)
    return -1;
  int n = 0;
  for (size_t i = prefixLen; i < Name.size(); ++i) {
    if (Name[i] < '0' || Name[i] > '9') return -1;
    n = n * 10 + (Name[i] - '0');
  }
  if (Name.size() == prefixLen + 2 && Name[prefixLen] == '0') return -1;  // no leading zero
  return n <= 31 ? n : -1;
}

class UsbBus {
 public:
  virtual ~UsbBus() = default;

  // LuHID layer. Handle of HID device number Index (hidapi's enumeration order);
  // Found is non-zero when such a device exists. The caller closes the handle.
  virtual DevHandle HidGetDevice(uint8_t& Found, int32_t Index) = 0;
  virtual bool HidGetAttributes(DevHandle Handle, uint16_t& InputReportLength,
                                uint16_t& OutputReportLength, HidAttributes& Attributes) = 0;
  // One output report (report id first). True when all Len bytes went out.
  virtual bool HidWriteReport(DevHandle Handle, const uint8_t* Report, uint32_t Len) = 0;
  // One input report (report id first) into Report. Returns the byte count,
  // 0 when nothing came within TimeoutMs, -1 on an error.
  virtual int HidReadReport(DevHandle Handle, uint8_t* Report, uint32_t Len, int TimeoutMs) = 0;

  // Kernel-driver layer. Opens "Luusb-N" (the N-th device the board's kernel driver would
  // serve); InvalidHandle on failure.
  virtual DevHandle DriverOpen(const std::string& Name) = 0;
  // One device I/O control request. Returned receives the output byte count.
  virtual bool DriverRequest(DevHandle Handle, uint32_t Code, const void* In, uint32_t InLen,
                             void* Out, uint32_t OutLen, uint32_t& Returned) = 0;

  // Closes a handle of either layer.
  virtual void CloseHandle(DevHandle Handle) = 0;

  // Where the device behind an open handle of either layer sits, as the bus reports it: its
  // port on the bus and, when it has one, its serial number. The same board in the same
  // port gives the same text after a replug; another board gives another. Empty when the
  // bus cannot tell.
  virtual std::string DeviceLocation(DevHandle Handle) = 0;
};

// A bus without devices: what the program sees before a backend is installed.
class NullUsbBus final : public UsbBus {
 public:
  DevHandle HidGetDevice(uint8_t& Found, int32_t) override {
    Found = 0;
    return InvalidHandle;
  }
  bool HidGetAttributes(DevHandle, uint16_t&, uint16_t&, HidAttributes&) override { return false; }
  bool HidWriteReport(DevHandle, const uint8_t*, uint32_t) override { return false; }
  int HidReadReport(DevHandle, uint8_t*, uint32_t, int) override { return -1; }
  DevHandle DriverOpen(const std::string&) override { return InvalidHandle; }
  bool DriverRequest(DevHandle, uint32_t, const void*, uint32_t, void*, uint32_t,
                     uint32_t&) override {
    return false;
  }
  void CloseHandle(DevHandle) override {}
  std::string DeviceLocation(DevHandle) override { return {}; }
};

// The bus in force (not owned); a NullUsbBus until SetBus installs one.
UsbBus& TheBus();
void SetBus(UsbBus* Bus);
