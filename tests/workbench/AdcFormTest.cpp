// The ADC block window: what a click or a list choice writes, what a refresh shows, the
// result label, and the single, temperature and continuous reads.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "links/ChipTables.h"
#include "links/LinkHooks.h"
#include "links/RegFields.h"
#include "links/TLu_UP.h"
#include "links/UsbLink.h"
#include "tests/common/FakeBoardLink.h"
#include "tests/common/TestSupport.h"
#include "tests/common/WindowControls.h"
#include "workbench/AdcBlockLogic.h"
#include "workbench/BlockWidgets.h"
#include "workbench/TADCForm.h"

namespace {

// A board that takes every write as it is: the image follows, as after a good read-back.
std::vector<std::pair<uint16_t, uint8_t>> written;
// Installed as the register writer in SetUp. It records every (address, value) in call order in
// `written`, then stores the value in the image. Later refreshes and read-modify-writes therefore
// see it, as on a board whose read-back matches.
void WriteAndReadBack(uint16_t Addr, uint8_t Value) {
  written.emplace_back(Addr, Value);
  SetImageByte(Addr, Value);
}

// Expands LU_ADC_FIELDS into one assignment per Adc field, giving each a default TRegField. A
// field placed by an earlier case is then neither drawn nor written by the next.
void ResetAdcFields() {
#define LU_RESET(K) Adc##K = TRegField{};
  LU_ADC_FIELDS(LU_RESET)
#undef LU_RESET
}

// Gives a field its register address, bit width and shift, and marks it defined. For example,
// width 1 and shift 5 at 0x20 make the field bit 0x20 of image byte 0x20.
void Place(TRegField& F, uint16_t Addr, uint8_t Width, uint8_t Shift) {
  F.Addr = Addr;
  F.Width = Width;
  F.Shift = Shift;
  F.Defined = 1;
}

// setCurrentIndex alone does not emit activated, which Qt raises only for user choices, so the
// signal is emitted by hand to run the form's list handler.
void Choose(QComboBox* List, int Index) {
  List->setCurrentIndex(Index);
  emit List->activated(Index);
}

// The bridge operations of the reads, recorded.
class FakeBridge final : public FakeBoardLink {
 public:
  // Each bridge operation in call order. A conversion read is recorded as "read channel,sdoh", so
  // tests can compare whole sequences.
  std::vector<std::string> Calls;
  // Returned by the wait-ready and conversion calls. The reads below show that a nonzero Ready
  // stops a read before any conversion, and that an Answer of 0xFE makes the single read report
  // failure.
  uint8_t Ready = 0, Answer = 0;
  // The comma operator records the call, then yields the result.
  bool BridgeOpen() override { return Calls.emplace_back("open"), true; }
  bool BridgeClose() override { return Calls.emplace_back("close"), true; }
  uint8_t BridgeWaitReady() override { return Calls.emplace_back("ready"), Ready; }
  uint8_t BridgeReadConversion(uint8_t Channel, uint8_t Sdoh) override {
    Calls.push_back("read " + std::to_string(Channel) + "," + std::to_string(Sdoh));
    return Answer;
  }
};

class AdcForm : public ::testing::Test {
 protected:
  // Field reset, the gain tables and the writer hook are all set before the form is built. Its
  // first paint and every later click then work on known fields, and each write lands in
  // `written`.
  void SetUp() override {
    ResetLinkState();
    ResetAdcFields();
    // Eight PGA gains and four AD gains; the painters index these, so PGA value 5 shows "x 32".
    PgaGain = {1, 2, 4, 8, 16, 32, 64, 128};
    AdGain = {1, 2, 4, 8};
    AdcReading = false;
    written.clear();
    SetRegisterWriter(&WriteAndReadBack);
    form = std::make_unique<TADCForm>(bridge);
  }
  // Reverses SetUp: the form is released before the writer hook is cleared and the fields are
  // reset.
  void TearDown() override {
    form.reset();
    SetRegisterWriter(nullptr);
    ResetAdcFields();
  }
  // Finds a named child of the form as T; the default QWidget is enough for visibility checks.
  template <typename T = QWidget>
  T* Child(const char* Name) {
    return ChildOf<T>(form.get(), QString::fromLatin1(Name));
  }
  QString Text(const char* Name) { return Child<QLabel>(Name)->text(); }

