#include "workbench/TADCForm.h"

#include <QCloseEvent>
#include <algorithm>

#include "links/ChipModel.h"
#include "links/ChipTables.h"
#include "links/RegFields.h"
#include "workbench/BlockWidgets.h"

TADCForm* ADCForm = nullptr;

namespace {

const QSize diagramSize(663, 343);

QStringList OutBitItems() {
  QStringList items;
  for (int bits = 8; bits <= 24; ++bits) items << QString::number(bits);
  return items;
}

}  // namespace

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
  Panel1 = new TDiagramPanel(QStringLiteral("adc"), diagramSize, this);
  Panel1->setObjectName("Panel1");
  Panel1->setGeometry(3, 3, 681, 377);
  QWidget* p = Panel1;

  auto label = [p](const char* Name, const char* Text, int X, int Y, int W = 0, int H = 0) {
    QLabel* l = MakeLabel(QString::fromLatin1(Name), QString::fromLatin1(Text), QRect(X, Y, W, H), p);
    if (W == 0) l->adjustSize();
    return l;
  };
  Label7 = label("Label7", "LDO", 48, 24);
  Label1 = label("Label1", "INX", 88, 104);
  Label4 = label("Label4", "PGA", 192, 128);
  Label5 = label("Label5", "DCSET", 256, 104);
  Label6 = label("Label6", "ADGN", 304, 128);
  LLDO = label("LLDO", "1.2V", 152, 50, 25, 17);
  TXREFOS = label("TXREFOS", "1.2V", 275, 61, 27, 13);
  TXPGAGNS = label("TXPGAGNS", "", 232, 162, 25, 17);
  TXDCSETS = label("TXDCSETS", "", 328, 158, 65, 17);
  TXADGNS = label("TXADGNS", "", 318, 182, 80, 17);
  TXOSR = label("TXOSR", "", 472, 122, 129, 17);
  TXFRb = label("TXFRb", "", 328, 208, 73, 17);

  // The oscillator's label also toggles it.
  Label8 = new QPushButton(QStringLiteral("1.2V"), p);
  Label8->setObjectName("Label8");
  Label8->setAccessibleDescription("Label8");  // reads as the oscillator it shows
  Label8->setFlat(true);
  Label8->setGeometry(364, 61, 49, 13);
  Label8->setStyleSheet(QStringLiteral(
      "QPushButton{border:none;background:transparent;font-weight:bold;padding:0px;text-align:left;}"));

  TXLDO = MakeList("TXLDO", CodeItems(2), 48, 42, 48, p);
  TXINX = MakeList("TXINX", CodeItems(2), 112, 104, 48, p);
  TXPGAGN = MakeList("TXPGAGN", CodeItems(3), 216, 128, 48, p);
  TXDCSET = MakeList("TXDCSET", CodeItems(4), 304, 102, 65, p, 16);
  TXADGN = MakeList("TXADGN", CodeItems(2), 344, 122, 52, p);
  COMOSR = MakeList("COMOSR", CodeItems(2), 448, 98, 48, p);
  TXADCObit = MakeList("TXADCObit", OutBitItems(), 520, 232, 57, p, 16);
  TXADCOMD = MakeList("TXADCOMD", {"HEX", "DEC"}, 520, 272, 57, p);
  for (QComboBox* l : {TXLDO, TXINX}) SelectItem(l, -1);
  // A list is announced by the caption over it.
  Label7->setBuddy(TXLDO);
  Label1->setBuddy(TXINX);
  Label4->setBuddy(TXPGAGN);
  Label5->setBuddy(TXDCSET);
  Label6->setBuddy(TXADGN);

  auto panel = [p](const char* Name, const char* Caption, int X, int Y, int W, int H, bool Border) {
    auto* b = new TBlockPanel(QString::fromLatin1(Name), QString::fromLatin1(Caption), p, Border);
    b->setGeometry(X, Y, W, H);
    return b;
  };
  ENLDO = panel("ENLDO", "ENLDO", 112, 69, 45, 15, false);
  PREFOS = panel("PREFOS", "REFOS", 296, 45, 45, 15, false);
  PEXOSC = panel("PEXOSC", "INOSC", 464, 66, 45, 15, false);
  PSDOH = panel("PSDOH", "SDOH", 616, 32, 41, 17, true);
  PVINP1 = panel("PVINP1", "VINP1", 0, 152, 41, 17, true);
  PVINN1 = panel("PVINN1", "VINN1", 0, 176, 41, 17, true);
  PVINP2 = panel("PVINP2", "VINP2", 0, 195, 41, 17, true);
  PVINN2 = panel("PVINN2", "VINN2", 0, 215, 41, 17, true);
  PTemp = panel("PTemp", "Temperature", 48, 264, 89, 33, true);
  PENADC = panel("PENADC", "ENADC", 400, 120, 57, 17, false);
  PFRb = panel("PFRb", "FRb", 452, 243, 45, 15, false);
  PENRB = panel("PENRB", "ENRB", 452, 260, 53, 17, false);
  QFont small = PFRb->font();
  small.setPixelSize(9);
  PFRb->setFont(small);

  INX00 = new TGlyphButton("INX00", "inx00", QRect(122, 171, 25, 49), p);
  INX01 = new TGlyphButton("INX01", "inx01", QRect(122, 171, 25, 49), p);
  INX10 = new TGlyphButton("INX10", "inx10", QRect(122, 171, 25, 49), p);
  INX11 = new TGlyphButton("INX11", "inx11", QRect(122, 171, 25, 49), p);
  OneGain0on = MakeGlyph("OneGain0on", "switch_on", QRect(228, 113, 25, 15), p);
  OneGain0off = MakeGlyph("OneGain0off", "switch_off", QRect(228, 113, 25, 15), p);
  OneGain1on = MakeGlyph("OneGain1on", "switch_on", QRect(233, 244, 25, 15), p);
  OneGain1off = MakeGlyph("OneGain1off", "switch_off", QRect(233, 244, 25, 15), p);
  VERBUFFoff0 = new TGlyphButton("VERBUFFoff0", "buffer_off", QRect(355, 257, 9, 25), p);
  VERBUFFon0 = new TGlyphButton("VERBUFFon0", "buffer_on", QRect(355, 257, 9, 25), p);
  VERBUFFon1 = new TGlyphButton("VERBUFFon1", "buffer_on", QRect(367, 257, 9, 25), p);
  VERBUFFoff1 = new TGlyphButton("VERBUFFoff1", "buffer_off", QRect(367, 257, 9, 25), p);

  auto button = [p](const char* Name, const char* Caption, int X, int Y) {
    auto* b = new QPushButton(QString::fromLatin1(Caption), p);
    b->setObjectName(QString::fromLatin1(Name));
    b->setGeometry(X, Y, 75, 25);
    return b;
  };
  BRDADC = button("BRDADC", "STOP", 512, 144);
  BADCRead = button("BADCRead", "ADCRead", 432, 304);
  BTempRead = button("BTempRead", "TempRead", 432, 328);

  TXADC = MakeLabel("TXADC", QString(), QRect(520, 176, 161, 33), p);
  QFont big = TXADC->font();
  big.setPixelSize(24);
  TXADC->setFont(big);
  TXADC->setAutoFillBackground(true);
  TXADC->setBackgroundRole(QPalette::Highlight);
  TXADC->setForegroundRole(QPalette::HighlightedText);
  Label2 = MakeLabel("Label2", QStringLiteral("ADC outp bits"), QRect(512, 216, 0, 0), p, false);
  Label3 = MakeLabel("Label3", QStringLiteral("ADC out mode"), QRect(512, 256, 0, 0), p, false);
  Label2->adjustSize();
  Label3->adjustSize();
  Label2->setBuddy(TXADCObit);
  Label3->setBuddy(TXADCOMD);
  for (QLabel* l : {LLDO, TXREFOS, TXPGAGNS, TXDCSETS, TXADGNS, TXOSR, TXFRb, TXADC}) MarkValueLabel(l);

  // Handlers hang on user signals only: a selection the program sets runs none of them.
  auto on = [this](QAbstractButton* B, auto Handler) {
    connect(B, &QAbstractButton::clicked, this, [this, Handler] { RunHandler(this, Handler); });
  };
  on(ENLDO, [this] { ENPanel(AdcENLDO); });
  on(PREFOS, [this] { ENPanel(AdcREFOS); });
  on(PEXOSC, [this] { ENPanel(AdcINOSC); });
  on(Label8, [this] { ENPanel(AdcINOSC); });
  on(PENADC, [this] { ENPanel(AdcADCEN); });
  on(PSDOH, [this] { ENPanel(AdcSDOH); });
  on(PTemp, [this] { ENPanel(AdcTS); });
  on(PFRb, [this] { ENPanel(AdcFRB); });
  on(PENRB, [this] { ENPanel(AdcENRB); });
  for (QAbstractButton* b : {VERBUFFon0, VERBUFFoff0, VERBUFFon1, VERBUFFoff1})
    on(b, [this] { VERBUFFClick(); });
  for (QAbstractButton* b : {INX00, INX01, INX10, INX11}) on(b, [this] { INX11Click(); });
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

  auto onList = [this](QComboBox* L, auto Handler) {
    connect(L, &QComboBox::activated, this, [this, Handler] { RunHandler(this, Handler); });
  };
  onList(TXINX, [this] { ListChange(AdcINX, TXINX); });
  onList(TXLDO, [this] { ListChange(AdcLDO, TXLDO); });
  onList(COMOSR, [this] { ListChange(AdcOSR, COMOSR); });
  onList(TXPGAGN, [this] { ListChange(AdcPGA, TXPGAGN); });
  onList(TXADGN, [this] { ListChange(AdcADGN, TXADGN); });
  onList(TXDCSET, [this] { ListChange(AdcDCSET, TXDCSET); });
  onList(TXADCObit, [this] { TXADCObitChange(); });
  onList(TXADCOMD, [this] { TXADCOMDChange(); });
}

