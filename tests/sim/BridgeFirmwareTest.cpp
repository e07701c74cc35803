// The simulated bridge firmware on its own: frames in, answers out.
#include <gtest/gtest.h>

#include <cmath>
#include <numeric>
#include <vector>

#include "sim/BridgeFirmware.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Hands one frame to the firmware and returns its answer; a frame that Handle refuses fails the
// test, and the answer is then whatever Handle left in the empty vector.
Bytes Ask(BridgeFirmware& F, const Bytes& Rq) {
  Bytes a;
  EXPECT_TRUE(F.Handle(Rq, a));
  return a;
}

// Rebuilds a 24-bit two's-complement value from its three bytes, high byte first; for example FF
// FF FB gives 0xFFFFFB, which is at least 0x800000, so 0xFFFFFB - 0x1000000 = -5.
int32_t Signed24(uint8_t Hi, uint8_t Mid, uint8_t Lo) {
  const int32_t n = (Hi << 16) | (Mid << 8) | Lo;
  return n >= 0x800000 ? n - 0x1000000 : n;
}

TEST(BridgeFirmware, RegistersKeepTheFrameWidth) {
  BridgeFirmware f;
  // A 16-bit write keeps the register's top byte; reads cut to their own width.
  f.SetRegister(3, 0xAB0000);
  // A 16-bit write (width byte 0x10) sends its data low byte first, so 34 12 is 0x1234; the
  // trailing 0x99 lies past that width and is not stored.
  EXPECT_EQ(Ask(f, {0xC4, 0x00, 3, 0x00, 0x10, 0x34, 0x12, 0x99}), (Bytes{0xFA, 0, 0, 0}));
  EXPECT_EQ(f.Register(3), 0xAB1234u);
  // The 24-bit read answers low byte first, so 0xAB1234 comes back as 34 12 AB.
  EXPECT_EQ(Ask(f, {0xC4, 0x00, 3, 0x81, 0x18}), (Bytes{0xFA, 0x34, 0x12, 0xAB}));
  EXPECT_EQ(Ask(f, {0xC4, 0x00, 3, 0x01, 0x08}), (Bytes{0xFA, 0x34, 0, 0}));

  // RegisterCode replaces the status byte of the answer, and a refused 24-bit write leaves the
  // register as it was.
  f.RegisterCode = 0xFE;  // refused: nothing stored
  EXPECT_EQ(Ask(f, {0xC4, 0x00, 3, 0x00, 0x18, 1, 2, 3})[0], 0xFE);
  EXPECT_EQ(f.Register(3), 0xAB1234u);
}

// Two firmwares with the same seed must give the same sequence; over 20000 samples the mean's
// standard error is about 25 / sqrt(20000), roughly 0.18, well inside the tolerance of 1.
TEST(BridgeFirmware, AdcNoiseIsSeededGaussianClampedTo24Bits) {
  BridgeFirmware a, b;
  a.SetSeed(7);
  b.SetSeed(7);
  a.SetAdc(1000.0, 25.0);
  b.SetAdc(1000.0, 25.0);
  std::vector<double> v;
  for (int i = 0; i < 20000; ++i) {
    const int32_t x = a.NextAdc();
    ASSERT_EQ(x, b.NextAdc());
    v.push_back(x);
  }
  const double mean = std::accumulate(v.begin(), v.end(), 0.0) / v.size();
  double ss = 0;
  for (double x : v) ss += (x - mean) * (x - mean);
  EXPECT_NEAR(mean, 1000.0, 1.0);
  EXPECT_NEAR(std::sqrt(ss / v.size()), 25.0, 0.5);
  EXPECT_EQ(a.AdcHistory().size(), 20000u);

  a.SetAdc(1e9, 10.0);
  EXPECT_EQ(a.NextAdc(), 0x7FFFFF);
  a.SetAdc(-1e9, 0.0);
  EXPECT_EQ(a.NextAdc(), -0x800000);
  // With no noise, -2.6 becomes -3, so the value is rounded to the nearest integer; cutting toward
  // zero would give -2.
  a.SetAdc(-2.6, 0.0);
  EXPECT_EQ(a.NextAdc(), -3);
  // The temperature clamps to the 16-bit signed maximum 0x7FFF.
  a.SetTemperature(1e6);
  EXPECT_EQ(a.NextTemperature(), 0x7FFF);
}

