#pragma once
// The command layer: the only way the windows reach the board. Never shown.
// Frames are built in LinkBuffer and exchanged with UsbWrite/UsbRead on Board.Usb; a failed
// transfer has closed the device, and every operation stops at its first failed transfer.
// PhotoChecked selects the normal (checked) or the optocoupler-off form of every frame.

#include <QTimer>
#include <QWidget>
#include <bitset>
#include <cstdint>
#include <string>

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
  // Value is the user's whole byte: only the image bytes the frame takes besides it (the
  // other byte of bridge register 1, 0x1A for 0x1B) must be the chip's, and are read first
  // when they may not be. A write that is not sent says why in status panel 0.
  void WriteRegister(uint16_t Addr, uint8_t Value, int32_t BoardNo = 0);
  // A value the user puts into the image to send later ("Load RAM Data"), then the views'
  // refresh chain. The byte stays the user's, and no read of the chip replaces it, until it
  // is written or "Read RAM" reads it.
  void UpdateImageAndViews(uint16_t Addr, uint8_t Value, int32_t BoardNo = 0);
  uint8_t GetImageByte(int32_t Addr, int32_t BoardNo = 0) { return ::GetImageByte(Addr, BoardNo); }
  // A byte just read from the chip ("Read RAM"): the image holds what the chip holds there.
  void SetImageByte(int32_t Addr, uint8_t Value, int32_t BoardNo = 0);
  // Before a byte is built from the image byte at Addr (a field or bit write): the byte is
  // the chip's, read now when it may not be. False: it could not be read (status panel 0
  // says so) and nothing may be built from it.
  bool MakeImageByteTrue(uint16_t Addr);
  // After a chip choice that may have changed the framing: the image bytes the new framing
  // shows and builds frames from are another chip's, so they are read now (or at the next
  // connection when the board is not connected).
  void FollowChipInUse();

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
  // The open frame before a bridge register frame, which leaves the ADC closed.
  bool OpenForRegister();
  bool Exchange(uint8_t WriteLen, uint8_t ReadLen);
  bool Exchange(Devc& Dev, uint8_t WriteLen, uint8_t ReadLen);
  void ContinuousRead();
  // A device that is not (or no longer) the board: released when it was claimed, closed.
  void LetDeviceGo();
  // A board taken anew: unless it is the one let go on purpose where it sits, it may have
  // come back at power-on, so every byte the views show (not the user's) is to be read.
  void MarkTakenBoard();
  // After a connection: the marked bytes are read (NewlyClaimed: every byte the views show,
  // first). False when the link was lost again on the way.
  bool MakeImageTrue(bool NewlyClaimed);
  // The framing in force is the image's: when the chip in use changed, every byte the new
  // framing shows is marked for it.
  void FollowFraming();
  // The marks of the framing in force (an empty set for a kind without framing).
  std::bitset<RamImageSize>& Marks();
  // Image bytes a write of Addr may change on the chip, and those its frame takes from the
  // image besides Addr.
  std::bitset<RamImageSize> ChangedBytes(uint16_t Addr) const;
  std::bitset<RamImageSize> TakenBytes(uint16_t Addr) const;
  // Reads the marked bytes from the chip (the bridge registers, or the Special blocks that
  // hold them), skipping the user's, and refreshes the views when one changed. Leaves the
  // ADC open when it was (or continuous reading wants it), on a board taken anew
  // (BoardNew) too. True when none is left marked.
  bool ReadUnsureBytes(bool BoardNew = false);
  // Needed (image addresses) are the chip's, read now when marked. False, with a word in
  // status panel 0 naming Addr, when one could not be read.
  bool BytesKnown(const std::bitset<RamImageSize>& Needed, uint16_t Addr);
  // The register write proper, once its bytes are known.
  void WriteRegisterBridge(uint16_t Addr, uint8_t Value);
  void WriteRegisterSpecial(uint16_t Addr, uint8_t Value);
  // A write that may have reached the chip, not read back: the bytes it may have changed
  // are marked, and the cell written no longer holds a value of the user's.
  void OutcomeUnknown(uint16_t Addr);
  // Stores the byte a write read back: it is the chip's now.
  void StoreWritten(uint16_t Addr, uint8_t Value);
  // Status panel 0: why a write was not done, or what a read left unread.
  void Note(const QString& Text);
  // Status panel 0 after a connection or a good write: "USB On Line", or that marked bytes
  // could not be read again.
  void ShowLinkState();
  int UnreadBytes();

  bool inTimer_ = false;
  // Per framing (bridge, Special): image bytes that may differ from what that chip holds: a
  // write whose outcome is not known, a board lost and back, another chip's bytes. A mark
  // is cleared only by reading, under its framing, the memory it stands for.
  std::bitset<RamImageSize> marks_[2];
  std::bitset<RamImageSize> noMarks_;  // a kind without framing keeps none
  // Bytes the user put into the image to send ("Load RAM Data"): never read over.
  std::bitset<RamImageSize> userBytes_;
  uint16_t imageKind_ = 0;  // the framing the image's chip bytes were read under; 0: none yet
  // Where the board let go by UsbRelease sat (empty: none): connected there again, it
  // needs no new read of the image.
  std::string releasedAt_;
  bool noteShown_ = false;  // status panel 0 shows a note, not the bare link state
  bool adcOpen_ = false;  // the ADC as the last open or close frame meant to leave it
  int presetFunction_ = -1;  // none chosen: nothing is recorded
  CommandLayerLink link_{*this, Board.Usb};
};

extern TLu_UP* Lu_UP;
