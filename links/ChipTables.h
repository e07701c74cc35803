#pragma once
// Tables that a chip description load fills and the views, the command layer and the
// measurement read. One instance each, alive for the whole run.

#include <QString>
#include <array>
#include <cstdint>
#include <vector>

struct AddrRange {
  uint16_t Lo = 0;
  uint16_t Hi = 0;
  bool Exists() const { return Hi > Lo; }
};

extern std::array<uint8_t, 1024> RamMask;     // implemented bits per image address
extern std::array<uint8_t, 1024> RamLast;     // value shown at the last refresh
extern std::array<bool, 1024> RamChanged;     // changed at the last refresh
extern uint16_t Reg0Lo, Reg0Hi, Reg1Lo, Reg1Hi;
extern std::array<AddrRange, 5> RamBankRange;
extern std::array<uint16_t, 4> RegBitCount;
extern uint16_t RegByteCount, RegWordCount;
extern std::array<uint8_t, 8> PgaGain;
extern std::array<uint8_t, 4> AdGain;
extern QString ProductName;
extern bool HasAdcSection;
extern std::array<QString, 4> OpVddaNames, CmpVddaNames;

struct RamBlock {
  uint16_t Addr = 0;
  uint16_t Count = 0;
  bool operator==(const RamBlock&) const = default;
};

// The block reads of "Read RAM" over the Special framing, in order, from the RAM-bank and
// register-area ranges of the loaded chip description: the bytes the views show.
std::vector<RamBlock> SpecialReadPlan();

// Shared state that belongs to windows but is read by the command layer's timer.
extern bool AdcReading;         // the ADC window reads continuously
extern int32_t AdcOutDivisor;   // the ADC window's output-bits divisor (1 for 24 bits)
extern bool LiveChart;          // the ENOB window redraws its chart while capturing
// The options window's "光耦合" box, read by every frame of the command layer (the box mirrors it).
extern bool PhotoChecked;
// Register presets recorded by writes on the Special link (entries 0..4: 0x3C..0x40, 5: 0x30).
extern std::array<uint8_t, 6> ScalePreset, DmmPreset;
