/*
 * Defines one global TRegField for each name in the three field lists.
 */
#include "links/RegFields.h"

#define LU_DEFINE_ADC(K) TRegField Adc##K;
#define LU_DEFINE_OP(K) TRegField Op##K;
#define LU_DEFINE_CMP(K) TRegField Cmp##K;
LU_ADC_FIELDS(LU_DEFINE_ADC)
LU_OP_FIELDS(LU_DEFINE_OP)
LU_CMP_FIELDS(LU_DEFINE_CMP)
