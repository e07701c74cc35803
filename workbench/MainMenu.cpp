#include "workbench/MainMenu.h"

#include "links/Board.h"
#include "links/ChipTables.h"
#include "links/LinkHooks.h"
#include "links/TLu_UP.h"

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
