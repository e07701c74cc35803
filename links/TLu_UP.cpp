#include "links/TLu_UP.h"

#include "links/ChipTables.h"
#include "links/LinkHooks.h"
#include "links/RegFields.h"
#include "links/UsbLink.h"
#include "platform/Clock.h"

TLu_UP* Lu_UP = nullptr;
uint32_t LinkTick = 0;
int32_t ChartTick = 0;

namespace {

constexpr uint8_t Ack = 0xFA;
constexpr double DayMs = 24.0 * 60.0 * 60.0 * 1000.0;

// The field writer and byte check of Board.h are plain functions; they forward to the live
// command layer.
TLu_UP* registerTarget = nullptr;
void WriteThroughCommandLayer(uint16_t Addr, uint8_t Value) {
  if (registerTarget) registerTarget->WriteRegister(Addr, Value);
}
bool CheckThroughCommandLayer(uint16_t Addr) { return !registerTarget || registerTarget->MakeImageByteTrue(Addr); }

bool IsSpecial() { return Board.Interface == LinkSpecial; }
bool IsBridge() { return Board.Interface == LinkBridge; }
bool Framed(uint16_t Kind) { return Kind == LinkBridge || Kind == LinkSpecial; }
bool LinkUp() { return Board.Usb.Connected && Board.Usb.IsOpen(); }

using ImageBytes = std::bitset<RamImageSize>;

ImageBytes BytesAt(std::initializer_list<int> Addrs) {
  ImageBytes b;
  for (int a : Addrs)
    if (a >= 0 && a < RamImageSize) b.set(static_cast<size_t>(a));
  return b;
}

// Over the bridge only image bytes 0..2 are the chip's: register 0 and register 1.
const ImageBytes BridgeBytes = BytesAt({0, 1, 2});

// The image bytes a block of the Special read plan covers.
ImageBytes BlockBytes(const RamBlock& R) {
  ImageBytes b;
  for (int i = R.Addr; i < R.Addr + R.Count && i < RamImageSize; ++i) b.set(static_cast<size_t>(i));
  return b;
}

// What the views show of the chip over link kind Kind. Over the Special framing that is what
// "Read RAM" reads, and 0x1A, which a write of 0x1B carries.
ImageBytes ViewBytes(uint16_t Kind) {
  if (Kind == LinkBridge) return BridgeBytes;
  ImageBytes b;
  if (Kind != LinkSpecial) return b;
  for (const RamBlock& r : SpecialReadPlan()) b |= BlockBytes(r);
  b.set(0x1A);
  return b;
}

// An image address as the register view names it: three upper-case hex digits.
QString AddrText(size_t Addr) { return QStringLiteral("%1").arg(Addr, 3, 16, QChar(u'0')).toUpper(); }

size_t FirstOf(const ImageBytes& B) {
  for (size_t a = 0; a < B.size(); ++a)
    if (B[a]) return a;
  return B.size();
}

void SetFrame(std::initializer_list<uint8_t> Bytes) {
  size_t i = 0;
  for (uint8_t b : Bytes) LinkBuffer[i++] = b;
}

}  // namespace

uint8_t BridgeReadWidth(uint16_t Reg) {
  static constexpr uint8_t w[] = {0x08, 0x10, 0x18, 0x18, 0x18, 0x18, 0x10};
  return Reg < 7 ? w[Reg] : 0x18;
}

uint8_t BridgeWriteWidth(uint16_t Reg) {
  static constexpr uint8_t w[] = {0x08, 0x10, 0x18, 0x10, 0x18, 0x10, 0x10};
  return Reg < 7 ? w[Reg] : 0x10;
}

uint8_t SpecialPByte(uint16_t Addr, bool Read) {
  if (ProductName == QLatin1String("52T40") || ProductName == QLatin1String("52T80"))
    return Read ? 0xC0 : 0x40;
  const uint8_t high = static_cast<uint8_t>(((Addr >> 8) << 2) & 0x7C);
  return static_cast<uint8_t>((Read ? 0x80 : 0x00) | high);
}

TLu_UP::TLu_UP(QWidget* Parent) : QWidget(Parent) {
  setObjectName("Lu_UP");
  setWindowTitle(QStringLiteral("Coredesk"));
  FormCreate();
}

TLu_UP::~TLu_UP() {
  if (registerTarget == this) {
    registerTarget = nullptr;
    SetRegisterWriter(nullptr);
    SetImageByteCheck(nullptr);
  }
}