  FakeBridge bridge;
  std::unique_ptr<TADCForm> form;
};

// Each control is clicked twice with its field at bit 5 of 0x20 over image 0x9C. The first click
// sets that bit, turning 0x9C into 0xBC in a single write; the second clears it back. Two pairs of
// controls share a field: PEXOSC with Label8, and PENRB with VERBUFFon0.
TEST_F(AdcForm, PanelClickTogglesItsBitByReadModifyWrite) {
  struct Case {
    const char* Control;
    TRegField* Field;
  } cases[] = {{"ENLDO", &AdcENLDO}, {"PREFOS", &AdcREFOS}, {"PEXOSC", &AdcINOSC},
               {"Label8", &AdcINOSC}, {"PENADC", &AdcADCEN}, {"PSDOH", &AdcSDOH},
               {"PTemp", &AdcTS},     {"PFRb", &AdcFRB},     {"PENRB", &AdcENRB},
               {"VERBUFFon0", &AdcENRB}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Control);
    // Only this case's field is defined, so the click can touch no other bit.
    ResetAdcFields();
    Place(*c.Field, 0x20, 1, 5);
    SetImageByte(0x20, 0x9C);
    written.clear();
    // Loads the field from the image so the toggle starts from 0.
    form->DataUpdate();
    Child<QAbstractButton>(c.Control)->click();
    ASSERT_EQ(written.size(), 1u);
    EXPECT_EQ(written[0], std::make_pair(uint16_t{0x20}, uint8_t{0xBC}));
    EXPECT_EQ(c.Field->Value, 1);
    Child<QAbstractButton>(c.Control)->click();
    EXPECT_EQ(written.back().second, 0x9C);
  }
}

// ENLDO is bit 0, FRB bit 1 and CH bit 2 of 0x20. With 0x01 only ENLDO is set; with 0x06 only FRB
// and CH are. An unset ENLDO looks Off while an unset FRB looks OffFace, and CH picks which input
// panel is On.
TEST_F(AdcForm, PanelColoursFollowTheImage) {
  Place(AdcENLDO, 0x20, 1, 0);
  Place(AdcFRB, 0x20, 1, 1);
  Place(AdcCH, 0x20, 1, 2);
  SetImageByte(0x20, 0x01);
  form->DataUpdate();
  EXPECT_EQ(Child<TBlockPanel>("ENLDO")->Look(), PanelLook::On);
  EXPECT_EQ(Child<TBlockPanel>("PFRb")->Look(), PanelLook::OffFace);
  EXPECT_EQ(Text("TXFRb"), "FRb = full");
  EXPECT_EQ(Child<TBlockPanel>("PVINP1")->Look(), PanelLook::On);
  EXPECT_EQ(Child<TBlockPanel>("PVINN2")->Look(), PanelLook::Off);

  SetImageByte(0x20, 0x06);
  form->DataUpdate();
  EXPECT_EQ(Child<TBlockPanel>("ENLDO")->Look(), PanelLook::Off);
  EXPECT_EQ(Child<TBlockPanel>("PFRb")->Look(), PanelLook::On);
  EXPECT_EQ(Text("TXFRb"), "FRb = 1/2");
  EXPECT_EQ(Child<TBlockPanel>("PVINP1")->Look(), PanelLook::Off);
  EXPECT_EQ(Child<TBlockPanel>("PVINP2")->Look(), PanelLook::On);
}

// CH is bit 7 of 0x21. With no refresh, the clicks modify image byte 0x15 directly: PVINN2 sets
// the bit, giving 0x95, and PVINP1 clears it, giving 0x15.
TEST_F(AdcForm, InputPanelsWriteTheChannel) {
  Place(AdcCH, 0x21, 1, 7);
  SetImageByte(0x21, 0x15);
  Child<QAbstractButton>("PVINN2")->click();
  EXPECT_EQ(written.back().second, 0x95);
  Child<QAbstractButton>("PVINP1")->click();
  EXPECT_EQ(written.back().second, 0x15);
}

