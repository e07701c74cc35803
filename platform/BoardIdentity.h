#pragma once
// What identifies the evaluation board, shared by the link and the simulated board.

#include <cstdint>

namespace BoardIdentity {
// Kernel-driver path: USB device descriptor identifiers.
inline constexpr uint16_t DriverVendorId = 0x0547;
inline constexpr uint16_t DriverProductId = 0x1004;
// HID path: attributes of the bridge's HID interface.
inline constexpr uint16_t HidVendorId = 0x04D8;
inline constexpr uint16_t HidProductId = 0x2008;
inline constexpr uint16_t HidVersion = 0x0727;
// The bridge firmware's answer to F9 AC: eight characters, zero bytes included.
inline constexpr char IdText[8] = {'L', 'U', '2', '9', '5', '0', 'H', 'B'};
// Report length of the bridge's HID interface, report id included.
inline constexpr uint16_t HidReportLength = 65;
}  // namespace BoardIdentity
