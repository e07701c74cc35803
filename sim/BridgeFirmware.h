#pragma once
// The bridge firmware's command frames beyond claim and identification (those, F9 and C5,
// are the simulated board's own). What it understands, by first request byte:
//
//   C4 00 R M W [B0 B1 B2]  bridge register R; M bit 0 set: read (answer FA v0 v1 v2),
//                           clear: write B0..B2 (answer FA). W (8/16/24) masks the value.
//                           M bit 7 is the optocoupler-off form; both forms behave alike.
//   C4 05 x                 ADC open (x != 0) or close (x == 0); answer FA 00 00 00.
//   C4 06 m                 ready query: answer 00 when a conversion is ready, else 01.
//   C4 02 ch W m s          one conversion: FA hi mid lo (24-bit ADC), or for ch 6 the
//                           16-bit temperature FA hi lo 00.
//   C4 03 n                 streaming: 0 stops, 1/2/4/5 stream the ADC, 3/6 the temperature,
//                           7/8/10/11 pairs: an ADC slot, then a temperature slot.
//   C4 04                   stream read: 64 bytes, count c then c slots of 3 bytes
//                           (ADC hi mid lo; temperature hi lo 00). c <= 21 unless forced;
//                           pairs come whole (an even c) unless forced.
//   B5 01 level             target reset line; answer one byte FA.
//   BE|BA P A C C           Special block read: C bytes of chip memory.
//   BE|BA P A C C d..       Special block write (P bit 7 clear): answer one byte 00.
//                           P bits 2..6 carry address bits 8..12; P exactly 40/C0 is the
//                           52T form and addresses A alone.
//   BE|BA 81                Special capture count query: one byte n (data bytes ready);
//                           n is 0 unless bit 1 of memory byte F0 is set.
//   BE|BA 82 n, then 82 k x Special capture data: the first min(n, 64) bytes, then k more
//                           per continuation; samples are lo mid hi.
//
// The ADC draws seeded Gaussian noise (std::mt19937, normal_distribution) with a settable
// mean and sigma, rounded to whole counts and clamped to 24-bit two's complement; the
// temperature channel the same in 16 bits. Answer codes are settable for fault tests.

#include <array>
#include <cstdint>
#include <random>
#include <vector>

class BridgeFirmware {
 public:
  BridgeFirmware();

  // Handles one request; false for a frame it does not know (Answer is then left empty).
  // Answer is what the next read returns; the board pads or cuts it to the read's length.
  bool Handle(const std::vector<uint8_t>& Request, std::vector<uint8_t>& Answer);

  // --- ADC model -------------------------------------------------------------------------
  void SetSeed(uint32_t Seed);
  // Mean and sigma in counts of the 24-bit ADC (sigma 0: every sample is the rounded mean).
  void SetAdc(double Mean, double Sigma);
  // Mean and sigma of the 16-bit temperature code (channel 6, stream modes 3 and 6).
  void SetTemperature(double Mean, double Sigma = 0.0);
  // Draws the next sample (what a conversion or a stream slot would carry).
  int32_t NextAdc();
  int32_t NextTemperature();
  // Every ADC sample drawn so far, in order, and every temperature code (tests compare
  // a capture's statistics with them).
  const std::vector<int32_t>& AdcHistory() const { return adcHistory_; }
  void SetKeepHistory(bool On) { keepHistory_ = On; }
  const std::vector<int32_t>& TemperatureHistory() const { return tempHistory_; }

  // --- Bridge registers ------------------------------------------------------------------
  uint32_t Register(uint8_t R) const { return registers_[R]; }
  void SetRegister(uint8_t R, uint32_t Value) { registers_[R] = Value & 0xFFFFFF; }

  // Power-on state: registers and chip memory zero, the ADC closed and not streaming (what a
  // board powered from USB comes back with after a replug).
  void PowerOn();

  // --- Special chip memory (address bits 0..12) ------------------------------------------
  static constexpr int MemorySize = 8192;
  std::array<uint8_t, MemorySize> Memory{};

  // --- Answer codes and fault knobs ------------------------------------------------------
  uint8_t RegisterCode = 0xFA;    // answer byte 0 of a register read or write
  // A chip that will not be read: the next RefuseReads register reads (-1: every one) are
  // answered with ReadRefusalCode; writes go on as normal.
  int RefuseReads = 0;
  uint8_t ReadRefusalCode = 0xFE;
  uint8_t ConversionCode = 0xFA;  // answer byte 0 of C4 02
  int NotReadyPolls = 0;          // C4 06 answers 01 this many more times before 00
  bool RequireOpen = false;       // while the ADC is closed: not ready, conversions FE
  int StreamBatch = 7;            // samples per C4 04 answer while streaming (cut to 21)
  int ForcedStreamCount = -1;     // >= 0: the count byte of every C4 04 answer (hostile)
  int SpecialBatch = 7;           // samples per Special count query while bit 1 of F0 is set

  // --- What the host did ------------------------------------------------------------------
  bool AdcOpen() const { return adcOpen_; }
  uint8_t StreamMode() const { return streamMode_; }
  // Levels sent with B5 01, in order.
  std::vector<uint8_t> ResetLevels;
  // Every request handled, as received.
  std::vector<std::vector<uint8_t>> Requests;

  // Decodes the Special P/A bytes into a memory address.
  static int SpecialAddress(uint8_t P, uint8_t A);

 private:
  bool keepHistory_ = true;
  bool HandleBridge(const std::vector<uint8_t>& Rq, std::vector<uint8_t>& An);
  bool HandleSpecial(const std::vector<uint8_t>& Rq, std::vector<uint8_t>& An);
  void FillStream(std::vector<uint8_t>& An);

  std::mt19937 gen_;
  double adcMean_ = 0, adcSigma_ = 0, tempMean_ = 0, tempSigma_ = 0;
  std::vector<int32_t> adcHistory_, tempHistory_;
  std::array<uint32_t, 256> registers_{};
  bool adcOpen_ = false;
  uint8_t streamMode_ = 0;
  std::vector<uint8_t> specialPending_;  // capture bytes not yet fetched
};