// PGA is 3 bits at shift 2 of 0x22. Choosing 5 writes 5 << 2 = 0x14 merged with the other bits
// 0x03, giving 0x17. A nonzero PGA shows OneGain0off and hides OneGain1on.
TEST_F(AdcForm, ListChoiceWritesTheIndexOrPutsTheListBack) {
  Place(AdcPGA, 0x22, 3, 2);
  SetImageByte(0x22, 0x03);
  Choose(Child<QComboBox>("TXPGAGN"), 5);
  EXPECT_EQ(written.back(), std::make_pair(uint16_t{0x22}, uint8_t{0x17}));
  EXPECT_EQ(Text("TXPGAGNS"), "x 32");
  EXPECT_TRUE(Child("OneGain0off")->isVisibleTo(form.get()));
  EXPECT_FALSE(Child("OneGain1on")->isVisibleTo(form.get()));

  // A one-bit LDO field: "11" is beyond it; the field keeps its value.
  Place(AdcLDO, 0x23, 1, 4);
  SetImageByte(0x23, 0x10);
  form->DataUpdate();
  written.clear();
  // Index 3 does not fit in one bit, so nothing is written, the image keeps 0x10, and the list
  // returns to the field's value 1.
  Choose(Child<QComboBox>("TXLDO"), 3);
  EXPECT_EQ(AdcLDO.Value, 1);
  EXPECT_EQ(Child<QComboBox>("TXLDO")->currentIndex(), 1);
  EXPECT_EQ(GetImageByte(0x23), 0x10);
  EXPECT_EQ(Text("LLDO"), "3.0V");
}

// INX is 2 bits at shift 1 of 0x24. Each click on the visible glyph steps the value by one,
// wrapping from 3 to 0. The writes carry value << 1, so the third write, for value 3, is 0x06.
TEST_F(AdcForm, InxGlyphStepsThroughThePositionsTheFieldHas) {
  const char* glyphs[] = {"INX00", "INX01", "INX10", "INX11"};
  // Returns the index of the one visible glyph, -1 if none is visible and 99 if more than one is,
  // so a doubled glyph fails the comparison.
  auto shown = [&] {
    int n = -1;
    for (int i = 0; i < 4; ++i)
      if (Child(glyphs[i])->isVisibleTo(form.get())) n = n == -1 ? i : 99;
    return n;
  };
  Place(AdcINX, 0x24, 2, 1);
  form->DataUpdate();
  std::vector<int> seen;
  for (int i = 0; i < 4; ++i) {
    Child<QAbstractButton>(glyphs[shown()])->click();
    seen.push_back(shown());
  }
  EXPECT_EQ(seen, (std::vector<int>{1, 2, 3, 0}));
  EXPECT_EQ(written.back().second, 0x00);
  EXPECT_EQ(written[2].second, 0x06);

  // One bit: INX00 and INX01 alternate.
  Place(AdcINX, 0x24, 1, 1);
  // With no refresh, the glyph shown is still INX00. With one bit the step wraps after 1, so the
  // clicks go 1, 0, 1 and the list follows the last value.
  seen.clear();
  for (int i = 0; i < 3; ++i) {
    Child<QAbstractButton>(glyphs[shown()])->click();
    seen.push_back(shown());
  }
  EXPECT_EQ(seen, (std::vector<int>{1, 0, 1}));
  EXPECT_EQ(Child<QComboBox>("TXINX")->currentIndex(), 1);
}

// Every field is in its reset state here, so no click or list choice writes anything. Every list
// snaps back to item 0, and image byte 0 keeps 0xFF.
TEST_F(AdcForm, FieldsOfWidthZeroAreNeverWritten) {
  SetImageByte(0, 0xFF);
  for (const char* b : {"ENLDO", "PREFOS", "PEXOSC", "Label8", "PENADC", "PSDOH", "PTemp", "PFRb",
                        "PENRB", "VERBUFFoff1", "PVINP2", "PVINP1", "INX00"})
    Child<QAbstractButton>(b)->click();
  for (const char* l : {"TXLDO", "TXINX", "COMOSR", "TXPGAGN", "TXADGN", "TXDCSET"}) {
    Choose(Child<QComboBox>(l), 1);
    EXPECT_EQ(Child<QComboBox>(l)->currentIndex(), 0) << l;
  }
  EXPECT_TRUE(written.empty());
  EXPECT_EQ(GetImageByte(0), 0xFF);
}

