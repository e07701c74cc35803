/*
 * The ADC block window. BuildControls places the controls on the diagram panel and connects user
 * signals to handlers, and FormCreate sets the start values and paints from them. Each handler
 * changes register state through the Adc functions; DataUpdate then asks AdcRefresh for an AdcView
 * and Paint pushes that view onto the controls. Several glyphs share one rectangle, and the
 * painters show exactly one of them by visibility. Closing the window, FormClose and
 * ContinuousReadingEnded all stop continuous reading and set BRDADC's caption back to "STOP".
 */
#include "workbench/TADCForm.h"

#include <QCloseEvent>
#include <algorithm>
#include <iterator>
#include <utility>

#include "links/ChipModel.h"
#include "links/ChipTables.h"
#include "links/RegFields.h"
#include "workbench/BlockWidgets.h"

// Starts null, and nothing in this file sets it.
TADCForm* ADCForm = nullptr;

namespace {

const QSize diagramSize(663, 343);

// Seventeen items, "8" to "24", so index i stands for i + 8 bits. For example, the start index 7
// means 15 bits.
QStringList OutBitItems() {
  QStringList items;
  for (int bits = 8; bits <= 24; ++bits) items << QString::number(bits);
  return items;
}

// The oscillator's label also toggles it; it reads as the oscillator it shows.
QPushButton* NewOscillatorLabel(QWidget* Parent, const QString& Name, const QString& Caption, const Place& Where) {
  auto* b = new TCaptionButton(Name, Caption, Parent);
  b->setAccessibleDescription(QStringLiteral("Oscillator"));
  Where.Put(b);
  return b;
}

// The conversion read, large, white on the highlight colour.
QLabel* NewReading(QWidget* Parent, const QString& Name, const QString& Text, const Place& Where) {
  // The label is created first without placement, and Where.Put runs only after the font change,
  // so placing it sees the 24-pixel font.
  QLabel* l = NewBlockValue(Parent, Name, Text, Place());
  QFont big = l->font();
  big.setPixelSize(24);
  l->setFont(big);
  l->setAutoFillBackground(true);
  l->setBackgroundRole(QPalette::Highlight);
  l->setForegroundRole(QPalette::HighlightedText);
  Where.Put(l);
  return l;
}

}  // namespace

// The object name "ADCForm" is the key under which TRestoreWin stores this window's geometry.
// BuildControls must run before FormCreate, because FormCreate paints the controls it makes.
TADCForm::TADCForm(BoardLink& Link, QWidget* Parent) : QWidget(Parent), link_(Link) {
  setObjectName("ADCForm");
  setWindowTitle(QStringLiteral("ADC"));
  setWindowFlags(windowFlags() | Qt::WindowSystemMenuHint | Qt::WindowMaximizeButtonHint);
  resize(687, 391);
  SetBlockFont(this);
  BuildControls();
  FormCreate();
}

