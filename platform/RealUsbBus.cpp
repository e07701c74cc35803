/*
 * Implements UsbBus over hidapi and libusb by handing out integer handles from one counter that
 * key two maps in Impl, one of open HID devices and one of opened kernel-driver devices, so
 * CloseHandle and DeviceLocation find either kind by the same number. HID devices are opened by
 * index into a cached enumeration. Driver devices are counted among those with the board's driver
 * identity, and their descriptor and interface 0 layout are copied at open into what DriverRequest
 * answers with. Both libraries start on first use, and the destructor shuts them down after
 * closing every handle.
 */
#include "platform/RealUsbBus.h"

#include <hidapi/hidapi.h>
#include <libusb.h>

#include <stdlib.h>

#include <QString>
#include <algorithm>
#include <array>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "platform/BoardIdentity.h"
#include "platform/Logging.h"

namespace {

// One row of the cached HID enumeration: the path hid_open_path takes, the identity the
// enumeration reported, and the location text built from that entry.
struct HidEntry {
  std::string Path;
  HidAttributes Attributes;
  std::string Location;
};

// An open HID device that keeps the enumeration's identity and location, so attribute and location
// queries need no further hidapi call.
struct HidDevice {
  hid_device* Dev = nullptr;
  HidAttributes Attributes;
  std::string Location;
};

// Endpoint fields copied from interface 0's first alternate setting; per the USB descriptor
// format, Attributes bits 0-1 give the transfer type and Address bit 7 the direction (set for IN).
struct Endpoint {
  uint8_t Address = 0;
  uint8_t Attributes = 0;
  uint8_t Interval = 0;
  uint16_t MaxPacket = 0;
};

// An opened kernel-driver device. Descriptor holds the device descriptor packed back into its
// 18-byte little-endian wire layout, and Claimed records whether Interface was claimed, so Close
// releases it only then.
struct DriverDevice {
  libusb_device_handle* Dev = nullptr;
  std::array<uint8_t, 18> Descriptor{};
  uint8_t Interface = 0, Alternate = 0, Class = 0, SubClass = 0, Protocol = 0;
  std::vector<Endpoint> Endpoints;
  bool Claimed = false;
  std::string Location;
};

// Writes V little-endian, as USB descriptors store 16-bit fields: 0x1234 becomes the bytes 34 12.
void Put16(uint8_t* At, uint16_t V) {
  At[0] = static_cast<uint8_t>(V & 0xFF);
  At[1] = static_cast<uint8_t>(V >> 8);
}

// hidapi's text of the last error on Dev (nullptr: of the last open or enumeration).
QString HidReason(hid_device* Dev) {
  const wchar_t* text = hid_error(Dev);
  return text ? QString::fromWCharArray(text) : QStringLiteral("no reason given");
}

// Converts hidapi's wide text through QString; a null pointer, as for a device with no serial
// number, gives an empty string.
std::string Narrow(const wchar_t* Text) {
  return Text ? QString::fromWCharArray(Text).toStdString() : std::string();
}

// The location of a HID device: for a hidraw node the USB port of its sysfs device, else
// hidapi's path itself.
std::string HidLocation(const hid_device_info& D) {
  std::string port;
  const std::string path = D.path;
  static constexpr char node[] = "/dev/hidraw";
  // Only hidraw nodes get a sysfs lookup: for "/dev/hidraw3", substr(5) drops "/dev/", and the
  // link /sys/class/hidraw/hidraw3/device resolves to a path that contains the USB port directory.
  if (path.rfind(node, 0) == 0) {
    const std::string link = "/sys/class/hidraw/" + path.substr(5) + "/device";
    // realpath allocates its result, hence free; when it fails, port stays empty and the hidapi
    // path itself becomes the location.
    if (char* real = ::realpath(link.c_str(), nullptr)) {
      port = UsbPortInSysfsPath(real);
      ::free(real);
    }
  }
  return DeviceLocationText(port.empty() ? path : port, Narrow(D.serial_number));
}

// Vendor, product and version must all match; only such a device gets nonzero report lengths in
// HidGetAttributes.
bool IsBoard(const HidAttributes& A) {
  return A.VendorID == BoardIdentity::HidVendorId && A.ProductID == BoardIdentity::HidProductId &&
         A.VersionNumber == BoardIdentity::HidVersion;
}

}  // namespace

