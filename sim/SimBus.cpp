/*
 * Implements the UsbBus seam over a list of simulated boards. Every HID call and driver request
 * first resolves its handle through Live, which rejects handles of the other path, of an unplugged
 * board or from an earlier generation. Each transfer then charges latency to the optional clock,
 * asks the board for its injected fault, delivers writes with Receive or collects reads with
 * TakeAnswer, and appends one exchange to the transcript while recording is on. Handles are
 * numbers from 100 upward, mapped to a board index, generation and open count; an entry lives
 * until CloseHandle, even after its board leaves. Boards sit behind unique_ptr, so returned
 * references stay valid as more are added.
 */
#include "sim/SimBus.h"

#include <algorithm>
#include <cstring>

SimBoard& SimBus::AddBoard(SimPath Path) {
  boards_.push_back(std::make_unique<SimBoard>(Path));
  // The first board gets "1-1", the second "1-2"; set only here, so an unplug and replug keep it.
  boards_.back()->Location = "1-" + std::to_string(boards_.size());
  return *boards_.back();
}

SimBoard& SimBus::AddHidBoard() { return AddBoard(SimPath::Hid); }

SimBoard& SimBus::AddDriverBoard() { return AddBoard(SimPath::Driver); }

std::vector<std::vector<uint8_t>> SimBus::Written() const {
  std::vector<std::vector<uint8_t>> out;
  for (const SimExchange& e : transcript_)
    if (e.Op == SimOp::HidWrite || e.Op == SimOp::BulkWrite) out.push_back(e.Bytes);
  return out;
}

void SimBus::Charge(int64_t Us) {
  // Without a clock, or with zero latency, transfers take no simulated time.
  if (clock_ && Us > 0) clock_->Advance(Us);
}

void SimBus::Record(SimOp Op, int Board, std::vector<uint8_t> Bytes, bool Ok) {
  // While recording is off nothing is kept, so Transcript and Written show only exchanges made
  // while it was on.
  if (!recording_) return;
  transcript_.push_back(SimExchange{Op, Board, std::move(Bytes), Ok});
}

SimBoard* SimBus::Live(DevHandle Handle, SimPath Path, int& Index) {
  const auto it = handles_.find(Handle);
  if (it == handles_.end()) return nullptr;
  SimBoard& b = *boards_[static_cast<size_t>(it->second.Board)];
  // Index is written only on success, so callers see it only for a live board.
  if (b.Path() != Path || !b.Plugged() || b.Generation() != it->second.Generation) return nullptr;
  Index = it->second.Board;
  return &b;
}

SimBoard* SimBus::NthPlugged(SimPath Path, int N, int& Index) {
  int seen = 0;
  for (size_t i = 0; i < boards_.size(); ++i) {
    SimBoard& b = *boards_[i];
    if (b.Path() != Path || !b.Plugged()) continue;
    // N counts only plugged boards of this path: with HID boards 0, 1 and 2 and board 1 unplugged,
    // N = 1 finds board 2.
    if (seen++ == N) {
      Index = static_cast<int>(i);
      return &b;
    }
  }
  return nullptr;
}

DevHandle SimBus::Open(int Index) {
  SimBoard& b = *boards_[static_cast<size_t>(Index)];
  // The counter only grows, so a closed handle's number is never handed out again.
  const DevHandle h = nextHandle_++;
  b.HandleOpened();
  // If this open tripped LeavesAfterOpens the board is already unplugged; the handle is still
  // recorded, but Live rejects it. The stored open count gives each open its own serial in
  // DeviceLocation.
  handles_[h] = OpenHandle{Index, b.Generation(), b.Opens()};
  return h;
}

void SimBus::CloseHandle(DevHandle Handle) {
  const auto it = handles_.find(Handle);
  if (it == handles_.end()) return;
  // The board's count drops even for a dead handle; erasing makes a second close do nothing.
  boards_[static_cast<size_t>(it->second.Board)]->HandleClosed();
  handles_.erase(it);
}

std::string SimBus::DeviceLocation(DevHandle Handle) {
  const auto it = handles_.find(Handle);
  if (it == handles_.end()) return {};
  const SimBoard& b = *boards_[static_cast<size_t>(it->second.Board)];
  if (!b.Plugged() || b.Generation() != it->second.Generation) return {};
  // A board at "1-2" on its third open reports "1-2#3" when SerialChangesAtOpen is set.
  return b.SerialChangesAtOpen ? b.Location + "#" + std::to_string(it->second.Open) : b.Location;
}