void TADCForm::BuildControls() {
  // Every control below is a child of Panel1, and the object names given here are the ones
  // ApplyChipModel looks up with findChild. The four INX glyphs share one rectangle, and so does
  // each pair of OneGain and VERBUFF glyphs.
  Panel1 = NewDiagramPanel(this, QStringLiteral("adc"), diagramSize, {3, 3, 681, 377});

  // Rectangles on the diagram; a zero width fits the caption.
  MakeControls(Panel1, {
      {Label7, "Label7", "LDO", {48, 24, 0, 0}, NewBlockLabel},
      {Label1, "Label1", "INX", {88, 104, 0, 0}, NewBlockLabel},
      {Label4, "Label4", "PGA", {192, 128, 0, 0}, NewBlockLabel},
      {Label5, "Label5", "DCSET", {256, 104, 0, 0}, NewBlockLabel},
      {Label6, "Label6", "ADGN", {304, 128, 0, 0}, NewBlockLabel},
      {LLDO, "LLDO", "1.2V", {152, 50, 25, 17}, NewBlockValue},
      {TXREFOS, "TXREFOS", "1.2V", {275, 61, 27, 13}, NewBlockValue},
      {TXPGAGNS, "TXPGAGNS", "", {232, 162, 25, 17}, NewBlockValue},
      {TXDCSETS, "TXDCSETS", "", {328, 158, 65, 17}, NewBlockValue},
      {TXADGNS, "TXADGNS", "", {318, 182, 80, 17}, NewBlockValue},
      {TXOSR, "TXOSR", "", {472, 122, 129, 17}, NewBlockValue},
      {TXFRb, "TXFRb", "", {328, 208, 73, 17}, NewBlockValue},
      {Label8, "Label8", "1.2V", {364, 61, 49, 13}, NewOscillatorLabel},

      {TXLDO, "TXLDO", "", {48, 42, 48, 21}, BlockList(CodeItems(2))},
      {TXINX, "TXINX", "", {112, 104, 48, 21}, BlockList(CodeItems(2))},
      {TXPGAGN, "TXPGAGN", "", {216, 128, 48, 21}, BlockList(CodeItems(3))},
      {TXDCSET, "TXDCSET", "", {304, 102, 65, 21}, BlockList(CodeItems(4), 16)},
      {TXADGN, "TXADGN", "", {344, 122, 52, 21}, BlockList(CodeItems(2))},
      {COMOSR, "COMOSR", "OSR", {448, 98, 48, 21}, BlockList(CodeItems(2))},
      {TXADCObit, "TXADCObit", "", {520, 232, 57, 21}, BlockList(OutBitItems(), 16)},
      {TXADCOMD, "TXADCOMD", "", {520, 272, 57, 21}, BlockList({"HEX", "DEC"})},

      {ENLDO, "ENLDO", "ENLDO", {112, 69, 45, 15}, NewFlatPanel},
      {PREFOS, "PREFOS", "REFOS", {296, 45, 45, 15}, NewFlatPanel},
      {PEXOSC, "PEXOSC", "INOSC", {464, 66, 45, 15}, NewFlatPanel},
      {PSDOH, "PSDOH", "SDOH", {616, 32, 41, 17}},
      {PVINP1, "PVINP1", "VINP1", {0, 152, 41, 17}},
      {PVINN1, "PVINN1", "VINN1", {0, 176, 41, 17}},
      {PVINP2, "PVINP2", "VINP2", {0, 195, 41, 17}},
      {PVINN2, "PVINN2", "VINN2", {0, 215, 41, 17}},
      {PTemp, "PTemp", "Temperature", {48, 264, 89, 33}},
      {PENADC, "PENADC", "ENADC", {400, 120, 57, 17}, NewFlatPanel},
      {PFRb, "PFRb", "FRb", {452, 243, 45, 15}, NewFlatPanel},
      {PENRB, "PENRB", "ENRB", {452, 260, 53, 17}, NewFlatPanel},

      {INX00, "INX00", "inx00", {122, 171, 25, 49}, NewGlyphButton},
      {INX01, "INX01", "inx01", {122, 171, 25, 49}, NewGlyphButton},
      {INX10, "INX10", "inx10", {122, 171, 25, 49}, NewGlyphButton},
      {INX11, "INX11", "inx11", {122, 171, 25, 49}, NewGlyphButton},
      {OneGain0on, "OneGain0on", "switch_on", {228, 113, 25, 15}, NewGlyph},
      {OneGain0off, "OneGain0off", "switch_off", {228, 113, 25, 15}, NewGlyph},
      {OneGain1on, "OneGain1on", "switch_on", {233, 244, 25, 15}, NewGlyph},
      {OneGain1off, "OneGain1off", "switch_off", {233, 244, 25, 15}, NewGlyph},
      {VERBUFFoff0, "VERBUFFoff0", "buffer_off", {355, 257, 9, 25}, NewGlyphButton},
      {VERBUFFon0, "VERBUFFon0", "buffer_on", {355, 257, 9, 25}, NewGlyphButton},
      {VERBUFFon1, "VERBUFFon1", "buffer_on", {367, 257, 9, 25}, NewGlyphButton},
      {VERBUFFoff1, "VERBUFFoff1", "buffer_off", {367, 257, 9, 25}, NewGlyphButton},

      {BRDADC, "BRDADC", "STOP", {512, 144, 75, 25}},
      {BADCRead, "BADCRead", "ADCRead", {432, 304, 75, 25}},
      {BTempRead, "BTempRead", "TempRead", {432, 328, 75, 25}},
      {TXADC, "TXADC", "", {520, 176, 161, 33}, NewReading},
      {Label2, "Label2", "ADC outp bits", {512, 216, 0, 0}},
      {Label3, "Label3", "ADC out mode", {512, 256, 0, 0}},
  });
  // Only PFRb's caption is set to 9-pixel type. This has to follow MakeControls, which creates
  // PFRb.
  QFont small = PFRb->font();
  small.setPixelSize(9);
  PFRb->setFont(small);
  // A list reads as the caption over it.
  const std::pair<QLabel*, QComboBox*> captions[] = {{Label7, TXLDO},  {Label1, TXINX},     {Label4, TXPGAGN},
                                                     {Label5, TXDCSET}, {Label6, TXADGN},    {Label2, TXADCObit},
                                                     {Label3, TXADCOMD}};
  for (auto [caption, list] : captions) TieCaption(caption, list);
  // What a value or a glyph stands for, where the diagram alone says it.
  const std::pair<QWidget*, const char*> said[] = {
      {LLDO, "LDO voltage"}, {TXREFOS, "Reference voltage"}, {TXPGAGNS, "PGA gain"},
      {TXDCSETS, "DC offset"}, {TXADC, "Conversion result"}};
  for (auto [value, what] : said) value->setAccessibleDescription(QString::fromLatin1(what));
  const std::pair<QWidget*, const char*> glyphs[] = {
      {INX00, "INX 00"}, {INX01, "INX 01"}, {INX10, "INX 10"}, {INX11, "INX 11"},
      {VERBUFFon0, "Reference buffer 1 on"}, {VERBUFFoff0, "Reference buffer 1 off"},
      {VERBUFFon1, "Reference buffer 2 on"}, {VERBUFFoff1, "Reference buffer 2 off"},
      {OneGain0on, "One gain switch 1 on"}, {OneGain0off, "One gain switch 1 off"},
      {OneGain1on, "One gain switch 2 on"}, {OneGain1off, "One gain switch 2 off"}};
  for (auto [glyph, name] : glyphs) glyph->setAccessibleName(QString::fromLatin1(name));

  // Tab reads the diagram as a person does, left to right along its rows: the supply and
  // clock blocks across the top, the signal path from the inputs to the output, the
  // temperature sensor, reference buffers and modulator switches below it, the read buttons
  // at the bottom.
  QWidget* const order[] = {TXLDO,       ENLDO,      PREFOS,     Label8,      PEXOSC, PSDOH,  PVINP1,   PVINN1,
                            PVINP2,      PVINN2,     TXINX,      INX00,       INX01,  INX10,  INX11,    TXPGAGN,
                            TXDCSET,     TXADGN,     PENADC,     COMOSR,      BRDADC, PTemp,  VERBUFFoff0,
                            VERBUFFon0,  VERBUFFon1, VERBUFFoff1, PFRb,       PENRB,  TXADCObit, TXADCOMD,
                            BADCRead,    BTempRead};
  // Each call places order[i] right after order[i - 1]: 32 widgets give 31 calls. Qt's Tab skips
  // INX glyphs while they are hidden, so it reaches only the one on show.
  for (size_t i = 1; i < std::size(order); ++i)
    QWidget::setTabOrder(order[i - 1], order[i]);

  // Handlers hang on user signals only: a selection the program sets runs none of them.
  auto on = [this](QAbstractButton* B, auto Handler) {
    connect(B, &QAbstractButton::clicked, this, [this, Handler] { RunHandler(this, Handler); });
  };
  const std::pair<QAbstractButton*, TRegField*> toggles[] = {
      {ENLDO, &AdcENLDO}, {PREFOS, &AdcREFOS}, {PEXOSC, &AdcINOSC}, {Label8, &AdcINOSC}, {PENADC, &AdcADCEN},
      {PSDOH, &AdcSDOH},  {PTemp, &AdcTS},     {PFRb, &AdcFRB},     {PENRB, &AdcENRB}};
  // The field pointer is captured by value, so each lambda acts on its own register field.
  for (auto [panel, field] : toggles) on(panel, [this, field] { ENPanel(*field); });
  // All four buffer glyphs toggle the same AdcENRB, whichever pair is on show.
  for (QAbstractButton* b : {VERBUFFon0, VERBUFFoff0, VERBUFFon1, VERBUFFoff1})
    on(b, [this] { VERBUFFClick(); });
  // Only one INX glyph is visible at a time. Clicking it moves INX to the value AdcInxStep
  // returns.
  for (QAbstractButton* b : {INX00, INX01, INX10, INX11}) on(b, [this] { INX11Click(); });
  // Both pins of an input pair select the same channel: 0 for VINP1/VINN1 and 1 for VINP2/VINN2.
  auto pair = [this](uint8_t Ch) {
    AdcSelectPair(Ch);
    DataUpdate();
  };
  on(PVINP1, [pair] { pair(0); });
  on(PVINN1, [pair] { pair(0); });
  on(PVINP2, [pair] { pair(1); });
  on(PVINN2, [pair] { pair(1); });
  on(BRDADC, [this] { BRDADCClick(); });
  on(BADCRead, [this] { BADCReadClick(); });
  on(BTempRead, [this] { BTempReadClick(); });

  // QComboBox::activated fires only on a user's choice, not on setCurrentIndex, so SelectItem
  // inside Paint does not run these handlers again.
  auto onList = [this](QComboBox* L, auto Handler) {
    connect(L, &QComboBox::activated, this, [this, Handler] { RunHandler(this, Handler); });
  };
  const std::pair<QComboBox*, TRegField*> fields[] = {{TXINX, &AdcINX},   {TXLDO, &AdcLDO},  {COMOSR, &AdcOSR},
                                                      {TXPGAGN, &AdcPGA}, {TXADGN, &AdcADGN}, {TXDCSET, &AdcDCSET}};
  // AdcListChoice maps the picked index to the value it stores. ListChange then selects that
  // value, so the list shows what was actually stored.
  for (auto [list, field] : fields) onList(list, [this, list, field] { ListChange(*field, list); });
  // This handler does not repaint; the new divisor is used by the next DataUpdate.
  onList(TXADCObit, [this] { TXADCObitChange(); });
  onList(TXADCOMD, [this] { TXADCOMDChange(); });
}