void TLu_UP::FormCreate() {
  registerTarget = this;
  SetRegisterWriter(&WriteThroughCommandLayer);
  SetImageByteCheck(&CheckThroughCommandLayer);
  Timer1 = new QTimer(this);
  Timer1->setObjectName("Timer1");
  Timer1->setInterval(10);
  connect(Timer1, &QTimer::timeout, this, &TLu_UP::Timer1Timer);
  Timer1->start();
}

bool TLu_UP::Exchange(uint8_t WriteLen, uint8_t ReadLen) { return Exchange(Board.Usb, WriteLen, ReadLen); }

bool TLu_UP::Exchange(Devc& Dev, uint8_t WriteLen, uint8_t ReadLen) {
  return UsbWrite(Dev, WriteLen) && UsbRead(Dev, ReadLen);
}

// ---- Blocks ------------------------------------------------------------------------------

bool TLu_UP::ReadBlock(uint16_t Addr, uint16_t Count, int32_t) {
  if (IsBridge()) {
    if (!OpenForRegister()) return false;
    SetFrame({0xC4, 0x00, static_cast<uint8_t>(Addr), uint8_t(PhotoChecked ? 0x01 : 0x81),
              BridgeReadWidth(Addr)});
    if (!Exchange(5, 4)) return false;
    const bool ok = LinkBuffer[0] == Ack;
    if (ok) {
      BridgeValue[0] = LinkBuffer[1];
      BridgeValue[1] = LinkBuffer[2];
      BridgeValue[2] = LinkBuffer[3];
    }
    BridgeClose();  // its outcome does not change the result
    return ok;
  }
  if (IsSpecial()) {
    if (!Board.Usb.Connected) return false;
    // The frame carries one count byte and a HID answer is one 64-byte report: a longer
    // read would come back short and look complete.
    if (Count > 255 || (HidMode && Count > MaxSpecialReadHid)) return false;
    SetFrame({uint8_t(PhotoChecked ? 0xBE : 0xBA), SpecialPByte(Addr, true), static_cast<uint8_t>(Addr),
              static_cast<uint8_t>(Count), static_cast<uint8_t>(Count)});
    if (!Exchange(5, static_cast<uint8_t>(Count))) return false;
    TheClock().WaitMs(50);
    return true;
  }
  return false;
}

bool TLu_UP::WriteBlock(uint16_t Addr, uint16_t Count, int32_t) {
  if (IsBridge()) {
    if (!OpenForRegister()) return false;
    SetFrame({0xC4, 0x00, static_cast<uint8_t>(Addr), uint8_t(PhotoChecked ? 0x00 : 0x80),
              BridgeWriteWidth(Addr), BridgeValue[0], BridgeValue[1], BridgeValue[2]});
    if (!Exchange(8, 4)) return false;
    const bool ok = LinkBuffer[0] == Ack;
    return BridgeClose() && ok;
  }
  if (IsSpecial()) {
    // Count + 5 travels as one byte and HID carries one report: refuse what would be cut.
    if (Count > MaxSpecialWriteData || (HidMode && Count > MaxSpecialWriteDataHid)) return false;
    SetFrame({uint8_t(PhotoChecked ? 0xBE : 0xBA), SpecialPByte(Addr, false), static_cast<uint8_t>(Addr),
              static_cast<uint8_t>(Count), static_cast<uint8_t>(Count)});
    if (!Exchange(static_cast<uint8_t>(Count + 5), 1)) return false;
    TheClock().WaitMs(50);
    return true;
  }
  return false;
}

// ---- Register write and refresh ----------------------------------------------------------

void TLu_UP::SetImageByte(int32_t Addr, uint8_t Value, int32_t BoardNo) {
  FollowFraming();
  ::SetImageByte(Addr, Value, BoardNo);
  if (Addr < 0 || Addr >= RamImageSize) return;
  Marks().reset(static_cast<size_t>(Addr));
  userBytes_.reset(static_cast<size_t>(Addr));
}

void TLu_UP::UpdateImageAndViews(uint16_t Addr, uint8_t Value, int32_t BoardNo) {
  ::SetImageByte(Addr, Value, BoardNo);
  if (Addr < RamImageSize) userBytes_.set(Addr);
  CallHook(Hooks().RefreshViews);
}

