/*
 * Turns the ADC block's register fields into what its window paints, and writes the window's
 * choices back. A refresh reads every field listed in adcFields. AdcViewOf then clamps each
 * multi-bit value into its text table and formats the conversion result directly from the image
 * bytes. The handlers compute a new field value and pass it to WriteField. The read commands wrap
 * their bridge calls in BridgeOpen and BridgeClose, and the continuous-read flag AdcReading is
 * shared with AdcStopContinuous.
 */
#include "workbench/AdcBlockLogic.h"

#include "links/ChipTables.h"
#include "links/LuText.h"
#include "links/RegFields.h"
#include "platform/Clock.h"

namespace {

const std::array<const char*, 4> ldoTexts{"3.3V", "3.0V", "2.7V", "2.4V"};
const std::array<const char*, 4> osrTexts{"ADC_CK = 10sps", "ADC_CK = 80sps", "ADC_CK = 640sps",
                                          "ADC_CK = 2560sps"};
// Entries 8 to 15 repeat the steps of entries 0 to 7 with a minus sign, so the top bit of the
// 4-bit value chooses the sign.
const std::array<const char*, 16> dcsetTexts{
    "0*VRE",    "+1/8*VRE", "+1/4*VRE", "+3/8*VRE", "+1/2*VRE", "+4/8*VRE", "+3/4*VRE", "+7/8*VRE",
    "0*VRE",    "-1/8*VRE", "-1/4*VRE", "-3/8*VRE", "-1/2*VRE", "-4/8*VRE", "-3/4*VRE", "-7/8*VRE"};

// The largest value a field of this width holds (a width of 8 or more holds a byte).
int FieldLimit(const TRegField& F) { return F.Width >= 8 ? 0xFF : (1 << F.Width) - 1; }

}  // namespace

// Out-of-range values of the four-entry lists fall back to entry 0, while PGA, ADGN and DCSET stop
// at their last entry: ClampOsr(9) is 0, but ClampPga(9) is 7.
uint8_t ClampInx(uint8_t Value) { return Value > 3 ? 0 : Value; }
uint8_t ClampLdo(uint8_t Value) { return Value > 3 ? 0 : Value; }
uint8_t ClampOsr(uint8_t Value) { return Value > 3 ? 0 : Value; }
uint8_t ClampPga(uint8_t Value) { return Value > 7 ? 7 : Value; }
uint8_t ClampAdgn(uint8_t Value) { return Value > 3 ? 3 : Value; }
uint8_t ClampDcset(uint8_t Value) { return Value > 15 ? 15 : Value; }

QString LdoText(uint8_t Value) { return QString::fromLatin1(ldoTexts[ClampLdo(Value)]); }
QString OsrText(uint8_t Value) { return QString::fromLatin1(osrTexts[ClampOsr(Value)]); }
QString DcsetText(uint8_t Value) { return QString::fromLatin1(dcsetTexts[ClampDcset(Value)]); }
QString PgaGainText(uint8_t Value) {
  // The clamp keeps the PgaGain index within 0..7.
  return QStringLiteral("x ") + QString::number(PgaGain[ClampPga(Value)]);
}
QString AdgnGainText(uint8_t Value) {
  return QStringLiteral("ADGN = ") + QString::number(AdGain[ClampAdgn(Value)]);
}

int32_t AdcResultCount() {
  // Both signs come from the image: the cached Values may be older than the bytes
  // (a "Read RAM" or a file load changes the image only).
  const int32_t h = GetImageByte(AdcADCOH.Addr);
  const int32_t m = GetImageByte(AdcADCOM.Addr);
  const int32_t l = GetImageByte(AdcADCOL.Addr);
  // Without ADCOH the high byte is ignored and the result is 0..65535, never negative.
  if (AdcADCOH.Defined == 0) return (m << 8) | l;
  int32_t n = (h << 16) | (m << 8) | l;
  // Sign extension of the 24-bit value: bytes FF FF FE give 0xFFFFFE = 16777214, which is at least
  // 0x800000, so 16777216 is subtracted to give -2.
  if (n >= 0x800000) n -= 0x1000000;
  return n;
}