// All four INX glyphs are hidden first so that INXSwitch leaves exactly one showing. Seven fields
// are zeroed before the view is derived from them. AdcOutDivisor is set directly here; later bit
// choices replace it through OutDivisorForIndex.
void TADCForm::FormCreate() {
  INXButtons = {INX00, INX01, INX10, INX11};
  for (TGlyphButton* b : INXButtons) b->hide();
  for (TRegField* f : {&AdcINX, &AdcPGA, &AdcADGN, &AdcDCSET, &AdcOSR, &AdcADCEN, &AdcENRB})
    f->Value = 0;
  OutMode = OutHex;
  OutBitsIndex = 7;
  AdcOutDivisor = 512;

  // Only part of the diagram is painted here, not the full Paint. Controls such as LDO, REFOS and
  // the pair panels keep the look they had when built. AdcENRB is now 0, so VERBUFFSwitch gets
  // false.
  const AdcView v = AdcViewOf(OutMode, AdcOutDivisor);
  INXSwitch(v.Inx);
  VERBUFFSwitch(AdcENRB.Value == 1);
  PGAGNSwitch(v.Pga);
  SetLabelText(TXADGNS, v.TXADGNS);
  SelectItem(TXADGN, v.Adgn);
  SetLabelText(TXDCSETS, v.TXDCSETS);
  SelectItem(TXDCSET, v.Dcset);
  SetLabelText(TXOSR, v.TXOSR);
  SelectItem(COMOSR, v.Osr);
  PFRb->SetLook(v.PFRb);
  SetLabelText(TXFRb, v.TXFRb);
  // AdcADCEN is 0 here, so this writes "ADC OFF" into the reading.
  ENADCSwitch(AdcADCEN.Value != 0);
  SelectItem(TXADCOMD, OutMode);
  SelectItem(TXADCObit, OutBitsIndex);
  AdcReading = false;
}