TEST(BridgeFirmware, ConversionsAndReadiness) {
  BridgeFirmware f;
  f.SetAdc(-2, 0);
  f.SetTemperature(-32767);
  // Conversion answers go high byte first, the reverse of register reads: -2 on channel 2 at 24
  // bits is FF FF FE.
  EXPECT_EQ(Ask(f, {0xC4, 0x02, 2, 0x18, 0, 0}), (Bytes{0xFA, 0xFF, 0xFF, 0xFE}));
  // Channel 6 at 16 bits carries the temperature -32767 = 0x8001 as 80 01, padded with a zero
  // byte.
  EXPECT_EQ(Ask(f, {0xC4, 0x02, 6, 0x10, 0, 0}), (Bytes{0xFA, 0x80, 0x01, 0x00}));

  // NotReadyPolls makes that many status polls answer 0x01 (busy) before the third poll answers
  // 0x00.
  f.NotReadyPolls = 2;
  EXPECT_EQ(Ask(f, {0xC4, 0x06, 0})[0], 0x01);
  EXPECT_EQ(Ask(f, {0xC4, 0x06, 0})[0], 0x01);
  EXPECT_EQ(Ask(f, {0xC4, 0x06, 0})[0], 0x00);

  // With RequireOpen the converter answers only between open and close.
  f.RequireOpen = true;
  EXPECT_EQ(Ask(f, {0xC4, 0x06, 0})[0], 0x01);
  EXPECT_EQ(Ask(f, {0xC4, 0x02, 2, 0x18, 0, 0})[0], 0xFE);
  // The frame C4 05 05 opens the converter; from then on polls are ready and conversions are
  // served.
  Ask(f, {0xC4, 0x05, 0x05});
  EXPECT_TRUE(f.AdcOpen());
  EXPECT_EQ(Ask(f, {0xC4, 0x06, 0})[0], 0x00);
  // ConversionCode replaces the status byte of a conversion answer.
  f.ConversionCode = 0xFD;
  EXPECT_EQ(Ask(f, {0xC4, 0x02, 2, 0x18, 0, 0})[0], 0xFD);
}

TEST(BridgeFirmware, StreamAnswersHoldAtMost21Samples) {
  BridgeFirmware f;
  f.SetAdc(-8388608, 0);
  f.SetTemperature(0x1234);
  EXPECT_EQ(Ask(f, {0xC4, 0x04}).at(0), 0);  // not streaming

  // Mode 1 starts a stream; with a batch of 30 the 64-byte answer still holds only 21 samples,
  // since 1 count byte + 21 × 3 = 64.
  Ask(f, {0xC4, 0x03, 1});
  f.StreamBatch = 30;
  Bytes a = Ask(f, {0xC4, 0x04});
  ASSERT_EQ(a.size(), 64u);
  EXPECT_EQ(a[0], 21);
  for (int k = 0; k < 21; ++k) EXPECT_EQ(Signed24(a[1 + 3 * k], a[2 + 3 * k], a[3 + 3 * k]), -8388608);

  // In mode 6 each temperature slot is high byte, low byte, then zero: 12 34 00.
  Ask(f, {0xC4, 0x03, 6});  // temperature, optocoupler-off form
  f.StreamBatch = 2;
  a = Ask(f, {0xC4, 0x04});
  EXPECT_EQ((Bytes{a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7]}), (Bytes{2, 0x12, 0x34, 0, 0x12, 0x34, 0, 0}));

  f.ForcedStreamCount = 200;  // hostile count byte; the answer still holds 64 bytes
  a = Ask(f, {0xC4, 0x04});
  EXPECT_EQ(a.size(), 64u);
  EXPECT_EQ(a[0], 200);

  // -1 removes the forced count; mode 0 stops the stream, so the count is 0 again.
  f.ForcedStreamCount = -1;
  Ask(f, {0xC4, 0x03, 0});
  EXPECT_EQ(Ask(f, {0xC4, 0x04}).at(0), 0);
}