void TADCForm::FormCreate() {
  INXButtons = {INX00, INX01, INX10, INX11};
  for (TGlyphButton* b : INXButtons) b->hide();
  for (TRegField* f : {&AdcINX, &AdcPGA, &AdcADGN, &AdcDCSET, &AdcOSR, &AdcADCEN, &AdcENRB})
    f->Value = 0;
  OutMode = OutHex;
  OutBitsIndex = 7;
  AdcOutDivisor = 512;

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
  ENADCSwitch(AdcADCEN.Value != 0);
  SelectItem(TXADCOMD, OutMode);
  SelectItem(TXADCObit, OutBitsIndex);
  AdcReading = false;
}

void TADCForm::INXSwitch(uint8_t Value) {
  const uint8_t shown = ClampInx(Value);
  for (size_t i = 0; i < INXButtons.size(); ++i) INXButtons[i]->setVisible(i == shown);
  SelectItem(TXINX, shown);
}

void TADCForm::VERBUFFSwitch(bool On) {
  VERBUFFoff0->setVisible(On);
  VERBUFFoff1->setVisible(On);
  VERBUFFon0->setVisible(!On);
  VERBUFFon1->setVisible(!On);
  PENRB->SetLook(LookOf(On, PanelLook::OffFace));
}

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

void TADCForm::ENADCSwitch(bool On) {
  if (On) {
    PENADC->SetLook(PanelLook::On);
    return;
  }
  SetLabelText(TXADC, QStringLiteral("ADC OFF"));
  PENADC->SetLook(PanelLook::OffFace);
}

