#pragma once
// The simulated USB bus: boards on the HID and kernel-driver paths, behind the bus seam.
//
//   SimBus bus;                                  // no devices
//   SimBoard& b = bus.AddHidBoard();             // or AddDriverBoard(); identities settable
//   b.Attributes.VersionNumber = 0x0726;         // another device
//   b.FailTransfer(3);                           // fault injection (see SimBoard)
//   bus.Transcript();                            // every exchange, in order
//
// HID index I is the I-th plugged HID board; "Luusb-N" the N-th plugged driver board,
// each in the order they were added. Board k (0-based, in the order added) sits at the
// location "1-<k+1>" unless a test sets another.

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/Clock.h"
#include "platform/UsbBus.h"
#include "sim/SimBoard.h"

enum class SimOp { HidWrite, HidRead, BulkWrite, BulkRead, Descriptor, PipeInfo };

// One exchange on the bus. Bytes: HID reports without the report id (64 bytes), bulk
// transfers as they went over the wire; empty for the descriptor and pipe requests.
struct SimExchange {
  SimOp Op;
  int Board;  // index of the board in the order added
  std::vector<uint8_t> Bytes;
  bool Ok;
};

class SimBus final : public UsbBus {
 public:
  // Charges simulated transfer time to this clock (none: transfers take no time).
  void SetClock(VirtualClock* C) { clock_ = C; }
  // Time charged to the clock per transfer (default 0).
  void SetLatencyUs(int64_t Us) { latencyUs_ = Us; }

  SimBoard& AddHidBoard();
  SimBoard& AddDriverBoard();
  // One HID board with the real identity, as the simulated program starts with: an input
  // near a tenth of full scale with a few counts of noise, and a room-temperature code.
  void AddDefaultBoard() {
    SimBoard& board = AddHidBoard();
    board.Firmware.SetAdc(838860.5, 2.5);
    board.Firmware.SetTemperature(6400.0, 1.0);
  }

  int BoardCount() const { return static_cast<int>(boards_.size()); }
  SimBoard& BoardAt(int Index) { return *boards_.at(static_cast<size_t>(Index)); }

  // The transcript and the firmware's sample history grow with every exchange: tests want
  // them, a long-running simulated program does not.
  void SetRecording(bool On) {
    recording_ = On;
    for (auto& b : boards_) b->Firmware.SetKeepHistory(On);
  }

  const std::vector<SimExchange>& Transcript() const { return transcript_; }
  void ClearTranscript() { transcript_.clear(); }
  // The bytes of every write, in order (HID: 64 bytes each).
  std::vector<std::vector<uint8_t>> Written() const;
  // Handles open on any board.
  int OpenHandles() const { return static_cast<int>(handles_.size()); }

  // UsbBus
  DevHandle HidGetDevice(uint8_t& Found, int32_t Index) override;
  bool HidGetAttributes(DevHandle Handle, uint16_t& InputReportLength, uint16_t& OutputReportLength,
                        HidAttributes& Attributes) override;
  bool HidWriteReport(DevHandle Handle, const uint8_t* Report, uint32_t Len) override;
  int HidReadReport(DevHandle Handle, uint8_t* Report, uint32_t Len, int TimeoutMs) override;
  DevHandle DriverOpen(const std::string& Name) override;
  bool DriverRequest(DevHandle Handle, uint32_t Code, const void* In, uint32_t InLen, void* Out,
                     uint32_t OutLen, uint32_t& Returned) override;
  void CloseHandle(DevHandle Handle) override;
  std::string DeviceLocation(DevHandle Handle) override;

 private:
  struct OpenHandle {
    int Board;
    int Generation;
    int Open;  // the board's open count when this handle was opened
  };
  // The board behind a live handle of the given path; nullptr when closed, dead or unplugged.
  SimBoard* Live(DevHandle Handle, SimPath Path, int& Index);
  SimBoard* NthPlugged(SimPath Path, int N, int& Index);
  DevHandle Open(int Index);
  SimBoard& AddBoard(SimPath Path);
  void Charge(int64_t Us);
  void Record(SimOp Op, int Board, std::vector<uint8_t> Bytes, bool Ok);
  bool BulkRead(SimBoard& B, int Index, uint8_t* Out, uint32_t OutLen, uint32_t& Returned);
  bool BulkWrite(SimBoard& B, int Index, const uint8_t* Data, uint32_t Len, uint32_t& Returned);

  VirtualClock* clock_ = nullptr;
  bool recording_ = true;
  int64_t latencyUs_ = 0;
  std::vector<std::unique_ptr<SimBoard>> boards_;
  std::unordered_map<DevHandle, OpenHandle> handles_;
  DevHandle nextHandle_ = 100;
  std::vector<SimExchange> transcript_;
};