void TLu_UP::StoreWritten(uint16_t Addr, uint8_t Value) {
  ::SetImageByte(Addr, Value);
  if (Addr < RamImageSize) {
    Marks().reset(Addr);
    userBytes_.reset(Addr);
  }
  CallHook(Hooks().RefreshViews);
  // A note about an earlier write gives way to the link state once a write went through.
  if (noteShown_ && LinkUp()) ShowLinkState();
}

ImageBytes& TLu_UP::Marks() {
  if (IsBridge()) return marks_[0];
  if (IsSpecial()) return marks_[1];
  noMarks_.reset();
  return noMarks_;
}

void TLu_UP::FollowFraming() {
  const uint16_t kind = Board.Interface;
  if (!Framed(kind) || kind == imageKind_) return;
  // The image's chip bytes were read under the other framing, from another chip's memory:
  // none of them stands for this one's. Before any chip was read there is nothing to mark.
  if (Framed(imageKind_)) Marks() |= ViewBytes(kind);
  imageKind_ = kind;
}

void TLu_UP::FollowChipInUse() {
  const uint16_t before = imageKind_;
  FollowFraming();
  if (imageKind_ == before || !LinkUp()) return;
  ReadUnsureBytes();
  if (LinkUp()) ShowLinkState();
}

ImageBytes TLu_UP::ChangedBytes(uint16_t Addr) const {
  if (IsBridge()) {
    if (Addr == 0) return BytesAt({0});
    return Addr <= 2 ? BytesAt({1, 2}) : ImageBytes();
  }
  if (IsSpecial()) return Addr == 0x1B ? BytesAt({0x1A}) : BytesAt({Addr});
  return {};
}

ImageBytes TLu_UP::TakenBytes(uint16_t Addr) const {
  // Bridge register 1 is written whole: a write of one of its bytes carries the other.
  if (IsBridge()) {
    if (Addr == 1) return BytesAt({2});
    if (Addr == 2) return BytesAt({1});
    return {};
  }
  if (IsSpecial() && Addr == 0x1B) return BytesAt({0x1A});
  return {};
}

bool TLu_UP::ReadUnsureBytes(bool BoardNew) {
  FollowFraming();
  ImageBytes& marks = Marks();
  const ImageBytes toRead = marks & ~userBytes_;
  // A register read closes the ADC after it, and a board taken anew may be back at power-on
  // with it closed: what had it open (a capture, continuous reading) finds it open again.
  const bool adcWasOpen = adcOpen_ || AdcReading;
  bool changed = false;
  // The user's bytes stay as they are: only a write or "Read RAM" makes them the chip's.
  auto store = [this, &changed, &marks](int Addr, uint8_t Value) {
    if (Addr >= RamImageSize || userBytes_[static_cast<size_t>(Addr)]) return;
    changed = changed || ::GetImageByte(Addr) != Value;
    ::SetImageByte(Addr, Value);
    marks.reset(static_cast<size_t>(Addr));
  };
  if (IsBridge()) {
    if (toRead[0] && LinkUp() && ReadBlock(0, 0)) store(0, BridgeValue[0]);
    if ((toRead[1] || toRead[2]) && LinkUp() && ReadBlock(1, 0)) {
      store(1, BridgeValue[0]);
      store(2, BridgeValue[1]);
    }
  } else if (IsSpecial()) {
    // Whole blocks of the views' reads where they hold a marked byte, then single bytes.
    std::vector<RamBlock> reads;
    ImageBytes covered;
    for (const RamBlock& r : SpecialReadPlan()) {
      const ImageBytes in = BlockBytes(r);
      if ((in & toRead).any()) reads.push_back(r);
      covered |= in;
    }
    for (size_t a = 0; a < toRead.size(); ++a)
      if (toRead[a] && !covered[a]) reads.push_back({static_cast<uint16_t>(a), 1});
    for (const RamBlock& r : reads) {
      if (!LinkUp() || !ReadBlock(r.Addr, r.Count)) break;
      for (int i = 0; i < r.Count; ++i) store(r.Addr + i, LinkBuffer[static_cast<size_t>(i)]);
    }
  }
  if (adcWasOpen && (BoardNew || !adcOpen_) && LinkUp()) BridgeOpen();
  if (changed) CallHook(Hooks().RefreshViews);
  return (marks & ~userBytes_).none();
}