void TADCForm::Paint(const AdcView& V) {
  ENLDO->SetLook(V.ENLDO);
  PTemp->SetLook(V.PTemp);
  PREFOS->SetLook(V.PREFOS);
  SetLabelText(TXREFOS, V.TXREFOS);
  PEXOSC->SetLook(V.PEXOSC);
  Label8->setText(V.Label8);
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

void TADCForm::DataUpdate() { Paint(AdcRefresh(OutMode, AdcOutDivisor)); }

void TADCForm::ApplyChipModel() {
  // A load only ever enables; every control starts enabled.
  for (const QString& name : Chip.Enabled)
    if (QWidget* w = Panel1->findChild<QWidget*>(name)) w->setEnabled(true);
}

void TADCForm::ShowReading(const QString& Text) { SetLabelText(TXADC, Text); }

void TADCForm::ENPanel(TRegField& Field) {
  AdcToggle(Field);
  DataUpdate();
}

void TADCForm::ListChange(TRegField& Field, QComboBox* List) {
  const uint8_t value = AdcListChoice(Field, List->currentIndex());
  SelectItem(List, value);
  DataUpdate();
}

void TADCForm::INX11Click() {
  INXSwitch(AdcInxStep());
  DataUpdate();
}

void TADCForm::VERBUFFClick() {
  AdcToggle(AdcENRB);
  VERBUFFSwitch(AdcENRB.Value == 1);
  DataUpdate();
}

void TADCForm::TXADCObitChange() {
  OutBitsIndex = static_cast<uint8_t>(TXADCObit->currentIndex());
  if (const auto divisor = OutDivisorForIndex(TXADCObit->currentIndex())) AdcOutDivisor = *divisor;
}

void TADCForm::TXADCOMDChange() {
  OutMode = static_cast<uint8_t>(TXADCOMD->currentIndex());
  DataUpdate();
}

void TADCForm::BRDADCClick() { BRDADC->setText(AdcToggleContinuous(link_)); }

void TADCForm::BADCReadClick() {
  if (AdcReadOnce(link_)) DataUpdate();
}

void TADCForm::BTempReadClick() {
  if (AdcReadTemperature(link_)) DataUpdate();
}

void TADCForm::FormClose() {
  AdcStopContinuous();
  BRDADC->setText(QStringLiteral("STOP"));
  hide();
}

void TADCForm::ContinuousReadingEnded() { BRDADC->setText(QStringLiteral("STOP")); }

void TADCForm::closeEvent(QCloseEvent* Event) {
  AdcStopContinuous();
  BRDADC->setText(QStringLiteral("STOP"));
  Event->accept();
}
