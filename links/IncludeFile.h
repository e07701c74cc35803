#pragma once
// The line record and tokenizer of the include files (chip list and chip descriptions),
// the keyword table, and reading an include file as code page 950 text.

#include "platform/Cp950.h"
#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>

inline constexpr int IncLineMax = 160;
inline constexpr int IncSlots = 32;

// One tokenised line. Slot 1: comment part; slots 2, 3 empty; slots 4..32: words 1..29.
struct IncLineRec {
  QString Text;                         // at most 160 characters
  std::array<uint8_t, IncSlots> Start{}; // 1-based index into Text, 0 = slot empty
  std::array<uint8_t, IncSlots> Len{};

  // Word N (1-based) as text; "" when the line lacks it.
  QString Word(int N) const;
};

void ClearLineRec(IncLineRec& R);
void SetTokenPos(IncLineRec& R, int Slot, int Start, int Length);  // slot 1..32
QString GetTokenText(const IncLineRec& R, int Slot);
int TokenCount(const IncLineRec& R);  // words held (filled slots from slot 4 on)

// Fills the slots of a record whose Text is set.
void CutLIPara(IncLineRec& R);
// Stores a line the way every reader does: upper-case a..z, keep 160 characters, tokenise.
void StoreIncLine(IncLineRec& R, const QString& Line);

// Keyword codes: 1..32 section keywords, 33..38 flag keywords, 255 anything else.
enum IncKeyword : uint16_t {
  KwProduct = 1, KwCompiler, KwId, KwRom, KwReg0, KwReg1, KwRamBank0, KwRamBank1, KwRamBank2,
  KwRamBank3, KwRamBank4, KwRegBit, KwRegBit1, KwRegBit2, KwRegBit3, KwRegByte, KwRegWord,
  KwReg3Byte, KwStack, KwSbmAddr, KwSimic, KwRegBitStr, KwRegByteStr, KwRegWordStr,
  KwRegBitStrCn, KwRegByteStrCn, KwRegWordStrCn, KwAdc0S, KwOp0S, KwCmp0S, KwPgaIndex,
  KwGainIndex, KwFluke, KwPower, KwEnob, KwContinue, KwChamber, KwRegisterTest,
  KwNone = 255,
};
uint16_t IsPseudo(const QString& Text);

// Reads a whole include file decoded from code page 950, split into lines as every text
// file is (CR LF, LF or CR; nothing after a Ctrl-Z). False when it cannot be opened.
bool ReadIncludeLines(const QString& Path, QStringList& Lines);
