#include "workbench/MainMenu.h"

#include "links/Board.h"
#include "links/ChipTables.h"
#include "links/LinkHooks.h"
#include "links/TLu_UP.h"

std::vector<RamBlock> SpecialReadPlan() {
  // Image bytes 26 and 27 are never read by this command.
  std::vector<RamBlock> plan{{0, 26}, {28, 36}, {64, 64}, {128, 64}, {192, 64}};
  auto blocks = [&plan](uint16_t From, int N) {
    for (int i = 0; i < N; ++i) plan.push_back({static_cast<uint16_t>(From + 64 * i), 64});
  };
  if (RamBankRange[1].Exists()) blocks(256, 2);
  if (AddrRange{Reg1Lo, Reg1Hi}.Exists()) blocks(384, 2);
  if (RamBankRange[2].Exists()) blocks(512, 4);
  if (RamBankRange[3].Exists()) blocks(768, 4);
  // Bank 4 lies beyond the image: read, but SetImageByte drops the bytes.
  if (RamBankRange[4].Exists()) blocks(1024, 4);
  return plan;
}

bool ReadRamIntoImage(TLu_UP& Up) {
  if (Board.Interface == LinkBridge) {
    // Only image bytes 0..2 reach the board over the bridge: register 0 and register 1.
    if (Up.ReadBlock(0, 0)) Up.SetImageByte(0, BridgeValue[0]);
    if (Up.ReadBlock(1, 0)) {
      Up.SetImageByte(1, BridgeValue[0]);
      Up.SetImageByte(2, BridgeValue[1]);
    }
    CallHook(Hooks().RefreshViews);
    return true;
  }
  if (Board.Interface == LinkSpecial) {
    for (const RamBlock& b : SpecialReadPlan()) {
      if (!Up.ReadBlock(b.Addr, b.Count)) return false;
      for (int i = 0; i < b.Count; ++i) Up.SetImageByte(b.Addr + i, LinkBuffer[i]);
    }
    CallHook(Hooks().RefreshViews);
    return true;
  }
  // The other link kinds have no framing.
  return false;
}

QString ChipEntry(const QStringList& ChipList, int Index) {
  return Index >= 0 && Index < ChipList.size() ? ChipList[Index] : QString();
}
