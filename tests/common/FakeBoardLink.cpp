/*
 * Logs the conversion, loads the three ADC result fields from Conversion (high, middle, low),
 * counts a poll and returns 0.
 */
#include "tests/common/FakeBoardLink.h"

#include "links/RegFields.h"

uint8_t FakeBoardLink::BridgeReadConversion(uint8_t Channel, uint8_t Sdoh) {
  Log << QString("conv %1 %2").arg(Channel).arg(Sdoh);
  AdcADCOH.Value = Conversion[0];
  AdcADCOM.Value = Conversion[1];
  AdcADCOL.Value = Conversion[2];
  Poll();
  return 0;
}