DevHandle SimBus::HidGetDevice(uint8_t& Found, int32_t Index) {
  Found = 0;
  int i = 0;
  // A negative index or no such plugged board leaves Found at 0.
  if (Index < 0 || !NthPlugged(SimPath::Hid, Index, i)) return InvalidHandle;
  Found = 1;
  return Open(i);
}

bool SimBus::HidGetAttributes(DevHandle Handle, uint16_t& InputReportLength,
                              uint16_t& OutputReportLength, HidAttributes& Attributes) {
  int i = 0;
  SimBoard* b = Live(Handle, SimPath::Hid, i);
  if (!b) return false;
  InputReportLength = b->InputReportLength;
  OutputReportLength = b->OutputReportLength;
  Attributes = b->Attributes;
  return true;
}

bool SimBus::HidWriteReport(DevHandle Handle, const uint8_t* Report, uint32_t Len) {
  int i = 0;
  SimBoard* b = Live(Handle, SimPath::Hid, i);
  if (!b || !Report || Len < 1) return false;
  Charge(latencyUs_);
  // The report id byte is stripped; the board and the transcript see only the payload. Len 1 gives
  // an empty payload, which Receive drops without an answer.
  std::vector<uint8_t> payload(Report + 1, Report + Len);
  const auto fault = b->NextTransfer();
  // The board has no numbered reports: only report id 0 is accepted.
  const bool ok = fault != SimFault::Error && Report[0] == 0;
  if (ok && fault != SimFault::NoAnswer) b->Receive(payload);
  Record(SimOp::HidWrite, i, std::move(payload), ok);
  return ok;
}

int SimBus::HidReadReport(DevHandle Handle, uint8_t* Report, uint32_t Len, int TimeoutMs) {
  int i = 0;
  SimBoard* b = Live(Handle, SimPath::Hid, i);
  if (!b || !Report || Len < 1) return -1;
  Charge(latencyUs_);
  const auto fault = b->NextTransfer();
  if (fault == SimFault::Error) {
    Record(SimOp::HidRead, i, {}, false);
    return -1;
  }
  // The answer is taken even when the read then times out, so a NoAnswer or Silent read discards
  // it.
  auto answer = b->TakeAnswer();
  if (fault == SimFault::NoAnswer || b->Silent || !answer) {
    // A time-out charges the whole wait: TimeoutMs 500 adds 500000 µs to the clock.
    Charge(static_cast<int64_t>(std::max(TimeoutMs, 0)) * 1000);
    Record(SimOp::HidRead, i, {}, false);
    return 0;
  }
  // One input report: id 0, then 64 bytes, the answer zero-padded.
  std::vector<uint8_t> payload(64, 0);
  std::copy_n(answer->begin(), std::min<size_t>(answer->size(), 64), payload.begin());
  // n includes the report id: Len 100 gives 65 bytes; a Short fault gives 10, that is 9 payload
  // bytes, and the transcript keeps the same n - 1 bytes.
  uint32_t n = std::min<uint32_t>(Len, 65);
  if (fault == SimFault::Short) n = std::min(n, ShortReadBytes);
  Report[0] = 0;
  std::memcpy(Report + 1, payload.data(), n - 1);
  payload.resize(n - 1);
  Record(SimOp::HidRead, i, std::move(payload), true);
  return static_cast<int>(n);
}

DevHandle SimBus::DriverOpen(const std::string& Name) {
  const int n = DriverDeviceNumber(Name);
  int i = 0;
  // A name that gives a negative number, or no such plugged driver board, yields InvalidHandle.
  if (n < 0 || !NthPlugged(SimPath::Driver, n, i)) return InvalidHandle;
  return Open(i);
}

bool SimBus::BulkRead(SimBoard& B, int Index, uint8_t* Out, uint32_t OutLen, uint32_t& Returned) {
  Charge(latencyUs_);
  const auto fault = B.NextTransfer();
  if (fault == SimFault::Error) {
    Record(SimOp::BulkRead, Index, {}, false);
    return false;
  }
  auto answer = B.TakeAnswer();
  std::vector<uint8_t> got;
  if (fault != SimFault::NoAnswer && !B.Silent && answer)
    got.assign(answer->begin(), answer->begin() + std::min<size_t>(answer->size(), OutLen));
  if (!got.empty()) std::memcpy(Out, got.data(), got.size());
  Returned = static_cast<uint32_t>(got.size());
  Record(SimOp::BulkRead, Index, std::move(got), true);
  return true;
}

