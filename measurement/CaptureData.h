#pragma once
// Capture data shared with the sweep and the settings: the sample count, the scale divisor
// and the raw values of the current capture, with the decoding of one sample.

#include <array>
#include <cstdint>

// The sample arrays end here; a capture never stores past it.
inline constexpr int32_t MaxSamples = 65536;

// Samples per capture: 32 × 2^index of "Sample Point" (32 .. 65,536).
extern int32_t SamplePoints;
// 2^(24 − N) for the resolution N chosen under "Scale". Starts at the 24-bit value, so a
// capture before any choice never divides by 0.
extern int32_t ScaleDivisor;
// Raw signed value of every accepted sample of the current capture (or the group averages
// after a re-averaging).
extern std::array<double, MaxSamples> AdcRaw;

// 24-bit two's complement from its bytes, high first.
constexpr int32_t DecodeRaw24(uint8_t Hi, uint8_t Mid, uint8_t Lo) {
  const int32_t R = (int32_t{Hi} << 16) | (int32_t{Mid} << 8) | int32_t{Lo};
  return R >= 0x800000 ? R - 0x1000000 : R;
}

// 16-bit two's complement (the temperature channel), high byte first.
constexpr int32_t DecodeRaw16(uint8_t Hi, uint8_t Lo) {
  const int32_t R = (int32_t{Hi} << 8) | int32_t{Lo};
  return Hi >= 0x80 ? R - 0x10000 : R;
}

// r divided by the divisor, truncated toward zero; a divisor below 1 counts as 1.
constexpr int32_t ScaleSample(int32_t R, int32_t Divisor) { return Divisor > 0 ? R / Divisor : R; }

// "Sample Point" item index 0..11 → 32 .. 65,536; false for any other index.
bool SamplePointsForIndex(int Index, int32_t& Points);
// "Scale" item index 0..16 → N = 8..24 and 2^(16 − index); false for any other index.
bool ScaleForIndex(int Index, int32_t& Bits, int32_t& Divisor);