// The two-channel modes send whole pairs, an ADC slot then a temperature slot; the other
// modes every sample the batch holds.
TEST(BridgeFirmware, TwoChannelStreamSendsWholePairsOnly) {
  // For modes 7 and up the count is cut down to an even number after the 21-sample cap: a batch of
  // 7 gives 6, 30 is capped at 21 and gives 20, and 1 gives 0. Modes 1 and 3 send all 7.
  const struct {
    uint8_t Mode;
    int Batch, Count;
  } cases[] = {{7, 7, 6}, {8, 21, 20}, {10, 30, 20}, {11, 2, 2}, {7, 1, 0}, {1, 7, 7}, {3, 7, 7}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << int(c.Mode) << ", batch " << c.Batch);
    BridgeFirmware f;
    f.SetAdc(-5, 0);
    f.SetTemperature(0x1234);
    Ask(f, {0xC4, 0x03, c.Mode});
    f.StreamBatch = c.Batch;
    const Bytes a = Ask(f, {0xC4, 0x04});
    ASSERT_EQ(a.size(), 64u);
    EXPECT_EQ(a[0], c.Count);
    const bool Pairs = c.Mode >= 7;
    for (int k = 0; k < c.Count; ++k) {
      const bool Temperature = c.Mode == 3 || (Pairs && k % 2 == 1);
      const Bytes Slot{a[1 + 3 * k], a[2 + 3 * k], a[3 + 3 * k]};
      EXPECT_EQ(Slot, Temperature ? (Bytes{0x12, 0x34, 0}) : (Bytes{0xFF, 0xFF, 0xFB})) << "slot " << k;
    }
  }
}

// The page byte P and the address byte A select a chip address. As the cases show, 0x04 with 0x23
// reaches 0x123, and 0x40 with 0x31 stays at 0x031.
TEST(BridgeFirmware, SpecialBlocksAddressTheChipMemory) {
  struct Case {
    uint8_t P, A;
    int Addr;
  } cases[] = {{0x00, 0x20, 0x020}, {0x04, 0x23, 0x123}, {0x7C, 0xFF, 0x1FFF}, {0x40, 0x31, 0x031}};
  for (const Case& c : cases) {
    BridgeFirmware f;
    EXPECT_EQ(Ask(f, {0xBE, c.P, c.A, 2, 2, 0x11, 0x22}), (Bytes{0x00})) << int(c.P);
    EXPECT_EQ(f.Memory[c.Addr], 0x11) << int(c.P);
    // The read frame uses the same page byte with 0x80 set.
    EXPECT_EQ(Ask(f, {0xBA, uint8_t(c.P | 0x80), c.A, 1, 1}), (Bytes{0x11})) << int(c.P);
  }
  // A write frame shorter than its count stores only what came.
  BridgeFirmware f;
  Ask(f, {0xBE, 0x00, 0x10, 4, 4, 0xAA});
  EXPECT_EQ(f.Memory[0x10], 0xAA);
  EXPECT_EQ(f.Memory[0x11], 0x00);
}

// The capture reports its size in bytes: 43 samples × 3 = 129. The first piece and each 0x82
// continuation bring at most 64 bytes, so the pieces are 64, then 65 - 64 leaves 1.
TEST(BridgeFirmware, SpecialCaptureCountsAndPieces) {
  BridgeFirmware f;
  f.SetAdc(0x030201, 0);
  f.SpecialBatch = 43;
  // The count is 0 while bit 1 of memory byte 0xF0 is clear.
  EXPECT_EQ(Ask(f, {0xBE, 0x81}), (Bytes{0}));  // bit 1 of F0 clear: no data
  f.Memory[0xF0] = 0x02;
  EXPECT_EQ(Ask(f, {0xBE, 0x81}), (Bytes{129}));
  const Bytes first = Ask(f, {0xBE, 0x82, 129});
  ASSERT_EQ(first.size(), 64u);
  // Capture samples go low byte first: 0x030201 arrives as 01 02 03.
  EXPECT_EQ((Bytes{first[0], first[1], first[2]}), (Bytes{0x01, 0x02, 0x03}));  // lo mid hi
  EXPECT_EQ(Ask(f, {0x82, 65, 0}).size(), 64u);
  EXPECT_EQ(Ask(f, {0x82, 1, 0}).size(), 1u);
}

TEST(BridgeFirmware, ResetLevelsAndUnknownFrames) {
  BridgeFirmware f;
  // Each B5 01 frame records its level in ResetLevels, in order.
  EXPECT_EQ(Ask(f, {0xB5, 0x01, 0x01}), (Bytes{0xFA}));
  Ask(f, {0xB5, 0x01, 0x00});
  EXPECT_EQ(f.ResetLevels, (Bytes{1, 0}));
  Bytes a;
  EXPECT_FALSE(f.Handle({0x77, 1}, a));
  EXPECT_FALSE(f.Handle({0xC4, 0x09}, a));
  EXPECT_FALSE(f.Handle({}, a));
  EXPECT_TRUE(a.empty());
  // The three refused frames leave the answer empty and are not counted in Requests; only the two
  // B5 frames are.
  EXPECT_EQ(f.Requests.size(), 2u);
}

}  // namespace
