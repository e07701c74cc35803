#pragma once
// What the windows do with the board: the command layer's bridge operations and blocks, a
// field write, the raw transfers on the board's USB record and the command layer's waits.
// The ENOB captures and the ADC window's reads take one; tests script their own.

#include <cstdint>

#include "links/Board.h"

class TLu_UP;

// A 64-byte stream answer holds at most this many 3-byte slots after its count byte.
inline constexpr uint8_t MaxStreamSamples = 21;

class BoardLink {
 public:
  virtual ~BoardLink() = default;
  virtual bool BridgeOpen() = 0;
  virtual bool BridgeClose() = 0;
  virtual bool BridgeStartStream(uint8_t Mode) = 0;
  // The stream answer is in LinkBuffer; the count of its samples, at most MaxStreamSamples.
  virtual uint8_t BridgeReadStream() = 0;
  virtual uint8_t BridgeWaitReady() = 0;
  virtual uint8_t BridgeReadConversion(uint8_t Channel, uint8_t Sdoh) = 0;
  virtual bool ReadBlock(uint16_t Addr, uint16_t Count) = 0;
  virtual bool WriteBlock(uint16_t Addr, uint16_t Count) = 0;
  virtual void WriteField(TRegField& Field, uint8_t Value) = 0;
  // A byte just read from the chip into the image: it is the chip's there from now on.
  virtual void SetImageByte(int32_t Addr, uint8_t Value) = 0;
  virtual bool UsbWrite(uint8_t Len) = 0;
  virtual bool UsbRead(uint8_t Len) = 0;
  virtual void WaitMs(double Ms) = 0;
  // False once a transfer has failed: the link layer then closed the board's device, and
  // nothing sent after it reaches the board.
  virtual bool LinkUp() = 0;
};

// The real one: the command layer and the board's USB record (board number 0).
class CommandLayerLink final : public BoardLink {
 public:
  CommandLayerLink(TLu_UP& Up, Devc& Dev) : up_(Up), dev_(Dev) {}
  bool BridgeOpen() override;
  bool BridgeClose() override;
  bool BridgeStartStream(uint8_t Mode) override;
  uint8_t BridgeReadStream() override;
  uint8_t BridgeWaitReady() override;
  uint8_t BridgeReadConversion(uint8_t Channel, uint8_t Sdoh) override;
  bool ReadBlock(uint16_t Addr, uint16_t Count) override;
  bool WriteBlock(uint16_t Addr, uint16_t Count) override;
  void WriteField(TRegField& Field, uint8_t Value) override;
  void SetImageByte(int32_t Addr, uint8_t Value) override;
  bool UsbWrite(uint8_t Len) override;
  bool UsbRead(uint8_t Len) override;
  void WaitMs(double Ms) override;
  bool LinkUp() override;

 private:
  TLu_UP& up_;
  Devc& dev_;
};
