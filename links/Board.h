#pragma once
// The data every link operation and view shares: the board record, the USB and serial
// device records, the one link buffer, the bridge register staging bytes and the bit fields.

#include <QString>
#include <array>
#include <cstdint>
#include <string>

#include "platform/UsbBus.h"

// Link kinds stored in STND::Interface.
enum LinkKind : uint16_t {
  LinkRS232 = 0,
  LinkSPI = 1,
  LinkSpecial = 2,
  LinkParallel = 3,
  LinkUART = 4,
  LinkBridge = 5,
};

struct Devc {
  DevHandle Handle = InvalidHandle;
  QString DeviceName;
  int32_t State = 0;
  uint8_t Ready = 0;
  std::array<uint8_t, 148> Descriptor{};
  std::array<std::array<uint8_t, 20>, 17> Pipes{};
  bool Connected = false;
  uint16_t Pipe0MaxPacket = 0;
  // Where the board last connected through this record sits on the bus (UsbBus::
  // DeviceLocation). UsbClose keeps it: the link check looks for that board again.
  std::string Location;

  uint16_t VendorId() const { return static_cast<uint16_t>(Descriptor[8] | (Descriptor[9] << 8)); }
  uint16_t ProductId() const { return static_cast<uint16_t>(Descriptor[10] | (Descriptor[11] << 8)); }
  uint16_t ReleaseNumber() const { return static_cast<uint16_t>(Descriptor[12] | (Descriptor[13] << 8)); }
  uint16_t PipeMaxPacket(int Pipe) const {
    return static_cast<uint16_t>(Pipes[Pipe][0] | (Pipes[Pipe][1] << 8));
  }
  void SetPipeMaxPacket(int Pipe, uint16_t Size) {
    Pipes[Pipe][0] = static_cast<uint8_t>(Size & 0xFF);
    Pipes[Pipe][1] = static_cast<uint8_t>(Size >> 8);
  }
  uint8_t PipeEndpoint(int Pipe) const { return Pipes[Pipe][2]; }
  // Open means neither -1 nor 0.
  bool IsOpen() const { return Handle != InvalidHandle && Handle != 0; }
};

// A serial port. Handle -1 is closed; 0 is a valid descriptor on this platform.
struct DevcRS232 {
  intptr_t Handle = -1;
  QString PortName;
  bool Opened = false;
  int32_t BaudRate = 0;
  uint16_t ByteSize = 8;
  uint16_t Parity = 0;    // 0 none, 1 odd, 2 even
  uint16_t StopBits = 0;  // 0 one stop bit, 2 two stop bits
};

struct STND {
  uint16_t ChipIndex = 0;
  double AdcMean = 0, VppNv = 0, RmsNv = 0, Enob = 0, VppCount = 0, RmsCount = 0, NoiseFree = 0;
  double TempMean = 0, TempVppNv = 0, TempRmsNv = 0, TempEnob = 0, TempVppCount = 0,
         TempRmsCount = 0, TempNoiseFree = 0;
  std::array<uint8_t, 1024> RamImage{};
  uint16_t Interface = 0;
  int32_t BaudIndex = 0;
  int32_t ComIndex = 0;
  int32_t ParityIndex = 0;
  DevcRS232 Com;
  Devc Usb;
};

extern STND Board;

// The program's folder, with its trailing separator; set by the main window's creation.
// The settings, set-up and step-table files and the INCLUDE folder are named from it.
extern QString AppDir;

using TLinkBuffer = std::array<uint8_t, 260>;
extern TLinkBuffer LinkBuffer;

// A 24-bit bridge register value, low byte first.
extern std::array<uint8_t, 3> BridgeValue;

inline constexpr int RamImageSize = 1024;

// The RAM image. Outside 0..1023 reads 0 and writes nothing.
uint8_t GetImageByte(int32_t Addr, int32_t BoardNo = 0);
void SetImageByte(int32_t Addr, uint8_t Value, int32_t BoardNo = 0);

struct TRegField {
  uint16_t Addr = 0;
  uint8_t Width = 0;  // 0 until a chip description gives the field
  uint8_t Shift = 0;
  uint8_t Value = 0;
  uint8_t Defined = 0;

  // The field's bits within its byte (width 8 gives FF); 0 for width 0 or a shift past bit 7.
  uint8_t Mask() const;
  // Reads the field from the image into Value and returns it; a field without bits reads 0.
  uint8_t Read();
  // The byte that writing Value would give, from the image byte at Addr.
  uint8_t ComposeByte() const;
};

// Writes Value into the field: read-modify-write of its image byte through the
// register writer in force. A field without bits in its byte (width 0, shift 8 or more) is
// never written. A field that leaves other bits of its byte is built from the image byte
// only once the byte check in force has passed it.
void WriteField(TRegField& Field, uint8_t Value);

// Where a field write goes: the command layer's WriteRegister (installed at start-up).
using RegisterWriter = void (*)(uint16_t Addr, uint8_t Value);
void SetRegisterWriter(RegisterWriter Writer);
// Before a byte is built from the image byte at Addr: the command layer makes it the chip's
// (reads it again when it may differ). False: nothing is written (the check said why).
using ImageByteCheck = bool (*)(uint16_t Addr);
void SetImageByteCheck(ImageByteCheck Check);