std::optional<QString> FormatAdcResult(int32_t Count, int32_t Divisor, uint8_t OutMode) {
  // A zero or negative divisor counts as 1. The division truncates toward zero, so a count of -2
  // with divisor 4 gives 0.
  const int32_t q = Count / (Divisor > 0 ? Divisor : 1);
  switch (OutMode) {
    case OutHex:
      // Zero is written as "0" here instead of being passed to IntToHexStr.
      return q == 0 ? QStringLiteral("0") : IntToHexStr(q);
    case OutDec:
      return QString::number(q);
    default:
      return std::nullopt;
  }
}

std::optional<int32_t> OutDivisorForIndex(int Index) {
  if (Index < 0 || Index > 16) return std::nullopt;
  // Index 0 gives 65536 (1 << 16) and index 16 gives 1; index 4 gives 4096, which drops the low 12
  // bits of a 24-bit count.
  return int32_t{1} << (16 - Index);
}

uint8_t AdcChannelCode(uint8_t Ch) { return Ch == 0 ? 2 : 4; }

namespace {

// Pairs a refresh key with one of the chip's global field objects; the pointers refer to those
// globals and are not owned.
struct KeyedField {
  const char* Key;
  TRegField* Field;
};

// The fields in the order a refresh reads them; the result label comes last.
const std::array<KeyedField, 15> adcFields{{{"ENLDO", &AdcENLDO},
                                            {"TS", &AdcTS},
                                            {"REFOS", &AdcREFOS},
                                            {"INOSC", &AdcINOSC},
                                            {"ADCEN", &AdcADCEN},
                                            {"SDOH", &AdcSDOH},
                                            {"CH", &AdcCH},
                                            {"OSR", &AdcOSR},
                                            {"FRB", &AdcFRB},
                                            {"ENRB", &AdcENRB},
                                            {"INX", &AdcINX},
                                            {"LDO", &AdcLDO},
                                            {"PGA", &AdcPGA},
                                            {"ADGN", &AdcADGN},
                                            {"DCSET", &AdcDCSET}}};

}  // namespace

QStringList AdcRefreshOrder() {
  QStringList keys;
  // The keys come out in array order, which is the same order AdcRefresh reads the fields in.
  for (const KeyedField& f : adcFields) keys << QString::fromLatin1(f.Key);
  return keys;
}

// Reads only the fields' cached Values and the image's result bytes; it does not call Read, so it
// shows whatever the last read stored.
AdcView AdcViewOf(uint8_t OutMode, int32_t Divisor) {
  AdcView v;
  v.ENLDO = LookOf(AdcENLDO.Value != 0);
  v.PTemp = LookOf(AdcTS.Value != 0);
  const bool refos = AdcREFOS.Value != 0;
  v.PREFOS = LookOf(refos);
  v.TXREFOS = refos ? QStringLiteral("1.5V") : QStringLiteral("OFF");
  const bool inosc = AdcINOSC.Value != 0;
  v.PEXOSC = LookOf(inosc);
  v.Label8 = inosc ? QStringLiteral("Internal") : QStringLiteral("External");
  v.PENADC = LookOf(AdcADCEN.Value != 0);
  v.PSDOH = LookOf(AdcSDOH.Value != 0);
  // CH 0 lights pair 1 and any other value lights pair 2, matching AdcChannelCode.
  const bool pair1 = AdcCH.Value == 0;
  v.Pair1 = LookOf(pair1);
  v.Pair2 = LookOf(!pair1);
  v.Osr = ClampOsr(AdcOSR.Value);
  v.TXOSR = OsrText(v.Osr);
  // FRB and ENRB count as on only at exactly 1, so a stored 2 shows as off; their off look is the
  // button face.
  const bool frb = AdcFRB.Value == 1;
  v.PFRb = LookOf(frb, PanelLook::OffFace);
  v.TXFRb = frb ? QStringLiteral("FRb = 1/2") : QStringLiteral("FRb = full");
  const bool enrb = AdcENRB.Value == 1;
  v.PENRB = LookOf(enrb, PanelLook::OffFace);
  v.VerbuffOffShown = enrb;
  v.Inx = ClampInx(AdcINX.Value);
  v.Ldo = ClampLdo(AdcLDO.Value);
  v.LLDO = LdoText(v.Ldo);
  v.Pga = ClampPga(AdcPGA.Value);
  v.TXPGAGNS = PgaGainText(v.Pga);
  v.OneGainOn = v.Pga == 0;
  v.Adgn = ClampAdgn(AdcADGN.Value);
  v.TXADGNS = AdgnGainText(v.Adgn);
  v.Dcset = ClampDcset(AdcDCSET.Value);
  v.TXDCSETS = DcsetText(v.Dcset);
  // The result text is built from the image bytes at this moment, not from the field Values read
  // above.
  v.TXADC = FormatAdcResult(AdcResultCount(), Divisor, OutMode);
  return v;
}