bool SimBus::BulkWrite(SimBoard& B, int Index, const uint8_t* Data, uint32_t Len,
                       uint32_t& Returned) {
  Charge(latencyUs_);
  const auto fault = B.NextTransfer();
  std::vector<uint8_t> bytes(Data, Data + Len);
  const bool ok = fault != SimFault::Error;
  if (ok && fault != SimFault::NoAnswer) B.Receive(bytes);
  // Returned is the full Len on success, also when a NoAnswer fault dropped the bytes.
  Returned = ok ? Len : 0;
  Record(SimOp::BulkWrite, Index, std::move(bytes), ok);
  return ok;
}

bool SimBus::DriverRequest(DevHandle Handle, uint32_t Code, const void* In, uint32_t InLen,
                           void* Out, uint32_t OutLen, uint32_t& Returned) {
  Returned = 0;
  int i = 0;
  SimBoard* b = Live(Handle, SimPath::Driver, i);
  if (!b) return false;
  auto* out = static_cast<uint8_t*>(Out);
  switch (Code) {
    case DriverIoctl::GetDeviceDescriptor: {
      if (!out || OutLen < 18) return false;
      const auto d = b->DeviceDescriptor();
      // DescriptorLength is clamped to 0..18 and the rest of Out stays zero: DescriptorLength 8
      // returns 8 bytes and Returned 8.
      const size_t n = std::min(d.size(), static_cast<size_t>(std::max(b->DescriptorLength, 0)));
      std::memset(out, 0, OutLen);
      std::memcpy(out, d.data(), n);
      Returned = static_cast<uint32_t>(n);
      Record(SimOp::Descriptor, i, {}, true);
      return true;
    }
    case DriverIoctl::GetPipeInfo: {
      if (!out || OutLen < DriverIoctl::PipeInfoSize) return false;
      std::memset(out, 0, OutLen);
      // Endpoints past PipeCount are not reported; the layout puts the total size in bytes 0 and
      // 1, the count in byte 12, and the entries after the header.
      const size_t count = std::min<size_t>(b->Endpoints.size(), DriverIoctl::PipeCount);
      out[0] = DriverIoctl::PipeInfoSize & 0xFF;
      out[1] = DriverIoctl::PipeInfoSize >> 8;
      out[12] = static_cast<uint8_t>(count);
      for (size_t p = 0; p < count; ++p) {
        uint8_t* e = out + DriverIoctl::PipeInfoHeader + p * DriverIoctl::PipeEntrySize;
        e[0] = static_cast<uint8_t>(b->Endpoints[p].MaxPacket & 0xFF);
        e[1] = static_cast<uint8_t>(b->Endpoints[p].MaxPacket >> 8);
        e[2] = b->Endpoints[p].Address;
        e[3] = 0x02;  // bulk
      }
      Returned = DriverIoctl::PipeInfoHeader + static_cast<uint32_t>(count) * DriverIoctl::PipeEntrySize;
      Record(SimOp::PipeInfo, i, {}, true);
      return true;
    }
    case DriverIoctl::BulkRead:
    case DriverIoctl::BulkWrite: {
      if (!In || InLen < 4 || !out) return false;
      const auto* pin = static_cast<const uint8_t*>(In);
      // The pipe number is the little-endian 32-bit value at the start of In.
      const uint32_t pipe = pin[0] | (pin[1] << 8) | (pin[2] << 16) | (static_cast<uint32_t>(pin[3]) << 24);
      if (pipe >= b->Endpoints.size()) return false;
      // Bit 7 of the endpoint address picks the direction: a read must name an IN pipe and a write
      // an OUT pipe, so with the default endpoints pipe 0 reads and pipe 1 writes. A write's bytes
      // come from Out and OutLen.
      const bool in = (b->Endpoints[pipe].Address & 0x80) != 0;
      if (Code == DriverIoctl::BulkRead)
        return in && BulkRead(*b, i, out, OutLen, Returned);
      return !in && BulkWrite(*b, i, out, OutLen, Returned);
    }
    default:
      return false;
  }
}