// Walks the components from last to first and returns the first that passes isPort, so the deepest
// port directory wins: in ".../usb3/3-1/3-1.2/3-1.2:1.0/...", "3-1.2:1.0" fails on ':' and "3-1.2"
// is returned before "3-1" is reached.
std::string UsbPortInSysfsPath(const std::string& Path) {
  // A USB device's directory is "<bus>-<port>[.<port>...]"; its interfaces add ":<c>.<i>".
  auto isPort = [](const std::string& C) {
    const size_t dash = C.find('-');
    // Rejects a name with no dash, a leading dash or a trailing dash; "usb3" and "-1" fail here.
    if (dash == 0 || dash == std::string::npos || dash + 1 == C.size()) return false;
    // digitBefore demands a digit before each separator and after the last one, so "3-1..2" and
    // "3-1." fail; a second '-' or a '.' before the dash counts as a stray character.
    bool digitBefore = false;
    for (size_t i = 0; i < C.size(); ++i) {
      const char c = C[i];
      if (c >= '0' && c <= '9') {
        digitBefore = true;
      } else if ((c == '-' && i == dash) || (c == '.' && i > dash)) {
        if (!digitBefore) return false;
        digitBefore = false;
      } else {
        return false;
      }
    }
    return digitBefore;
  };
  // end is one past the current component; a trailing or doubled slash yields an empty component,
  // which simply fails isPort.
  size_t end = Path.size();
  while (end > 0) {
    const size_t slash = Path.rfind('/', end - 1);
    const size_t begin = slash == std::string::npos ? 0 : slash + 1;
    const std::string component = Path.substr(begin, end - begin);
    if (isPort(component)) return component;
    if (slash == std::string::npos) break;
    end = slash;
  }
  return {};
}

std::string DeviceLocationText(const std::string& Port, const std::string& Serial) {
  return Serial.empty() ? Port : Port + "#" + Serial;
}

// Counts only entries with the driver vendor and product: N=1 over [other, board, other, board]
// returns 3. A negative N, or fewer matches than N+1, gives -1.
int DriverListIndex(const std::vector<UsbIdentity>& List, int N) {
  if (N < 0) return -1;
  int seen = 0;
  for (size_t i = 0; i < List.size(); ++i) {
    if (List[i].Vendor != BoardIdentity::DriverVendorId || List[i].Product != BoardIdentity::DriverProductId)
      continue;
    if (seen++ == N) return static_cast<int>(i);
  }
  return -1;
}

// All bus state: the lazily started libraries, the cached HID list, and the open devices of both
// kinds, whose handles come from the single counter next, starting at 1.
struct RealUsbBus::Impl {
  bool hidInit = false;
  bool hidListed = false;
  std::vector<HidEntry> hidList;
  libusb_context* usb = nullptr;
  bool usbTried = false;
  std::unordered_map<DevHandle, HidDevice> hid;
  std::unordered_map<DevHandle, DriverDevice> drivers;
  DevHandle next = 1;

  // Retries hid_init on every call until it succeeds. Usb below tries libusb_init once and then
  // keeps returning that result, which is null after a failure.
  bool HidReady() {
    if (!hidInit) {
      hidInit = hid_init() == 0;
      if (!hidInit) qCDebug(LogUsb) << "hidapi did not start:" << HidReason(nullptr);
    }
    return hidInit;
  }

  libusb_context* Usb() {
    if (!usbTried) {
      usbTried = true;
      if (const int rc = libusb_init(&usb); rc != 0) {
        qCDebug(LogUsb) << "libusb did not start:" << libusb_error_name(rc);
        usb = nullptr;
      }
    }
    return usb;
  }

  // Copies what later calls need before hid_free_enumeration releases the entries. Entries without
  // a path are skipped, so they take no index.
  void ListHid() {
    hidList.clear();
    hidListed = true;
    hid_device_info* all = hid_enumerate(0, 0);
    for (hid_device_info* d = all; d; d = d->next) {
      if (!d->path) continue;
      hidList.push_back(
          HidEntry{d->path, HidAttributes{d->vendor_id, d->product_id, d->release_number}, HidLocation(*d)});
    }
    hid_free_enumeration(all);
  }

