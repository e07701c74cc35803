// The command layer end to end: TLu_UP's frames through the simulated bus to the bridge firmware.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <algorithm>
#include <array>
#include <functional>
#include <string>
#include <memory>
#include <vector>

#include "links/ChipTables.h"
#include "links/LinkHooks.h"
#include "links/RegFields.h"
#include "links/TLu_UP.h"
#include "links/UsbLink.h"
#include "platform/BoardIdentity.h"
#include "tests/common/TestSupport.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Frames = std::vector<Bytes>;

class CommandLayer : public SimTest {
 protected:
  void SetUp() override {
    SimTest::SetUp();
    PhotoChecked = true;
    ProductName.clear();
    AdcReading = false;
    LiveChart = false;
    AdcOutDivisor = 1;
    LinkTick = 0;
    ChartTick = 0;
    ScalePreset.fill(0);
    DmmPreset.fill(0);
    for (TRegField* f : {&AdcADCOH, &AdcADCOM, &AdcADCOL, &AdcCH, &AdcSDOH}) *f = TRegField{};
    Hooks() = LinkHooks{};
    Hooks().StatusText = [this](int Panel, const QString& Text) { status.emplace_back(Panel, Text); };
    Hooks().RefreshViews = [this] { ++refreshes; };
    Hooks().USBClient = [this] { ++clients; };
    Hooks().ShowAdcReading = [this](const QString& Text) { adcText = Text; };
    Hooks().LiveChartRedraw = [this] { ++redraws; };
    NewCommandLayer();
    Board.Interface = LinkBridge;
  }
  // A program's command layer from its start: it knows nothing of a board yet.
  void NewCommandLayer() {
    lu.reset();
    lu = std::make_unique<TLu_UP>();
    lu->Timer1->stop();  // ticks are driven by hand
  }
  void TearDown() override {
    lu.reset();
    Hooks() = LinkHooks{};
    SimTest::TearDown();
  }

  // A claimed board; the driver path shows each frame at its true length.
  SimBoard& Connect(SimPath Path = SimPath::Driver) {
    SimBoard& b = Path == SimPath::Driver ? bus.AddDriverBoard() : bus.AddHidBoard();
    uint8_t st = 0;
    EXPECT_TRUE(UsbConnect(Board.Usb, st));
    bus.ClearTranscript();
    return b;
  }
  Frames Writes() const { return bus.Written(); }

  std::unique_ptr<TLu_UP> lu;
  std::vector<std::pair<int, QString>> status;
  int refreshes = 0, clients = 0, redraws = 0;
  QString adcText;
};

const Bytes Open{0xC4, 0x05, 0x05}, Close{0xC4, 0x05, 0x00};

// ---- Bridge register writes -----------------------------------------------------------------

struct BridgeWriteCase {
  uint16_t Addr;
  bool Photo;
  Bytes WriteFrame, ReadFrame;
  uint32_t RegisterAfter;  // firmware register after the write
};

class BridgeWrite : public CommandLayer, public ::testing::WithParamInterface<BridgeWriteCase> {};

