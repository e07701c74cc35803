/*
 * Defines the single instances of the chip tables and the shared window flags, and builds the RAM
 * block-read plan from the loaded bank and register-area ranges.
 */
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

std::vector<RamBlock> SpecialReadPlan() {
  // Image bytes 26 and 27 are never read by this command.
  std::vector<RamBlock> plan{{0, 26}, {28, 36}, {64, 64}, {128, 64}, {192, 64}};
  // Each added area contributes N consecutive 64-byte blocks; bank 2, for example, adds blocks at
  // 512, 576, 640 and 704.
  auto blocks = [&plan](uint16_t From, int N) {
    for (int i = 0; i < N; ++i) plan.push_back({static_cast<uint16_t>(From + 64 * i), 64});
  };
  // The fixed blocks above cover bytes 0..255; each range that exists (Hi above Lo) appends the
  // blocks of its own area.
  if (RamBankRange[1].Exists()) blocks(256, 2);
  if (AddrRange{Reg1Lo, Reg1Hi}.Exists()) blocks(384, 2);
  if (RamBankRange[2].Exists()) blocks(512, 4);
  if (RamBankRange[3].Exists()) blocks(768, 4);
  // Bank 4 lies beyond the image: read, but SetImageByte drops the bytes.
  if (RamBankRange[4].Exists()) blocks(1024, 4);
  return plan;
}