  // Fills D from cached descriptors without opening the device. It fails only when the device
  // descriptor is unavailable; a device with no readable configuration still succeeds, but with no
  // endpoints.
  static bool ReadLayout(libusb_device* Device, DriverDevice& D) {
    libusb_device_descriptor dd{};
    if (libusb_get_device_descriptor(Device, &dd) != 0) return false;
    uint8_t* p = D.Descriptor.data();
    // Repacks libusb's parsed fields in the descriptor's wire order, so byte 16 is iSerialNumber,
    // as SerialOf expects.
    p[0] = dd.bLength;
    p[1] = dd.bDescriptorType;
    Put16(p + 2, dd.bcdUSB);
    p[4] = dd.bDeviceClass;
    p[5] = dd.bDeviceSubClass;
    p[6] = dd.bDeviceProtocol;
    p[7] = dd.bMaxPacketSize0;
    Put16(p + 8, dd.idVendor);
    Put16(p + 10, dd.idProduct);
    Put16(p + 12, dd.bcdDevice);
    p[14] = dd.iManufacturer;
    p[15] = dd.iProduct;
    p[16] = dd.iSerialNumber;
    p[17] = dd.bNumConfigurations;

    libusb_config_descriptor* cfg = nullptr;
    // Falls back to configuration 0 when the active configuration cannot be read.
    if (libusb_get_active_config_descriptor(Device, &cfg) != 0 &&
        libusb_get_config_descriptor(Device, 0, &cfg) != 0)
      return true;  // no configuration: no pipes
    // Only interface 0, alternate setting 0 is described, and its endpoints are capped at
    // DriverIoctl::PipeCount pipes.
    if (cfg->bNumInterfaces > 0 && cfg->interface[0].num_altsetting > 0) {
      const libusb_interface_descriptor& alt = cfg->interface[0].altsetting[0];
      D.Interface = alt.bInterfaceNumber;
      D.Alternate = alt.bAlternateSetting;
      D.Class = alt.bInterfaceClass;
      D.SubClass = alt.bInterfaceSubClass;
      D.Protocol = alt.bInterfaceProtocol;
      for (int e = 0; e < alt.bNumEndpoints && e < DriverIoctl::PipeCount; ++e) {
        const libusb_endpoint_descriptor& ep = alt.endpoint[e];
        D.Endpoints.push_back(Endpoint{ep.bEndpointAddress, ep.bmAttributes, ep.bInterval,
                                       static_cast<uint16_t>(ep.wMaxPacketSize & 0x7FF)});
      }
    }
    libusb_free_config_descriptor(cfg);
    return true;
  }

  // Claims once per open device and remembers success, so a failed claim is tried again at the
  // next bulk request. Auto-detach lets the claim take the interface from a bound kernel driver
  // where libusb supports it.
  static bool Claim(DriverDevice& D) {
    if (D.Claimed) return true;
    libusb_set_auto_detach_kernel_driver(D.Dev, 1);  // not supported everywhere; claim decides
    const int rc = libusb_claim_interface(D.Dev, D.Interface);
    D.Claimed = rc == 0;
    if (!D.Claimed)
      qCDebug(LogUsb) << "device at" << D.Location.c_str() << "interface" << D.Interface
                      << "not claimed:" << libusb_error_name(rc);
    return D.Claimed;
  }

  // Chooses an interrupt or bulk transfer by the endpoint's transfer-type bits. Done receives the
  // bytes moved even when the call fails, for example on a timeout.
  static int Transfer(DriverDevice& D, const Endpoint& E, uint8_t* Data, int Len, int& Done) {
    Done = 0;
    if ((E.Attributes & 0x03) == LIBUSB_TRANSFER_TYPE_INTERRUPT)
      return libusb_interrupt_transfer(D.Dev, E.Address, Data, Len, &Done, BulkTimeoutMs);
    return libusb_bulk_transfer(D.Dev, E.Address, Data, Len, &Done, BulkTimeoutMs);
  }