// Each field is 8 bits wide at 0x30, so the image byte is the raw value. The field keeps that
// value unchanged while the painter brings text and list into range. DCSET, PGA and ADGN go to
// their last item (200 becomes 15); LDO and OSR go to item 0 (6 shows "3.3V", 9 shows "10sps").
TEST_F(AdcForm, PainterTextsAndClamps) {
  // Wide fields put values beyond every table; the painters bring them back.
  struct Case {
    TRegField* Field;
    uint8_t Value;
    const char* Label;
    QString Text;
    const char* List;
    int Item;
  } cases[] = {
      {&AdcDCSET, 5, "TXDCSETS", "+4/8*VRE", "TXDCSET", 5},
      {&AdcDCSET, 8, "TXDCSETS", "0*VRE", "TXDCSET", 8},
      {&AdcDCSET, 13, "TXDCSETS", "-4/8*VRE", "TXDCSET", 13},
      {&AdcDCSET, 200, "TXDCSETS", "-7/8*VRE", "TXDCSET", 15},
      {&AdcLDO, 3, "LLDO", "2.4V", "TXLDO", 3},
      {&AdcLDO, 6, "LLDO", "3.3V", "TXLDO", 0},
      {&AdcOSR, 2, "TXOSR", "ADC_CK = 640sps", "COMOSR", 2},
      {&AdcOSR, 9, "TXOSR", "ADC_CK = 10sps", "COMOSR", 0},
      {&AdcPGA, 0, "TXPGAGNS", "x 1", "TXPGAGN", 0},
      {&AdcPGA, 255, "TXPGAGNS", "x 128", "TXPGAGN", 7},
      {&AdcADGN, 2, "TXADGNS", "ADGN = 4", "TXADGN", 2},
      {&AdcADGN, 77, "TXADGNS", "ADGN = 8", "TXADGN", 3},
      {&AdcREFOS, 1, "TXREFOS", "1.5V", nullptr, 0},
      {&AdcREFOS, 0, "TXREFOS", "OFF", nullptr, 0},
      {&AdcINOSC, 0, "Label8", "External", nullptr, 0},
      {&AdcINOSC, 1, "Label8", "Internal", nullptr, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Text.toStdString());
    ResetAdcFields();
    Place(*c.Field, 0x30, 8, 0);
    SetImageByte(0x30, c.Value);
    form->DataUpdate();
    EXPECT_EQ(c.Field->Value, c.Value);
    // Label8 is a button, so its caption is read as button text rather than through Text.
    const QString shown = QString::fromLatin1(c.Label) == "Label8"
                              ? Child<QAbstractButton>("Label8")->text()
                              : Text(c.Label);
    EXPECT_EQ(shown, c.Text);
    if (c.List) {
      EXPECT_EQ(Child<QComboBox>(c.List)->currentIndex(), c.Item);
    }
  }
  // PGA 0 shows the two "on" OneGain glyphs.
  ResetAdcFields();
  // With every field reset, PGA reads 0 and both "on" OneGain glyphs show.
  form->DataUpdate();
  EXPECT_TRUE(Child("OneGain0on")->isVisibleTo(form.get()));
  EXPECT_TRUE(Child("OneGain1on")->isVisibleTo(form.get()));
  EXPECT_FALSE(Child("OneGain0off")->isVisibleTo(form.get()));
}

// ENRB is bit 0 of 0x31. Clicking VERBUFFon1 writes 0x01, after which each buffer glyph pair shows
// its other face and the PENRB panel turns On.
TEST_F(AdcForm, BufferGlyphsFollowEnrb) {
  Place(AdcENRB, 0x31, 1, 0);
  form->DataUpdate();
  EXPECT_TRUE(Child("VERBUFFon0")->isVisibleTo(form.get()));
  EXPECT_FALSE(Child("VERBUFFoff1")->isVisibleTo(form.get()));
  Child<QAbstractButton>("VERBUFFon1")->click();
  EXPECT_EQ(written.back().second, 0x01);
  EXPECT_FALSE(Child("VERBUFFon0")->isVisibleTo(form.get()));
  EXPECT_TRUE(Child("VERBUFFoff0")->isVisibleTo(form.get()));
  EXPECT_EQ(Child<TBlockPanel>("PENRB")->Look(), PanelLook::On);
}

// A new form shows hex output at bits index 7. That is 15 bits, since list items start at 8, with
// divisor 2^(16 - 7) = 512 published in AdcOutDivisor. Every widget starts enabled.
TEST_F(AdcForm, CreationState) {
  EXPECT_EQ(form->OutMode, OutHex);
  EXPECT_EQ(form->OutBitsIndex, 7);
  EXPECT_EQ(AdcOutDivisor, 512);
  EXPECT_EQ(Text("TXADC"), "ADC OFF");
  EXPECT_EQ(Child<TBlockPanel>("PENADC")->Look(), PanelLook::OffFace);
  EXPECT_EQ(Child<QComboBox>("TXADCObit")->currentText(), "15");
  EXPECT_EQ(Child<QComboBox>("TXADCOMD")->currentText(), "HEX");
  EXPECT_EQ(Text("LLDO"), "1.2V");
  EXPECT_TRUE(Child("INX00")->isVisibleTo(form.get()));
  for (QWidget* w : form->findChildren<QWidget*>()) EXPECT_TRUE(w->isEnabled());
}

