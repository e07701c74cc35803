/*
 * Simulates the firmware of a bridge device that answers byte requests through Handle, which
 * dispatches on the first byte. C4 goes to the bridge commands: registers, ADC open, ready poll,
 * single conversion, stream mode and stream fetch. B5 01 logs a reset level, and BE, BA and 82 go
 * to the memory-block and capture commands. Readings come from a seeded normal distribution,
 * rounded and clamped to the 24-bit ADC or 16-bit temperature range, and are logged when history
 * is kept. Public fields such as RegisterCode, RefuseReads, NotReadyPolls, ConversionCode,
 * StreamBatch, ForcedStreamCount and SpecialBatch inject faults or shape the answers.
 */
#include "sim/BridgeFirmware.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr uint8_t Ack = 0xFA;
// A stream answer is 64 bytes: one count byte, then 3-byte slots.
constexpr int SlotsPerStreamAnswer = 21;  // (64 - 1) / 3

int32_t Draw(std::mt19937& Gen, double Mean, double Sigma, int32_t Lo, int32_t Hi) {
  double v = Mean;
  if (Sigma > 0) v = std::normal_distribution<double>(Mean, Sigma)(Gen);
  const double r = std::round(v);
  if (r < Lo) return Lo;
  if (r > Hi) return Hi;
  return static_cast<int32_t>(r);
}

// A width of 0, or 24 and above, means all 24 bits; W 12 gives 0xFFF.
uint32_t WidthMask(uint8_t W) {
  if (W >= 24 || W == 0) return 0xFFFFFF;
  return (1u << W) - 1u;
}

// An index past the end reads as 0, so short requests never read out of bounds.
uint8_t At(const std::vector<uint8_t>& V, size_t I) { return I < V.size() ? V[I] : 0; }

}  // namespace

BridgeFirmware::BridgeFirmware() : gen_(1) {}

void BridgeFirmware::PowerOn() {
  registers_.fill(0);
  Memory.fill(0);
  adcOpen_ = false;
  streamMode_ = 0;
  specialPending_.clear();
}

void BridgeFirmware::SetSeed(uint32_t Seed) { gen_.seed(Seed); }

void BridgeFirmware::SetAdc(double Mean, double Sigma) {
  adcMean_ = Mean;
  adcSigma_ = Sigma;
}

void BridgeFirmware::SetTemperature(double Mean, double Sigma) {
  tempMean_ = Mean;
  tempSigma_ = Sigma;
}

int32_t BridgeFirmware::NextAdc() {
  const int32_t v = Draw(gen_, adcMean_, adcSigma_, -0x800000, 0x7FFFFF);
  if (keepHistory_) adcHistory_.push_back(v);
  return v;
}

int32_t BridgeFirmware::NextTemperature() {
  const int32_t v = Draw(gen_, tempMean_, tempSigma_, -0x8000, 0x7FFF);
  if (keepHistory_) tempHistory_.push_back(v);
  return v;
}

// E.g. P 0x94 and A 0x10: (0x94 >> 2) & 0x1F is 5, giving address 0x510.
int BridgeFirmware::SpecialAddress(uint8_t P, uint8_t A) {
  // The 52T parts mark their frames with 40/C0 and have no high address bits.
  if ((P & 0x7F) == 0x40) return A;
  return (((P >> 2) & 0x1F) << 8) | A;
}

// Only recognised requests are logged in Requests; an empty or unknown one returns false with
// Answer empty.
bool BridgeFirmware::Handle(const std::vector<uint8_t>& Request, std::vector<uint8_t>& Answer) {
  Answer.clear();
  if (Request.empty()) return false;
  bool known = false;
  switch (Request[0]) {
    case 0xC4:
      known = HandleBridge(Request, Answer);
      break;
    case 0xB5:
      if (At(Request, 1) == 0x01) {
        ResetLevels.push_back(At(Request, 2));
        Answer = {Ack};
        known = true;
      }
      break;
    case 0xBE:
    case 0xBA:
    case 0x82:
      known = HandleSpecial(Request, Answer);
      break;
    default:
      break;
  }
  if (known) Requests.push_back(Request);
  return known;
}

