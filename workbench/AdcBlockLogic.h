#pragma once
// What the ADC block window shows and writes, without widgets: the refresh reads the
// fields from the RAM image into a view that the window paints; the handlers compute the
// new field value and write it through WriteField.

#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>
#include <optional>

#include "links/Board.h"
#include "links/BoardLink.h"

// How a one-bit panel is drawn: on (caption colour, window text), off on the window
// colour, or off on the button face.
enum class PanelLook : uint8_t { Off, On, OffFace };

inline PanelLook LookOf(bool On, PanelLook OffLook = PanelLook::Off) {
  return On ? PanelLook::On : OffLook;
}

// Texts of the multi-bit fields, by value (the value is brought into the table first).
QString LdoText(uint8_t Value);
QString OsrText(uint8_t Value);
QString DcsetText(uint8_t Value);
QString PgaGainText(uint8_t Value);   // "x " and the PgaGain entry
QString AdgnGainText(uint8_t Value);  // "ADGN = " and the AdGain entry

// The painters' clamps: a value outside a table never indexes past it.
uint8_t ClampInx(uint8_t Value);    // above 3 -> 0
uint8_t ClampLdo(uint8_t Value);    // above 3 -> 0
uint8_t ClampOsr(uint8_t Value);    // above 3 -> 0
uint8_t ClampPga(uint8_t Value);    // above 7 -> 7
uint8_t ClampAdgn(uint8_t Value);   // above 3 -> 3
uint8_t ClampDcset(uint8_t Value);  // above 15 -> 15

// Display mode of the result label.
enum AdcOutModes : uint8_t { OutHex = 0, OutDec = 1 };

// The conversion result as a signed number, from the image bytes of ADCOH/ADCOM/ADCOL:
// 24-bit two's complement when ADCOH is defined, else the unsigned 16-bit ADCOM:ADCOL.
int32_t AdcResultCount();
// The result divided by the divisor (truncated toward zero) in the given mode; nullopt
// for a mode that leaves the label as it is.
std::optional<QString> FormatAdcResult(int32_t Count, int32_t Divisor, uint8_t OutMode);
// The divisor for an output-bits list index 0..16 (8..24 bits); nullopt for other indexes.
std::optional<int32_t> OutDivisorForIndex(int Index);

// Channel code of a conversion read for a CH value: 0 reads pair 1 (2), any other value
// pair 2 (4), as the input panels mark it.
uint8_t AdcChannelCode(uint8_t Ch);
inline constexpr uint8_t TemperatureChannel = 6;

// Everything a refresh paints.
struct AdcView {
  PanelLook ENLDO{}, PTemp{}, PREFOS{}, PEXOSC{}, PENADC{}, PSDOH{};
  PanelLook Pair1{}, Pair2{};  // PVINP1/PVINN1 and PVINP2/PVINN2
  PanelLook PFRb{}, PENRB{};
  QString TXREFOS, Label8, TXFRb;
  uint8_t Osr = 0, Inx = 0, Ldo = 0, Pga = 0, Adgn = 0, Dcset = 0;  // clamped list items
  QString TXOSR, LLDO, TXPGAGNS, TXADGNS, TXDCSETS;
  bool OneGainOn = false;     // the two "on" OneGain glyphs shown (else the "off" ones)
  bool VerbuffOffShown = false;  // the two "off" buffer glyphs shown (else the "on" ones)
  std::optional<QString> TXADC;
};

// Field keys in the order a refresh reads them.
QStringList AdcRefreshOrder();
// The view of the fields' current Values and the image's result bytes.
AdcView AdcViewOf(uint8_t OutMode, int32_t Divisor);
// Reads every field from the image (storing Value) in refresh order, then the view.
AdcView AdcRefresh(uint8_t OutMode, int32_t Divisor);

// Handlers. Each writes through WriteField (a field of width 0 is never written).
void AdcToggle(TRegField& Field);  // one-bit toggle: 0 -> 1, anything else -> 0
// A list choice: the index when it fits the field's width, else the current value.
// Returns the value written (the list is set back to it).
uint8_t AdcListChoice(TRegField& Field, int Index);
// One click on an INX glyph: the next position the field has, wrapping to 0.
uint8_t AdcInxStep();
void AdcSelectPair(uint8_t Ch);  // the input panels: CH := 0 or 1

// One conversion ("ADCRead"); true when a result was stored and the window must refresh.
// It sends its own open and close, also while continuous reading is on (which goes on).
bool AdcReadOnce(BoardLink& Bridge);
// The temperature sensor ("TempRead"): switches TS on, waits 50 ms, reads channel 6; its
// own open and close as above.
bool AdcReadTemperature(BoardLink& Bridge);
// "STOP"/"Reading": flips continuous reading and returns the button's caption.
QString AdcToggleContinuous(BoardLink& Bridge);
// Closing the window or a capture's start: continuous reading stops without a bridge command.
void AdcStopContinuous();