// The result label: image bytes H M L, ADCOH defined or not, output bits, mode.
struct ResultCase {
  bool HighDefined;
  uint8_t H, M, L;
  int Bits;
  uint8_t Mode;
  const char* Shown;
};

class AdcResult : public AdcForm, public ::testing::WithParamInterface<ResultCase> {};

// The three image bytes form a signed 24-bit value, divided with truncation toward zero by 2^(24 -
// Bits). Hex shows the 32-bit two's complement without leading zeros. For example, 0xFFFFFF at 8
// bits is -1 / 65536 = 0, and 0xFF0000 at 16 bits is -65536 / 256 = -256. An undefined ADCOH
// counts as 0, so 0x80FFFF reads 65535.
TEST_P(AdcResult, FromTheImageBytes) {
  const ResultCase c = GetParam();
  AdcADCOH.Addr = 0x40;
  AdcADCOM.Addr = 0x41;
  AdcADCOL.Addr = 0x42;
  AdcADCOH.Defined = c.HighDefined;
  AdcADCOM.Defined = AdcADCOL.Defined = 1;
  SetImageByte(0x40, c.H);
  SetImageByte(0x41, c.M);
  SetImageByte(0x42, c.L);
  // Cached values from an older conversion must not leak into either sign.
  AdcADCOH.Value = 0x12;
  AdcADCOM.Value = 0x34;
  AdcADCOL.Value = 0x56;
  // List items start at 8 bits, so item Bits - 8 selects the width.
  Choose(Child<QComboBox>("TXADCObit"), c.Bits - 8);
  Choose(Child<QComboBox>("TXADCOMD"), c.Mode);
  EXPECT_EQ(Text("TXADC"), c.Shown);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AdcResult,
    ::testing::Values(ResultCase{true, 0x80, 0x00, 0x00, 24, OutHex, "FF800000"},
                      ResultCase{true, 0x80, 0x00, 0x00, 24, OutDec, "-8388608"},
                      ResultCase{true, 0x00, 0x00, 0x00, 24, OutHex, "0"},
                      ResultCase{true, 0x00, 0x00, 0x00, 24, OutDec, "0"},
                      ResultCase{true, 0x12, 0xAB, 0xCD, 24, OutHex, "12ABCD"},
                      ResultCase{true, 0x7F, 0xFF, 0xFF, 8, OutHex, "7F"},
                      ResultCase{true, 0x7F, 0xFF, 0xFF, 8, OutDec, "127"},
                      ResultCase{true, 0xFF, 0xFF, 0xFF, 8, OutDec, "0"},
                      ResultCase{true, 0xFF, 0x00, 0x00, 16, OutDec, "-256"},
                      ResultCase{false, 0x80, 0xFF, 0xFF, 24, OutHex, "FFFF"},
                      ResultCase{false, 0x80, 0xFF, 0xFF, 24, OutDec, "65535"},
                      ResultCase{true, 0xFF, 0xFF, 0xF0, 24, OutDec, "-16"}));

// Index 0 gives 65536, 7 gives 512 and 16 gives 1, matching 2^(16 - index); indexes 17 and -1 give
// no divisor.
TEST(AdcOutput, DivisorPerOutputBitsIndex) {
  EXPECT_EQ(OutDivisorForIndex(0), 65536);
  EXPECT_EQ(OutDivisorForIndex(7), 512);
  EXPECT_EQ(OutDivisorForIndex(16), 1);
  EXPECT_FALSE(OutDivisorForIndex(17));
  EXPECT_FALSE(OutDivisorForIndex(-1));
  EXPECT_FALSE(FormatAdcResult(5, 1, 2));  // another mode leaves the label
}

using Calls = std::vector<std::string>;

// Adds a virtual clock so timed waits pass without real sleeping.
class AdcReads : public AdcForm {
 protected:
  VirtualClock clock;
};