bool TLu_UP::BytesKnown(const ImageBytes& Needed, uint16_t Addr) {
  FollowFraming();
  auto unread = [this, &Needed] { return Marks() & Needed & ~userBytes_; };
  if (unread().none()) return true;
  if (LinkUp()) ReadUnsureBytes();
  const ImageBytes left = unread();
  if (left.none()) return true;
  if (!LinkUp())
    Note(QStringLiteral("Not written to %1: the board is not connected").arg(AddrText(Addr)));
  else
    Note(QStringLiteral("Not written to %1: byte %2 could not be read again").arg(AddrText(Addr), AddrText(FirstOf(left))));
  return false;
}

bool TLu_UP::MakeImageByteTrue(uint16_t Addr) {
  FollowFraming();
  // What the bridge does not carry is refused by the write itself, with its reason.
  if (Addr >= RamImageSize || (IsBridge() && Addr > 2)) return true;
  return BytesKnown(BytesAt({Addr}), Addr);
}

void TLu_UP::WriteRegister(uint16_t Addr, uint8_t Value, int32_t) {
  FollowFraming();
  if (!IsBridge() && !IsSpecial()) return;  // the other kinds have no framing
  if (IsBridge() && Addr > 2) {
    Note(QStringLiteral("Not written to %1: the bridge reaches only 000-002").arg(AddrText(Addr)));
    return;
  }
  if (!LinkUp()) {
    Note(QStringLiteral("Not written to %1: the board is not connected").arg(AddrText(Addr)));
    return;
  }
  // The frame may carry image bytes besides Value: they must be the chip's, never stale.
  if (!BytesKnown(TakenBytes(Addr), Addr)) return;
  if (IsBridge())
    WriteRegisterBridge(Addr, Value);
  else
    WriteRegisterSpecial(Addr, Value);
}

void TLu_UP::WriteRegisterBridge(uint16_t Addr, uint8_t Value) {
  // Image byte 0 is bridge register 0; bytes 1 and 2 are the low and high byte of register 1.
  const uint16_t reg = Addr == 0 ? 0 : 1;
  switch (Addr) {
    case 0:
      BridgeValue[0] = Value;
      break;
    case 1:
      BridgeValue[0] = Value;
      BridgeValue[1] = GetImageByte(2);
      break;
    default:
      BridgeValue[0] = GetImageByte(1);
      BridgeValue[1] = Value;
      break;
  }
  // A write the chip refused changed nothing; any other failure leaves the register's
  // bytes unknown until they are read again.
  if (!WriteBlock(reg, 0)) {
    if (!LinkUp())
      OutcomeUnknown(Addr);
    else
      Note(QStringLiteral("Not written to %1: the board refused the write").arg(AddrText(Addr)));
    return;
  }
  if (!ReadBlock(reg, 0)) {
    OutcomeUnknown(Addr);
    if (LinkUp())
      Note(QStringLiteral("%1 written, not read back: the board refused").arg(AddrText(Addr)));
    return;
  }
  StoreWritten(Addr, Addr == 2 ? BridgeValue[1] : BridgeValue[0]);
}

void TLu_UP::OutcomeUnknown(uint16_t Addr) {
  Marks() |= ChangedBytes(Addr);
  if (Addr < RamImageSize) userBytes_.reset(Addr);
}

void TLu_UP::WriteRegisterSpecial(uint16_t Addr, uint8_t Value) {
  // Every failure here is a failed transfer: what reached the chip is not known.
  auto failed = [this, Addr] { OutcomeUnknown(Addr); };
  LinkBuffer[5] = Value;
  if (Addr == 0x31 || Addr == 0x32) {
    WriteBlock(Addr, 1);
    TheClock().WaitMs(1000);  // the part needs a second before it reads back
    if (!ReadBlock(Addr, 1)) return failed();
  } else if (Addr == 0x1B) {
    // 0x1B is written as a pair with 0x1A and reads back as 0.
    LinkBuffer[5] = GetImageByte(0x1A);
    LinkBuffer[6] = Value;
    if (!WriteBlock(0x1A, 2)) return failed();
    LinkBuffer[0] = 0;
  } else {
    if (!WriteBlock(Addr, 1) || !ReadBlock(Addr, 1)) return failed();
  }
  StoreWritten(Addr, LinkBuffer[0]);

  int entry = -1;
  if (Addr >= 0x3C && Addr <= 0x40) entry = Addr - 0x3C;
  if (Addr == 0x30) entry = 5;
  if (entry < 0) return;
  if (presetFunction_ == 0) ScalePreset[static_cast<size_t>(entry)] = Value;
  if (presetFunction_ == 1) DmmPreset[static_cast<size_t>(entry)] = Value;
}

// ---- Status panel 0 ----------------------------------------------------------------------

