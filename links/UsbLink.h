#pragma once
// The USB device link: finds, claims and identifies the board, and moves one request and
// one answer at a time between LinkBuffer and the board.

#include <cstdint>
#include <functional>

#include "links/Board.h"

// True while the device in hand was found through LuHID.
extern bool HidMode;
// Attributes of the matched HID device, kept for the transfers.
extern uint16_t InputReportLength, OutputReportLength;
extern HidAttributes HidAttr;

// HID read time-out; a time-out is a failed transfer.
inline constexpr int HidReadTimeoutMs = 1000;

// The link state in status-bar panel 0.
inline constexpr char UsbOnLineText[] = "USB On Line";
inline constexpr char UsbNotConnectText[] = "USB not Connect !!!";

// Busy wait for Span days on the clock in force; processes no events.
void WaitSpan(double Span);

DevHandle UsbOpenDevice(const QString& Name);
bool UsbGetDeviceDescriptor(Devc& Dev);
bool UsbGetPipeInfo(Devc& Dev, uint16_t Pipe);
// Which devices a scan takes. By default the first board that answers the query.
struct UsbScanRule {
  // A claimed board must also identify itself; one that answers another text is released
  // and closed, and the scan goes on with the next device.
  bool Identified = false;
  // Only the device at Dev.Location (any device while the record has none); every other
  // device is closed again untouched.
  bool SameDevice = false;
  // A board just claimed and identified is kept only when this says so (the command layer
  // reads what the views show from it); one that fails it is released like one that fails
  // its identification, and the scan goes on.
  std::function<bool()> Accept = nullptr;
};
// Status: 0xFF nothing connected, 0 an open device identified itself, 1 newly claimed.
// True only when the device is connected on return; a newly claimed one's location is then
// kept in Dev.Location.
// A scan looks at each device at most once; one that fails there is passed over.
bool UsbConnect(Devc& Dev, uint8_t& Status, UsbScanRule Rule = {});
// The board that Dev held, lost by a failed transfer, still holds the claim: it is found
// where it sat (Dev.Location, on the path of HidMode) and hears the release.
void UsbReleaseLostClaim(Devc& Dev);
// A failed transfer closes the device; when that ends the board's connection, status
// panel 0 says so at once (the views would otherwise show stale bytes as fresh).
bool UsbWrite(Devc& Dev, uint8_t Len);
bool UsbRead(Devc& Dev, uint8_t Len);
bool UsbIdentify(Devc& Dev);
bool UsbBridgeCommand(Devc& Dev, uint8_t Sub, uint16_t& Value);
void UsbClose(Devc& Dev);
