#pragma once
// The bridge firmware's command frames beyond claim and identification (C4 bridge
// registers and ADC, B5 target reset, BE/BA Special blocks on the chip memory).

#include <cstdint>
#include <vector>

class BridgeFirmware {
 public:
  // Handles one request; false for a frame it does not know. Answer is what the next read returns.
  bool Handle(const std::vector<uint8_t>& Request, std::vector<uint8_t>& Answer);
};