AdcView AdcRefresh(uint8_t OutMode, int32_t Divisor) {
  // Every field is read before the view is built, so the Values the view uses match the image.
  for (const KeyedField& f : adcFields) f.Field->Read();
  return AdcViewOf(OutMode, Divisor);
}

void AdcToggle(TRegField& Field) { WriteField(Field, Field.Value == 0 ? 1 : 0); }

uint8_t AdcListChoice(TRegField& Field, int Index) {
  // An out-of-range index, such as -1 for no selection or 4 for a 2-bit field whose limit is 3,
  // rewrites the current value; a write is still issued.
  const uint8_t value = (Index < 0 || Index > FieldLimit(Field)) ? Field.Value
                                                                 : static_cast<uint8_t>(Index);
  WriteField(Field, value);
  return value;
}

uint8_t AdcInxStep() {
  int next = AdcINX.Value + 1;
  // With a 2-bit field at 3, next becomes 4, which exceeds the limit 3 and wraps to 0.
  if (next > FieldLimit(AdcINX)) next = 0;
  WriteField(AdcINX, static_cast<uint8_t>(next));
  // Returns the field's Value after WriteField rather than the local next.
  return AdcINX.Value;
}

void AdcSelectPair(uint8_t Ch) { WriteField(AdcCH, Ch); }

bool AdcReadOnce(BoardLink& Bridge) {
  // The channel comes from the cached CH Value; CH is not read again here.
  const uint8_t channel = AdcChannelCode(AdcCH.Value);
  Bridge.BridgeOpen();
  // The conversion is requested only when BridgeWaitReady returns 0. The close below is sent
  // either way.
  const bool stored = Bridge.BridgeWaitReady() == 0 && Bridge.BridgeReadConversion(channel, AdcSDOH.Value) == 0;
  Bridge.BridgeClose();
  return stored;
}

bool AdcReadTemperature(BoardLink& Bridge) {
  WriteField(AdcTS, 1);  // the sensor stays on
  Bridge.BridgeOpen();
  // The wait follows the open, with TS already written.
  TheClock().WaitMs(50);
  const bool stored =
      Bridge.BridgeWaitReady() == 0 && Bridge.BridgeReadConversion(TemperatureChannel, AdcSDOH.Value) == 0;
  Bridge.BridgeClose();
  return stored;
}

QString AdcToggleContinuous(BoardLink& Bridge) {
  // AdcReading is a shared global. Stopping closes the bridge and starting opens it; no conversion
  // is read here.
  if (AdcReading) {
    AdcReading = false;
    Bridge.BridgeClose();
    return QStringLiteral("STOP");
  }
  AdcReading = true;
  Bridge.BridgeOpen();
  return QStringLiteral("Reading");
}

// Only clears the flag; the bridge stays as it is.
void AdcStopContinuous() { AdcReading = false; }