TEST_P(BridgeWrite, GoldenTranscriptAndOnlyTheWrittenByteChanges) {
  const BridgeWriteCase c = GetParam();
  SimBoard& b = Connect();
  PhotoChecked = c.Photo;
  SetImageByte(0, 0x77);
  SetImageByte(1, 0x34);
  SetImageByte(2, 0x56);
  BridgeValue[2] = 0xB2;

  lu->WriteRegister(c.Addr, 0x12);

  EXPECT_EQ(Writes(), (Frames{Open, c.WriteFrame, Close, Open, c.ReadFrame, Close}));
  EXPECT_EQ(b.Firmware.Register(c.Addr == 0 ? 0 : 1), c.RegisterAfter);
  const uint8_t before[3] = {0x77, 0x34, 0x56};
  for (int a = 0; a < 3; ++a) EXPECT_EQ(GetImageByte(a), a == c.Addr ? 0x12 : before[a]) << a;
  EXPECT_EQ(refreshes, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Frames, BridgeWrite,
    ::testing::Values(
        BridgeWriteCase{0, true, {0xC4, 0x00, 0, 0x00, 0x08, 0x12, 0x00, 0xB2}, {0xC4, 0x00, 0, 0x01, 0x08}, 0x12},
        BridgeWriteCase{0, false, {0xC4, 0x00, 0, 0x80, 0x08, 0x12, 0x00, 0xB2}, {0xC4, 0x00, 0, 0x81, 0x08}, 0x12},
        BridgeWriteCase{1, true, {0xC4, 0x00, 1, 0x00, 0x10, 0x12, 0x56, 0xB2}, {0xC4, 0x00, 1, 0x01, 0x10}, 0x5612},
        BridgeWriteCase{1, false, {0xC4, 0x00, 1, 0x80, 0x10, 0x12, 0x56, 0xB2}, {0xC4, 0x00, 1, 0x81, 0x10}, 0x5612},
        BridgeWriteCase{2, true, {0xC4, 0x00, 1, 0x00, 0x10, 0x34, 0x12, 0xB2}, {0xC4, 0x00, 1, 0x01, 0x10}, 0x1234},
        BridgeWriteCase{2, false, {0xC4, 0x00, 1, 0x80, 0x10, 0x34, 0x12, 0xB2}, {0xC4, 0x00, 1, 0x81, 0x10}, 0x1234}));

TEST_F(CommandLayer, BridgeCarriesOnlyImageAddresses0To2) {
  Connect();
  lu->WriteRegister(5, 0x12);
  lu->WriteRegister(3, 0x12);
  EXPECT_TRUE(bus.Transcript().empty());
  EXPECT_EQ(GetImageByte(5), 0);
  EXPECT_EQ(refreshes, 0);
}

TEST_F(CommandLayer, RefusedAnswerCodeStillClosesAndChangesNothing) {
  SimBoard& b = Connect();
  b.Firmware.RegisterCode = 0xFE;
  BridgeValue = {1, 2, 3};
  EXPECT_FALSE(lu->ReadBlock(1, 0));
  EXPECT_EQ(BridgeValue, (std::array<uint8_t, 3>{1, 2, 3}));
  EXPECT_EQ(Writes(), (Frames{Open, {0xC4, 0x00, 1, 0x01, 0x10}, Close}));

  bus.ClearTranscript();
  lu->WriteRegister(0, 0x44);
  EXPECT_EQ(Writes().size(), 3u);  // open, write, close; no read-back
  EXPECT_EQ(GetImageByte(0), 0);
  EXPECT_EQ(refreshes, 0);
}

TEST_F(CommandLayer, FailedTransferStopsAtOnceAndChangesNothingBeforeTheReadBack) {
  // WriteRegister(0) is six frames, twelve transfers; fail each in turn. Only the last
  // close frame (transfers 11, 12) comes after the read-back, whose value then counts.
  for (int n = 1; n <= 12; ++n) {
    SCOPED_TRACE(n);
    ResetLinkState();
    bus = SimBus{};
    bus.SetClock(&clock);
    Board.Interface = LinkBridge;
    refreshes = 0;
    NewCommandLayer();
    SimBoard& b = Connect();
    b.FailTransfer(n);
    lu->WriteRegister(0, 0x44);
    EXPECT_EQ(Writes().size(), static_cast<size_t>((n + 1) / 2));
    // Nothing was built after the failed frame (a frame sent to the closed device would show here).
    const Bytes last = Writes().back();
    EXPECT_TRUE(std::equal(last.begin(), last.end(), LinkBuffer.begin()));
    EXPECT_FALSE(Board.Usb.Connected);
    const bool readBack = n >= 11;
    EXPECT_EQ(GetImageByte(0), readBack ? 0x44 : 0);
    EXPECT_EQ(refreshes, readBack ? 1 : 0);
  }
}

TEST_F(CommandLayer, FieldWritesGoThroughTheRegisterWrite) {
  SimBoard& b = Connect();
  TRegField f;
  f.Width = 4;
  f.Shift = 4;
  SetImageByte(0, 0x05);
  WriteField(f, 0xA);
  EXPECT_EQ(b.Firmware.Register(0), 0xA5u);
  EXPECT_EQ(GetImageByte(0), 0xA5);
  EXPECT_EQ(refreshes, 1);
}

// ---- Special link ---------------------------------------------------------------------------

TEST(SpecialFraming, PByteCarriesAddressBitsOrThe52TMarker) {
  struct Case {
    const char* Product;
    uint16_t Addr;
    bool Read;
    uint8_t P;
  } cases[] = {{"52T40", 0x123, true, 0xC0}, {"52T40", 0x123, false, 0x40}, {"52T80", 0x1FF, true, 0xC0},
               {"52R60", 0x123, true, 0x84}, {"52R60", 0x123, false, 0x04}, {"52R60", 0x0FF, true, 0x80},
               {"52R60", 0x1F00, false, 0x7C}, {"52R60", 0x2100, true, 0x84}, {"", 0x3FF, false, 0x0C}};
  for (const Case& c : cases) {
    ProductName = c.Product;
    EXPECT_EQ(SpecialPByte(c.Addr, c.Read), c.P) << c.Product << " " << c.Addr;
  }
  ProductName.clear();
}

class SpecialLink : public CommandLayer {
 protected:
  SimBoard& ConnectSpecial(SimPath Path = SimPath::Driver) {
    SimBoard& b = Connect(Path);
    Board.Interface = LinkSpecial;
    ProductName = "52R60";
    return b;
  }
};

TEST_F(SpecialLink, RegisterWrites) {
  struct Case {
    uint16_t Addr;
    Frames Sent;
    uint8_t ImageAfter;
    int64_t MinUs;  // time the write takes at least
  } cases[] = {
      {0x120, {{0xBE, 0x04, 0x20, 1, 1, 0x5A}, {0xBE, 0x84, 0x20, 1, 1}}, 0x5A, 100'000},
      {0x31, {{0xBE, 0x00, 0x31, 1, 1, 0x5A}, {0xBE, 0x80, 0x31, 1, 1}}, 0x5A, 1'100'000},
      {0x1B, {{0xBE, 0x00, 0x1A, 2, 2, 0x66, 0x5A}}, 0x00, 50'000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Addr);
    SimBoard& b = ConnectSpecial();
    SetImageByte(0x1A, 0x66);
    refreshes = 0;
    const int64_t t0 = clock.NowUs();
    lu->WriteRegister(c.Addr, 0x5A);
    EXPECT_EQ(Writes(), c.Sent);
    EXPECT_GT(clock.NowUs() - t0, c.MinUs);
    EXPECT_EQ(GetImageByte(c.Addr), c.ImageAfter);
    EXPECT_EQ(b.Firmware.Memory[c.Addr == 0x1B ? 0x1A : c.Addr], c.Addr == 0x1B ? 0x66 : 0x5A);
    EXPECT_EQ(refreshes, 1);
    bus = SimBus{};
    bus.SetClock(&clock);
    ResetLinkState();
  }
  // The optocoupler-off form starts with BA.
  ConnectSpecial();
  PhotoChecked = false;
  lu->WriteRegister(0x20, 1);
  EXPECT_EQ(Writes().at(0).at(0), 0xBA);
  EXPECT_EQ(Writes().at(1).at(0), 0xBA);
}

TEST_F(SpecialLink, PresetsRecordTheWrittenValueByFunction) {
  struct Case {
    int Fun;
    uint16_t Addr;
    int Entry;
  } cases[] = {{0, 0x3C, 0}, {1, 0x3D, 1}, {1, 0x40, 4}, {0, 0x30, 5}, {2, 0x3D, -1}, {0, 0x41, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Addr);
    ScalePreset.fill(0);
    DmmPreset.fill(0);
    ResetLinkState();
    ConnectSpecial();
    lu->SetPresetFunction(c.Fun);
    lu->WriteRegister(c.Addr, 7);
    std::array<uint8_t, 6> scale{}, dmm{};
    if (c.Entry >= 0) (c.Fun == 0 ? scale : dmm)[c.Entry] = 7;
    EXPECT_EQ(ScalePreset, scale);
    EXPECT_EQ(DmmPreset, dmm);
    bus = SimBus{};
    bus.SetClock(&clock);
  }
  // A failed read-back records nothing; the bridge link never records.
  ResetLinkState();
  SimBoard& b = ConnectSpecial();
  lu->SetPresetFunction(1);
  b.FailTransfer(3);
  lu->WriteRegister(0x3D, 7);
  EXPECT_EQ(DmmPreset[1], 0);
  Board.Interface = LinkBridge;
  lu->WriteRegister(0x3D, 7);
  EXPECT_EQ(DmmPreset[1], 0);
}

TEST_F(SpecialLink, BlocksThatDoNotFitTheFrameAreRefused) {
  // HID: one 64-byte report each way.
  SimBoard& h = ConnectSpecial(SimPath::Hid);
  for (int i = 0; i < 59; ++i) LinkBuffer[5 + i] = static_cast<uint8_t>(i + 1);
  EXPECT_FALSE(lu->WriteBlock(0x100, 60));
  EXPECT_FALSE(lu->ReadBlock(0x100, 65));
  EXPECT_TRUE(bus.Transcript().empty());
  EXPECT_TRUE(lu->WriteBlock(0x100, 59));
  EXPECT_EQ(h.Firmware.Memory[0x100 + 58], 59);
  EXPECT_TRUE(lu->ReadBlock(0x100, 64));
  EXPECT_EQ(LinkBuffer[58], 59);

  // Driver: the frame length count + 5 is one byte.
  bus = SimBus{};
  bus.SetClock(&clock);
  ResetLinkState();
  SimBoard& d = ConnectSpecial(SimPath::Driver);
  EXPECT_FALSE(lu->WriteBlock(0x10, 251));
  EXPECT_FALSE(lu->ReadBlock(0x10, 256));
  EXPECT_TRUE(bus.Transcript().empty());
  LinkBuffer[5 + 249] = 0xEE;
  EXPECT_TRUE(lu->WriteBlock(0x10, 250));
  EXPECT_EQ(Writes().at(0).size(), 255u);
  EXPECT_EQ(d.Firmware.Memory[0x10 + 249], 0xEE);
  EXPECT_TRUE(lu->ReadBlock(0x10, 255));
  EXPECT_EQ(LinkBuffer[249], 0xEE);

  // Not connected: a read makes no traffic.
  UsbClose(Board.Usb);
  bus.ClearTranscript();
  EXPECT_FALSE(lu->ReadBlock(0x10, 1));
  EXPECT_TRUE(bus.Transcript().empty());
}

// ---- ADC operations -------------------------------------------------------------------------

TEST_F(CommandLayer, ConversionStoresOnlyIntoDefinedFields) {
  SimBoard& b = Connect();
  b.Firmware.SetTemperature(-32767);  // FA 80 01 00
  AdcADCOH.Addr = 0x50;
  AdcADCOM.Addr = 0x51;
  AdcADCOH.Defined = AdcADCOM.Defined = 1;  // ADCOL undefined: its address 0 must stay untouched
  SetImageByte(0, 0x77);

  EXPECT_EQ(lu->BridgeReadConversion(6, 1), 0);
  EXPECT_EQ(Writes().back(), (Bytes{0xC4, 0x02, 6, 0x10, 0x00, 1}));
  EXPECT_EQ(AdcADCOH.Value, 0xFF);
  EXPECT_EQ(AdcADCOM.Value, 0x80);
  EXPECT_EQ(AdcADCOL.Value, 0x01);
  EXPECT_EQ(GetImageByte(0x50), 0xFF);
  EXPECT_EQ(GetImageByte(0x51), 0x80);
  EXPECT_EQ(GetImageByte(0), 0x77);

  b.Firmware.SetAdc(-2, 0);
  PhotoChecked = false;
  EXPECT_EQ(lu->BridgeReadConversion(2, 0), 0);
  EXPECT_EQ(Writes().back(), (Bytes{0xC4, 0x02, 2, 0x18, 0x01, 0}));
  EXPECT_EQ(AdcADCOL.Value, 0xFE);

  b.Firmware.ConversionCode = 0xFE;
  EXPECT_EQ(lu->BridgeReadConversion(2, 0), 0xFE);
  EXPECT_EQ(AdcADCOL.Value, 0xFE);
  b.FailTransfer(2);
  EXPECT_EQ(lu->BridgeReadConversion(2, 0), 0xFF);
}

TEST_F(CommandLayer, WaitReady) {
  // Closed device: non-zero at once.
  int64_t t0 = clock.NowUs();
  EXPECT_NE(lu->BridgeWaitReady(), 0);
  EXPECT_LT(clock.NowUs() - t0, 10'000);

  SimBoard& b = Connect();
  b.Firmware.NotReadyPolls = 3;
  EXPECT_EQ(lu->BridgeWaitReady(), 0);
  EXPECT_EQ(Writes(), (Frames(4, Bytes{0xC4, 0x06, 0x00})));

  b.Firmware.NotReadyPolls = 1'000'000;  // never ready: gives up after one second
  t0 = clock.NowUs();
  EXPECT_EQ(lu->BridgeWaitReady(), 0x01);
  EXPECT_GE(clock.NowUs() - t0, 1'000'000);
  EXPECT_LT(clock.NowUs() - t0, 1'100'000);
}

TEST_F(CommandLayer, StreamModesAndTheCountClamp) {
  SimBoard& b = Connect();
  struct Case {
    bool Photo;
    uint8_t Mode, Sent;
  } cases[] = {{true, 1, 1}, {true, 3, 3}, {false, 1, 4}, {false, 3, 6}, {false, 0, 0}};
  for (const Case& c : cases) {
    PhotoChecked = c.Photo;
    EXPECT_TRUE(lu->BridgeStartStream(c.Mode));
    EXPECT_EQ(Writes().back(), (Bytes{0xC4, 0x03, c.Sent}));
  }
  lu->BridgeStartStream(1);
  b.Firmware.StreamBatch = 5;
  EXPECT_EQ(lu->BridgeReadStream(), 5);
  EXPECT_EQ(Writes().back(), (Bytes{0xC4, 0x04}));
  b.Firmware.ForcedStreamCount = 0xFF;  // a count past the 64-byte answer is never believed
  EXPECT_EQ(lu->BridgeReadStream(), MaxStreamSamples);
  EXPECT_EQ(LinkBuffer[0], MaxStreamSamples);
  b.FailTransfer(1);
  EXPECT_EQ(lu->BridgeReadStream(), 0);
}

TEST_F(CommandLayer, ResetPulseTimingAndFailure) {
  SimBoard& b = Connect();
  const int64_t t0 = clock.NowUs();
  lu->PulseTargetReset(Board.Usb);
  EXPECT_EQ(b.Firmware.ResetLevels, (Bytes{1, 0, 1}));
  EXPECT_GE(clock.NowUs() - t0, 2'200'000);
  EXPECT_LT(clock.NowUs() - t0, 2'300'000);

  b.Firmware.ResetLevels.clear();
  b.FailTransfer(3);  // the second frame's write
  lu->PulseTargetReset(Board.Usb);
  EXPECT_EQ(b.Firmware.ResetLevels, (Bytes{1}));
  EXPECT_FALSE(Board.Usb.Connected);
}

// ---- The image after a failed write or a reconnect ------------------------------------------

// The image addresses behind the views that these tests watch, and what the chip holds there:
// bridge registers 0 and 1 (image bytes 0, 1, 2), or the Special chip memory.
std::vector<uint8_t> ChipAt(SimBoard& B, const std::vector<int>& Addrs) {
  std::vector<uint8_t> out;
  for (int a : Addrs) {
    if (Board.Interface == LinkBridge) {
      const uint32_t r = B.Firmware.Register(a == 0 ? 0 : 1);
      out.push_back(static_cast<uint8_t>(a == 2 ? r >> 8 : r));
    } else {
      out.push_back(B.Firmware.Memory[static_cast<size_t>(a)]);
    }
  }
  return out;
}

std::vector<uint8_t> ImageAt(const std::vector<int>& Addrs) {
  std::vector<uint8_t> out;
  for (int a : Addrs) out.push_back(GetImageByte(a));
  return out;
}

// A board on one path and link kind, its chip holding known bytes.
struct ChipSetup {
  SimPath Path;
  bool Special;
  std::vector<int> Watched;
};

const std::vector<int> BridgeBytes{0, 1, 2};
const std::vector<int> SpecialBytes{0x1A, 0x31, 0x40};

class ImageAfterFaults : public CommandLayer {
 protected:
  // A new program and bus with one board (or more, Added after it) whose chip holds
  // 12 56 34 over the bridge, or 66 at 0x1A, 22 at 0x31, 11 at 0x40 over the Special framing.
  SimBoard& FreshBoard(const ChipSetup& C) {
    bus = SimBus{};
    bus.SetClock(&clock);
    ResetLinkState();
    NewCommandLayer();
    Board.Interface = C.Special ? LinkSpecial : LinkBridge;
    ProductName = C.Special ? "52R60" : "";
    SimBoard& b = C.Path == SimPath::Hid ? bus.AddHidBoard() : bus.AddDriverBoard();
    b.Firmware.SetRegister(0, 0x12);
    b.Firmware.SetRegister(1, 0x3456);
    b.Firmware.Memory[0x1A] = 0x66;
    b.Firmware.Memory[0x31] = 0x22;
    b.Firmware.Memory[0x40] = 0x11;
    status.clear();
    refreshes = 0;
    clients = 0;
    return b;
  }
  // One bit of the byte at Addr, as the ADC window's switches are.
  static TRegField Bit3Of(uint16_t Addr) {
    TRegField f;
    f.Addr = Addr;
    f.Width = 1;
    f.Shift = 3;
    f.Defined = 1;
    return f;
  }
};

// Two boards on the bus, in the order added: the scan meets the first one first.
const std::vector<std::vector<SimPath>> BoardPairs{
    {SimPath::Hid, SimPath::Hid}, {SimPath::Driver, SimPath::Driver}, {SimPath::Driver, SimPath::Hid}};

std::string PairName(const std::vector<SimPath>& Pair) {
  return std::string(Pair[0] == SimPath::Hid ? "HID" : "driver") + " then " + (Pair[1] == SimPath::Hid ? "HID" : "driver");
}

int Transfers(const SimBus& Bus, int BoardIndex = -1) {
  return static_cast<int>(std::count_if(Bus.Transcript().begin(), Bus.Transcript().end(), [&](const SimExchange& E) {
    return (BoardIndex < 0 || E.Board == BoardIndex) && E.Op != SimOp::Descriptor && E.Op != SimOp::PipeInfo;
  }));
}

// A register write that fails at any one transfer, in any way, leaves the chip holding
// either byte. Once the link is back, the image says which, and the next write built from
// that register's bytes (a write of its other byte, a field of it) puts no stale byte back.
// A cell that held a value loaded from a file holds it no longer: it was written.
TEST_F(ImageAfterFaults, AWriteWhoseOutcomeIsUnknownIsReadAgainBeforeAnyFrameIsBuiltFromIt) {
  const struct {
    const char* Name;
    ChipSetup Chip;
    uint16_t Addr;  // written with 0x5A, failing
    // Then: a write of Next with NextValue, or (NextIsField) bit 3 of Next set.
    uint16_t Next;
    bool NextIsField;
    uint8_t NextValue;
    bool Loaded;  // Addr holds a value loaded from a file when it is written
  } cases[] = {
      {"bridge register 1: low byte, then the high byte (HID)", {SimPath::Hid, false, BridgeBytes}, 1, 2, false, 0x77, false},
      {"bridge register 1: high byte, then the low byte (driver)", {SimPath::Driver, false, BridgeBytes}, 2, 1, false, 0x77, false},
      {"bridge register 0, then a field of it", {SimPath::Hid, false, BridgeBytes}, 0, 0, true, 0, false},
      {"Special byte, then a field of it", {SimPath::Hid, true, SpecialBytes}, 0x40, 0x40, true, 0, false},
      {"Special 0x31 (read back a second later), then a field of it", {SimPath::Driver, true, SpecialBytes}, 0x31, 0x31, true, 0, false},
      {"Special 0x1A, then 0x1B, whose frame carries 0x1A", {SimPath::Hid, true, SpecialBytes}, 0x1A, 0x1B, false, 0x77, false},
      {"bridge register 1: a loaded low byte, then the high byte (driver)", {SimPath::Driver, false, BridgeBytes}, 1, 2, false, 0x77, true},
      {"bridge register 0 loaded, then a field of it (HID)", {SimPath::Hid, false, BridgeBytes}, 0, 0, true, 0, true},
      {"Special 0x1A loaded, then 0x1B", {SimPath::Driver, true, SpecialBytes}, 0x1A, 0x1B, false, 0x77, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    std::vector<SimFault> kinds{SimFault::Error, SimFault::NoAnswer};
    if (c.Chip.Path == SimPath::Hid) kinds.push_back(SimFault::Short);
    // How many transfers the write makes when nothing fails.
    FreshBoard(c.Chip);
    lu->USBConnect();
    bus.ClearTranscript();
    lu->WriteRegister(c.Addr, 0x5A);
    const int transfers = Transfers(bus);
    ASSERT_GT(transfers, 0);

    for (SimFault kind : kinds) {
      for (int n = 1; n <= transfers; ++n) {
        if (kind == SimFault::Short && n % 2 == 1) continue;  // only a read comes short
        SCOPED_TRACE("transfer " + std::to_string(n) + ", fault " + std::to_string(static_cast<int>(kind)));
        SimBoard& b = FreshBoard(c.Chip);
        lu->USBConnect();
        ASSERT_EQ(ImageAt(c.Chip.Watched), ChipAt(b, c.Chip.Watched)) << "the scan reads what the views show";
        if (c.Loaded) lu->UpdateImageAndViews(c.Addr, 0x33);
        b.FailTransfer(n, kind);
        lu->WriteRegister(c.Addr, 0x5A);
        lu->CheckUsbLink();
        ASSERT_EQ(status.back().second, "USB On Line");
        EXPECT_EQ(ImageAt(c.Chip.Watched), ChipAt(b, c.Chip.Watched)) << "the image after the link check";

        std::vector<uint8_t> expected = ChipAt(b, c.Chip.Watched);
        TRegField field = Bit3Of(c.Next);
        if (c.NextIsField)
          WriteField(field, 1);
        else
          lu->WriteRegister(c.Next, c.NextValue);
        // Only the byte written changes on the chip, to what the write meant.
        for (size_t i = 0; i < c.Chip.Watched.size(); ++i)
          if (c.Chip.Watched[i] == c.Next) expected[i] = c.NextIsField ? (expected[i] | 0x08) : c.NextValue;
        EXPECT_EQ(ChipAt(b, c.Chip.Watched), expected) << "the chip after the next write";
        EXPECT_EQ(ImageAt(c.Chip.Watched), ChipAt(b, c.Chip.Watched)) << "the image after the next write";
      }
    }
  }
}

// A board that comes back from a replug at power-on: the link check or "USB Scan" that
// reconnects it reads what the views show before they show it, and a click on a switch
// builds its byte from what the chip holds.
TEST_F(ImageAfterFaults, ABoardBackAtPowerOnIsReadAgainWhenItReconnects) {
  for (bool special : {false, true}) {
    for (SimPath path : {SimPath::Hid, SimPath::Driver}) {
      for (bool scan : {false, true}) {
        SCOPED_TRACE(std::string(special ? "Special" : "bridge") + (path == SimPath::Hid ? ", HID" : ", driver") +
                     (scan ? ", USB Scan" : ", link check"));
        const ChipSetup chip{path, special, special ? SpecialBytes : BridgeBytes};
        SimBoard& b = FreshBoard(chip);
        b.ResetsOnReplug = true;
        lu->USBConnect();
        ASSERT_EQ(ImageAt(chip.Watched), ChipAt(b, chip.Watched));
        ASSERT_NE(ChipAt(b, chip.Watched), std::vector<uint8_t>(chip.Watched.size(), 0));

        b.Unplug();
        lu->CheckUsbLink();
        ASSERT_EQ(status.back().second, "USB not Connect !!!");
        b.Replug();
        refreshes = 0;
        if (scan)
          lu->USBConnect();
        else
          lu->CheckUsbLink();
        ASSERT_EQ(status.back().second, "USB On Line");
        EXPECT_EQ(ImageAt(chip.Watched), std::vector<uint8_t>(chip.Watched.size(), 0));
        EXPECT_GE(refreshes, 1) << "the views show what was read";

        const uint16_t addr = special ? 0x40 : 0;
        TRegField sdoh = Bit3Of(addr);
        WriteField(sdoh, 1);
        EXPECT_EQ(ChipAt(b, {addr}), std::vector<uint8_t>{0x08});
        EXPECT_EQ(ImageAt(chip.Watched), ChipAt(b, chip.Watched));
      }
    }
  }
}

// The sweep lets the board go and checks the link at every point: nothing happened to the
// chip in between, so nothing is read again. A board that was lost is read again.
TEST_F(ImageAfterFaults, ABoardLetGoOnPurposeIsNotReadAgain) {
  auto registerReads = [this] {
    const Frames w = Writes();
    return std::count_if(w.begin(), w.end(), [](const Bytes& F) { return F.size() >= 2 && F[0] == 0xC4 && F[1] == 0x00; });
  };
  SimBoard& b = FreshBoard({SimPath::Driver, false, BridgeBytes});
  lu->USBConnect();
  bus.ClearTranscript();
  lu->UsbRelease();
  lu->CheckUsbLink();
  EXPECT_EQ(status.back().second, "USB On Line");
  EXPECT_EQ(registerReads(), 0);

  b.Unplug();
  b.Replug();
  lu->UsbRelease();  // nothing to let go: the link check finds the device gone
  lu->CheckUsbLink();
  EXPECT_EQ(status.back().second, "USB On Line");
  EXPECT_EQ(registerReads(), 2);

  // A board that "USB Scan" let go (it answered another text) is read when it connects next.
  b.IdText = {'O', 'T', 'H', 'E', 'R', 'B', 'R', 'D'};
  lu->USBConnect();
  ASSERT_EQ(status.back().second, "USB not Connect !!!");
  std::copy(std::begin(BoardIdentity::IdText), std::end(BoardIdentity::IdText), b.IdText.begin());
  b.Firmware.SetRegister(0, 0x44);
  bus.ClearTranscript();
  lu->CheckUsbLink();
  EXPECT_EQ(status.back().second, "USB On Line");
  EXPECT_EQ(registerReads(), 2);
  EXPECT_EQ(ImageAt(BridgeBytes), ChipAt(b, BridgeBytes));

  // Let go on purpose, then gone: another board that the scan takes is read.
  SimBoard& other = bus.AddDriverBoard();
  other.Firmware.SetRegister(0, 0x99);
  other.Firmware.SetRegister(1, 0x8877);
  lu->UsbRelease();
  b.Unplug();
  bus.ClearTranscript();
  lu->USBConnect();
  ASSERT_TRUE(other.Claimed());
  EXPECT_EQ(registerReads(), 2);
  EXPECT_EQ(ImageAt(BridgeBytes), ChipAt(other, BridgeBytes));
}

// What "Load RAM Data" puts into the image is the user's until it is written: no reconnect
// and no re-read replaces it, whatever the link kind, and a typed write of a cell sends it.
TEST_F(ImageAfterFaults, LoadedValuesStayTheUsersAcrossReconnects) {
  const struct {
    const char* Name;
    bool LoadFirst;  // loaded before the first USB Scan
    std::function<void(TLu_UP&, SimBoard&)> Reconnect;
  } ways[] = {
      {"the first USB Scan after the load", true, [](TLu_UP& Up, SimBoard&) { Up.USBConnect(); }},
      {"a link check after its identification failed", false,
       [](TLu_UP& Up, SimBoard& B) {
         B.FailTransfer(1);
         Up.CheckUsbLink();
       }},
      {"USB Scan after a replug at power-on", false,
       [](TLu_UP& Up, SimBoard& B) {
         B.Unplug();
         Up.CheckUsbLink();
         B.Replug();
         Up.USBConnect();
       }},
  };
  const struct {
    const char* Name;
    ChipSetup Chip;
    uint16_t Typed;  // the cell written after the reconnect, and a byte its frame takes
    int Taken;
    bool BridgeAtStart;  // a Special chip with the bridge in force until USB Scan reloads it
  } chips[] = {
      {"bridge, HID", {SimPath::Hid, false, BridgeBytes}, 1, 2, false},
      {"bridge, driver", {SimPath::Driver, false, BridgeBytes}, 2, 1, false},
      {"Special", {SimPath::Driver, true, SpecialBytes}, 0x40, -1, false},
      {"Special, the bridge in force at start-up", {SimPath::Hid, true, SpecialBytes}, 0x40, -1, true},
  };
  for (const auto& chip : chips) {
    for (const auto& way : ways) {
      SCOPED_TRACE(std::string(chip.Name) + ", " + way.Name);
      SimBoard& b = FreshBoard(chip.Chip);
      b.ResetsOnReplug = true;
      if (chip.BridgeAtStart) {
        Board.Interface = LinkBridge;
        Hooks().USBClient = [] { Board.Interface = LinkSpecial; };
      }
      RamBankRange[1] = {256, 511};  // the views show bank 1 too
      if (!way.LoadFirst) lu->USBConnect();
      // What the views show: bridge registers 0 and 1, or banks 0 and 1 and 0x1A.
      std::vector<int> shown;
      for (int a = 0; a < RamImageSize; ++a)
        if (chip.Chip.Special ? (a < 384 && a != 27) : a <= 2) shown.push_back(a);
      bus.ClearTranscript();
      for (int a = 0; a < RamImageSize; ++a) lu->UpdateImageAndViews(static_cast<uint16_t>(a), 0x33);
      EXPECT_TRUE(bus.Transcript().empty()) << "a load sends nothing";

      way.Reconnect(*lu, b);
      ASSERT_EQ(status.back().second, "USB On Line");
      const auto kept = std::count_if(shown.begin(), shown.end(), [](int A) { return GetImageByte(A) == 0x33; });
      EXPECT_EQ(kept, static_cast<long>(shown.size())) << "loaded bytes the reconnect replaced";

      // The typed write of a cell sends what it shows, and a frame takes the loaded byte beside it.
      lu->WriteRegister(chip.Typed, GetImageByte(chip.Typed));
      EXPECT_EQ(ChipAt(b, {chip.Typed}), std::vector<uint8_t>{0x33});
      if (chip.Taken >= 0) {
        EXPECT_EQ(ChipAt(b, {chip.Taken}), std::vector<uint8_t>{0x33});
      }
      EXPECT_EQ(GetImageByte(chip.Typed), 0x33);

      // Written, the cell is the chip's: the next reconnect reads it, and only it.
      way.Reconnect(*lu, b);
      ASSERT_EQ(status.back().second, "USB On Line");
      EXPECT_EQ(ImageAt({chip.Typed}), ChipAt(b, {chip.Typed}));
      const auto keptAfter = std::count_if(shown.begin(), shown.end(), [&](int A) {
        return A == chip.Typed || GetImageByte(A) == 0x33;
      });
      EXPECT_EQ(keptAfter, static_cast<long>(shown.size())) << "loaded bytes a read beside the written one replaced";
      Hooks().USBClient = [this] { ++clients; };
    }
  }
  RamBankRange[1] = {};
}

// The bytes a frame is built from belong to the chip in use, read under its framing: after
// another chip was chosen (Option > Setup, or the reload that follows "USB Scan"), the image's
// bytes of the other framing are read again before a switch builds its byte from them, and a
// mark is cleared only by reading the memory it stands for.
TEST_F(ImageAfterFaults, TheChipInUseFramesWhatIsBuiltFromTheImage) {
  // The reload after "USB Scan" puts the bridge in force, as it does for every chip but 52T40.
  auto scanChoosesBridge = [](TLu_UP& Up) {
    Hooks().USBClient = [] { Board.Interface = LinkBridge; };
    Up.USBConnect();
  };
  const struct {
    const char* Name;
    bool StartSpecial;  // else the bridge: what the first "USB Scan" reads
    std::function<void(TLu_UP&, SimBoard&)> Run;
    uint16_t Next;       // then written: bit 3 of Next set (a switch), or Next typed with 0x77
    bool NextIsField;
  } cases[] = {
      {"Special memory read, the bridge chip chosen, USB Scan with the board in hand", true,
       [&](TLu_UP& Up, SimBoard&) { scanChoosesBridge(Up); }, 0, true},
      {"Special memory read, the board lost and back at power-on, the bridge chip chosen, USB Scan", true,
       [&](TLu_UP& Up, SimBoard& B) {
         B.Unplug();
         Up.CheckUsbLink();
         B.Replug();
         B.Firmware.SetRegister(0, 0x21);
         B.Firmware.SetRegister(1, 0x4365);
         for (int a = 0; a < 3; ++a) B.Firmware.Memory[a] = std::array<uint8_t, 3>{0x03, 0x08, 0x0D}[a];
         scanChoosesBridge(Up);
       },
       0, true},
      {"a bridge write failed, the Special chip and a link check, the bridge chip and USB Scan", false,
       [&](TLu_UP& Up, SimBoard& B) {
         B.FailTransfer(10);  // the read-back's answer: the write went through
         Up.WriteRegister(1, 0x5A);
         ASSERT_EQ(B.Firmware.Register(1), 0x345Au);
         Board.Interface = LinkSpecial;  // the Special chip chosen in Setup
         Up.FollowChipInUse();
         Up.CheckUsbLink();
         scanChoosesBridge(Up);
       },
       2, false},
      {"Special memory read, the bridge chosen in Setup with the board connected", true,
       [&](TLu_UP& Up, SimBoard&) {
         Board.Interface = LinkBridge;
         Up.FollowChipInUse();
       },
       1, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    SimBoard& b = FreshBoard({SimPath::Hid, c.StartSpecial, BridgeBytes});
    b.ResetsOnReplug = true;
    for (int a = 0; a < 3; ++a) b.Firmware.Memory[a] = std::array<uint8_t, 3>{0x03, 0x08, 0x0D}[a];
    lu->USBConnect();  // Special: the image holds the chip's memory
    ASSERT_EQ(ImageAt({0, 1, 2}), c.StartSpecial ? (std::vector<uint8_t>{0x03, 0x08, 0x0D}) : ChipAt(b, BridgeBytes));
    c.Run(*lu, b);
    ASSERT_EQ(Board.Interface, LinkBridge);
    ASSERT_EQ(status.back().second, "USB On Line");
    EXPECT_EQ(ImageAt(BridgeBytes), ChipAt(b, BridgeBytes)) << "the image after the chip changed";

    std::vector<uint8_t> expected = ChipAt(b, BridgeBytes);
    if (c.NextIsField) {
      TRegField f = Bit3Of(c.Next);
      WriteField(f, 1);
      expected[c.Next] |= 0x08;
    } else {
      lu->WriteRegister(c.Next, 0x77);
      expected[c.Next] = 0x77;
    }
    EXPECT_EQ(ChipAt(b, BridgeBytes), expected) << "the chip after the next write";
    Hooks().USBClient = [this] { ++clients; };
  }
}

// A whole byte the user typed is sent even when its image byte was not sure; only the bytes
// a frame takes from the image must be the chip's. Every write that is not sent, and every
// connection whose re-read the chip refused, says so in status panel 0.
TEST_F(ImageAfterFaults, NoWriteIsDroppedWithoutAWord) {
  auto note = [this] { return status.back().second.toStdString(); };
  auto isNote = [](const std::string& Text, const char* Start) { return Text.rfind(Start, 0) == 0; };

  // The read-back refused with the link up: the same byte typed again is sent.
  SimBoard& b = FreshBoard({SimPath::Hid, false, BridgeBytes});
  lu->USBConnect();
  b.Firmware.RefuseReads = 1;
  lu->WriteRegister(1, 0x5A);
  EXPECT_EQ(b.Firmware.Register(1), 0x345Au);
  EXPECT_EQ(note(), "001 written, not read back: the board refused");
  lu->WriteRegister(1, 0x77);
  EXPECT_EQ(b.Firmware.Register(1), 0x3477u);
  EXPECT_EQ(ImageAt(BridgeBytes), ChipAt(b, BridgeBytes));
  EXPECT_EQ(note(), "USB On Line") << "a write that went through ends the note";

  // A chip that refuses every read: the link check says what it could not read, and the
  // writes that would be built from it are not sent, each with its reason.
  b.Firmware.RefuseReads = -1;
  b.Unplug();
  lu->CheckUsbLink();
  b.Replug();
  lu->CheckUsbLink();
  EXPECT_EQ(note(), "USB On Line, 3 bytes could not be read again");
  const uint32_t reg1 = b.Firmware.Register(1);
  lu->WriteRegister(2, 0x66);
  EXPECT_EQ(note(), "Not written to 002: byte 001 could not be read again");
  TRegField f = Bit3Of(0);
  WriteField(f, 1);
  EXPECT_EQ(note(), "Not written to 000: byte 000 could not be read again");
  EXPECT_EQ(b.Firmware.Register(0), 0x12u);
  EXPECT_EQ(b.Firmware.Register(1), reg1);
  lu->WriteRegister(0, 0x55);  // a whole byte that no frame builds from the image
  EXPECT_EQ(b.Firmware.Register(0), 0x55u);
  EXPECT_EQ(note(), "000 written, not read back: the board refused");

  // Refused writes, bytes the bridge does not carry, and no board at all.
  b.Firmware.RefuseReads = 0;
  lu->CheckUsbLink();
  ASSERT_EQ(note(), "USB On Line");
  b.Firmware.RegisterCode = 0xFE;
  lu->WriteRegister(0, 0x11);
  EXPECT_EQ(note(), "Not written to 000: the board refused the write");
  b.Firmware.RegisterCode = 0xFA;
  lu->WriteRegister(0x40, 0x11);
  EXPECT_EQ(note(), "Not written to 040: the bridge reaches only 000-002");
  b.FailTransfer(10);  // a write whose read-back is lost: bytes 1 and 2 marked, link down
  lu->WriteRegister(1, 0x22);
  ASSERT_EQ(note(), "USB not Connect !!!");
  lu->WriteRegister(2, 0x22);
  EXPECT_TRUE(isNote(note(), "Not written to 002: the board is not connected")) << note();
  WriteField(f, 0);
  EXPECT_TRUE(isNote(note(), "Not written to 000: the board is not connected")) << note();
}

// The register write checks that the bytes its frame takes are known, with no link check in
// between: bridge register 1 is written whole, so a write of one of its bytes after a write
// of the other whose read-back was refused reads the chip's first.
TEST_F(ImageAfterFaults, AWriteRightAfterARefusedReadBackBuildsOnTheChipsOtherByte) {
  const struct {
    uint16_t Failed, Next;
    uint32_t Expected;  // register 1 after both writes; 12 56 34 before
    bool Loaded;        // Failed held a value loaded from a file: the write replaced it
  } cases[] = {{1, 2, 0x775Au, false}, {2, 1, 0x5A77u, false}, {1, 2, 0x775Au, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.Failed) + " then " + std::to_string(c.Next) + (c.Loaded ? ", loaded" : ""));
    SimBoard& b = FreshBoard({SimPath::Driver, false, BridgeBytes});
    lu->USBConnect();
    std::vector<uint8_t> image{0x12, 0x56, 0x34};
    if (c.Loaded) {
      lu->UpdateImageAndViews(c.Failed, 0x33);
      image[c.Failed] = 0x33;
    }
    b.Firmware.RefuseReads = 1;
    lu->WriteRegister(c.Failed, 0x5A);
    ASSERT_EQ(ImageAt(BridgeBytes), image) << "nothing read back";
    lu->WriteRegister(c.Next, 0x77);
    EXPECT_EQ(b.Firmware.Register(1), c.Expected);
    EXPECT_EQ(ImageAt(BridgeBytes), ChipAt(b, BridgeBytes));
  }
}

// Continuous reading opened the ADC; a reconnect's re-read (whose register reads close it)
// and a board back at power-on leave it open, so a part that needs it open goes on giving
// values.
TEST_F(ImageAfterFaults, ContinuousReadingGoesOnAfterAReconnect) {
  auto lostAndBack = [](TLu_UP& Up, SimBoard& B, bool PowerOn) {
    if (PowerOn)
      B.Unplug();
    else
      B.FailTransfer(1);
    Up.Timer1Timer();
    ASSERT_FALSE(Board.Usb.Connected);
    if (PowerOn) B.Replug();
    Up.CheckUsbLink();
  };
  const struct {
    const char* Name;
    bool Special;
    std::function<void(TLu_UP&, SimBoard&)> Run;
  } cases[] = {
      {"bridge, one failed transfer", false, [&](TLu_UP& Up, SimBoard& B) { lostAndBack(Up, B, false); }},
      {"bridge, back at power-on", false, [&](TLu_UP& Up, SimBoard& B) { lostAndBack(Up, B, true); }},
      {"Special, back at power-on", true, [&](TLu_UP& Up, SimBoard& B) { lostAndBack(Up, B, true); }},
      {"Special, then the bridge chosen: its registers are read", true,
       [](TLu_UP& Up, SimBoard&) {
         Board.Interface = LinkBridge;
         Up.FollowChipInUse();
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    SimBoard& b = FreshBoard({SimPath::Hid, c.Special, BridgeBytes});
    b.ResetsOnReplug = true;
    b.Firmware.RequireOpen = true;
    b.Firmware.SetAdc(1000, 0);
    AdcADCOH.Addr = 0x60;
    AdcADCOM.Addr = 0x61;
    AdcADCOL.Addr = 0x62;
    AdcADCOH.Defined = AdcADCOM.Defined = AdcADCOL.Defined = 1;
    lu->USBConnect();
    AdcReading = true;  // as the ADC window's button does
    lu->BridgeOpen();

    c.Run(*lu, b);
    ASSERT_EQ(status.back().second, "USB On Line");

    int values = 0;
    Hooks().ShowAdcReading = [&values](const QString& Text) { values += Text == "1000"; };
    const int64_t t0 = clock.NowUs();
    for (int i = 0; i < 20; ++i) lu->Timer1Timer();
    EXPECT_EQ(values, 20);
    EXPECT_LT(clock.NowUs() - t0, 1'000'000) << "ticks spent waiting for a value that cannot come";
    AdcReading = false;
  }
}

// A register write closes the ADC after it, one that fails half-way too: the reconnect's
// re-read, which opens it again for what had it open, leaves it closed.
TEST_F(ImageAfterFaults, ARegisterWriteLeavesTheAdcClosedAcrossAReconnect) {
  FreshBoard({SimPath::Hid, false, BridgeBytes});
  lu->USBConnect();
  bus.ClearTranscript();
  lu->WriteRegister(1, 0x5A);
  const int transfers = Transfers(bus);
  for (int n = 1; n <= transfers; ++n) {
    SCOPED_TRACE("transfer " + std::to_string(n));
    SimBoard& b = FreshBoard({SimPath::Hid, false, BridgeBytes});
    lu->USBConnect();
    lu->BridgeOpen();  // as a single conversion read does before its close
    b.FailTransfer(n);
    lu->WriteRegister(1, 0x5A);
    lu->CheckUsbLink();
    ASSERT_EQ(status.back().second, "USB On Line");
    EXPECT_FALSE(b.Firmware.AdcOpen());
  }
}

// "USB Scan" with two boards: the first one failing anywhere in its claim, identification
// and the first read of what the views show (a failed, unanswered or short transfer, or
// pulled out there) is released and passed over, and the genuine board after it is
// connected, wherever the bus numbers it.
TEST_F(ImageAfterFaults, UsbScanGoesOnPastABoardThatFailsOnTheWay) {
  for (const auto& pair : BoardPairs) {
    SCOPED_TRACE(PairName(pair));
    // The first board's transfers when nothing fails: query, claim, follow-ups, set-up,
    // identification, then its registers read.
    FreshBoard({pair[0], false, BridgeBytes});
    lu->USBConnect();
    ASSERT_EQ(status.back().second, "USB On Line");
    const int transfers = Transfers(bus, 0);

    std::vector<SimFault> kinds{SimFault::Error, SimFault::NoAnswer, SimFault::Unplug};
    if (pair[0] == SimPath::Hid) kinds.push_back(SimFault::Short);
    for (SimFault kind : kinds) {
      for (int n = 1; n <= transfers; ++n) {
        if (kind == SimFault::Short && n % 2 == 1) continue;  // only a read comes short
        SCOPED_TRACE("transfer " + std::to_string(n) + ", fault " + std::to_string(static_cast<int>(kind)));
        SimBoard& first = FreshBoard({pair[0], false, BridgeBytes});
        SimBoard& second = pair[1] == SimPath::Hid ? bus.AddHidBoard() : bus.AddDriverBoard();
        first.FailTransfer(n, kind);
        lu->USBConnect();
        EXPECT_EQ(status.back().second, "USB On Line");
        EXPECT_EQ(clients, 1);
        EXPECT_TRUE(second.Claimed());
        EXPECT_FALSE(first.Claimed()) << "the first board was left claimed";
        EXPECT_EQ(bus.OpenHandles(), 1);
        EXPECT_EQ(second.OpenHandles(), 1);
        EXPECT_EQ(ImageAt(BridgeBytes), ChipAt(second, BridgeBytes));
      }
    }
  }
}

// The board in hand lost while "USB Scan" asks it who it is (in the connect, or the scan's
// own question) still holds its claim: it is released where it sits, and the scan takes the
// next board.
TEST_F(ImageAfterFaults, UsbScanReleasesTheBoardInHandThatIsLostOnTheWay) {
  for (int n = 1; n <= 4; ++n) {  // identification in the connect (write, read), then the scan's
    SCOPED_TRACE("transfer " + std::to_string(n));
    SimBoard& held = FreshBoard({SimPath::Hid, false, BridgeBytes});
    lu->USBConnect();
    ASSERT_TRUE(held.Claimed());
    SimBoard& other = bus.AddDriverBoard();  // the scan looks at the driver names first
    held.FailTransfer(n);
    lu->USBConnect();
    EXPECT_EQ(status.back().second, "USB On Line");
    EXPECT_TRUE(other.Claimed());
    EXPECT_FALSE(held.Claimed()) << "the board lost on the way was left claimed";
    EXPECT_EQ(bus.OpenHandles(), 1);
  }
}

// A device that fails at every try and reports a new location at every open (a serial
// number read anew each time) is looked at once: the scan ends, and takes the board after it.
TEST_F(ImageAfterFaults, UsbScanLooksAtEachDeviceOnce) {
  for (const auto& pair : BoardPairs) {
    SCOPED_TRACE(PairName(pair));
    SimBoard& odd = FreshBoard({pair[0], false, BridgeBytes});
    odd.Silent = true;  // no answer: its query fails
    odd.SerialChangesAtOpen = true;
    odd.LeavesAfterOpens = 200;  // a fuse: a scan that never ends would hang the test
    SimBoard& good = pair[1] == SimPath::Hid ? bus.AddHidBoard() : bus.AddDriverBoard();
    lu->USBConnect();
    EXPECT_EQ(status.back().second, "USB On Line");
    EXPECT_TRUE(good.Claimed());
    EXPECT_TRUE(odd.Plugged()) << "the scan ended only when the device left the bus";
    const auto queries = std::count_if(bus.Transcript().begin(), bus.Transcript().end(), [](const SimExchange& E) {
      return E.Board == 0 && (E.Op == SimOp::HidWrite || E.Op == SimOp::BulkWrite) && E.Bytes.size() >= 2 &&
             E.Bytes[0] == 0xF9 && E.Bytes[1] == 0x02;
    });
    EXPECT_EQ(queries, 1);
  }
}

// ---- Link management and timer --------------------------------------------------------------

TEST_F(CommandLayer, UsbScan) {
  lu->USBConnect();  // no board
  EXPECT_EQ(status.back(), std::make_pair(0, QString("USB not Connect !!!")));
  EXPECT_EQ(clients, 0);

  SimBoard& b = bus.AddHidBoard();
  lu->USBConnect();
  EXPECT_EQ(status.back(), std::make_pair(0, QString("USB On Line")));
  EXPECT_EQ(clients, 1);
  EXPECT_TRUE(Board.Usb.Connected);

  // The board in hand is asked who it is twice (in the connect, then by the scan), and
  // not claimed again.
  bus.ClearTranscript();
  lu->USBConnect();
  ASSERT_EQ(Writes().size(), 2u);
  for (const Bytes& w : Writes()) EXPECT_EQ(Bytes(w.begin(), w.begin() + 2), (Bytes{0xF9, 0xAC}));
  EXPECT_EQ(status.back().second, "USB On Line");
  EXPECT_EQ(clients, 2);

  // Another firmware answering the identification: closed, not kept.
  b.IdText = {'O', 'T', 'H', 'E', 'R', 'B', 'R', 'D'};
  lu->USBConnect();
  EXPECT_EQ(status.back().second, "USB not Connect !!!");
  EXPECT_FALSE(Board.Usb.Connected);
  EXPECT_EQ(bus.OpenHandles(), 0);
  EXPECT_EQ(clients, 2);
}

// "USB Scan" takes the first board that identifies itself: a device that answers another
// text on the way is released and closed, and the scan goes on to the next.
TEST_F(CommandLayer, UsbScanPassesOverAForeignBoard) {
  const std::array<uint8_t, 8> foreign{'O', 'T', 'H', 'E', 'R', 'B', 'R', 'D'};
  const struct {
    const char* Name;
    std::vector<SimPath> Boards;  // in the order added; board 0 answers the foreign text
    int Genuine;                  // the board connected at the end, -1: none
    bool HeldBefore;              // board 0 was connected before its firmware changed
  } cases[] = {
      {"a foreign HID board ahead of a genuine one", {SimPath::Hid, SimPath::Hid}, 1, false},
      {"a foreign driver board ahead of a genuine HID board", {SimPath::Driver, SimPath::Hid}, 1, false},
      {"a foreign driver board ahead of a genuine one", {SimPath::Driver, SimPath::Driver}, 1, false},
      {"a foreign board alone", {SimPath::Hid}, -1, false},
      {"the board in hand answers another text now", {SimPath::Hid, SimPath::Hid}, 1, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    bus = SimBus{};
    bus.SetClock(&clock);
    ResetLinkState();
    clients = 0;
    std::vector<SimBoard*> boards;
    for (SimPath p : c.Boards) boards.push_back(p == SimPath::Hid ? &bus.AddHidBoard() : &bus.AddDriverBoard());
    if (c.HeldBefore) {
      lu->USBConnect();
      ASSERT_TRUE(boards[0]->Claimed());
      clients = 0;
    }
    boards[0]->IdText = foreign;

    lu->USBConnect();
    EXPECT_EQ(status.back().second, c.Genuine >= 0 ? "USB On Line" : "USB not Connect !!!");
    EXPECT_EQ(clients, c.Genuine >= 0 ? 1 : 0);
    EXPECT_EQ(Board.Usb.Connected, c.Genuine >= 0);
    EXPECT_EQ(bus.OpenHandles(), c.Genuine >= 0 ? 1 : 0);
    for (size_t i = 0; i < boards.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(boards[i]->Claimed(), static_cast<int>(i) == c.Genuine);
    }
    EXPECT_GE(boards[0]->Releases(), 1) << "the foreign board was left claimed";
  }
}

// The link check reconnects only the board it had. Another board, on either path, stays
// unclaimed until "USB Scan" takes it; from then on the check holds to that one.
TEST_F(CommandLayer, LinkCheckReconnectsOnlyTheBoardItHad) {
  for (SimPath otherPath : {SimPath::Hid, SimPath::Driver}) {
    SCOPED_TRACE(otherPath == SimPath::Hid ? "HID" : "driver");
    bus = SimBus{};
    bus.SetClock(&clock);
    ResetLinkState();
    clients = 0;
    SimBoard& first = bus.AddHidBoard();
    lu->USBConnect();
    ASSERT_TRUE(first.Claimed());
    SimBoard& other = otherPath == SimPath::Hid ? bus.AddHidBoard() : bus.AddDriverBoard();

    first.Unplug();
    lu->CheckUsbLink();
    EXPECT_EQ(status.back().second, "USB not Connect !!!");
    EXPECT_FALSE(other.Claimed());
    EXPECT_EQ(other.OpenHandles(), 0);
    EXPECT_FALSE(Board.Usb.IsOpen());

    first.Replug();
    lu->CheckUsbLink();
    EXPECT_EQ(status.back().second, "USB On Line");
    EXPECT_TRUE(first.Claimed());
    EXPECT_FALSE(other.Claimed());
    EXPECT_EQ(clients, 1) << "the link check loads no chip description";

    first.Unplug();
    lu->USBConnect();
    EXPECT_TRUE(other.Claimed());
    EXPECT_EQ(clients, 2);
    other.Unplug();
    first.Replug();
    lu->CheckUsbLink();
    EXPECT_EQ(status.back().second, "USB not Connect !!!");
    EXPECT_FALSE(first.Claimed());
    EXPECT_EQ(bus.OpenHandles(), 0);
  }
}

// The text a board must answer comes from the environment when it is set there; any other
// answer is told on stderr with the text received, and the status bar keeps its own text.
TEST_F(CommandLayer, IdentificationTextCanBeSetFromTheEnvironment) {
  using Id = std::array<uint8_t, 8>;
  const Id standard{'L', 'U', '2', '9', '5', '0', 'H', 'B'};
  const struct {
    const char* Variable;  // nullptr: not set
    Id Answer;
    bool OnLine;
    const char* Told;  // the text on stderr, nullptr: nothing
  } cases[] = {
      {nullptr, standard, true, nullptr},
      {nullptr, Id{'W', 'E', 'I', 'R', 'D', 0x01, 0, 0}, false, "\"WEIRD\\x01\\x00\\x00\", expected \"LU2950HB\""},
      {"OTHERBRD", Id{'O', 'T', 'H', 'E', 'R', 'B', 'R', 'D'}, true, nullptr},
      {"OTHERBRD", standard, false, "\"LU2950HB\", expected \"OTHERBRD\""},
      {"AB", Id{'A', 'B', 0, 0, 0, 0, 0, 0}, true, nullptr},  // padded with zero bytes
      {"", standard, true, nullptr},                          // empty: the built-in text
      {"MUCHTOOLONG", standard, true, nullptr},               // no board answers nine characters
  };
  SimBoard& b = bus.AddHidBoard();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Variable ? c.Variable : "(unset)");
    if (c.Variable)
      ::setenv(BoardIdentity::IdTextVariable, c.Variable, 1);
    else
      ::unsetenv(BoardIdentity::IdTextVariable);
    b.IdText = c.Answer;
    UsbClose(Board.Usb);
    ::testing::internal::CaptureStderr();
    lu->USBConnect();
    const std::string told = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(status.back().second, c.OnLine ? "USB On Line" : "USB not Connect !!!");
    EXPECT_EQ(Board.Usb.Connected, c.OnLine);
    if (c.Told) {
      EXPECT_NE(told.find(c.Told), std::string::npos) << told;
      EXPECT_EQ(std::count(told.begin(), told.end(), '\n'), 1) << told;
    } else if (c.Variable == nullptr || std::string(c.Variable).size() <= 8) {
      EXPECT_EQ(told, "");
    }
  }
  ::unsetenv(BoardIdentity::IdTextVariable);
}

// A failed transfer ends the connection: panel 0 says so at once, not at the next link check.
TEST_F(CommandLayer, AFailedTransferShowsTheLostLinkAtOnce) {
  const struct {
    const char* Name;
    std::function<void(TLu_UP&)> Run;
  } cases[] = {
      {"register write", [](TLu_UP& Up) { Up.WriteRegister(0, 0x12); }},
      {"conversion read", [](TLu_UP& Up) { Up.BridgeReadConversion(2, 0); }},
      {"a capture's own frame", [](TLu_UP&) {
         LinkBuffer[0] = 0xC4;
         LinkBuffer[1] = 0x04;
         if (UsbWrite(Board.Usb, 2)) UsbRead(Board.Usb, 64);
       }},
  };
  SimBoard& b = Connect();
  uint8_t st = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    if (!Board.Usb.Connected) { ASSERT_TRUE(UsbConnect(Board.Usb, st)); }
    status.clear();
    b.FailTransfer(2);
    c.Run(*lu);
    EXPECT_FALSE(Board.Usb.Connected);
    ASSERT_EQ(status.size(), 1u);
    EXPECT_EQ(status.back(), std::make_pair(0, QString("USB not Connect !!!")));
  }
  // A candidate the scan probes and drops is no lost connection.
  b.Unplug();
  status.clear();
  bus.AddDriverBoard().QueryAnswer = 0;
  EXPECT_FALSE(UsbConnect(Board.Usb, st));
  EXPECT_TRUE(status.empty());
}

TEST_F(CommandLayer, LinkCheckEvery3000TicksWithoutUsbClient) {
  SimBoard& b = bus.AddHidBoard();
  for (int i = 0; i < 2999; ++i) lu->Timer1Timer();
  EXPECT_TRUE(bus.Transcript().empty());
  lu->Timer1Timer();
  EXPECT_EQ(status.back(), std::make_pair(0, QString("USB On Line")));
  EXPECT_TRUE(Board.Usb.Connected);
  EXPECT_EQ(LinkTick, 0u);

  b.Unplug();
  for (int i = 0; i < 3000; ++i) lu->Timer1Timer();
  EXPECT_EQ(status.back().second, "USB not Connect !!!");
  EXPECT_FALSE(Board.Usb.IsOpen());

  b.Replug();
  for (int i = 0; i < 3000; ++i) lu->Timer1Timer();
  EXPECT_EQ(status.back().second, "USB On Line");
  EXPECT_EQ(clients, 0);

  // A board with another identification is claimed by the scan but not kept.
  b.IdText = {'O', 'T', 'H', 'E', 'R', 'B', 'R', 'D'};
  UsbClose(Board.Usb);
  lu->CheckUsbLink();
  EXPECT_EQ(status.back().second, "USB not Connect !!!");
  EXPECT_FALSE(Board.Usb.Connected);
  EXPECT_EQ(bus.OpenHandles(), 0);
}

TEST_F(CommandLayer, ContinuousReadingAndLiveChart) {
  SimBoard& b = Connect();
  b.Firmware.SetAdc(-5001, 0);
  AdcADCOH.Addr = 0x60;
  AdcADCOM.Addr = 0x61;
  AdcADCOL.Addr = 0x62;
  AdcADCOH.Defined = AdcADCOM.Defined = AdcADCOL.Defined = 1;
  AdcCH.Value = 1;
  AdcSDOH.Value = 1;
  AdcOutDivisor = 4;
  AdcReading = true;
  lu->Timer1Timer();
  EXPECT_EQ(adcText, "-1250");  // truncated toward zero
  EXPECT_EQ(Writes().back(), (Bytes{0xC4, 0x02, 4, 0x18, 0x00, 1}));
  EXPECT_EQ(refreshes, 0);

  AdcReading = false;
  bus.ClearTranscript();
  LiveChart = true;
  for (int i = 1; i < 52; ++i) lu->Timer1Timer();
  EXPECT_EQ(redraws, 2);  // ticks 26 and 52
  EXPECT_TRUE(bus.Transcript().empty());
}

TEST_F(CommandLayer, TimerIsNotReenteredFromItsOwnHooks) {
  // A capture pumping events inside the chart redraw would deliver another tick.
  LiveChart = true;
  Hooks().LiveChartRedraw = [this] {
    ++redraws;
    lu->Timer1Timer();
  };
  for (int i = 0; i < 26; ++i) lu->Timer1Timer();
  EXPECT_EQ(redraws, 1);
  EXPECT_EQ(LinkTick, 26u);
  EXPECT_EQ(ChartTick, 0);
}

TEST_F(CommandLayer, ReleaseSendsTheReleaseFrameOnlyWhenConnected) {
  lu->UsbRelease();
  EXPECT_TRUE(bus.Transcript().empty());
  SimBoard& b = Connect();
  lu->UsbRelease();
  EXPECT_EQ(Writes().at(0), (Bytes{0xF9, 0x01, 0xFF, 0xFF}));
  EXPECT_EQ(b.Releases(), 1);
  EXPECT_FALSE(Board.Usb.IsOpen());
}

}  // namespace
