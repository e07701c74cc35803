#include "links/UsbLink.h"

#include <algorithm>
#include <cstring>
#include <set>
#include <string>

#include "links/LinkHooks.h"
#include "links/LinkLogging.h"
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

// Failed transfers so far: the scan tells from it that a candidate may have left the bus.
int failedTransfers = 0;

// A failed transfer: the device is closed, and a lost board connection shows at once.
void CloseAfterFailure(Devc& Dev, const QString& Why) {
  ++failedTransfers;
  const bool lost = Dev.Connected && &Dev == &Board.Usb;
  qCDebug(LogLink).noquote() << Why << (lost ? "- the board is disconnected" : "- the device is closed");
  UsbClose(Dev);
  if (lost) CallHook(Hooks().StatusText, 0, QString::fromLatin1(UsbNotConnectText));
}

// The first two bytes of the frame in LinkBuffer, for the log.
QString FrameHead() {
  return QStringLiteral("%1 %2")
      .arg(LinkBuffer[0], 2, 16, QChar(u'0'))
      .arg(LinkBuffer[1], 2, 16, QChar(u'0'))
      .toUpper();
}

QString ReportLengthsText() {
  return QStringLiteral("report lengths %1/%2, not %3")
      .arg(InputReportLength)
      .arg(OutputReportLength)
      .arg(BoardIdentity::HidReportLength);
}

void Claim(Devc& Dev) {
  Dev.Connected = true;
  Dev.State = 1;
  Dev.Ready = 1;
}

bool BoardAnswersQuery(Devc& Dev) {
  uint16_t value = 0;
  if (!UsbBridgeCommand(Dev, SubQuery, value)) return false;
  if (value != 0xFFFF) qCDebug(LogLink) << "the query was answered" << Qt::hex << value << "- not the board";
  return value == 0xFFFF;
}

// The device just opened sits where the scan may take one (anywhere when Wanted is empty);
// else it is closed again untouched. At := its location.
bool AtWantedPlace(Devc& Dev, const std::string& Wanted, std::string& At) {
  At = TheBus().DeviceLocation(Dev.Handle);
  if (Wanted.empty() || At == Wanted) return true;
  qCDebug(LogLink) << "the device at" << At.c_str() << "is not the board connected before, at" << Wanted.c_str();
  UsbClose(Dev);
  return false;
}

