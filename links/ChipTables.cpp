#include "links/ChipTables.h"

std::array<uint8_t, 1024> RamMask{};
std::array<uint8_t, 1024> RamLast{};
std::array<bool, 1024> RamChanged{};
uint16_t Reg0Lo = 0, Reg0Hi = 0, Reg1Lo = 0, Reg1Hi = 0;
std::array<AddrRange, 5> RamBankRange{};
std::array<uint16_t, 4> RegBitCount{};
uint16_t RegByteCount = 0, RegWordCount = 0;
std::array<uint8_t, 8> PgaGain{1, 1, 1, 1, 1, 1, 1, 1};
std::array<uint8_t, 4> AdGain{1, 1, 1, 1};
QString ProductName;
bool HasAdcSection = false;
std::array<QString, 4> OpVddaNames, CmpVddaNames;

bool AdcReading = false;
int32_t AdcOutDivisor = 1;
bool LiveChart = false;
bool PhotoChecked = false;
std::array<uint8_t, 6> ScalePreset{}, DmmPreset{};
