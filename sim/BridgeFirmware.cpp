#include "sim/BridgeFirmware.h"

bool BridgeFirmware::Handle(const std::vector<uint8_t>&, std::vector<uint8_t>&) { return false; }
