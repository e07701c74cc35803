#include "links/UsbLink.h"

#include <algorithm>
#include <cstring>

#include "links/LinkHooks.h"
#include "platform/BoardIdentity.h"
#include "platform/Clock.h"
#include "platform/LuHid.h"

bool HidMode = false;
uint16_t InputReportLength = 0, OutputReportLength = 0;
HidAttributes HidAttr;

namespace {

constexpr uint8_t BridgeFrame = 0xF9;
constexpr uint8_t SubClaim = 0x01, SubQuery = 0x02, SubFollowUp = 0x04, SubSecondFollowUp = 0x06,
                  SubIdentify = 0xAC;
constexpr int DriverDevices = 32;
constexpr int HidDevices = 128;
constexpr uint32_t PipeRead = 0, PipeWrite = 1;

// The board's report: id 0 and 64 bytes. Any other length would move the wrong bytes.
bool HidReportLengthsOk() {
  return InputReportLength == BoardIdentity::HidReportLength &&
         OutputReportLength == BoardIdentity::HidReportLength;
}

bool DriverBulk(Devc& Dev, uint32_t Code, uint32_t Pipe, uint8_t Len, uint32_t& Returned) {
  const uint8_t in[4] = {static_cast<uint8_t>(Pipe), 0, 0, 0};
  return TheBus().DriverRequest(Dev.Handle, Code, in, sizeof in, LinkBuffer.data(), Len, Returned);
}

// The two C5 set-up frames after a claim. The second frame's byte 3 is left as the first
// answer put it. Answers are not examined; a failed transfer has closed the device.
void SendSetupFrames(Devc& Dev) {
  LinkBuffer[0] = 0xC5;
  LinkBuffer[1] = 0xFF;
  LinkBuffer[2] = 0x01;
  LinkBuffer[3] = 0x00;
  if (!UsbWrite(Dev, 4) || !UsbRead(Dev, 64)) return;
  LinkBuffer[0] = 0xC5;
  LinkBuffer[1] = 0xFF;
  LinkBuffer[2] = 0x00;
  if (!UsbWrite(Dev, 4)) return;
  UsbRead(Dev, 64);
}

// A failed transfer: the device is closed, and a lost board connection shows at once.
void CloseAfterFailure(Devc& Dev) {
  const bool lost = Dev.Connected && &Dev == &Board.Usb;
  UsbClose(Dev);
  if (lost) CallHook(Hooks().StatusText, 0, QString::fromLatin1(UsbNotConnectText));
}

void Claim(Devc& Dev) {
  Dev.Connected = true;
  Dev.State = 1;
  Dev.Ready = 1;
}

bool BoardAnswersQuery(Devc& Dev) {
  uint16_t value = 0;
  return UsbBridgeCommand(Dev, SubQuery, value) && value == 0xFFFF;
}

// Kernel-driver candidate N, opened: identity, pipes, query, claim and set-up.
// False when it is not the board (and has been closed).
bool ProbeDriverDevice(Devc& Dev, int N) {
  if (!UsbGetDeviceDescriptor(Dev) || Dev.VendorId() != BoardIdentity::DriverVendorId ||
      Dev.ProductId() != BoardIdentity::DriverProductId) {
    UsbClose(Dev);
    return false;
  }
  UsbGetPipeInfo(Dev, 0);
  UsbGetPipeInfo(Dev, 1);
  Dev.Pipe0MaxPacket = Dev.PipeMaxPacket(0);
  if (!BoardAnswersQuery(Dev)) {
    UsbClose(Dev);
    return false;
  }
  Claim(Dev);
  uint16_t answer = static_cast<uint16_t>(N);
  UsbBridgeCommand(Dev, SubClaim, answer);
  UsbBridgeCommand(Dev, SubFollowUp, answer);
  return true;
}

// HID candidate I: existence, attributes, report lengths, query, claim.
bool ProbeHidDevice(Devc& Dev, int I) {
  uint8_t found = 0;
  Dev.Handle = Hid_GetDeviceH(found, I);
  uint8_t scratch[256];
  if (found == 0 || !Dev.IsOpen() ||
      !Hid_Get_att(Dev.Handle, InputReportLength, OutputReportLength, HidAttr, scratch) ||
      HidAttr.VendorID != BoardIdentity::HidVendorId ||
      HidAttr.ProductID != BoardIdentity::HidProductId ||
      HidAttr.VersionNumber != BoardIdentity::HidVersion || !HidReportLengthsOk()) {
    UsbClose(Dev);
    return false;
  }
  HidMode = true;
  if (!BoardAnswersQuery(Dev)) {
    UsbClose(Dev);
    return false;
  }
  Claim(Dev);
  uint16_t answer = static_cast<uint16_t>(I);
  UsbBridgeCommand(Dev, SubClaim, answer);
  UsbBridgeCommand(Dev, SubFollowUp, answer);
  UsbBridgeCommand(Dev, SubSecondFollowUp, answer);
  for (int p = 0; p < 4; ++p) Dev.SetPipeMaxPacket(p, static_cast<uint16_t>(InputReportLength - 1));
  return true;
}

// After a claim: the set-up frames, and whether the device is still connected (a failed
// claim or set-up frame has closed it).
bool SetUpClaimed(Devc& Dev, uint8_t& Status) {
  Status = 1;
  SendSetupFrames(Dev);
  if (!Dev.Connected) Status = 0xFF;
  return Dev.Connected;
}

}  // namespace

