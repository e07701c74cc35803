#pragma once
// What identifies the evaluation board, shared by the link and the simulated board.

#include <array>
#include <cstdint>
#include <string>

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
// A board whose firmware answers another text is accepted when this environment variable
// holds that text (1 to 8 characters, padded with zero bytes to eight).
inline constexpr char IdTextVariable[] = "LU2957HID_BOARD_ID";
// Report length of the bridge's HID interface, report id included.
inline constexpr uint16_t HidReportLength = 65;

using IdBytes = std::array<uint8_t, 8>;
// The text the link expects: IdTextVariable when it holds 1 to 8 characters, else IdText.
// A value that cannot be a board's answer (longer than eight) is reported once on stderr.
IdBytes ExpectedIdText();
// Eight answer bytes as a person reads them: printable characters as they are, any other
// byte as \xNN.
std::string PrintableIdText(const IdBytes& Text);
// One line on stderr with a text a device answered in place of the expected one; the same
// text twice in a row is reported once (the link check asks again every 30 s).
void ReportForeignIdText(const IdBytes& Received);
}  // namespace BoardIdentity