// ClampInx keeps even a bad value on a valid index, so exactly one glyph shows. For example, 2
// shows INX10 and selects list item 2.
void TADCForm::INXSwitch(uint8_t Value) {
  const uint8_t shown = ClampInx(Value);
  for (size_t i = 0; i < INXButtons.size(); ++i) INXButtons[i]->setVisible(i == shown);
  SelectItem(TXINX, shown);
}

// A true value shows the two buffer_off glyphs and hides the buffer_on pair. FormCreate and
// VERBUFFClick pass AdcENRB.Value == 1; Paint passes V.VerbuffOffShown.
void TADCForm::VERBUFFSwitch(bool On) {
  VERBUFFoff0->setVisible(On);
  VERBUFFoff1->setVisible(On);
  VERBUFFon0->setVisible(!On);
  VERBUFFon1->setVisible(!On);
  PENRB->SetLook(LookOf(On, PanelLook::OffFace));
}

// A PGA code of 0 shows both unity-gain switches closed; any other code shows them open. The list
// selection follows the clamped code, not the raw value.
void TADCForm::PGAGNSwitch(uint8_t Value) {
  const uint8_t pga = ClampPga(Value);
  SetLabelText(TXPGAGNS, PgaGainText(pga));
  const bool unity = pga == 0;
  OneGain0on->setVisible(unity);
  OneGain1on->setVisible(unity);
  OneGain0off->setVisible(!unity);
  OneGain1off->setVisible(!unity);
  SelectItem(TXPGAGN, pga);
}

