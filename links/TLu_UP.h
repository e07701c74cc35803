#pragma once
// The command layer: the only way the windows reach the board. Never shown.
// Frames are built in LinkBuffer and exchanged with UsbWrite/UsbRead on Board.Usb; a failed
// transfer has closed the device, and every operation stops at its first failed transfer.
// PhotoChecked selects the normal (checked) or the optocoupler-off form of every frame.

#include <QTimer>
#include <QWidget>
#include <bitset>
#include <cstdint>

#include "links/Board.h"
#include "links/BoardLink.h"

// Ticks of the 10 ms timer since the last link check, and since the last live-chart redraw.
extern uint32_t LinkTick;
extern int32_t ChartTick;

// Data bytes a Special block write can carry: the frame length (count + 5) is one byte,
// and a HID report holds 64 bytes.
inline constexpr int MaxSpecialWriteData = 250;
inline constexpr int MaxSpecialWriteDataHid = 59;
inline constexpr int MaxSpecialReadHid = 64;

// Width byte of the bridge register frames, by register number.
uint8_t BridgeReadWidth(uint16_t Reg);
uint8_t BridgeWriteWidth(uint16_t Reg);
// P byte of a Special block frame for the loaded product.
uint8_t SpecialPByte(uint16_t Addr, bool Read);

class TLu_UP : public QWidget {
  Q_OBJECT
 public:
  explicit TLu_UP(QWidget* Parent = nullptr);
  ~TLu_UP() override;

  QTimer* Timer1 = nullptr;

  // This command layer and the board's USB record, as the windows' link to the board.
  BoardLink& Link() { return link_; }

  // Kind 5: bridge register Addr (open, read or write, close). Kind 2: Special block of
  // Count bytes at Addr (written data from LinkBuffer byte 5; read data into LinkBuffer).
  bool ReadBlock(uint16_t Addr, uint16_t Count, int32_t BoardNo = 0);
  bool WriteBlock(uint16_t Addr, uint16_t Count, int32_t BoardNo = 0);
  // Writes one register, reads it back, stores the read-back byte and refreshes the views.
  void WriteRegister(uint16_t Addr, uint8_t Value, int32_t BoardNo = 0);
  // SetImageByte, then the views' refresh chain.
  void UpdateImageAndViews(uint16_t Addr, uint8_t Value, int32_t BoardNo = 0);
  uint8_t GetImageByte(int32_t Addr, int32_t BoardNo = 0) { return ::GetImageByte(Addr, BoardNo); }
  // A byte just read from the chip ("Read RAM"): the image holds what the chip holds there.
  void SetImageByte(int32_t Addr, uint8_t Value, int32_t BoardNo = 0);

  bool BridgeOpen();
  bool BridgeClose();
  // 0 when a conversion is ready within 1 s; otherwise the last not-ready code, or 0xFF
  // after a failed transfer.
  uint8_t BridgeWaitReady();
  // Mode 0 stops streaming; the capture passes 1, 2 or 3.
  bool BridgeStartStream(uint8_t Mode, int32_t BoardNo = 0);
  // The number of 3-byte samples in the stream answer now in LinkBuffer (bytes 1..63), at
  // most MaxStreamSamples, whatever count the board sent (LinkBuffer byte 0 is clamped
  // likewise); 0 after a failed transfer.
  uint8_t BridgeReadStream(int32_t BoardNo = 0);
  // 0: the result is in AdcADCOH/M/L (and in their image bytes when defined); 0xFF: a
  // failed transfer; anything else: the board's answer code.
  uint8_t BridgeReadConversion(uint8_t Channel, uint8_t Sdoh, int32_t BoardNo = 0);
  void PulseTargetReset(Devc& Dev);

  // The link check: the board connected before (or, before any, the first one found) that
  // identifies itself; no chip description is loaded.
  void CheckUsbLink();
  // "USB Scan": the first board that identifies itself; a device that answers another text
  // or fails on the way is released and the scan goes on.
  void USBConnect();
  // Lets the board go on purpose: its registers stay as they are, so a connection right
  // after (the sweep's re-check) needs no new read of the image.
  void UsbRelease();

 public slots:
  void Timer1Timer();
  // The ENOB window's function list ComFun: a Special register write to 0x3C..0x40 or 0x30
  // is recorded in ScalePreset (0, "Scale") or DmmPreset (1, "DMM"); another index records
  // nothing.
  void SetPresetFunction(int ComFunIndex) { presetFunction_ = ComFunIndex; }

 private:
  void FormCreate();
  bool Exchange(uint8_t WriteLen, uint8_t ReadLen);
  bool Exchange(Devc& Dev, uint8_t WriteLen, uint8_t ReadLen);
  void WriteRegisterBridge(uint16_t Addr, uint8_t Value);
  void WriteRegisterSpecial(uint16_t Addr, uint8_t Value);
  void ContinuousRead();
  // A device that is not (or no longer) the board: released when it was claimed, closed.
  void LetDeviceGo();
  // After a connection: a board that was lost (not let go by UsbRelease) may have come back
  // at power-on, so every byte the views show is read again; so is any unsure byte. False
  // when the link was lost again on the way.
  bool MakeImageTrue(bool NewlyClaimed);
  // The image bytes a register write's frame is built from or may change.
  std::bitset<RamImageSize> WriteBytes(uint16_t Addr) const;
  // Reads the unsure bytes from the chip (the bridge registers, or the Special blocks that
  // hold them) and refreshes the views when one changed. True when none is left unsure.
  bool ReadUnsureBytes();
  // Before a write of Addr: its bytes are known, or read now. False when one could not be
  // read or held another value than the image had (the caller's value may have been built
  // from it; the views now show the chip's).
  bool WriteBytesKnown(uint16_t Addr);

  bool inTimer_ = false;
  // Image bytes that may differ from the chip's: a write whose outcome is not known, or,
  // after the board was lost, what the views show. Read again before use.
  std::bitset<RamImageSize> unsure_;
  bool released_ = false;  // the board was let go by UsbRelease and not connected since
  int presetFunction_ = -1;  // none chosen: nothing is recorded
  CommandLayerLink link_{*this, Board.Usb};
};

extern TLu_UP* Lu_UP;