void TLu_UP::Note(const QString& Text) {
  noteShown_ = true;
  CallHook(Hooks().StatusText, 0, Text);
}

int TLu_UP::UnreadBytes() {
  FollowFraming();
  return static_cast<int>((Marks() & ~userBytes_).count());
}

void TLu_UP::ShowLinkState() {
  const int n = UnreadBytes();
  if (n == 0) {
    noteShown_ = false;
    CallHook(Hooks().StatusText, 0, QString::fromLatin1(UsbOnLineText));
    return;
  }
  Note(QStringLiteral("USB On Line, %1 could not be read again")
           .arg(n == 1 ? QStringLiteral("1 byte") : QStringLiteral("%1 bytes").arg(n)));
}

// ---- Bridge ADC --------------------------------------------------------------------------

bool TLu_UP::BridgeOpen() {
  adcOpen_ = true;
  SetFrame({0xC4, 0x05, 0x05});
  return Exchange(3, 4);
}

bool TLu_UP::OpenForRegister() {
  const bool sent = BridgeOpen();
  adcOpen_ = false;  // the register frame closes it after it, or a failure ends the frames
  return sent;
}

bool TLu_UP::BridgeClose() {
  adcOpen_ = false;
  SetFrame({0xC4, 0x05, 0x00});
  return Exchange(3, 4);
}

uint8_t TLu_UP::BridgeWaitReady() {
  const int64_t start = TheClock().NowUs();
  uint8_t last = 0xFF;
  while (TheClock().NowUs() - start < 1'000'000) {
    SetFrame({0xC4, 0x06, uint8_t(PhotoChecked ? 0x00 : 0x01)});
    if (!Exchange(3, 4)) return 0xFF;
    last = LinkBuffer[0];
    if (last == 0) return 0;
    TheClock().Spin();
  }
  return last;
}

bool TLu_UP::BridgeStartStream(uint8_t Mode, int32_t) {
  const uint8_t n = PhotoChecked || Mode == 0 ? Mode : static_cast<uint8_t>(Mode + 3);
  SetFrame({0xC4, 0x03, n});
  return Exchange(3, 4);
}

uint8_t TLu_UP::BridgeReadStream(int32_t) {
  SetFrame({0xC4, 0x04});
  if (!Exchange(2, 64)) return 0;
  // 63 bytes after the count hold 21 samples; a larger count would send the reader
  // past the answer.
  if (LinkBuffer[0] > MaxStreamSamples) LinkBuffer[0] = MaxStreamSamples;
  return LinkBuffer[0];
}

uint8_t TLu_UP::BridgeReadConversion(uint8_t Channel, uint8_t Sdoh, int32_t) {
  SetFrame({0xC4, 0x02, Channel, uint8_t(Channel == 6 ? 0x10 : 0x18), uint8_t(PhotoChecked ? 0x00 : 0x01), Sdoh});
  if (!Exchange(6, 4)) return 0xFF;
  if (LinkBuffer[0] != Ack) return LinkBuffer[0];
  if (Channel == 6) {  // 16-bit temperature: sign-extend into the high byte
    AdcADCOH.Value = LinkBuffer[1] >= 0x80 ? 0xFF : 0x00;
    AdcADCOM.Value = LinkBuffer[1];
    AdcADCOL.Value = LinkBuffer[2];
  } else {
    AdcADCOH.Value = LinkBuffer[1];
    AdcADCOM.Value = LinkBuffer[2];
    AdcADCOL.Value = LinkBuffer[3];
  }
  // A field no chip description gave has address 0; storing it would overwrite byte 0.
  for (TRegField* f : {&AdcADCOH, &AdcADCOM, &AdcADCOL})
    if (f->Defined == 1) ::SetImageByte(f->Addr, f->Value);
  return 0;
}

void TLu_UP::PulseTargetReset(Devc& Dev) {
  static constexpr struct {
    uint8_t Level;
    double Seconds;
  } steps[] = {{0x01, 0.1}, {0x00, 0.1}, {0x01, 2.0}};
  for (const auto& s : steps) {
    SetFrame({0xB5, 0x01, s.Level});
    if (!Exchange(Dev, 3, 1)) return;
    WaitSpan(s.Seconds * 1000.0 / DayMs);
  }
}

// ---- USB link management -----------------------------------------------------------------