// Enabling leaves the reading text as it is; only switching off overwrites it. Paint sets PENADC
// from the view and never calls this method.
void TADCForm::ENADCSwitch(bool On) {
  if (On) {
    PENADC->SetLook(PanelLook::On);
    return;
  }
  SetLabelText(TXADC, QStringLiteral("ADC OFF"));
  PENADC->SetLook(PanelLook::OffFace);
}

// INXSwitch and PGAGNSwitch also select their lists. The reading is written only when the view
// carries one, so otherwise the last reading stays on screen.
void TADCForm::Paint(const AdcView& V) {
  ENLDO->SetLook(V.ENLDO);
  PTemp->SetLook(V.PTemp);
  PREFOS->SetLook(V.PREFOS);
  SetLabelText(TXREFOS, V.TXREFOS);
  PEXOSC->SetLook(V.PEXOSC);
  Label8->setText(V.Label8);
  // The width is the caption's width plus 4 pixels, but never below the designed 49. For example,
  // a 60-pixel caption gives a width of 64; the height stays 13.
  Label8->resize(std::max(49, Label8->fontMetrics().horizontalAdvance(V.Label8) + 4), 13);
  PENADC->SetLook(V.PENADC);
  PSDOH->SetLook(V.PSDOH);
  PVINP1->SetLook(V.Pair1);
  PVINN1->SetLook(V.Pair1);
  PVINP2->SetLook(V.Pair2);
  PVINN2->SetLook(V.Pair2);
  SetLabelText(TXOSR, V.TXOSR);
  SelectItem(COMOSR, V.Osr);
  PFRb->SetLook(V.PFRb);
  SetLabelText(TXFRb, V.TXFRb);
  VERBUFFSwitch(V.VerbuffOffShown);
  INXSwitch(V.Inx);
  SetLabelText(LLDO, V.LLDO);
  SelectItem(TXLDO, V.Ldo);
  PGAGNSwitch(V.Pga);
  SetLabelText(TXADGNS, V.TXADGNS);
  SelectItem(TXADGN, V.Adgn);
  SetLabelText(TXDCSETS, V.TXDCSETS);
  SelectItem(TXDCSET, V.Dcset);
  if (V.TXADC) SetLabelText(TXADC, *V.TXADC);
}

