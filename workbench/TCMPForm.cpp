#include "workbench/TCMPForm.h"

#include <QCloseEvent>
#include <functional>

#include "links/ChipModel.h"
#include "workbench/BlockWidgets.h"

TCMPForm* CMPForm = nullptr;

namespace {

// The reference voltages of the first reference's four positions.
const std::array<const char*, 4> cpvcsCaptions{"CPAT", "0.5xVDD", "0.25xVDD", "TEMP"};

template <size_t N>
void MakeBank(const QString& Key, int Bits, int LabelX, int LabelW, int Top, int Pitch,
              QWidget* P, std::array<QLabel*, N>& On, std::array<QLabel*, N>& Off,
              std::array<QLabel*, N>& Labels, const std::function<QString(int)>& LabelName,
              const std::function<QString(int)>& Caption) {
  for (int i = 0; i < static_cast<int>(N); ++i) {
    const QString code = PositionCode(i, Bits);
    const int row = Top + Pitch * i;
    Labels[i] = MakeLabel(LabelName(i), Caption(i), QRect(LabelX, row, LabelW, 15), P, false);
    Labels[i]->setAlignment(Qt::AlignCenter);
    const QRect glyph(LabelX + LabelW + 4, row, 25, 15);
    On[i] = MakeGlyph(Key + code + "on", "switch_on", glyph, P);
    Off[i] = MakeGlyph(Key + code + "off", "switch_off", glyph, P);
  }
}

TBlockIndicator* Indicator(const char* Name, const char* Caption, int X, int Y, int W, QWidget* P) {
  auto* panel = new TBlockIndicator(QString::fromLatin1(Name), QString::fromLatin1(Caption), P);
  panel->setGeometry(X, Y, W, 15);
  return panel;
}

}  // namespace

TCMPForm::TCMPForm(QWidget* Parent) : QWidget(Parent) {
  setObjectName("CMPForm");
  setWindowTitle(QStringLiteral("Comparator"));
  resize(634, 579);
  SetBlockFont(this);
  BuildControls();
  FormCreate();
}