bool BridgeFirmware::HandleBridge(const std::vector<uint8_t>& Rq, std::vector<uint8_t>& An) {
  switch (At(Rq, 1)) {
    case 0x00: {  // register read or write
      const uint8_t r = At(Rq, 2), m = At(Rq, 3), w = At(Rq, 4);
      const uint32_t mask = WidthMask(w);
      // A set RegisterCode overrides everything, and read refusals come next; a negative
      // RefuseReads is never decremented, so it refuses every read.
      if (RegisterCode != Ack) {
        An = {RegisterCode, 0, 0, 0};
        return true;
      }
      if ((m & 0x01) && RefuseReads != 0) {
        if (RefuseReads > 0) --RefuseReads;
        An = {ReadRefusalCode, 0, 0, 0};
        return true;
      }
      if (m & 0x01) {
        const uint32_t v = registers_[r] & mask;
        An = {Ack, uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16)};
      } else {
        const uint32_t v = uint32_t(At(Rq, 5)) | (uint32_t(At(Rq, 6)) << 8) | (uint32_t(At(Rq, 7)) << 16);
        // Bits outside the mask survive and the result stays within 24 bits: old 0x123456, width 8
        // and value 0xAB give 0x1234AB.
        registers_[r] = (registers_[r] & ~mask & 0xFFFFFF) | (v & mask);
        An = {Ack, 0, 0, 0};
      }
      return true;
    }
    case 0x05:
      adcOpen_ = At(Rq, 2) != 0;
      An = {Ack, 0, 0, 0};
      return true;
    case 0x06: {
      // 0x00 means ready and 0x01 not; NotReadyPolls counts down only on polls that would
      // otherwise be ready.
      bool ready = !(RequireOpen && !adcOpen_);
      if (ready && NotReadyPolls > 0) {
        --NotReadyPolls;
        ready = false;
      }
      An = {uint8_t(ready ? 0x00 : 0x01), 0, 0, 0};
      return true;
    }
    case 0x02: {
      // A set ConversionCode wins; otherwise a closed ADC under RequireOpen answers 0xFE.
      if (ConversionCode != Ack || (RequireOpen && !adcOpen_)) {
        An = {uint8_t(ConversionCode != Ack ? ConversionCode : 0xFE), 0, 0, 0};
        return true;
      }
      // Channel 6 gives a 16-bit temperature and any other channel a 24-bit ADC value, both high
      // byte first; -1 reads FF FF FF.
      if (At(Rq, 2) == 6) {
        const uint32_t t = uint32_t(NextTemperature()) & 0xFFFF;
        An = {Ack, uint8_t(t >> 8), uint8_t(t), 0};
      } else {
        const uint32_t v = uint32_t(NextAdc()) & 0xFFFFFF;
        An = {Ack, uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)};
      }
      return true;
    }
    case 0x03:
      streamMode_ = At(Rq, 2);
      An = {Ack, 0, 0, 0};
      return true;
    case 0x04:
      FillStream(An);
      return true;
    default:
      return false;
  }
}

void BridgeFirmware::FillStream(std::vector<uint8_t>& An) {
  An.assign(64, 0);
  int slots = 0;
  // Modes 3 and 6 fill every slot with temperature, while the pair modes alternate ADC and
  // temperature, so their count is made even: StreamBatch 5 gives 4.
  const bool temperature = streamMode_ == 3 || streamMode_ == 6;
  const bool pairs = streamMode_ == 7 || streamMode_ == 8 || streamMode_ == 10 || streamMode_ == 11;
  if (streamMode_ != 0) slots = std::clamp(StreamBatch, 0, SlotsPerStreamAnswer);
  if (pairs) slots &= ~1;
  // The forced count caps the filled slots at 21, but the count byte reports it unclamped: 30
  // fills 21 slots and reports 30.
  if (ForcedStreamCount >= 0) slots = std::min(ForcedStreamCount, SlotsPerStreamAnswer);
  for (int k = 0; k < slots; ++k) {
    uint8_t* slot = &An[1 + 3 * k];
    if (temperature || (pairs && k % 2 == 1)) {
      const uint32_t t = uint32_t(NextTemperature()) & 0xFFFF;
      slot[0] = uint8_t(t >> 8);
      slot[1] = uint8_t(t);
    } else {
      const uint32_t v = uint32_t(NextAdc()) & 0xFFFFFF;
      slot[0] = uint8_t(v >> 16);
      slot[1] = uint8_t(v >> 8);
      slot[2] = uint8_t(v);
    }
  }
  An[0] = uint8_t(ForcedStreamCount >= 0 ? ForcedStreamCount : slots);
}

bool BridgeFirmware::HandleSpecial(const std::vector<uint8_t>& Rq, std::vector<uint8_t>& An) {
  if (Rq[0] == 0x82) {  // capture continuation: 82 k x
    // Hands out at most the requested count, 64 bytes, or what is pending, taken from the front.
    const size_t k = std::min<size_t>({At(Rq, 1), 64, specialPending_.size()});
    An.assign(specialPending_.begin(), specialPending_.begin() + static_cast<long>(k));
    specialPending_.erase(specialPending_.begin(), specialPending_.begin() + static_cast<long>(k));
    return true;
  }
  const uint8_t p = At(Rq, 1);
  if (p == 0x81) {  // capture count query
    specialPending_.clear();
    // Capture runs only while bit 1 of Memory[0xF0] is set; 85 readings of 3 bytes each (low byte
    // first) make 255, the most a one-byte count can report.
    if (Memory[0xF0] & 0x02) {
      const int n = std::clamp(SpecialBatch, 0, 85);
      for (int i = 0; i < n; ++i) {
        const uint32_t v = uint32_t(NextAdc()) & 0xFFFFFF;
        specialPending_.insert(specialPending_.end(), {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16)});
      }
    }
    An = {uint8_t(specialPending_.size())};
    return true;
  }
  if (p == 0x82) {  // capture data request: first piece
    const size_t k = std::min<size_t>({At(Rq, 2), 64, specialPending_.size()});
    An.assign(specialPending_.begin(), specialPending_.begin() + static_cast<long>(k));
    specialPending_.erase(specialPending_.begin(), specialPending_.begin() + static_cast<long>(k));
    return true;
  }
  if (p & 0x03) return false;  // block frames never set the two low bits
  const int addr = SpecialAddress(p, At(Rq, 2));
  const int count = At(Rq, 3);
  // Bit 7 selects a read, which wraps modulo MemorySize. A write takes its data from byte 5 on,
  // stops at the end of the request and answers a single 0.
  if (p & 0x80) {
    An.resize(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) An[static_cast<size_t>(i)] = Memory[static_cast<size_t>((addr + i) % MemorySize)];
  } else {
    for (int i = 0; i < count && 5u + static_cast<size_t>(i) < Rq.size(); ++i)
      Memory[static_cast<size_t>((addr + i) % MemorySize)] = Rq[5 + static_cast<size_t>(i)];
    An = {0x00};
  }
  return true;
}