  // Pipe is an index into Endpoints, not an endpoint address. That endpoint's direction must match
  // the code: reads need an IN endpoint, writes an OUT one.
  static bool Bulk(DriverDevice& D, uint32_t Code, uint32_t Pipe, uint8_t* Data, uint32_t Len,
                   uint32_t& Returned) {
    if (Pipe >= D.Endpoints.size()) {
      qCDebug(LogUsb) << "device at" << D.Location.c_str() << "has no pipe" << Pipe;
      return false;
    }
    if (!Claim(D)) return false;
    const Endpoint& e = D.Endpoints[Pipe];
    const bool in = (e.Address & 0x80) != 0;
    if (Code == DriverIoctl::BulkWrite) {
      if (in) {
        qCDebug(LogUsb) << "device at" << D.Location.c_str() << "pipe" << Pipe << "is an IN endpoint";
        return false;
      }
      int done = 0;
      const int rc = Transfer(D, e, Data, static_cast<int>(Len), done);
      // Returned reports partial progress even on failure, but success requires every byte to have
      // gone out.
      Returned = static_cast<uint32_t>(std::max(done, 0));
      if (rc != 0 || Returned != Len)
        qCDebug(LogUsb) << "bulk write to" << D.Location.c_str() << "sent" << Returned << "of" << Len
                        << "bytes:" << libusb_error_name(rc);
      return rc == 0 && Returned == Len;
    }
    if (!in) {
      qCDebug(LogUsb) << "device at" << D.Location.c_str() << "pipe" << Pipe << "is an OUT endpoint";
      return false;
    }
    // Read whole packets: a device that sends more than Len must not overflow the transfer.
    const uint32_t packet = e.MaxPacket ? e.MaxPacket : 64;
    // Rounds Len up to whole packets, at least one: with 64-byte packets, Len 100 gives a 128-byte
    // buffer and Len 0 gives 64.
    std::vector<uint8_t> buffer(std::max<uint32_t>((Len + packet - 1) / packet, 1) * packet);
    int done = 0;
    const int rc = Transfer(D, e, buffer.data(), static_cast<int>(buffer.size()), done);
    // A timeout that still delivered data counts as a short read, not a failure.
    if (rc != 0 && !(rc == LIBUSB_ERROR_TIMEOUT && done > 0)) {
      qCDebug(LogUsb) << "bulk read from" << D.Location.c_str() << "failed:" << libusb_error_name(rc);
      return false;
    }
    // Bytes the device sent beyond Len into the rounded-up buffer are dropped, so Returned never
    // exceeds Len.
    Returned = std::min<uint32_t>(static_cast<uint32_t>(std::max(done, 0)), Len);
    std::memcpy(Data, buffer.data(), Returned);
    return true;
  }

  // "<bus>-<port>.<port>...", as the kernel names the device.
  static std::string PortOf(libusb_device* Device) {
    // USB allows at most seven tiers, so eight slots suffice. On error n is negative and only the
    // bus number remains; bus 3 with ports {1, 2} gives "3-1.2".
    uint8_t ports[8];
    const int n = libusb_get_port_numbers(Device, ports, sizeof ports);
    std::string text = std::to_string(libusb_get_bus_number(Device));
    for (int i = 0; i < n; ++i) text += (i == 0 ? "-" : ".") + std::to_string(ports[i]);
    return text;
  }

  // Reads the serial string only when the descriptor names one, and needs D.Dev open; a failed
  // read gives an empty serial, so the location is the port alone.
  static std::string SerialOf(const DriverDevice& D) {
    const uint8_t index = D.Descriptor[16];  // iSerialNumber
    if (index == 0) return {};
    unsigned char text[128] = {};
    const int n = libusb_get_string_descriptor_ascii(D.Dev, index, text, sizeof text);
    return n > 0 ? std::string(reinterpret_cast<const char*>(text), static_cast<size_t>(n)) : std::string();
  }

  // Releases the interface only if Claim took it, then closes the handle; callers remove the map
  // entry themselves.
  static void Close(DriverDevice& D) {
    if (D.Claimed) libusb_release_interface(D.Dev, D.Interface);
    libusb_close(D.Dev);
  }
};

RealUsbBus::RealUsbBus() : d_(std::make_unique<Impl>()) {}

// Closes every device still held before the library contexts they depend on are shut down.
RealUsbBus::~RealUsbBus() {
  for (auto& [h, dev] : d_->hid) hid_close(dev.Dev);
  for (auto& [h, dev] : d_->drivers) Impl::Close(dev);
  if (d_->hidInit) hid_exit();
  if (d_->usb) libusb_exit(d_->usb);
}