void TCMPForm::BuildControls() {
  Panel1 = new TDiagramPanel(QStringLiteral("cmp"), QSize(614, 557), this);
  Panel1->setObjectName("Panel1");
  Panel1->setGeometry(3, 3, 628, 573);
  QWidget* p = Panel1;

  const auto code = [](int Bits) {
    return std::function<QString(int)>([Bits](int I) { return PositionCode(I, Bits); });
  };
  const auto numbered = [](const char* Prefix) {
    return std::function<QString(int)>(
        [Prefix](int I) { return QString::fromLatin1(Prefix) + QString::number(I); });
  };
  const auto coded = [](const char* Prefix, int Bits) {
    return std::function<QString(int)>(
        [Prefix, Bits](int I) { return QString::fromLatin1(Prefix) + PositionCode(I, Bits); });
  };
  MakeBank(QStringLiteral("CPIH"), 2, 8, 50, 28, 20, p, CPIHOn, CPIHOff, CPIHLabels,
           numbered("LCPIH"), code(2));
  MakeBank(QStringLiteral("CPIL"), 3, 8, 50, 150, 20, p, CPILOn, CPILOff, CPILLabels,
           numbered("LCPIL"), code(3));
  MakeBank(QStringLiteral("CPVCS"), 2, 8, 70, 370, 20, p, CPVCSOn, CPVCSOff, CPVCSLabels,
           coded("LCPVCS", 2), [](int I) { return QString::fromLatin1(cpvcsCaptions[I]); });
  MakeBank(QStringLiteral("CPVRS"), 4, 300, 80, 300, 15, p, CPVRSOn, CPVRSOff, CPVRSLabels,
           coded("LCPVRS", 4), [](int I) { return QStringLiteral("%1/16 REFO").arg(I + 1); });

  TXCPIH = MakeList("TXCPIH", CodeItems(2), 8, 110, 48, p);
  TXCPIL = MakeList("TXCPIL", CodeItems(3), 8, 312, 57, p);
  TXCPVCS = MakeList("TXCPVCS", CodeItems(2), 8, 452, 48, p);
  TXCPVRS = MakeList("TXCPVRS", CodeItems(4), 440, 300, 65, p, 16);
  TXVDDA = MakeList("TXVDDA", CodeItems(2), 520, 350, 48, p);

  PCIST = Indicator("PCIST", "CPIST", 100, 180, 45, p);
  CPISon = MakeGlyph("CPISon", "switch_on", QRect(110, 198, 25, 15), p);
  CPISoff = MakeGlyph("CPISoff", "switch_off", QRect(110, 198, 25, 15), p);
  PCPIX = Indicator("PCPIX", "CPIX", 182, 192, 45, p);
  CPIXup = MakeGlyph("CPIXup", "switch_up", QRect(190, 152, 25, 15), p);
  CPIXdown = MakeGlyph("CPIXdown", "switch_down", QRect(190, 152, 25, 15), p);
  CPIX1up = MakeGlyph("CPIX1up", "switch_up", QRect(190, 232, 25, 15), p);
  CPIX1down = MakeGlyph("CPIX1down", "switch_down", QRect(190, 232, 25, 15), p);
  PENCPA = Indicator("PENCPA", "ENCPA", 255, 95, 45, p);

  PCPOX = Indicator("PCPOX", "CPOX", 362, 178, 45, p);
  PCPOFR = Indicator("PCPOFR", "CPOFR", 425, 178, 48, p);
  CPOFRup = MakeGlyph("CPOFRup", "switch_up", QRect(435, 205, 25, 15), p);
  CPOFRdown = MakeGlyph("CPOFRdown", "switch_down", QRect(435, 205, 25, 15), p);
  PCPOEG = Indicator("PCPOEG", "CPOEG", 488, 178, 50, p);
  CPOraising = MakeGlyph("CPOraising", "edge_rise", QRect(500, 205, 25, 15), p);
  CPOfalling = MakeGlyph("CPOfalling", "edge_fall", QRect(500, 205, 25, 15), p);
  PCPOIF = Indicator("PCPOIF", "CPOIF", 550, 178, 50, p);

  PPMX = Indicator("PPMX", "PTMX", 362, 250, 60, p);
  PTCX = Indicator("PTCX", "TRISCX", 428, 250, 60, p);
  PDAX = Indicator("PDAX", "PTDAX", 494, 250, 60, p);
  LCMPONOFF = MakeLabel("LCMPONOFF", "OFF", QRect(562, 250, 40, 15), p);

  PCAPAT = Indicator("PCAPAT", "CAPAT", 120, 345, 45, p);
  PCS1 = Indicator("PCS1", "CS1", 125, 400, 40, p);
  CS1up = MakeGlyph("CS1up", "switch_up", QRect(130, 418, 25, 15), p);
  CS1down = MakeGlyph("CS1down", "switch_down", QRect(130, 418, 25, 15), p);

  PREFO = Indicator("PREFO", "ENREF", 370, 280, 50, p);
  PCS2 = Indicator("PCS2", "CS2", 440, 400, 40, p);
  CS2up = MakeGlyph("CS2up", "switch_up", QRect(445, 418, 25, 15), p);
  CS2down = MakeGlyph("CS2down", "switch_down", QRect(445, 418, 25, 15), p);

  PENVDDA = Indicator("PENVDDA", "ENVDDA", 520, 330, 57, p);
  TXVDDAS = MakeLabel("TXVDDAS", "", QRect(500, 375, 112, 15), p);
  TXVDDAS1 = MakeLabel("TXVDDAS1", "", QRect(170, 282, 98, 15), p);
  for (QLabel* l : {LCMPONOFF, TXVDDAS, TXVDDAS1}) MarkValueLabel(l);
}

void TCMPForm::FormCreate() {
  CmpClearValues();
  Paint(CmpViewOf(Lists()));
  SetLabelText(LCMPONOFF, QStringLiteral("OFF"));
}