// The conversion channel is 4 when CH is 1 and 2 when it is 0, and SDOH is passed along. A nonzero
// Ready skips the conversion; an Answer of 0xFE is still read but the call returns false. Every
// path ends with close.
TEST_F(AdcReads, SingleConversion) {
  AdcCH.Value = 1;
  AdcSDOH.Value = 1;
  EXPECT_TRUE(AdcReadOnce(bridge));
  EXPECT_EQ(bridge.Calls, (Calls{"open", "ready", "read 4,1", "close"}));

  bridge.Calls.clear();
  bridge.Ready = 1;
  AdcCH.Value = 0;
  EXPECT_FALSE(AdcReadOnce(bridge));
  EXPECT_EQ(bridge.Calls, (Calls{"open", "ready", "close"}));

  bridge.Calls.clear();
  bridge.Ready = 0;
  bridge.Answer = 0xFE;
  EXPECT_FALSE(AdcReadOnce(bridge));
  EXPECT_EQ(bridge.Calls, (Calls{"open", "ready", "read 2,1", "close"}));
}

// Starting continuous reading sends one open. Each single or temperature read then sends its own
// open and close around its conversion, and reading stays on. Stopping sends only a close.
TEST_F(AdcReads, SingleReadDuringContinuousReadingSendsOnlyItsOwnOpenAndClose) {
  EXPECT_EQ(AdcToggleContinuous(bridge), "Reading");
  EXPECT_TRUE(AdcReading);
  EXPECT_TRUE(AdcReadOnce(bridge));
  EXPECT_TRUE(AdcReadTemperature(bridge));
  EXPECT_TRUE(AdcReading);
  EXPECT_EQ(bridge.Calls,
            (Calls{"open", "open", "ready", "read 2,0", "close", "open", "ready", "read 6,0", "close"}));
  bridge.Calls.clear();
  EXPECT_EQ(AdcToggleContinuous(bridge), "STOP");
  EXPECT_FALSE(AdcReading);
  EXPECT_EQ(bridge.Calls, (Calls{"close"}));
}