// Kernel-driver candidate N, opened: identity, pipes, query, claim.
// False when it is not the board (and has been closed).
bool ProbeDriverDevice(Devc& Dev, int N) {
  if (!UsbGetDeviceDescriptor(Dev) || Dev.VendorId() != BoardIdentity::DriverVendorId ||
      Dev.ProductId() != BoardIdentity::DriverProductId) {
    qCDebug(LogLink) << Dev.DeviceName << "is not the board";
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

// HID device I, opened into Dev; False (nothing open) when there is none.
bool OpenHidDevice(Devc& Dev, int I) {
  uint8_t found = 0;
  Dev.Handle = Hid_GetDeviceH(found, I);
  if (found != 0 && Dev.IsOpen()) return true;
  UsbClose(Dev);
  return false;
}

// HID candidate I, opened: attributes, report lengths, query, claim.
bool ProbeHidDevice(Devc& Dev, int I) {
  uint8_t scratch[256];
  if (!Hid_Get_att(Dev.Handle, InputReportLength, OutputReportLength, HidAttr, scratch) ||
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

enum class ScanPath { Driver, Hid };

// Candidate N of the path, opened into Dev; false (nothing open) when there is none.
bool OpenCandidate(Devc& Dev, ScanPath Path, int N) {
  if (Path == ScanPath::Hid) return OpenHidDevice(Dev, N);
  Dev.DeviceName = QStringLiteral("Luusb-%1").arg(N);
  Dev.Handle = UsbOpenDevice(Dev.DeviceName);
  if (Dev.IsOpen()) return true;
  Dev.Handle = InvalidHandle;
  Dev.DeviceName.clear();
  return false;
}

// A claimed board that a failed transfer closed still holds the claim: it is opened again
// where it sat to hear the release. One that left the bus holds none.
void ReleaseLostClaim(Devc& Dev, ScanPath Path, int N, const std::string& At) {
  if (!OpenCandidate(Dev, Path, N)) return;
  if (TheBus().DeviceLocation(Dev.Handle) == At) {
    if (Path == ScanPath::Driver) {
      UsbGetPipeInfo(Dev, 0);
      UsbGetPipeInfo(Dev, 1);
    }
    uint16_t release = 0xFFFF;
    UsbBridgeCommand(Dev, SubClaim, release);
  }
  UsbClose(Dev);
}

void ReleaseClaimed(Devc& Dev) {
  uint16_t release = 0xFFFF;
  UsbBridgeCommand(Dev, SubClaim, release);
  UsbClose(Dev);
}

// After a claim: the set-up frames and, by the rule, the identification and the caller's
// acceptance. A board that answers another text, that a failed transfer lost on the way, or
// that the caller refuses, is released and closed (false), and the scan goes on.
bool FinishClaim(Devc& Dev, uint8_t& Status, const UsbScanRule& Rule, ScanPath Path, int N,
                 const std::string& At) {
  Status = 1;
  SendSetupFrames(Dev);
  if (Dev.Connected && Rule.Identified && !UsbIdentify(Dev) && Dev.Connected) {
    qCDebug(LogLink) << "the board at" << At.c_str() << "is released";
    ReleaseClaimed(Dev);
    Status = 0xFF;
    return false;
  }
  if (Dev.Connected) {
    Dev.Location = At;
    if (!Rule.Accept || Rule.Accept()) return true;
    qCDebug(LogLink) << "the board at" << At.c_str() << "could not be read and is released";
    if (Dev.Connected) {
      ReleaseClaimed(Dev);
      Status = 0xFF;
      return false;
    }
  }
  qCDebug(LogLink) << "the board at" << At.c_str() << "was lost on the way and is released";
  ReleaseLostClaim(Dev, Path, N, At);
  Status = 0xFF;
  return false;
}

// How many devices the bus lists on the path now. It numbers a path's devices in order: one
// that leaves moves those after it down by one.
int ListedNow(ScanPath Path) {
  int listed = 0;
  if (Path == ScanPath::Hid) {
    for (int i = 0; i < HidDevices; ++i) {
      uint8_t found = 0;
      const DevHandle h = Hid_GetDeviceH(found, i);
      if (found == 0) break;
      ++listed;
      if (h != InvalidHandle && h != 0) TheBus().CloseHandle(h);
    }
    return listed;
  }
  for (int i = 0; i < DriverDevices; ++i) {
    const DevHandle h = UsbOpenDevice(QStringLiteral("Luusb-%1").arg(i));
    if (h == InvalidHandle || h == 0) continue;
    ++listed;
    TheBus().CloseHandle(h);
  }
  return listed;
}

// A board that left the bus in its probe moves the next one into its place, which is then
// looked at; this many times in one scan at most, whatever the bus reports.
constexpr int MaxSlotRepeats = 8;

// The kernel-driver names, then the HID indexes, each device once. A device that failed
// with a failed transfer may have left the bus: when the bus lists fewer devices than
// before, its place is looked at again (the device there now is another); else the scan
// goes on with the next. A device whose location was passed over already (an earlier
// candidate in a new place) is closed again untouched.
bool Scan(Devc& Dev, uint8_t& Status, const UsbScanRule& Rule, const std::string& Wanted) {
  std::set<std::string> passed;
  int repeats = 0;
  HidMode = false;
  for (ScanPath path : {ScanPath::Driver, ScanPath::Hid}) {
    const int count = path == ScanPath::Driver ? DriverDevices : HidDevices;
    int listed = ListedNow(path);
    for (int n = 0; n < count; ++n) {
      std::string at;
      if (!OpenCandidate(Dev, path, n) || !AtWantedPlace(Dev, Wanted, at)) continue;
      if (!at.empty() && passed.count(at)) {
        UsbClose(Dev);
        continue;
      }
      const int failuresBefore = failedTransfers;
      const bool claimed = path == ScanPath::Driver ? ProbeDriverDevice(Dev, n) : ProbeHidDevice(Dev, n);
      if (claimed && FinishClaim(Dev, Status, Rule, path, n, at)) return true;
      if (!at.empty()) passed.insert(at);
      if (failedTransfers == failuresBefore) continue;
      const int now = ListedNow(path);
      if (now < listed && repeats < MaxSlotRepeats) {
        ++repeats;
        --n;  // the next device moved into this place
      }
      listed = now;
    }
  }
  return false;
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
                              static_cast<uint32_t>(answer.size()), returned)) {
    ++failedTransfers;
    return false;
  }
  if (returned < 18) return false;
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

bool UsbConnect(Devc& Dev, uint8_t& Status, UsbScanRule Rule) {
  Status = 0xFF;
  const bool held = Dev.IsOpen() && Dev.Connected;
  if (Dev.IsOpen() && UsbIdentify(Dev)) {
    Status = 0;
    return true;
  }
  if (Dev.Connected) return false;  // another text: the caller decides
  // The board in hand, lost in its identification, still holds the claim; the link check
  // takes it again, a scan may take another.
  if (held && !Rule.SameDevice) UsbReleaseLostClaim(Dev);
  // A half-probed handle would otherwise be lost when the scan reopens.
  if (Dev.IsOpen()) UsbClose(Dev);

  return Scan(Dev, Status, Rule, Rule.SameDevice ? Dev.Location : std::string());
}

void UsbReleaseLostClaim(Devc& Dev) {
  if (Dev.Location.empty()) return;
  if (Dev.IsOpen()) UsbClose(Dev);
  const ScanPath path = HidMode ? ScanPath::Hid : ScanPath::Driver;
  const int count = path == ScanPath::Driver ? DriverDevices : HidDevices;
  const std::string at = Dev.Location;
  for (int n = 0; n < count; ++n) {
    if (!OpenCandidate(Dev, path, n)) continue;
    if (TheBus().DeviceLocation(Dev.Handle) != at) {
      UsbClose(Dev);
      continue;
    }
    qCDebug(LogLink) << "the board at" << at.c_str() << "was lost and is released";
    if (path == ScanPath::Driver) {
      UsbGetPipeInfo(Dev, 0);
      UsbGetPipeInfo(Dev, 1);
    }
    ReleaseClaimed(Dev);
    return;
  }
}

bool UsbWrite(Devc& Dev, uint8_t Len) {
  if (!Dev.IsOpen()) {
    CloseAfterFailure(Dev, QStringLiteral("frame %1 not sent: no device is open").arg(FrameHead()));
    return false;
  }
  bool ok = false;
  QString why;
  if (HidMode) {
    if (HidReportLengthsOk()) {
      uint8_t report[BoardIdentity::HidReportLength] = {0};
      std::memcpy(report + 1, LinkBuffer.data(), BoardIdentity::HidReportLength - 1);
      ok = TheBus().HidWriteReport(Dev.Handle, report, sizeof report);
      why = QStringLiteral("the report was not written");
    } else {
      why = ReportLengthsText();
    }
  } else if (Dev.PipeEndpoint(PipeWrite) < 0x80) {
    uint32_t returned = 0;
    ok = DriverBulk(Dev, DriverIoctl::BulkWrite, PipeWrite, Len, returned);
    why = QStringLiteral("the bulk write failed");
  } else {
    why = QStringLiteral("pipe 1 is no OUT endpoint");
  }
  if (!ok) CloseAfterFailure(Dev, QStringLiteral("frame %1 not sent: %2").arg(FrameHead(), why));
  return ok;
}

bool UsbRead(Devc& Dev, uint8_t Len) {
  if (!Dev.IsOpen()) {
    CloseAfterFailure(Dev, QStringLiteral("no answer read: no device is open"));
    return false;
  }
  bool ok = false;
  QString why;
  if (HidMode) {
    if (HidReportLengthsOk()) {
      uint8_t report[BoardIdentity::HidReportLength] = {0};
      // A time-out (0) or a short report is a failed transfer.
      const int n = TheBus().HidReadReport(Dev.Handle, report, sizeof report, HidReadTimeoutMs);
      ok = n == static_cast<int>(sizeof report);
      if (ok) std::memcpy(LinkBuffer.data(), report + 1, sizeof report - 1);
      // Only a failure is put into words: this runs for every poll of a capture.
      if (!ok)
        why = n < 0    ? QStringLiteral("the report was not read")
              : n == 0 ? QStringLiteral("no report within %1 ms").arg(HidReadTimeoutMs)
                       : QStringLiteral("a report of %1 bytes, not %2").arg(n).arg(sizeof report);
    } else {
      why = ReportLengthsText();
    }
  } else if (Dev.PipeEndpoint(PipeRead) >= 0x80) {
    uint32_t returned = 0;
    const bool done = DriverBulk(Dev, DriverIoctl::BulkRead, PipeRead, Len, returned);
    ok = done && returned > 0;
    why = done ? QStringLiteral("the bulk read brought no bytes") : QStringLiteral("the bulk read failed");
  } else {
    why = QStringLiteral("pipe 0 is no IN endpoint");
  }
  if (!ok) CloseAfterFailure(Dev, QStringLiteral("no answer read: %1").arg(why));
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
  qCDebug(LogLink) << "the identification was answered" << BoardIdentity::PrintableIdText(answer).c_str();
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