// Found says whether Index names a list entry, even if opening it then fails, so a scan can tell
// the end of the list from an unopenable entry. Index 0 (or first use) re-enumerates, and each
// call opens a fresh hid_device under a new handle.
DevHandle RealUsbBus::HidGetDevice(uint8_t& Found, int32_t Index) {
  Found = 0;
  if (Index < 0 || !d_->HidReady()) return InvalidHandle;
  if (Index == 0 || !d_->hidListed) d_->ListHid();
  if (static_cast<size_t>(Index) >= d_->hidList.size()) return InvalidHandle;
  Found = 1;
  const HidEntry& entry = d_->hidList[static_cast<size_t>(Index)];
  hid_device* dev = hid_open_path(entry.Path.c_str());
  if (!dev) {
    qCDebug(LogUsb) << "HID device" << entry.Path.c_str() << "not opened:" << HidReason(nullptr);
    return InvalidHandle;
  }
  const DevHandle h = d_->next++;
  d_->hid[h] = HidDevice{dev, entry.Attributes, entry.Location};
  return h;
}

bool RealUsbBus::HidGetAttributes(DevHandle Handle, uint16_t& InputReportLength,
                                  uint16_t& OutputReportLength, HidAttributes& Attributes) {
  const auto it = d_->hid.find(Handle);
  if (it == d_->hid.end()) return false;
  Attributes = it->second.Attributes;
  // hidapi does not give report lengths, so only a device with the board's identity gets the
  // board's fixed length; any other device reports 0 for both.
  const uint16_t len = IsBoard(Attributes) ? BoardIdentity::HidReportLength : 0;
  InputReportLength = len;
  OutputReportLength = len;
  return true;
}

bool RealUsbBus::HidWriteReport(DevHandle Handle, const uint8_t* Report, uint32_t Len) {
  const auto it = d_->hid.find(Handle);
  if (it == d_->hid.end() || !Report || Len == 0) return false;
  const int n = hid_write(it->second.Dev, Report, Len);
  if (n != static_cast<int>(Len))
    qCDebug(LogUsb) << "HID report to" << it->second.Location.c_str() << "not written (" << n << "of" << Len
                    << "bytes):" << HidReason(it->second.Dev);
  return n == static_cast<int>(Len);
}

int RealUsbBus::HidReadReport(DevHandle Handle, uint8_t* Report, uint32_t Len, int TimeoutMs) {
  const auto it = d_->hid.find(Handle);
  // Len must hold the id byte plus at least one data byte. Data lands at Report+1 and byte 0 is
  // set to id 0, so 64 data bytes return 65. 0 means timeout, -1 an error.
  if (it == d_->hid.end() || !Report || Len < 2) return -1;
  const int n = hid_read_timeout(it->second.Dev, Report + 1, Len - 1, TimeoutMs);
  if (n < 0) {
    qCDebug(LogUsb) << "HID report from" << it->second.Location.c_str() << "not read:" << HidReason(it->second.Dev);
    return -1;
  }
  if (n == 0) {
    qCDebug(LogUsb) << "no HID report from" << it->second.Location.c_str() << "within" << TimeoutMs << "ms";
    return 0;
  }
  Report[0] = 0;
  return n + 1;
}

DevHandle RealUsbBus::DriverOpen(const std::string& Name) {
  const int n = DriverDeviceNumber(Name);
  if (n < 0) return InvalidHandle;
  libusb_context* ctx = d_->Usb();
  if (!ctx) return InvalidHandle;
  libusb_device** list = nullptr;
  const ssize_t count = libusb_get_device_list(ctx, &list);
  if (count < 0) {
    qCDebug(LogUsb) << "no USB device list:" << libusb_error_name(static_cast<int>(count));
    return InvalidHandle;
  }
  // Numbering reads only the cached descriptors: no device is opened to be counted.
  std::vector<UsbIdentity> identities(static_cast<size_t>(count));
  // A device whose descriptor cannot be read keeps a default identity but still takes its slot, so
  // positions in identities match positions in list.
  for (ssize_t i = 0; i < count; ++i) {
    libusb_device_descriptor dd{};
    if (libusb_get_device_descriptor(list[i], &dd) == 0)
      identities[static_cast<size_t>(i)] = UsbIdentity{dd.idVendor, dd.idProduct};
  }
  DevHandle h = InvalidHandle;
  if (const int at = DriverListIndex(identities, n); at >= 0) {
    DriverDevice dev;
    // The port is taken before opening, so the message for a failed open can still say where the
    // device is.
    dev.Location = Impl::PortOf(list[at]);
    int rc = LIBUSB_SUCCESS;
    // ReadLayout needs only cached descriptors, while SerialOf needs the opened handle. rc stays
    // LIBUSB_SUCCESS when ReadLayout failed, which is how the message below tells the two failures
    // apart.
    if (Impl::ReadLayout(list[at], dev) && (rc = libusb_open(list[at], &dev.Dev)) == 0) {
      dev.Location = DeviceLocationText(dev.Location, Impl::SerialOf(dev));
      h = d_->next++;
      d_->drivers[h] = std::move(dev);
    } else {
      qCDebug(LogUsb) << Name.c_str() << "at" << dev.Location.c_str() << "not opened:"
                      << (rc == LIBUSB_SUCCESS ? "no device descriptor" : libusb_error_name(rc));
    }
  }
  // Freeing the list with unref is allowed because libusb_open holds its own reference to the
  // opened device.
  libusb_free_device_list(list, 1);
  return h;
}

