// The USB link against the simulated bus: the scan, the claim's frames, the transfers'
// failure rules.
#include <gtest/gtest.h>

#include <QRegularExpression>
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "links/Board.h"
#include "links/UsbLink.h"
#include "tests/common/LogCapture.h"
#include "tests/common/TestSupport.h"

namespace {

using Bytes = std::vector<uint8_t>;

// True when Got begins with all of Want. This is used for the 64-byte C5 answers, whose bytes past
// the given head are not checked.
bool StartsWith(const Bytes& Got, const Bytes& Want) {
  return Got.size() >= Want.size() && std::equal(Want.begin(), Want.end(), Got.begin());
}

// Two upper-case hex digits and a space per byte, for at most Max bytes. For example {F9,02,00,00}
// gives "F9 02 00 00 ". The buffer of 4 fits "FF " and its terminator.
std::string Hex(const Bytes& B, size_t Max = 8) {
  std::string s;
  char buf[4];
  for (size_t i = 0; i < B.size() && i < Max; ++i) {
    std::snprintf(buf, sizeof buf, "%02X ", B[i]);
    s += buf;
  }
  return s;
}

// Writes after the transcript position From, each cut to the frame's length.
std::vector<std::string> FramesSince(const SimBus& Bus, size_t From, size_t Max = 4) {
  // Reads are skipped, so only the frames the link sent are listed.
  std::vector<std::string> out;
  const auto& t = Bus.Transcript();
  for (size_t i = From; i < t.size(); ++i)
    if (t[i].Op == SimOp::HidWrite || t[i].Op == SimOp::BulkWrite) out.push_back(Hex(t[i].Bytes, Max));
  return out;
}

// Runs against the bus and virtual clock of SimTest. Connect works on Board.Usb, the record every
// check below reads.
class UsbLinkTest : public SimTest {
 protected:
  bool Connect() { return UsbConnect(Board.Usb, status); }
  // 1 after a fresh claim, 0 when an open device is only identified, 0xFF on failure.
  uint8_t status = 0;
};

// One bus layout for the scan, with the expected result of connecting over it.
struct ScanCase {
  const char* Name;
  std::function<void(SimBus&)> Setup;
  bool Ok;
  int ClaimedBoard;  // index in the bus, -1: none
  uint16_t ClaimNumber;
  bool Hid;
};

class UsbScan : public UsbLinkTest, public ::testing::WithParamInterface<ScanCase> {};

// At most the expected board ends up claimed, and every refused candidate is closed. OpenHandles
// is 1 only on success.
TEST_P(UsbScan, ClaimsOnlyTheBoardAndClosesEveryOtherCandidate) {
  const ScanCase& c = GetParam();
  c.Setup(bus);
  EXPECT_EQ(Connect(), c.Ok);
  EXPECT_EQ(status, c.Ok ? 1 : 0xFF);
  EXPECT_EQ(Board.Usb.Connected, c.Ok);
  EXPECT_EQ(Board.Usb.IsOpen(), c.Ok);
  EXPECT_EQ(bus.OpenHandles(), c.Ok ? 1 : 0) << "a refused candidate stayed open";
  for (int i = 0; i < bus.BoardCount(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(bus.BoardAt(i).Claimed(), i == c.ClaimedBoard);
  }
  if (c.ClaimedBoard >= 0) {
    EXPECT_EQ(bus.BoardAt(c.ClaimedBoard).ClaimNumber(), c.ClaimNumber);
    EXPECT_EQ(HidMode, c.Hid);
    EXPECT_EQ(Board.Usb.State, 1);
    EXPECT_EQ(Board.Usb.Ready, 1);
  } else {
    EXPECT_EQ(Board.Usb.Handle, InvalidHandle);
    EXPECT_TRUE(Board.Usb.DeviceName.isEmpty());
  }
}

// Each case is named after its Name field, so a failing scenario shows by name.
INSTANTIATE_TEST_SUITE_P(
    Scenarios, UsbScan,
    ::testing::Values(
        ScanCase{"NoBoard", [](SimBus&) {}, false, -1, 0, false},
        ScanCase{"WrongDriverIdentityThenGoodOne",
                 [](SimBus& b) {
                   // The board the link claims reports product 0x1004 (see the golden test), so a
                   // descriptor saying 0x1005 makes the first board a wrong one.
                   b.AddDriverBoard().DescriptorProduct = 0x1005;
                   b.AddDriverBoard();
                 },
                 true, 1, 1, false},
        // A device descriptor shorter than 18 bytes is no descriptor, whatever it holds.
        ScanCase{"ShortDriverDescriptorThenGoodOne",
                 [](SimBus& b) {
                   b.AddDriverBoard().DescriptorLength = 12;
                   b.AddDriverBoard();
                 },
                 true, 1, 1, false},
        ScanCase{"DriverDescriptorOf17Bytes", [](SimBus& b) { b.AddDriverBoard().DescriptorLength = 17; }, false,
                 -1, 0, false},
        ScanCase{"WrongDriverVendor",
                 [](SimBus& b) { b.AddDriverBoard().DescriptorVendor = 0x0548; }, false, -1, 0, false},
        ScanCase{"QueryAnswered0000ThenHidBoard",
                 [](SimBus& b) {
                   // A driver board whose query answers 0000 is passed over, and the HID board
                   // after it is claimed with claim number 0.
                   b.AddDriverBoard().QueryAnswer = 0x0000;
                   b.AddHidBoard();
                 },
                 true, 1, 0, true},
        ScanCase{"HidVersion0726Refused",
                 [](SimBus& b) { b.AddHidBoard().Attributes.VersionNumber = 0x0726; }, false, -1, 0, false},
        ScanCase{"OtherHidDeviceThenBoard",
                 [](SimBus& b) {
                   b.AddHidBoard().Attributes.ProductID = 0x2009;
                   b.AddHidBoard();
                 },
                 true, 1, 1, true},
        ScanCase{"HidInputReport64Refused",
                 [](SimBus& b) { b.AddHidBoard().InputReportLength = 64; }, false, -1, 0, false},
        ScanCase{"HidOutputReport64Refused",
                 [](SimBus& b) { b.AddHidBoard().OutputReportLength = 64; }, false, -1, 0, false},
        ScanCase{"DriverWithBothPipesInRefused",
                 [](SimBus& b) { b.AddDriverBoard().Endpoints = {{0x81, 64}, {0x82, 64}}; }, false, -1, 0,
                 false}),
    [](const auto& Info) { return std::string(Info.param.Name); });

TEST_F(UsbLinkTest, DriverClaimGoldenTranscript) {
  bus.AddDriverBoard();
  ASSERT_TRUE(Connect());
  EXPECT_EQ(status, 1);

  struct Step {
    SimOp Op;
    Bytes Data;
  };
  // The 01 answer (0A01) travels in the 04 frame; byte 3 of the first C5 answer (5A) in the second.
  const std::vector<Step> want = {
      {SimOp::Descriptor, {}},
      {SimOp::PipeInfo, {}},
      {SimOp::PipeInfo, {}},
      {SimOp::BulkWrite, {0xF9, 0x02, 0x00, 0x00}},
      {SimOp::BulkRead, {0xFF, 0xFF, 0, 0, 0, 0, 0, 0}},
      {SimOp::BulkWrite, {0xF9, 0x01, 0x00, 0x00}},
      {SimOp::BulkRead, {0x01, 0x0A, 0, 0, 0, 0, 0, 0}},
      {SimOp::BulkWrite, {0xF9, 0x04, 0x01, 0x0A}},
      {SimOp::BulkRead, {0x04, 0x0A, 0, 0, 0, 0, 0, 0}},
      {SimOp::BulkWrite, {0xC5, 0xFF, 0x01, 0x00}},
      {SimOp::BulkRead, {0xC5, 0xFF, 0x00, 0x5A}},
      {SimOp::BulkWrite, {0xC5, 0xFF, 0x00, 0x5A}},
      {SimOp::BulkRead, {0xC5, 0xFF, 0x00, 0x00}},
  };
  const auto& got = bus.Transcript();
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(got[i].Op, want[i].Op);
    EXPECT_TRUE(got[i].Ok);
    // Only the C5 answers are compared by their head, since each arrives as a full 64-byte read.
    // Every other exchange must match byte for byte.
    if (want[i].Op == SimOp::BulkRead && want[i].Data[0] == 0xC5) {
      EXPECT_EQ(got[i].Bytes.size(), 64u);
      EXPECT_TRUE(StartsWith(got[i].Bytes, want[i].Data)) << Hex(got[i].Bytes);
    } else {
      EXPECT_EQ(got[i].Bytes, want[i].Data) << Hex(got[i].Bytes);
    }
  }
  // The driver path names the device Luusb-0, while the HID path leaves the name empty, as the
  // next test checks.
  EXPECT_EQ(Board.Usb.DeviceName, "Luusb-0");
  EXPECT_EQ(Board.Usb.VendorId(), 0x0547);
  EXPECT_EQ(Board.Usb.ProductId(), 0x1004);
  // Pipe 0 is the input endpoint 0x81 and pipe 1 the output endpoint 0x01. The pipe-direction
  // tests below rely on this split.
  EXPECT_EQ(Board.Usb.PipeEndpoint(0), 0x81);
  EXPECT_EQ(Board.Usb.PipeEndpoint(1), 0x01);
  EXPECT_EQ(Board.Usb.Pipe0MaxPacket, 64);
  EXPECT_FALSE(HidMode);
}

// The HID claim adds the F9 06 frame after the 04 frame. Every recorded HID transfer is 64 bytes,
// and all four pipes take that packet size.
TEST_F(UsbLinkTest, HidClaimSendsTheSecondFollowUpAndSizesPipesFromTheReport) {
  bus.AddHidBoard();
  ASSERT_TRUE(Connect());
  EXPECT_EQ(FramesSince(bus, 0),
            (std::vector<std::string>{"F9 02 00 00 ", "F9 01 00 00 ", "F9 04 01 0A ", "F9 06 04 0A ",
                                      "C5 FF 01 00 ", "C5 FF 00 5A "}));
  for (const auto& e : bus.Transcript()) EXPECT_EQ(e.Bytes.size(), 64u);
  for (int p = 0; p < 4; ++p) EXPECT_EQ(Board.Usb.PipeMaxPacket(p), 64);
  EXPECT_TRUE(Board.Usb.DeviceName.isEmpty());
}

TEST_F(UsbLinkTest, OpenDeviceIsIdentifiedNotRescanned) {
  SimBoard& b = bus.AddHidBoard();
  ASSERT_TRUE(Connect());
  const DevHandle h = Board.Usb.Handle;
  const size_t mark = bus.Transcript().size();

  // The right text: status 0, one identification exchange, same handle.
  EXPECT_TRUE(Connect());
  EXPECT_EQ(status, 0);
  EXPECT_EQ(Board.Usb.Handle, h);
  EXPECT_EQ(FramesSince(bus, mark, 2), std::vector<std::string>{"F9 AC "});

  // Another text: False, and the device stays open and connected for the caller to decide.
  b.IdText = {'X', 'U', '2', '9', '5', '0', 'H', 'B'};
  EXPECT_FALSE(Connect());
  EXPECT_EQ(status, 0xFF);
  EXPECT_TRUE(Board.Usb.Connected);
  EXPECT_EQ(Board.Usb.Handle, h);
  EXPECT_EQ(bus.OpenHandles(), 1);
}

// Transfers of a claim, in order: 02 w/r, 01 w/r, 04 w/r, [06 w/r on HID], C5 w/r, C5 w/r.
TEST(UsbClaimFaults, AFailedClaimOrSetupFrameLeavesNothingConnected) {
  struct Path {
    const char* Name;
    bool Hid;
    int Transfers;
  };
  // A driver claim has 10 transfers: 02, 01, 04 and two C5, each a write and a read. HID adds the
  // 06 pair for 12. Each n fails exactly one of them.
  for (const Path path : {Path{"driver", false, 10}, Path{"hid", true, 12}}) {
    for (int n = 1; n <= path.Transfers; ++n) {
      SCOPED_TRACE(std::string(path.Name) + " transfer " + std::to_string(n));
      // A fresh link state, clock and bus for each failure point, so no claim or handle carries
      // over between iterations.
      ResetLinkState();
      VirtualClock clock;
      ScopedClock useClock(clock);
      SimBus bus;
      bus.SetClock(&clock);
      SetBus(&bus);
      SimBoard& b = path.Hid ? bus.AddHidBoard() : bus.AddDriverBoard();
      b.FailTransfer(n);

      uint8_t status = 0;
      EXPECT_FALSE(UsbConnect(Board.Usb, status));
      EXPECT_EQ(status, 0xFF);
      EXPECT_FALSE(Board.Usb.Connected);
      EXPECT_EQ(Board.Usb.Handle, InvalidHandle);
      EXPECT_EQ(bus.OpenHandles(), 0);
      EXPECT_FALSE(b.Claimed()) << "the board was left claimed";
      // After the failed transfer only the release of a claim goes over the bus.
      const auto& t = bus.Transcript();
      // The first exchange not marked Ok is the injected failure.
      const auto failed = std::find_if(t.begin(), t.end(), [](const SimExchange& E) { return !E.Ok; });
      ASSERT_NE(failed, t.end());
      std::vector<std::vector<uint8_t>> after;
      for (auto e = failed + 1; e != t.end(); ++e)
        if (e->Op == SimOp::HidWrite || e->Op == SimOp::BulkWrite)
          after.emplace_back(e->Bytes.begin(), e->Bytes.begin() + 4);
      const std::vector<std::vector<uint8_t>> release{{0xF9, 0x01, 0xFF, 0xFF}};
      // From transfer 3, the write of the 01 frame, the claim has gone out, so the link must send
      // the F9 01 FF FF release. When transfer 1 or 2 fails, nothing follows.
      const bool claimSent = n >= 3;
      EXPECT_EQ(after, claimSent ? release : decltype(release){});
      // The bus lives on this loop's stack, so it is uninstalled before it goes away.
      SetBus(nullptr);
    }
  }
}

struct PipeCase {
  uint8_t Pipe0, Pipe1;
  bool WriteOk, ReadOk;
};

class UsbPipes : public UsbLinkTest, public ::testing::WithParamInterface<PipeCase> {};

// Pipes[p][2] is overwritten with an endpoint address. Writes go through pipe 1 and reads through
// pipe 0, and an address with bit 7 set is an input. In the second case the write is refused on an
// input pipe and the record closes. In the third the write passes and the read is refused on an
// output pipe.
TEST_P(UsbPipes, TransfersCheckTheEndpointDirectionFirst) {
  const PipeCase c = GetParam();
  bus.AddDriverBoard();
  ASSERT_TRUE(Connect());
  Board.Usb.Pipes[0][2] = c.Pipe0;
  Board.Usb.Pipes[1][2] = c.Pipe1;
  bus.ClearTranscript();

  LinkBuffer[0] = 0xF9;
  LinkBuffer[1] = 0xAC;
  EXPECT_EQ(UsbWrite(Board.Usb, 2), c.WriteOk);
  EXPECT_EQ(bus.Written().size(), c.WriteOk ? 1u : 0u);
  if (!c.WriteOk) {
    EXPECT_EQ(Board.Usb.Handle, InvalidHandle);
    EXPECT_FALSE(Board.Usb.Connected);
    return;
  }
  EXPECT_EQ(UsbRead(Board.Usb, 8), c.ReadOk);
  // A refused read drops Connected, and the transcript holds only the write.
  EXPECT_EQ(Board.Usb.Connected, c.ReadOk);
  EXPECT_EQ(bus.Transcript().size(), c.ReadOk ? 2u : 1u);
}

INSTANTIATE_TEST_SUITE_P(Directions, UsbPipes,
                         ::testing::Values(PipeCase{0x81, 0x01, true, true},
                                           PipeCase{0x81, 0x82, false, false},
                                           PipeCase{0x02, 0x01, true, false}));

// After the HID board is unplugged, connecting again closes its dead handle and claims the driver
// board with bulk transfers only.
TEST_F(UsbLinkTest, UnpluggedHidBoardGivesWayToADriverBoardProbedWithBulkRequests) {
  SimBoard& hid = bus.AddHidBoard();
  ASSERT_TRUE(Connect());
  ASSERT_TRUE(HidMode);
  hid.Unplug();
  bus.AddDriverBoard();
  bus.ClearTranscript();

  EXPECT_TRUE(Connect());
  EXPECT_EQ(status, 1);
  EXPECT_FALSE(HidMode);
  EXPECT_TRUE(bus.BoardAt(1).Claimed());
  for (const SimExchange& e : bus.Transcript()) {
    EXPECT_NE(e.Op, SimOp::HidWrite);
    EXPECT_NE(e.Op, SimOp::HidRead);
  }
  EXPECT_EQ(bus.OpenHandles(), 1) << "the dead HID handle was not closed";
}

// Transfers that fail after the claim. A failed transfer, or one refused for its report
// length, closes the device; identifying a record that is not connected sends nothing and
// closes nothing.
struct FailedTransferCase {
  const char* Name;
  bool Hid;
  std::function<void(SimBoard&)> Break;  // after the claim
  std::function<bool()> Transfer;
  bool Closes;        // the record is closed and nothing stays open
  bool NoTraffic;     // refused before anything went over the bus
  int64_t WaitedUs;   // how long the failure took; -1: not checked
};

class UsbFailedTransfer : public UsbLinkTest, public ::testing::WithParamInterface<FailedTransferCase> {};

TEST_P(UsbFailedTransfer, FailsAndLeavesNothingConnected) {
  const FailedTransferCase& c = GetParam();
  SimBoard& b = c.Hid ? bus.AddHidBoard() : bus.AddDriverBoard();
  ASSERT_TRUE(Connect());
  c.Break(b);
  bus.ClearTranscript();
  // The clock is virtual, so the time a failure took can be checked to the microsecond.
  const int64_t t0 = clock.NowUs();
  EXPECT_FALSE(c.Transfer());
  if (c.WaitedUs >= 0) {
    EXPECT_EQ(clock.NowUs() - t0, c.WaitedUs);
  }
  if (c.NoTraffic) {
    EXPECT_TRUE(bus.Transcript().empty());
  }
  EXPECT_FALSE(Board.Usb.Connected);
  // Closes tells a failure that shuts the device from one that only refuses the request.
  if (c.Closes) {
    EXPECT_EQ(Board.Usb.Handle, InvalidHandle);
    EXPECT_EQ(bus.OpenHandles(), 0);
  } else {
    EXPECT_NE(Board.Usb.Handle, InvalidHandle);
    EXPECT_EQ(bus.OpenHandles(), 1);
  }
}

// Wraps UsbIdentify to fit the case's std::function<bool()>.
bool Identify() { return UsbIdentify(Board.Usb); }

INSTANTIATE_TEST_SUITE_P(
    Cases, UsbFailedTransfer,
    ::testing::Values(
        FailedTransferCase{"HidReadTimesOutAfterOneSecond", true, [](SimBoard& b) { b.Silent = true; }, Identify,
                           true, false, HidReadTimeoutMs * 1000},
        // 2: the read of the identification
        FailedTransferCase{"BulkReadOfNoBytes", false, [](SimBoard& b) { b.FailTransfer(2, SimFault::NoAnswer); },
                           Identify, true, false, -1},
        // A report of 10 bytes would leave 55 bytes of the last answer in the link buffer.
        FailedTransferCase{"HidShortReport", true, [](SimBoard& b) { b.FailTransfer(2, SimFault::Short); },
                           Identify, true, false, -1},
        FailedTransferCase{"HidReportLengthOtherThan65", true, [](SimBoard&) { OutputReportLength = 64; },
                           [] { return UsbWrite(Board.Usb, 4); }, true, true, -1},
        FailedTransferCase{"IdentifyOnARecordNotConnected", true, [](SimBoard&) { Board.Usb.Connected = false; },
                           Identify, false, true, -1}),
    [](const auto& Info) { return std::string(Info.param.Name); });

// A failed transfer leaves one line with its reason in the link's category, and only when
// the logging rules switch the category on.
TEST_F(UsbLinkTest, AFailedTransferIsLoggedWhenTheLinkCategoryIsOn) {
  SimBoard& b = bus.AddHidBoard();
  // Keeps only the lines whose category starts with lu2957hid.
  auto ours = [](const QStringList& Lines) { return Lines.filter(QRegularExpression("^lu2957hid\\.")); };
  // The default check runs only when QT_LOGGING_RULES is unset, since a rule from the environment
  // could switch the category on.
  if (qEnvironmentVariableIsEmpty("QT_LOGGING_RULES")) {
    ASSERT_TRUE(Connect());
    const LogCapture defaults{QString()};
    b.FailTransfer(2, SimFault::Short);
    EXPECT_FALSE(UsbIdentify(Board.Usb));
    EXPECT_EQ(ours(defaults.Lines()), QStringList{});
  }
  // Connecting again reopens the device that the failed identification closed.
  ASSERT_TRUE(Connect());
  const LogCapture on{QStringLiteral("lu2957hid.*.debug=true")};
  b.FailTransfer(2, SimFault::Short);
  EXPECT_FALSE(UsbIdentify(Board.Usb));
  EXPECT_EQ(ours(on.Lines()),
            QStringList{"lu2957hid.link: no answer read: a report of 10 bytes, not 65 - the board is disconnected"});
}

TEST_F(UsbLinkTest, BridgeCommandFrameAndAnswerWord) {
  SimBoard& b = bus.AddDriverBoard();
  ASSERT_TRUE(Connect());
  bus.ClearTranscript();
  uint16_t value = 0xFFFF;
  EXPECT_TRUE(UsbBridgeCommand(Board.Usb, 0x01, value));
  // Command 01 with FF FF is the same frame a failed claim sends as its release, so the board
  // counts one release.
  EXPECT_EQ(FramesSince(bus, 0), std::vector<std::string>{"F9 01 FF FF "});
  EXPECT_EQ(value, b.ClaimAnswer);
  EXPECT_EQ(b.Releases(), 1);

  // A failed command leaves the value as it was.
  b.FailTransfer(1);
  value = 0x1234;
  EXPECT_FALSE(UsbBridgeCommand(Board.Usb, 0x04, value));
  EXPECT_EQ(value, 0x1234);
}

TEST_F(UsbLinkTest, CloseResetsTheRecordButKeepsHidMode) {
  bus.AddDriverBoard();
  ASSERT_TRUE(Connect());
  // HidMode is set here only to show that UsbClose leaves it as it was.
  HidMode = true;
  UsbClose(Board.Usb);
  EXPECT_EQ(Board.Usb.Handle, InvalidHandle);
  EXPECT_TRUE(Board.Usb.DeviceName.isEmpty());
  EXPECT_EQ(Board.Usb.State, -1);
  EXPECT_EQ(Board.Usb.Ready, 0);
  EXPECT_EQ(Board.Usb.VendorId(), 0);
  EXPECT_EQ(Board.Usb.ProductId(), 0);
  EXPECT_EQ(Board.Usb.ReleaseNumber(), 0);
  EXPECT_FALSE(Board.Usb.Connected);
  EXPECT_TRUE(HidMode);
  EXPECT_EQ(bus.OpenHandles(), 0);
}

TEST_F(UsbLinkTest, WaitSpanRunsOnTheClockInForce) {
  const int64_t t0 = clock.NowUs();
  // The span is in days: 2 / 86400 of a day is 2 s. The wait may run over by at most 1000 µs on
  // the virtual clock.
  WaitSpan(2.0 / 86400.0);
  const int64_t waited = clock.NowUs() - t0;
  EXPECT_GT(waited, 2'000'000);
  EXPECT_LE(waited, 2'001'000);
}

}  // namespace
