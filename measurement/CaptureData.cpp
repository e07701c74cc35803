/*
 * Holds the current capture's sample count, scale divisor and raw values, and maps the "Sample
 * Point" and "Scale" item indexes to their numbers.
 */
#include "measurement/CaptureData.h"

int32_t SamplePoints = 0;
int32_t ScaleDivisor = 1;
std::array<double, MaxSamples> AdcRaw{};

bool SamplePointsForIndex(int Index, int32_t& Points) {
  if (Index < 0 || Index > 11) return false;
  // Index 11 gives 32 << 11 = 65,536, exactly MaxSamples.
  Points = 32 << Index;
  return true;
}

bool ScaleForIndex(int Index, int32_t& Bits, int32_t& Divisor) {
  if (Index < 0 || Index > 16) return false;
  Bits = 8 + Index;
  // Index 8 gives Bits 16 and Divisor 1 << 8 = 256; index 16 gives Divisor 1, the starting value.
  Divisor = 1 << (16 - Index);
  return true;
}
