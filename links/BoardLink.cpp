/*
 * Implements BoardLink for the real board: bridge and block calls go to the TLu_UP command layer
 * as board 0, field writes to the global WriteField and its installed register writer, USB
 * transfers to the Devc record given at construction, and waits to the shared clock.
 */
#include "links/BoardLink.h"

#include "links/TLu_UP.h"
#include "links/UsbLink.h"
#include "platform/Clock.h"

bool CommandLayerLink::BridgeOpen() { return up_.BridgeOpen(); }
bool CommandLayerLink::BridgeClose() { return up_.BridgeClose(); }
bool CommandLayerLink::BridgeStartStream(uint8_t Mode) { return up_.BridgeStartStream(Mode, 0); }
uint8_t CommandLayerLink::BridgeReadStream() { return up_.BridgeReadStream(0); }
uint8_t CommandLayerLink::BridgeWaitReady() { return up_.BridgeWaitReady(); }
uint8_t CommandLayerLink::BridgeReadConversion(uint8_t Channel, uint8_t Sdoh) {
  return up_.BridgeReadConversion(Channel, Sdoh, 0);
}
bool CommandLayerLink::ReadBlock(uint16_t Addr, uint16_t Count) { return up_.ReadBlock(Addr, Count, 0); }
bool CommandLayerLink::WriteBlock(uint16_t Addr, uint16_t Count) { return up_.WriteBlock(Addr, Count, 0); }
void CommandLayerLink::WriteField(TRegField& Field, uint8_t Value) { ::WriteField(Field, Value); }
void CommandLayerLink::SetImageByte(int32_t Addr, uint8_t Value) { up_.SetImageByte(Addr, Value); }
bool CommandLayerLink::UsbWrite(uint8_t Len) { return ::UsbWrite(dev_, Len); }
bool CommandLayerLink::UsbRead(uint8_t Len) { return ::UsbRead(dev_, Len); }
void CommandLayerLink::WaitMs(double Ms) { TheClock().WaitMs(Ms); }
// A record still marked connected whose handle is -1 or 0 reads as down.
bool CommandLayerLink::LinkUp() { return dev_.Connected && dev_.IsOpen(); }