CmpLists TCMPForm::Lists() const {
  CmpLists lists;
  for (int i = 0; i < TXCPIH->count(); ++i) lists.CPIH << TXCPIH->itemText(i);
  for (int i = 0; i < TXCPIL->count(); ++i) lists.CPIL << TXCPIL->itemText(i);
  lists.CPVCSCount = TXCPVCS->count();
  lists.CPVRSCount = TXCPVRS->count();
  return lists;
}

void TCMPForm::CPOXSwitch(TBlockIndicator* Panel, bool On) {
  Panel->SetLook(LookOf(On, PanelLook::OffFace));
}

void TCMPForm::Paint(const CmpView& V) {
  PaintPositions(CPIHOn, CPIHOff, CPIHLabels, V.CPIH);
  SelectItem(TXCPIH, V.TXCPIH);
  PaintPositions(CPILOn, CPILOff, CPILLabels, V.CPIL);
  SelectItem(TXCPIL, V.TXCPIL);
  PENCPA->SetLook(V.PENCPA);
  PCIST->SetLook(V.PCIST);
  CPISon->setVisible(V.CPISon);
  CPISoff->setVisible(!V.CPISon);
  PCPOEG->SetLook(V.PCPOEG);
  CPOfalling->setVisible(V.CPOfalling);
  CPOraising->setVisible(!V.CPOfalling);
  PCPOX->SetLook(V.PCPOX);
  PCPOFR->SetLook(V.PCPOFR);
  CPOFRdown->setVisible(V.CPOFRdown);
  CPOFRup->setVisible(!V.CPOFRdown);
  PCS1->SetLook(V.PCS1);
  CS1down->setVisible(V.CS1down);
  CS1up->setVisible(!V.CS1down);
  PCS2->SetLook(V.PCS2);
  CS2down->setVisible(V.CS2down);
  CS2up->setVisible(!V.CS2down);
  PCAPAT->SetLook(V.PCAPAT);
  PaintPositions(CPVCSOn, CPVCSOff, CPVCSLabels, V.CPVCS);
  SelectItem(TXCPVCS, V.TXCPVCS);
  PaintPositions(CPVRSOn, CPVRSOff, CPVRSLabels, V.CPVRS);
  SelectItem(TXCPVRS, V.TXCPVRS);
  PCPIX->SetLook(V.PCPIX);
  CPIXdown->setVisible(V.CPIXdown);
  CPIX1down->setVisible(V.CPIXdown);
  CPIXup->setVisible(!V.CPIXdown);
  CPIX1up->setVisible(!V.CPIXdown);
  PPMX->SetLook(V.PPMX);
  PTCX->SetLook(V.PTCX);
  PDAX->SetLook(V.PDAX);
  PCPOIF->SetLook(V.PCPOIF);
  PENVDDA->SetLook(V.PENVDDA);
  SetLabelText(TXVDDAS, V.TXVDDAS);
  SetLabelText(TXVDDAS1, V.TXVDDAS);
  SelectItem(TXVDDA, V.TXVDDA);
  PREFO->SetLook(V.PREFO);
  SetLabelText(LCMPONOFF, V.LCMPONOFF);
}

void TCMPForm::DataUpdate() { Paint(CmpRefresh(Lists())); }

void TCMPForm::ApplyChipModel() {
  for (const QString& name : Chip.Enabled)
    if (QWidget* w = Panel1->findChild<QWidget*>(name)) w->setEnabled(true);
  ApplySelector<4>(Chip.CPIH, CPIHOn, CPIHOff, CPIHLabels, nullptr, TXCPIH);
  ApplySelector<8>(Chip.CPIL, CPILOn, CPILOff, CPILLabels, nullptr, TXCPIL);
  if (!Chip.PpmxCaption.isEmpty()) PPMX->setText(Chip.PpmxCaption);
  if (!Chip.PtcxCaption.isEmpty()) PTCX->setText(Chip.PtcxCaption);
  if (!Chip.PdaxCaption.isEmpty()) PDAX->setText(Chip.PdaxCaption);
  if (Chip.DrawCpoifOff) CPOXSwitch(PCPOIF, false);
}

void TCMPForm::FormClose() { hide(); }

void TCMPForm::closeEvent(QCloseEvent* Event) { Event->accept(); }
