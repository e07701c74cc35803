// The simulated bus through the bus seam alone: enumeration, handles across unplugging,
// answers, fault injection and time.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "platform/BoardIdentity.h"
#include "platform/Clock.h"
#include "sim/SimBus.h"

namespace {

using Report = std::array<uint8_t, 65>;

// Builds a 65-byte report: byte 0 is report id 0, the payload starts at byte 1, and the bytes past
// it stay zero.
Report Frame(std::initializer_list<uint8_t> Bytes) {
  Report r{};
  std::copy(Bytes.begin(), Bytes.end(), r.begin() + 1);
  return r;
}

// Writes the request, then reads with a 1000 ms time-out; the exchange counts only when a full
// 65-byte report comes back, so a short or missing answer is a failure.
bool HidExchange(SimBus& Bus, DevHandle H, std::initializer_list<uint8_t> Request, Report& Answer) {
  const Report out = Frame(Request);
  if (!Bus.HidWriteReport(H, out.data(), out.size())) return false;
  return Bus.HidReadReport(H, Answer.data(), Answer.size(), 1000) == 65;
}

// The first byte of each 4-byte parameter names the pipe: 1 for the write and 0 for the read. The
// answer is sized to ReadLen, then cut to the count the read returned.
bool BulkExchange(SimBus& Bus, DevHandle H, std::vector<uint8_t> Request, std::vector<uint8_t>& Answer,
                  uint32_t ReadLen) {
  const uint8_t write[4] = {1, 0, 0, 0}, read[4] = {0, 0, 0, 0};
  uint32_t n = 0;
  if (!Bus.DriverRequest(H, DriverIoctl::BulkWrite, write, 4, Request.data(),
                         static_cast<uint32_t>(Request.size()), n))
    return false;
  Answer.assign(ReadLen, 0);
  if (!Bus.DriverRequest(H, DriverIoctl::BulkRead, read, 4, Answer.data(), ReadLen, n)) return false;
  Answer.resize(n);
  return true;
}

// Each path numbers its boards in the order they were added, so HID index 1 is hid1 even though a
// driver board was added between the two HID boards.
TEST(SimBus, EnumeratesPluggedBoardsPerPathInOrderAdded) {
  SimBus bus;
  SimBoard& hid0 = bus.AddHidBoard();
  bus.AddDriverBoard().DescriptorProduct = 0x1111;
  SimBoard& hid1 = bus.AddHidBoard();
  hid1.Attributes.VersionNumber = 0x0726;
  bus.AddDriverBoard();

  uint8_t found = 0;
  HidAttributes a;
  uint16_t in = 0, out = 0;
  DevHandle h = bus.HidGetDevice(found, 1);
  ASSERT_EQ(found, 1);
  ASSERT_TRUE(bus.HidGetAttributes(h, in, out, a));
  EXPECT_EQ(a.VersionNumber, 0x0726);
  bus.CloseHandle(h);

  hid0.Unplug();  // the list closes up
  h = bus.HidGetDevice(found, 0);
  ASSERT_TRUE(bus.HidGetAttributes(h, in, out, a));
  EXPECT_EQ(a.VersionNumber, 0x0726);
  // Once hid0 is unplugged only one HID board is left, so index 1 reports nothing found.
  bus.HidGetDevice(found, 1);
  EXPECT_EQ(found, 0);

  // Driver names: the N-th driver board; HID boards are not on that path.
  std::array<uint8_t, 148> d{};
  uint32_t n = 0;
  // Luusb-1 is the second driver board. Its descriptor keeps the default product, since 0x1111 was
  // set only on the first board; vendor and product are little-endian at offsets 8 and 10 of the
  // 18 bytes.
  h = bus.DriverOpen("Luusb-1");
  ASSERT_NE(h, InvalidHandle);
  ASSERT_TRUE(bus.DriverRequest(h, DriverIoctl::GetDeviceDescriptor, d.data(), 148, d.data(), 148, n));
  EXPECT_EQ(n, 18u);
  EXPECT_EQ(d[8] | (d[9] << 8), 0x0547);
  EXPECT_EQ(d[10] | (d[11] << 8), 0x1004);
  // Names must match exactly: no third driver board exists, and a leading zero, lower case or an
  // empty name is refused.
  for (const char* name : {"Luusb-2", "Luusb-01", "luusb-0", "Luusb-32", ""})
    EXPECT_EQ(bus.DriverOpen(name), InvalidHandle) << name;
  EXPECT_FALSE(bus.HidWriteReport(h, Frame({0xF9}).data(), 65)) << "a driver handle is no HID handle";
}

// After an unplug the old handle stays dead even once the board is replugged; it still counts as
// open until closed, hence 2.
TEST(SimBus, UnplugKillsOpenHandlesAndReplugNeedsANewOpen) {
  SimBus bus;
  SimBoard& b = bus.AddHidBoard();
  uint8_t found = 0;
  const DevHandle old = bus.HidGetDevice(found, 0);
  Report r{};
  ASSERT_TRUE(HidExchange(bus, old, {0xF9, 0xAC}, r));

  b.Unplug();
  EXPECT_FALSE(HidExchange(bus, old, {0xF9, 0xAC}, r));
  b.Replug();
  EXPECT_FALSE(HidExchange(bus, old, {0xF9, 0xAC}, r)) << "a handle from before the unplug came back";
  const DevHandle fresh = bus.HidGetDevice(found, 0);
  EXPECT_TRUE(HidExchange(bus, fresh, {0xF9, 0xAC}, r));
  EXPECT_EQ(bus.OpenHandles(), 2);
  bus.CloseHandle(old);
  bus.CloseHandle(fresh);
  EXPECT_EQ(b.OpenHandles(), 0);
}

TEST(SimBus, AnswersTheBridgeAndSetupFrames) {
  SimBus bus;
  SimBoard& b = bus.AddHidBoard();
  b.QueryAnswer = 0x1234;
  uint8_t found = 0;
  const DevHandle h = bus.HidGetDevice(found, 0);
  Report r{};

  // Query frame F9 02 answers QueryAnswer little-endian in the bytes after the report id.
  ASSERT_TRUE(HidExchange(bus, h, {0xF9, 0x02, 0x00, 0x00}, r));
  EXPECT_EQ(r[0], 0);  // report id
  EXPECT_EQ(r[1] | (r[2] << 8), 0x1234);
  ASSERT_TRUE(HidExchange(bus, h, {0xF9, 0xAC}, r));
  EXPECT_TRUE(std::equal(r.begin() + 1, r.begin() + 9, std::begin(BoardIdentity::IdText)));
  // F9 01 with a number claims the board under that number; F9 01 FF FF releases the claim and
  // counts one release.
  ASSERT_TRUE(HidExchange(bus, h, {0xF9, 0x01, 0x07, 0x00}, r));
  EXPECT_TRUE(b.Claimed());
  EXPECT_EQ(b.ClaimNumber(), 7);
  // The setup frame C5 answers SetupByte3 in payload byte 4.
  ASSERT_TRUE(HidExchange(bus, h, {0xC5, 0xFF, 0x01, 0x00}, r));
  EXPECT_EQ(r[4], b.SetupByte3);
  ASSERT_TRUE(HidExchange(bus, h, {0xF9, 0x01, 0xFF, 0xFF}, r));
  EXPECT_FALSE(b.Claimed());
  EXPECT_EQ(b.Releases(), 1);

  // Only report id 0 exists on the board.
  Report numbered = Frame({0xF9, 0xAC});
  numbered[0] = 1;
  EXPECT_FALSE(bus.HidWriteReport(h, numbered.data(), numbered.size()));
  bus.CloseHandle(h);
}

TEST(SimBus, InjectedFaultsAndTimeGoToTheRightTransfer) {
  VirtualClock clock;
  SimBus bus;
  bus.SetClock(&clock);
  // Every transfer advances the virtual clock by 250 µs, so one exchange, a write and a read,
  // costs 500.
  bus.SetLatencyUs(250);
  SimBoard& b = bus.AddHidBoard();
  uint8_t found = 0;
  const DevHandle h = bus.HidGetDevice(found, 0);
  Report r{};

  int64_t t0 = clock.NowUs();
  ASSERT_TRUE(HidExchange(bus, h, {0xF9, 0xAC}, r));
  EXPECT_EQ(clock.NowUs() - t0, 500) << "latency per transfer";

  // Fault numbers count transfers from now: 1 is the next write, 2 the read after it, 3 the write
  // after that; FailTransfer(3) without a kind makes that write fail.
  b.FailTransfer(2, SimFault::NoAnswer);  // the read of the next exchange
  b.FailTransfer(3);                      // the write after it
  t0 = clock.NowUs();
  const Report out = Frame({0xF9, 0xAC});
  EXPECT_TRUE(bus.HidWriteReport(h, out.data(), 65));
  EXPECT_EQ(bus.HidReadReport(h, r.data(), 65, 1000), 0) << "no answer is a time-out";
  // The unanswered read costs both latencies plus its full 1000 ms time-out: 250 + 250 + 1,000,000
  // µs.
  EXPECT_EQ(clock.NowUs() - t0, 250 + 250 + 1'000'000);
  EXPECT_FALSE(bus.HidWriteReport(h, out.data(), 65));
  EXPECT_TRUE(HidExchange(bus, h, {0xF9, 0xAC}, r)) << "a fault fires once";
  b.FailTransfer(2, SimFault::Short);
  EXPECT_TRUE(bus.HidWriteReport(h, out.data(), 65));
  EXPECT_EQ(bus.HidReadReport(h, r.data(), 65, 1000), 10) << "a short report";

  // An answer is read once; a second read has nothing.
  EXPECT_EQ(bus.HidReadReport(h, r.data(), 65, 1000), 0);
  b.Silent = true;
  EXPECT_FALSE(HidExchange(bus, h, {0xF9, 0xAC}, r));

  // Entry 3 of the transcript is the unanswered read: 0 and 1 are the first exchange, 2 is the
  // write before it.
  const auto& t = bus.Transcript();
  ASSERT_GE(t.size(), 4u);
  EXPECT_EQ(t[3].Op, SimOp::HidRead);
  EXPECT_FALSE(t[3].Ok);
  bus.CloseHandle(h);
}

TEST(SimBus, DriverBoardServesPipesAndRefusesTheWrongDirection) {
  SimBus bus;
  SimBoard& b = bus.AddDriverBoard();
  // Bit 0x80 of an endpoint address marks an IN pipe, so pipe 0 (0x82) reads, pipe 1 (0x02) writes
  // and pipe 2 (0x81) reads.
  b.Endpoints = {{0x82, 512}, {0x02, 512}, {0x81, 8}};
  const DevHandle h = bus.DriverOpen("Luusb-0");

  std::array<uint8_t, DriverIoctl::PipeInfoSize> info{};
  uint32_t n = 0;
  ASSERT_TRUE(bus.DriverRequest(h, DriverIoctl::GetPipeInfo, nullptr, 0, info.data(), info.size(), n));
  // The pipe information is a 16-byte header plus 20 bytes per pipe. Each entry starts with its
  // packet size, little-endian, and has its address at offset 2, so pipe 2 sits at 16 + 40.
  EXPECT_EQ(n, 16u + 3 * 20);
  EXPECT_EQ(info[16] | (info[17] << 8), 512);
  EXPECT_EQ(info[18], 0x82);
  EXPECT_EQ(info[16 + 40 + 2], 0x81);

  std::vector<uint8_t> answer;
  ASSERT_TRUE(BulkExchange(bus, h, {0xF9, 0x02, 0, 0}, answer, 8));
  // No QueryAnswer was set here, and the query answers FF FF, padded with zeros to the 8 bytes
  // read.
  EXPECT_EQ(answer, (std::vector<uint8_t>{0xFF, 0xFF, 0, 0, 0, 0, 0, 0}));
  // Reading on an OUT pipe, writing on an IN pipe, or a pipe that does not exist: refused.
  uint8_t buf[8] = {};
  for (const auto& [code, pipe] : {std::pair{DriverIoctl::BulkRead, 1u}, std::pair{DriverIoctl::BulkWrite, 0u},
                                   std::pair{DriverIoctl::BulkWrite, 3u}}) {
    const uint8_t p[4] = {static_cast<uint8_t>(pipe), 0, 0, 0};
    EXPECT_FALSE(bus.DriverRequest(h, code, p, 4, buf, sizeof buf, n)) << code << " pipe " << pipe;
  }
  // A frame the firmware does not know gets no answer: the bulk read brings 0 bytes.
  ASSERT_TRUE(BulkExchange(bus, h, {0x77, 0x00}, answer, 8));
  EXPECT_TRUE(answer.empty());
  bus.CloseHandle(h);
}

}  // namespace
