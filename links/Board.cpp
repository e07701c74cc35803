#include "links/Board.h"

STND Board;
QString AppDir;
TLinkBuffer LinkBuffer{};
std::array<uint8_t, 3> BridgeValue{};

uint8_t GetImageByte(int32_t Addr, int32_t) {
  if (Addr < 0 || Addr >= RamImageSize) return 0;
  return Board.RamImage[static_cast<size_t>(Addr)];
}

void SetImageByte(int32_t Addr, uint8_t Value, int32_t) {
  if (Addr < 0 || Addr >= RamImageSize) return;
  Board.RamImage[static_cast<size_t>(Addr)] = Value;
}

uint8_t TRegField::Mask() const {
  // Computed in 8 bits: a field that starts past bit 7 has no bits in its byte.
  if (Width == 0 || Shift >= 8) return 0;
  const unsigned ones = Width >= 8 ? 0xFFu : ((1u << Width) - 1u);
  return static_cast<uint8_t>((ones << Shift) & 0xFFu);
}

uint8_t TRegField::Read() {
  const uint8_t mask = Mask();
  Value = mask == 0 ? 0 : static_cast<uint8_t>((GetImageByte(Addr) & mask) >> Shift);
  return Value;
}

uint8_t TRegField::ComposeByte() const {
  const uint8_t mask = Mask();
  if (mask == 0) return GetImageByte(Addr);
  return static_cast<uint8_t>((GetImageByte(Addr) & ~mask) | ((Value << Shift) & 0xFF));
}

namespace {
RegisterWriter writer = nullptr;
ImageByteCheck byteCheck = nullptr;
}

void SetRegisterWriter(RegisterWriter Writer) { writer = Writer; }
void SetImageByteCheck(ImageByteCheck Check) { byteCheck = Check; }

void WriteField(TRegField& Field, uint8_t Value) {
  Field.Value = Value;
  const uint8_t mask = Field.Mask();
  if (mask == 0 || writer == nullptr) return;
  // The other bits of the byte come from the image: it must hold the chip's byte.
  if (mask != 0xFF && byteCheck && !byteCheck(Field.Addr)) return;
  writer(Field.Addr, Field.ComposeByte());
}