// Answers the driver's request codes from the layout cached at open. Returned stays 0 on every
// failure except a bulk write, which reports the bytes it sent.
bool RealUsbBus::DriverRequest(DevHandle Handle, uint32_t Code, const void* In, uint32_t InLen,
                               void* Out, uint32_t OutLen, uint32_t& Returned) {
  Returned = 0;
  const auto it = d_->drivers.find(Handle);
  if (it == d_->drivers.end() || !Out) return false;
  DriverDevice& dev = it->second;
  auto* out = static_cast<uint8_t*>(Out);
  switch (Code) {
    case DriverIoctl::GetDeviceDescriptor:
      if (OutLen < dev.Descriptor.size()) return false;
      // Zeroes all of Out first, so any bytes past the descriptor, up to OutLen, read as 0.
      std::memset(out, 0, OutLen);
      std::memcpy(out, dev.Descriptor.data(), dev.Descriptor.size());
      Returned = static_cast<uint32_t>(dev.Descriptor.size());
      return true;
    case DriverIoctl::GetPipeInfo: {
      if (OutLen < DriverIoctl::PipeInfoSize) return false;
      std::memset(out, 0, OutLen);
      // Header bytes 0-1 hold the fixed PipeInfoSize; the count of bytes actually filled goes to
      // Returned.
      Put16(out, DriverIoctl::PipeInfoSize);
      out[2] = dev.Interface;
      out[3] = dev.Alternate;
      out[4] = dev.Class;
      out[5] = dev.SubClass;
      out[6] = dev.Protocol;
      out[12] = static_cast<uint8_t>(dev.Endpoints.size());
      for (size_t p = 0; p < dev.Endpoints.size(); ++p) {
        uint8_t* e = out + DriverIoctl::PipeInfoHeader + p * DriverIoctl::PipeEntrySize;
        Put16(e, dev.Endpoints[p].MaxPacket);
        e[2] = dev.Endpoints[p].Address;
        e[3] = dev.Endpoints[p].Attributes;
        e[4] = dev.Endpoints[p].Interval;
      }
      Returned = DriverIoctl::PipeInfoHeader +
                 static_cast<uint32_t>(dev.Endpoints.size()) * DriverIoctl::PipeEntrySize;
      return true;
    }
    case DriverIoctl::BulkRead:
    case DriverIoctl::BulkWrite: {
      if (!In || InLen < 4) return false;
      const auto* p = static_cast<const uint8_t*>(In);
      // In carries the pipe number as a little-endian 32-bit value. Out and OutLen serve as the
      // data buffer in both directions, so a bulk write sends from Out.
      const uint32_t pipe = p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
      return Impl::Bulk(dev, Code, pipe, out, OutLen, Returned);
    }
    default:
      return false;
  }
}

// Looks in the HID map first, then the driver map; an unknown handle gives an empty string.
std::string RealUsbBus::DeviceLocation(DevHandle Handle) {
  if (const auto it = d_->hid.find(Handle); it != d_->hid.end()) return it->second.Location;
  if (const auto it = d_->drivers.find(Handle); it != d_->drivers.end()) return it->second.Location;
  return {};
}

// Closing an unknown or already closed handle does nothing.
void RealUsbBus::CloseHandle(DevHandle Handle) {
  if (const auto it = d_->hid.find(Handle); it != d_->hid.end()) {
    hid_close(it->second.Dev);
    d_->hid.erase(it);
    return;
  }
  if (const auto it = d_->drivers.find(Handle); it != d_->drivers.end()) {
    Impl::Close(it->second);
    d_->drivers.erase(it);
  }
}
