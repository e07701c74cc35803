#pragma once
// The analog gain of the ADC path, read from the chip. The captures read it at their end
// (twice: for the RMS and for the peak-to-peak figures) and the re-averaging reads it anew.

#include <cstdint>
#include <optional>

#include "links/BoardLink.h"

// Bridge registers 0 and 1 into image bytes 0, 1 and 2, each byte only when its register
// was read, and then as the chip's (a value loaded there gives way): a failed read leaves
// what the image held. False when either read failed.
bool ReadBridgeRegisters(BoardLink& Link);

// The gain G over the link kind Interface. Bridge: the two registers into the image, then
// the PGA, ADGN and FRB fields from it. Special: chip bytes 0x3C and 0x3D. Nothing when a
// read failed or a transfer on the way failed: no figure is made from a gain not read.
std::optional<double> ReadBoardGain(BoardLink& Link, uint16_t Interface);