// ScopedClock routes time to the virtual clock for this test. The temperature read sets TS, bit 6
// of 0x26, with the single write 0x40. It then waits at least 50 ms of virtual time and converts
// on channel 6.
TEST_F(AdcReads, TemperatureSwitchesTheSensorOnAndWaits) {
  ScopedClock scoped(clock);
  Place(AdcTS, 0x26, 1, 6);
  AdcSDOH.Value = 1;
  const int64_t t0 = clock.NowUs();
  EXPECT_TRUE(AdcReadTemperature(bridge));
  EXPECT_GE(clock.NowUs() - t0, 50'000);
  EXPECT_EQ(written, (std::vector<std::pair<uint16_t, uint8_t>>{{0x26, 0x40}}));
  EXPECT_EQ(AdcTS.Value, 1);
  EXPECT_EQ(bridge.Calls, (Calls{"open", "ready", "read 6,1", "close"}));
}

// Closing the window turns continuous reading off and sets the button back to "STOP"; showing it
// again does not restart reading.
TEST_F(AdcForm, ClosingStopsContinuousReadingWithoutABridgeCommand) {
  Child<QAbstractButton>("BRDADC")->click();
  EXPECT_TRUE(AdcReading);
  EXPECT_EQ(Child<QAbstractButton>("BRDADC")->text(), "Reading");
  form->show();
  form->close();
  EXPECT_FALSE(AdcReading);
  EXPECT_EQ(Child<QAbstractButton>("BRDADC")->text(), "STOP");
  form->show();
  EXPECT_FALSE(AdcReading);
}

// Against the simulated board: the frames of the three buttons, and continuous reading
// that keeps working after a single read.
class AdcFormOnBoard : public SimTest {
 protected:
  // Builds the form over the link of a TLu_UP attached over USB to a simulated driver board, and
  // routes the reading hook to the form. Output is set to 24 bits in decimal so the label shows
  // the raw signed value.
  void SetUp() override {
    SimTest::SetUp();
    ResetAdcFields();
    PhotoChecked = true;
    AdcReading = false;
    Hooks() = LinkHooks{};
    Hooks().ShowAdcReading = [this](const QString& Text) { form->ShowReading(Text); };
    lu = std::make_unique<TLu_UP>();
    // With the timer stopped, continuous readings happen only when a test calls Timer1Timer.
    lu->Timer1->stop();
    Lu_UP = lu.get();
    Board.Interface = LinkBridge;
    board = &bus.AddDriverBoard();
    uint8_t st = 0;
    ASSERT_TRUE(UsbConnect(Board.Usb, st));
    form = std::make_unique<TADCForm>(lu->Link());
    controls.emplace(form.get());
    Place(AdcADCOH, 0x60, 8, 0);
    Place(AdcADCOM, 0x61, 8, 0);
    Place(AdcADCOL, 0x62, 8, 0);
    // Item 16 is 24 bits, whose divisor is 1.
    Choose(controls->TXADCObit, 16);
    Choose(controls->TXADCOMD, OutDec);
    // Drops the connection frames so bus.Written holds only the frames the test causes.
    bus.ClearTranscript();
  }
  // The form is released before the TLu_UP whose link it was built on, and the global pointer is
  // cleared before that object goes.
  void TearDown() override {
    form.reset();
    Lu_UP = nullptr;
    lu.reset();
    Hooks() = LinkHooks{};
    ResetAdcFields();
    SimTest::TearDown();
  }
  std::unique_ptr<TLu_UP> lu;
  std::unique_ptr<TADCForm> form;
  std::optional<AdcFormControls> controls;
  SimBoard* board = nullptr;
};

using Bytes = std::vector<uint8_t>;
// The bridge open, close and wait-ready frames as the simulated bus records them.
const Bytes Open{0xC4, 0x05, 0x05}, Close{0xC4, 0x05, 0x00}, Ready{0xC4, 0x06, 0x00};

// One button, one conversion: the frames it sends and the value it shows.
struct OneReadCase {
  const char* Name;
  const char* Button;  // its component name
  // The firmware setter that fixes the conversion value from a mean and a sigma; the cases pass
  // sigma 0 and expect the mean shown unchanged.
  void (BridgeFirmware::*Set)(double Mean, double Sigma);
  double Value;
  uint8_t Channel, Width;
  const char* Shown;
};

class AdcFormOneRead : public AdcFormOnBoard, public ::testing::WithParamInterface<OneReadCase> {};

// One click sends open, wait-ready, a conversion frame carrying the case's channel and width
// bytes, then close. The decimal label then shows the firmware value.
TEST_P(AdcFormOneRead, SendsOpenReadyConversionClose) {
  const OneReadCase& c = GetParam();
  (board->Firmware.*c.Set)(c.Value, 0);
  ChildOf<QPushButton>(form.get(), c.Button)->click();
  EXPECT_EQ(bus.Written(), (std::vector<Bytes>{Open, Ready, {0xC4, 0x02, c.Channel, c.Width, 0x00, 0}, Close}));
  EXPECT_EQ(controls->TXADC->text(), c.Shown);
}

INSTANTIATE_TEST_SUITE_P(
    Buttons, AdcFormOneRead,
    ::testing::Values(
        OneReadCase{"AdcRead", "BADCRead", &BridgeFirmware::SetAdc, -1234, 2, 0x18, "-1234"},
        OneReadCase{"TempReadIsChannelSix", "BTempRead", &BridgeFirmware::SetTemperature, -16, 6, 0x10,
                    "-16"}),
    [](const auto& Info) { return std::string(Info.param.Name); });

// A single read during continuous reading adds only its own four frames after the continuous open.
// A timer tick afterwards still fills the label with 777, and the second click sends the close
// that leaves the firmware's ADC closed.
TEST_F(AdcFormOnBoard, ContinuousReadingGoesOnAfterASingleReadOfItsOwn) {
  board->Firmware.SetAdc(777, 0);
  controls->BRDADC->click();
  EXPECT_EQ(controls->BRDADC->text(), "Reading");
  controls->BADCRead->click();
  // The read's own open and close, nothing after them; continuous reading stays on.
  EXPECT_EQ(bus.Written(), (std::vector<Bytes>{Open, Open, Ready, {0xC4, 0x02, 0x02, 0x18, 0x00, 0}, Close}));
  EXPECT_EQ(controls->BRDADC->text(), "Reading");
  // Cleared so that any text afterwards can only come from the tick.
  controls->TXADC->clear();
  lu->Timer1Timer();
  EXPECT_EQ(controls->TXADC->text(), "777");
  controls->BRDADC->click();
  EXPECT_EQ(bus.Written().back(), Close);
  EXPECT_FALSE(board->Firmware.AdcOpen());
}

}  // namespace
