/*
 * Simulates one board's side of the bus. SimBus calls NextTransfer once per transfer to count it
 * and pick up any injected fault, passes each written frame to Receive, and collects the reply
 * with TakeAnswer on the next read. Receive answers F9 frames itself through AnswerBridge and C5
 * set-up frames with a 64-byte block, and hands every other frame to the firmware. Only one answer
 * waits at a time, and each Receive clears the last one, so an answer that is not read before the
 * next write is lost. Unplug, Replug and the generation counter let the bus tell old handles from
 * new ones.
 */
#include "sim/SimBoard.h"

#include <algorithm>

SimBoard::SimBoard(SimPath Path) : path_(Path) {
  std::copy(std::begin(BoardIdentity::IdText), std::end(BoardIdentity::IdText), IdText.begin());
}

void SimBoard::FailTransfer(int N, SimFault Kind) {
  if (N < 1) return;
  // Faults are keyed by absolute transfer number: after 5 transfers, FailTransfer(2) marks
  // transfer 7. A second call for the same transfer replaces the earlier kind.
  faults_[transfers_ + N] = Kind;
}

void SimBoard::Unplug() {
  plugged_ = false;
  // A board that comes back therefore has nothing waiting to be read and is unclaimed.
  answer_.reset();
  claimed_ = false;
}

void SimBoard::Replug() {
  if (plugged_) return;
  plugged_ = true;
  // The new generation makes SimBus reject every handle opened before the unplug, even once the
  // board is back.
  ++generation_;
  if (ResetsOnReplug) Firmware.PowerOn();
}

void SimBoard::HandleOpened() {
  ++openHandles_;
  // opens_ only grows, unlike openHandles_, so the fuse counts every open ever made; the default
  // -1 never matches a count that starts at 1.
  if (++opens_ == LeavesAfterOpens) Unplug();
}

std::optional<SimFault> SimBoard::NextTransfer() {
  ++transfers_;
  const auto it = faults_.find(transfers_);
  if (it == faults_.end()) return std::nullopt;
  const SimFault kind = it->second;
  // Erasing makes each injected fault fire exactly once.
  faults_.erase(it);
  if (kind == SimFault::Unplug) {
    Unplug();
    // The board has already left when the bus sees this, so the transfer fails as an Error.
    return SimFault::Error;
  }
  return kind;
}

void SimBoard::AnswerWord(uint16_t Word) {
  // Little-endian in the first two of eight bytes: 0x0A01 becomes 01 0A 00 00 00 00 00 00.
  std::vector<uint8_t> a(8, 0);
  a[0] = static_cast<uint8_t>(Word & 0xFF);
  a[1] = static_cast<uint8_t>(Word >> 8);
  answer_ = std::move(a);
}

void SimBoard::AnswerBridge(const std::vector<uint8_t>& Request) {
  // Missing bytes read as zero: a one-byte F9 frame counts as sub-command 0, which gets no answer.
  const uint8_t sub = Request.size() > 1 ? Request[1] : 0;
  const uint16_t value =
      Request.size() > 3 ? static_cast<uint16_t>(Request[2] | (Request[3] << 8)) : 0;
  switch (sub) {
    case 0x02:
      AnswerWord(QueryAnswer);
      break;
    case 0x01:
      if (value == 0xFFFF) {
        claimed_ = false;
        ++releases_;
      } else {
        claimed_ = true;
        claimNumber_ = value;
      }
      AnswerWord(ClaimAnswer);
      break;
    case 0x04:
      AnswerWord(FollowUpAnswer);
      break;
    case 0x06:
      AnswerWord(SecondFollowUpAnswer);
      break;
    case 0xAC:
      answer_ = std::vector<uint8_t>(IdText.begin(), IdText.end());
      break;
    default:
      break;  // the bridge ignores other sub-commands: no answer
  }
}

void SimBoard::Receive(const std::vector<uint8_t>& Request) {
  // Clearing first means an empty or unknown frame leaves nothing to read, so the next read times
  // out or brings 0 bytes.
  answer_.reset();
  if (Request.empty()) return;
  if (Request[0] == 0xF9) {
    AnswerBridge(Request);
    return;
  }
  if (Request[0] == 0xC5) {
    // Set-up frames: 64 bytes back; the first frame's answer carries SetupByte3.
    std::vector<uint8_t> a(64, 0);
    a[0] = 0xC5;
    a[1] = Request.size() > 1 ? Request[1] : 0;
    // A frame counts as first by its byte 2 being 01, not by the order frames arrive in.
    const bool first = Request.size() > 2 && Request[2] == 0x01;
    a[3] = first ? SetupByte3 : 0x00;
    answer_ = std::move(a);
    return;
  }
  std::vector<uint8_t> a;
  if (Firmware.Handle(Request, a)) answer_ = std::move(a);
}

std::optional<std::vector<uint8_t>> SimBoard::TakeAnswer() {
  // A moved-from optional still holds a value, so the reset is what makes each answer deliverable
  // only once.
  auto a = std::move(answer_);
  answer_.reset();
  return a;
}

std::array<uint8_t, 18> SimBoard::DeviceDescriptor() const {
  return {18,   0x01,  // bLength, bDescriptorType
          0x00, 0x02,  // bcdUSB 2.00
          0xFF, 0x00, 0x00, 64,  // vendor-specific class, max packet size of endpoint 0
          static_cast<uint8_t>(DescriptorVendor & 0xFF), static_cast<uint8_t>(DescriptorVendor >> 8),
          static_cast<uint8_t>(DescriptorProduct & 0xFF), static_cast<uint8_t>(DescriptorProduct >> 8),
          static_cast<uint8_t>(DescriptorRelease & 0xFF), static_cast<uint8_t>(DescriptorRelease >> 8),
          0, 0, 0, 1};  // no strings, one configuration
}