// Every handler that changes register state ends here. TXADCObitChange and BRDADCClick do not.
void TADCForm::DataUpdate() { Paint(AdcRefresh(OutMode, AdcOutDivisor)); }

// Names are matched against the object names given in BuildControls. A name with no match under
// Panel1 is skipped.
void TADCForm::ApplyChipModel() {
  // A load only ever enables; every control starts enabled.
  for (const QString& name : Chip.Enabled)
    if (QWidget* w = Panel1->findChild<QWidget*>(name)) w->setEnabled(true);
}

// Writes the text as given, whether or not ADCEN is set.
void TADCForm::ShowReading(const QString& Text) { SetLabelText(TXADC, Text); }

void TADCForm::ENPanel(TRegField& Field) {
  AdcToggle(Field);
  DataUpdate();
}

// The list's current index is the user's pick. AdcListChoice decides the stored value, which is
// then selected back into the list.
void TADCForm::ListChange(TRegField& Field, QComboBox* List) {
  const uint8_t value = AdcListChoice(Field, List->currentIndex());
  SelectItem(List, value);
  DataUpdate();
}

// The glyph and list update at once, and then DataUpdate paints the rest from the register image.
void TADCForm::INX11Click() {
  INXSwitch(AdcInxStep());
  DataUpdate();
}

// The glyph pair is switched from the toggled value before the full repaint.
void TADCForm::VERBUFFClick() {
  AdcToggle(AdcENRB);
  VERBUFFSwitch(AdcENRB.Value == 1);
  DataUpdate();
}

// The divisor changes only when OutDivisorForIndex returns a value; otherwise the previous divisor
// stays in effect.
void TADCForm::TXADCObitChange() {
  OutBitsIndex = static_cast<uint8_t>(TXADCObit->currentIndex());
  if (const auto divisor = OutDivisorForIndex(TXADCObit->currentIndex())) AdcOutDivisor = *divisor;
}

// Only these two fields of R are written; the rest of R is left as it was.
void TADCForm::CollectSettings(SettingsRecord& R) const {
  R.OutMode = OutMode;
  R.OutBitsIndex = OutBitsIndex;
}

// SelectItem does not emit activated, so TXADCObitChange is called by hand to apply the divisor.
// No repaint runs at this point.
void TADCForm::ApplySettings(const SettingsRecord& R) {
  if (R.Groups < 4) return;  // lines 11 and 12
  OutMode = static_cast<uint8_t>(R.OutMode);
  OutBitsIndex = static_cast<uint8_t>(R.OutBitsIndex);
  SelectItem(TXADCOMD, OutMode);
  SelectItem(TXADCObit, OutBitsIndex);
  TXADCObitChange();
}

void TADCForm::TXADCOMDChange() {
  OutMode = static_cast<uint8_t>(TXADCOMD->currentIndex());
  DataUpdate();
}

// The button's new caption is whatever AdcToggleContinuous returns.
void TADCForm::BRDADCClick() { BRDADC->setText(AdcToggleContinuous(link_)); }

// The window repaints only when the read reports success.
void TADCForm::BADCReadClick() {
  if (AdcReadOnce(link_)) DataUpdate();
}

void TADCForm::BTempReadClick() {
  if (AdcReadTemperature(link_)) DataUpdate();
}

// Stops continuous reading the same way closeEvent does, then hides the window without a close
// event.
void TADCForm::FormClose() {
  AdcStopContinuous();
  BRDADC->setText(QStringLiteral("STOP"));
  hide();
}

void TADCForm::ContinuousReadingEnded() {
  AdcStopContinuous();
  BRDADC->setText(QStringLiteral("STOP"));
}

// The event is accepted after continuous reading stops, so the close goes ahead.
void TADCForm::closeEvent(QCloseEvent* Event) {
  AdcStopContinuous();
  BRDADC->setText(QStringLiteral("STOP"));
  Event->accept();
}
