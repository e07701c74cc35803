#include "measurement/BoardGain.h"

#include "links/ChipTables.h"
#include "links/RegFields.h"
#include "measurement/NoiseStats.h"

bool ReadBridgeRegisters(BoardLink& Link) {
  // BridgeValue keeps what an earlier read left when a read fails: never copy it then.
  const bool Reg0 = Link.ReadBlock(0, 1);
  if (Reg0) Link.SetImageByte(0, BridgeValue[0]);
  const bool Reg1 = Link.ReadBlock(1, 1);
  if (Reg1) {
    Link.SetImageByte(1, BridgeValue[0]);
    Link.SetImageByte(2, BridgeValue[1]);
  }
  return Reg0 && Reg1;
}

std::optional<double> ReadBoardGain(BoardLink& Link, uint16_t Interface) {
  if (Interface != LinkBridge) {
    const bool GRead = Link.ReadBlock(0x3C, 1);
    const uint8_t G = LinkBuffer[0];
    const bool HRead = Link.ReadBlock(0x3D, 1);
    const uint8_t H = LinkBuffer[0];
    if (!GRead || !HRead || !Link.LinkUp()) return std::nullopt;
    return SpecialGain(G, H);
  }
  // A register read closes the bridge after its answer: a close that failed leaves the
  // link down although the value came, and the measurement did not complete either.
  if (!ReadBridgeRegisters(Link) || !Link.LinkUp()) return std::nullopt;
  AdcPGA.Read();
  AdcADGN.Read();
  AdcFRB.Read();
  return BridgeGain(AdcPGA.Value, AdcADGN.Value, AdcFRB.Value, PgaGain, AdGain);
}