void TLu_UP::MarkTakenBoard() {
  FollowFraming();
  const bool letGoHere = !releasedAt_.empty() && Board.Usb.Location == releasedAt_;
  releasedAt_.clear();
  if (!letGoHere) Marks() |= ViewBytes(Board.Interface);
}

bool TLu_UP::MakeImageTrue(bool NewlyClaimed) {
  if (NewlyClaimed) MarkTakenBoard();
  ReadUnsureBytes(NewlyClaimed);
  return LinkUp();  // a failed read has shown the lost link already
}

void TLu_UP::CheckUsbLink() {
  uint8_t status = 0xFF;
  // Only the board it had: another one is connected by "USB Scan", which loads its chip. A
  // board taken anew is kept only when what the views show could be read from it.
  const UsbScanRule rule{.Identified = true, .SameDevice = true, .Accept = [this] { return MakeImageTrue(true); }};
  if (!UsbConnect(Board.Usb, status, rule)) {
    LetDeviceGo();
    noteShown_ = false;
    CallHook(Hooks().StatusText, 0, QString::fromLatin1(UsbNotConnectText));
    return;
  }
  if (status == 0 && !MakeImageTrue(false)) return;
  ShowLinkState();
}

void TLu_UP::USBConnect() {
  uint8_t status = 0xFF;
  const UsbScanRule rule{.Identified = true, .Accept = [this] { return MakeImageTrue(true); }};
  bool ok = UsbConnect(Board.Usb, status, rule);
  // The board in hand identified itself in the connect; the scan asks it once more, and
  // reads what it has marked.
  if (ok && status == 0) ok = UsbIdentify(Board.Usb) && MakeImageTrue(false);
  // The board in hand failed: let it go and look at every device. One lost on the way
  // still holds the claim: it hears the release where it sits.
  if (!ok && (Board.Usb.IsOpen() || status == 0)) {
    if (!Board.Usb.IsOpen()) UsbReleaseLostClaim(Board.Usb);
    LetDeviceGo();
    ok = UsbConnect(Board.Usb, status, rule);
  }
  if (!ok) {
    LetDeviceGo();
    noteShown_ = false;
    CallHook(Hooks().StatusText, 0, QString::fromLatin1(UsbNotConnectText));
    return;
  }
  ShowLinkState();
  CallHook(Hooks().USBClient);
  // The chip description just loaded may call for the other framing: its bytes are read.
  FollowChipInUse();
}

void TLu_UP::LetDeviceGo() {
  UsbRelease();
  UsbClose(Board.Usb);
  // Not the board, or not as it was: whatever connects next is read again.
  releasedAt_.clear();
}

void TLu_UP::UsbRelease() {
  if (!Board.Usb.IsOpen() || !Board.Usb.Connected) return;
  uint16_t value = 0xFFFF;
  const std::string at = Board.Usb.Location;
  releasedAt_ = UsbBridgeCommand(Board.Usb, 0x01, value) ? at : std::string();
  UsbClose(Board.Usb);
}

// ---- Timer -------------------------------------------------------------------------------

void TLu_UP::Timer1Timer() {
  // A hook below may pump events (a capture's chart redraw); a tick must not run inside a tick.
  if (inTimer_) return;
  inTimer_ = true;

  if (++LinkTick >= 3000) {
    const uint16_t k = Board.Interface;
    if (k == LinkSPI || k == LinkSpecial || k == LinkUART || k == LinkBridge) CheckUsbLink();
    LinkTick = 0;
  }
  if (AdcReading) ContinuousRead();
  if (++ChartTick > 25) {
    if (LiveChart) CallHook(Hooks().LiveChartRedraw);
    ChartTick = 0;
  }

  inTimer_ = false;
}

void TLu_UP::ContinuousRead() {
  uint8_t channel;
  if (AdcCH.Value == 0)
    channel = 2;
  else if (AdcCH.Value == 1)
    channel = 4;
  else
    return;  // no input pair for other values
  if (BridgeWaitReady() != 0 || BridgeReadConversion(channel, AdcSDOH.Value) != 0) return;
  auto byteOf = [](const TRegField& f) { return f.Defined == 1 ? ::GetImageByte(f.Addr) : f.Value; };
  int32_t n = (byteOf(AdcADCOH) << 16) | (byteOf(AdcADCOM) << 8) | byteOf(AdcADCOL);
  if (n >= 0x800000) n -= 0x1000000;
  const int32_t divisor = AdcOutDivisor != 0 ? AdcOutDivisor : 1;
  CallHook(Hooks().ShowAdcReading, QString::number(n / divisor));
}