void WaitSpan(double Span) { TheClock().WaitMs(Span * 86'400'000.0); }

DevHandle UsbOpenDevice(const QString& Name) { return TheBus().DriverOpen(Name.toStdString()); }

bool UsbGetDeviceDescriptor(Devc& Dev) {
  if (!Dev.IsOpen()) return false;
  std::array<uint8_t, DriverIoctl::DescriptorSize> answer = Dev.Descriptor;
  uint32_t returned = 0;
  // Fewer than the 18 bytes of a device descriptor would leave the identifiers unset.
  if (!TheBus().DriverRequest(Dev.Handle, DriverIoctl::GetDeviceDescriptor, answer.data(),
                              static_cast<uint32_t>(answer.size()), answer.data(),
                              static_cast<uint32_t>(answer.size()), returned) ||
      returned < 18)
    return false;
  Dev.Descriptor = answer;
  return true;
}

bool UsbGetPipeInfo(Devc& Dev, uint16_t Pipe) {
  if (!Dev.IsOpen() || Pipe >= DriverIoctl::PipeCount) return false;
  std::array<uint8_t, DriverIoctl::PipeInfoSize> info{};
  uint32_t returned = 0;
  const uint32_t entry = DriverIoctl::PipeInfoHeader + Pipe * DriverIoctl::PipeEntrySize;
  if (!TheBus().DriverRequest(Dev.Handle, DriverIoctl::GetPipeInfo, nullptr, 0, info.data(),
                              static_cast<uint32_t>(info.size()), returned) ||
      returned < entry + DriverIoctl::PipeEntrySize) {
    // No stale entry of an earlier device may pass for this one's.
    Dev.Pipes[Pipe].fill(0);
    return false;
  }
  std::copy_n(info.begin() + entry, DriverIoctl::PipeEntrySize, Dev.Pipes[Pipe].begin());
  return true;
}

bool UsbConnect(Devc& Dev, uint8_t& Status) {
  Status = 0xFF;
  if (Dev.IsOpen() && UsbIdentify(Dev)) {
    Status = 0;
    return true;
  }
  if (Dev.Connected) return false;  // another text: the caller decides
  // A half-probed handle would otherwise be lost when the scan reopens.
  if (Dev.IsOpen()) UsbClose(Dev);

  HidMode = false;
  for (int n = 0; n < DriverDevices; ++n) {
    Dev.DeviceName = QStringLiteral("Luusb-%1").arg(n);
    Dev.Handle = UsbOpenDevice(Dev.DeviceName);
    if (!Dev.IsOpen()) {
      Dev.Handle = InvalidHandle;
      Dev.DeviceName.clear();
      continue;
    }
    if (ProbeDriverDevice(Dev, n)) return SetUpClaimed(Dev, Status);
  }

  for (int i = 0; i < HidDevices; ++i)
    if (ProbeHidDevice(Dev, i)) return SetUpClaimed(Dev, Status);
  return false;
}

