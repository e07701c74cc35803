#pragma once
// One bit-field record per named field of the ADC, op-amp and comparator blocks.
// The chip description loader fills them; the block windows and captures read them.

#include "links/Board.h"

#define LU_ADC_FIELDS(X) \
  X(INOSC) X(LDO) X(ENLDO) X(REFOS) X(SDOH) X(CH) X(TS) X(DCSET) X(INX) X(ADGN) X(PGA) X(FRB) \
  X(OSR) X(ENRB) X(ADCEN) X(ADCOH) X(ADCOM) X(ADCOL) X(ADCIF)
#define LU_OP_FIELDS(X) X(OP0P) X(OP0N) X(ENOP) X(OP0M) X(OP0IS) X(ENVDDA) X(VDDAX)
#define LU_CMP_FIELDS(X) \
  X(CPIH) X(CPIL) X(ENCPA) X(CPIST) X(CPIX) X(CPOIES) X(CPOX) X(CPOFR) X(CS1) X(CS2) X(CAPAT) \
  X(CPVCS) X(CPVRS) X(PTMX) X(TRISCX) X(PTDAX) X(CPOIF) X(ENVDDA) X(VDDAX) X(ENREF)

#define LU_DECLARE_ADC(K) extern TRegField Adc##K;
#define LU_DECLARE_OP(K) extern TRegField Op##K;
#define LU_DECLARE_CMP(K) extern TRegField Cmp##K;
LU_ADC_FIELDS(LU_DECLARE_ADC)
LU_OP_FIELDS(LU_DECLARE_OP)
LU_CMP_FIELDS(LU_DECLARE_CMP)
#undef LU_DECLARE_ADC
#undef LU_DECLARE_OP
#undef LU_DECLARE_CMP
