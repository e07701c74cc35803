#pragma once
// The USB device link: finds, claims and identifies the board, and moves one request and
// one answer at a time between LinkBuffer and the board.

#include <cstdint>

#include "links/Board.h"

// True while the device in hand was found through LuHID.
extern bool HidMode;
// Attributes of the matched HID device, kept for the transfers.
extern uint16_t InputReportLength, OutputReportLength;
extern HidAttributes HidAttr;

// HID read time-out; a time-out is a failed transfer.
inline constexpr int HidReadTimeoutMs = 1000;

// Busy wait for Span days on the clock in force; processes no events.
void WaitSpan(double Span);

DevHandle UsbOpenDevice(const QString& Name);
bool UsbGetDeviceDescriptor(Devc& Dev);
bool UsbGetPipeInfo(Devc& Dev, uint16_t Pipe);
// Status: 0xFF nothing connected, 0 an open device identified itself, 1 newly claimed.
// True only when the device is connected on return.
bool UsbConnect(Devc& Dev, uint8_t& Status);
bool UsbWrite(Devc& Dev, uint8_t Len);
bool UsbRead(Devc& Dev, uint8_t Len);
bool UsbIdentify(Devc& Dev);
bool UsbBridgeCommand(Devc& Dev, uint8_t Sub, uint16_t& Value);
void UsbClose(Devc& Dev);