bool UsbWrite(Devc& Dev, uint8_t Len) {
  if (!Dev.IsOpen()) {
    CloseAfterFailure(Dev);
    return false;
  }
  bool ok = false;
  if (HidMode) {
    if (HidReportLengthsOk()) {
      uint8_t report[BoardIdentity::HidReportLength] = {0};
      std::memcpy(report + 1, LinkBuffer.data(), BoardIdentity::HidReportLength - 1);
      ok = TheBus().HidWriteReport(Dev.Handle, report, sizeof report);
    }
  } else if (Dev.PipeEndpoint(PipeWrite) < 0x80) {
    uint32_t returned = 0;
    ok = DriverBulk(Dev, DriverIoctl::BulkWrite, PipeWrite, Len, returned);
  }
  if (!ok) CloseAfterFailure(Dev);
  return ok;
}

bool UsbRead(Devc& Dev, uint8_t Len) {
  if (!Dev.IsOpen()) {
    CloseAfterFailure(Dev);
    return false;
  }
  bool ok = false;
  if (HidMode) {
    if (HidReportLengthsOk()) {
      uint8_t report[BoardIdentity::HidReportLength] = {0};
      // A time-out (0) or a short report is a failed transfer.
      const int n = TheBus().HidReadReport(Dev.Handle, report, sizeof report, HidReadTimeoutMs);
      ok = n == static_cast<int>(sizeof report);
      if (ok) std::memcpy(LinkBuffer.data(), report + 1, sizeof report - 1);
    }
  } else if (Dev.PipeEndpoint(PipeRead) >= 0x80) {
    uint32_t returned = 0;
    ok = DriverBulk(Dev, DriverIoctl::BulkRead, PipeRead, Len, returned) && returned > 0;
  }
  if (!ok) CloseAfterFailure(Dev);
  return ok;
}

bool UsbIdentify(Devc& Dev) {
  if (!Dev.Connected) return false;
  LinkBuffer[0] = BridgeFrame;
  LinkBuffer[1] = SubIdentify;
  if (!UsbWrite(Dev, 2) || !UsbRead(Dev, 8)) return false;
  BoardIdentity::IdBytes answer{};
  std::copy_n(LinkBuffer.begin(), answer.size(), answer.begin());
  if (answer == BoardIdentity::ExpectedIdText()) return true;
  BoardIdentity::ReportForeignIdText(answer);
  return false;
}

bool UsbBridgeCommand(Devc& Dev, uint8_t Sub, uint16_t& Value) {
  LinkBuffer[0] = BridgeFrame;
  LinkBuffer[1] = Sub;
  LinkBuffer[2] = static_cast<uint8_t>(Value & 0xFF);
  LinkBuffer[3] = static_cast<uint8_t>(Value >> 8);
  if (!UsbWrite(Dev, 4) || !UsbRead(Dev, 8)) return false;
  Value = static_cast<uint16_t>(LinkBuffer[0] | (LinkBuffer[1] << 8));
  return true;
}

void UsbClose(Devc& Dev) {
  if (Dev.IsOpen()) TheBus().CloseHandle(Dev.Handle);
  Dev.Handle = InvalidHandle;
  Dev.DeviceName.clear();
  Dev.State = -1;
  Dev.Ready = 0;
  std::fill(Dev.Descriptor.begin() + 8, Dev.Descriptor.begin() + 14, uint8_t{0});
  Dev.Connected = false;
}
