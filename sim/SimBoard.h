#pragma once
// One simulated evaluation board on the simulated bus: its USB identity (HID or kernel
// driver), the bridge's claim, query and identification frames (F9), the set-up frames (C5)
// and fault injection. Every other frame goes to the bridge firmware, which holds the chip
// state (registers, memory, ADC).

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/BoardIdentity.h"
#include "platform/UsbBus.h"
#include "sim/BridgeFirmware.h"

enum class SimPath { Hid, Driver };

// What an injected fault does to its transfer.
enum class SimFault {
  Error,     // the transfer fails (write false, read -1, request false)
  NoAnswer,  // a read brings nothing (HID: time-out, bulk: 0 bytes); a write is dropped
  Short,     // a HID read brings a report of ShortReadBytes bytes, report id included;
             // any other transfer goes as normal
  Unplug,    // the board leaves the bus at this transfer, which fails
};

inline constexpr uint32_t ShortReadBytes = 10;

struct SimEndpoint {
  uint8_t Address = 0;  // bit 7 set: IN
  uint16_t MaxPacket = 64;
};

class SimBoard {
 public:
  explicit SimBoard(SimPath Path);

  SimPath Path() const { return path_; }

  // --- Identity (settable; defaults are the real board's) ---
  // HID path.
  HidAttributes Attributes{BoardIdentity::HidVendorId, BoardIdentity::HidProductId,
                           BoardIdentity::HidVersion};
  uint16_t InputReportLength = BoardIdentity::HidReportLength;
  uint16_t OutputReportLength = BoardIdentity::HidReportLength;
  // Kernel-driver path: device descriptor identifiers and the endpoints of interface 0,
  // in pipe order (pipe 0 is read, pipe 1 is written).
  uint16_t DescriptorVendor = BoardIdentity::DriverVendorId;
  uint16_t DescriptorProduct = BoardIdentity::DriverProductId;
  uint16_t DescriptorRelease = 0x0100;
  std::vector<SimEndpoint> Endpoints{{0x81, 64}, {0x01, 64}};
  // Bytes the device descriptor request returns (a device may answer fewer than 18).
  int DescriptorLength = 18;
  // Where the bus reports the board (its port and serial number). SimBus gives each board
  // its own when it is added; a board unplugged and replugged keeps it.
  std::string Location;
  // A serial number read anew at every open that is never the same: the bus reports
  // Location followed by "#" and the number of the open.
  bool SerialChangesAtOpen = false;
  // The board leaves the bus at its N-th open (-1: never); a fuse for a scan that might
  // not end.
  int LeavesAfterOpens = -1;

  // --- Answers of the bridge's own frames ---
  uint16_t QueryAnswer = 0xFFFF;  // F9 02
  std::array<uint8_t, 8> IdText;  // F9 AC; BoardIdentity::IdText unless a test sets another
  uint16_t ClaimAnswer = 0x0A01;  // F9 01 (claim and release)
  uint16_t FollowUpAnswer = 0x0A04;        // F9 04
  uint16_t SecondFollowUpAnswer = 0x0A06;  // F9 06
  uint8_t SetupByte3 = 0x5A;      // byte 3 of the answer to the first C5 frame

  // Everything but F9 and C5 frames.
  BridgeFirmware Firmware;

  // --- Fault injection ---
  // The N-th transfer from now (1-based; writes and reads alike) gets Kind.
  void FailTransfer(int N, SimFault Kind = SimFault::Error);
  // While set, no read is ever answered (HID reads time out, bulk reads bring 0 bytes).
  bool Silent = false;
  bool ResetsOnReplug = false;
  // Unplug: the board leaves the bus and its open handles die. Replug: it comes back
  // (old handles stay dead, as on a real bus), with its firmware at power-on when
  // ResetsOnReplug is set (a board powered from USB), else as it was.
  void Unplug();
  void Replug();
  bool Plugged() const { return plugged_; }
  int Generation() const { return generation_; }

  // --- What the board saw ---
  bool Claimed() const { return claimed_; }
  uint16_t ClaimNumber() const { return claimNumber_; }  // device number of the last claim
  int Releases() const { return releases_; }             // F9 01 FF FF frames
  int OpenHandles() const { return openHandles_; }

  // --- Used by SimBus ---
  // Counts one transfer; the fault injected for it, if any.
  std::optional<SimFault> NextTransfer();
  // Takes one request; the answer (if any) waits for the next read.
  void Receive(const std::vector<uint8_t>& Request);
  // The waiting answer, consumed; nothing when the board has nothing to say.
  std::optional<std::vector<uint8_t>> TakeAnswer();
  // The 18-byte standard device descriptor.
  std::array<uint8_t, 18> DeviceDescriptor() const;
  void HandleOpened();
  int Opens() const { return opens_; }
  void HandleClosed() { --openHandles_; }

 private:
  void AnswerBridge(const std::vector<uint8_t>& Request);
  void AnswerWord(uint16_t Word);

  SimPath path_;
  bool plugged_ = true;
  int generation_ = 0;
  int transfers_ = 0;
  std::map<int, SimFault> faults_;
  std::optional<std::vector<uint8_t>> answer_;
  bool claimed_ = false;
  uint16_t claimNumber_ = 0;
  int releases_ = 0;
  int openHandles_ = 0;
  int opens_ = 0;
};
