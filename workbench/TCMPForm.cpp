/*
 * The comparator block window. BuildControls makes four switch banks with MakeBank and the
 * remaining controls with MakeControls. Lists reads back the current selector lists, and CmpViewOf
 * or CmpRefresh turns them into a CmpView that Paint applies. The register state itself lives
 * behind the Cmp functions. ApplyChipModel enables controls, resets the CPIH and CPIL selectors
 * and replaces captions after a chip load, and later paints use the lists as they then stand.
 */
#include "workbench/TCMPForm.h"

#include <QCloseEvent>
#include <functional>

#include "links/ChipModel.h"
#include "workbench/BlockWidgets.h"

// Starts null, and nothing in this file sets it.
TCMPForm* CMPForm = nullptr;

namespace {

// The reference voltages of the first reference's four positions.
const std::array<const char*, 4> cpvcsCaptions{"CPAT", "0.5xVDD", "0.25xVDD", "TEMP"};

// Each position gets a centred label and two glyphs that share one rectangle 4 pixels to the
// label's right, named Key + code + "on" and "off". For example, CPIH position 3 has its label at
// y 28 + 20 * 3 = 88 and its glyphs at x 8 + 50 + 4 = 62.
template <size_t N>
void MakeBank(const QString& Key, int Bits, int LabelX, int LabelW, int Top, int Pitch,
              QWidget* P, std::array<QLabel*, N>& On, std::array<QLabel*, N>& Off,
              std::array<QLabel*, N>& Labels, const std::function<QString(int)>& LabelName,
              const std::function<QString(int)>& Caption) {
  for (int i = 0; i < static_cast<int>(N); ++i) {
    const QString code = PositionCode(i, Bits);
    const int row = Top + Pitch * i;
    Labels[i] = NewLabel(P, LabelName(i), Caption(i), {LabelX, row, LabelW, 15});
    Labels[i]->setAlignment(Qt::AlignCenter);
    const Place glyph(LabelX + LabelW + 4, row, 25, 15);
    On[i] = NewGlyph(P, Key + code + "on", "switch_on", glyph);
    Off[i] = NewGlyph(P, Key + code + "off", "switch_off", glyph);
  }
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
  Panel1 = NewDiagramPanel(this, QStringLiteral("cmp"), QSize(614, 557), {3, 3, 628, 573});
  QWidget* p = Panel1;

  // MakeBank takes std::function, so the three name builders wrap their lambdas. code gives the
  // position code alone, numbered gives the prefix plus the index, and coded gives the prefix plus
  // the position code.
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
  // The CPIH labels are named LCPIH0, LCPIH1 and so on, and each shows its position code as
  // caption.
  MakeBank(QStringLiteral("CPIH"), 2, 8, 50, 28, 20, p, CPIHOn, CPIHOff, CPIHLabels,
           numbered("LCPIH"), code(2));
  MakeBank(QStringLiteral("CPIL"), 3, 8, 50, 150, 20, p, CPILOn, CPILOff, CPILLabels,
           numbered("LCPIL"), code(3));
  // The CPVCS labels are named by position code, with captions taken from cpvcsCaptions.
  MakeBank(QStringLiteral("CPVCS"), 2, 8, 70, 370, 20, p, CPVCSOn, CPVCSOff, CPVCSLabels,
           coded("LCPVCS", 2), [](int I) { return QString::fromLatin1(cpvcsCaptions[I]); });
  // Captions count from 1: position 0 reads "1/16 REFO" and position 5 reads "6/16 REFO". Rows are
  // 15 pixels apart from y 300.
  MakeBank(QStringLiteral("CPVRS"), 4, 300, 80, 300, 15, p, CPVRSOn, CPVRSOff, CPVRSLabels,
           coded("LCPVRS", 4), [](int I) { return QStringLiteral("%1/16 REFO").arg(I + 1); });

  MakeControls(p, {
      {TXCPIH, "TXCPIH", "CPIH", {8, 110, 48, 21}, BlockList(CodeItems(2))},
      {TXCPIL, "TXCPIL", "CPIL", {8, 312, 57, 21}, BlockList(CodeItems(3))},
      {TXCPVCS, "TXCPVCS", "CPVCS", {8, 452, 48, 21}, BlockList(CodeItems(2))},
      {TXCPVRS, "TXCPVRS", "CPVRS", {440, 300, 65, 21}, BlockList(CodeItems(4), 16)},
      {TXVDDA, "TXVDDA", "VDDA", {520, 350, 48, 21}, BlockList(CodeItems(2))},

      {PCIST, "PCIST", "CPIST", {100, 180, 45, 15}},
      {CPISon, "CPISon", "switch_on", {110, 198, 25, 15}, NewGlyph},
      {CPISoff, "CPISoff", "switch_off", {110, 198, 25, 15}, NewGlyph},
      {PCPIX, "PCPIX", "CPIX", {182, 192, 45, 15}},
      {CPIXup, "CPIXup", "switch_up", {190, 152, 25, 15}, NewGlyph},
      {CPIXdown, "CPIXdown", "switch_down", {190, 152, 25, 15}, NewGlyph},
      {CPIX1up, "CPIX1up", "switch_up", {190, 232, 25, 15}, NewGlyph},
      {CPIX1down, "CPIX1down", "switch_down", {190, 232, 25, 15}, NewGlyph},
      {PENCPA, "PENCPA", "ENCPA", {255, 95, 45, 15}},

      {PCPOX, "PCPOX", "CPOX", {362, 178, 45, 15}},
      {PCPOFR, "PCPOFR", "CPOFR", {425, 178, 48, 15}},
      {CPOFRup, "CPOFRup", "switch_up", {435, 205, 25, 15}, NewGlyph},
      {CPOFRdown, "CPOFRdown", "switch_down", {435, 205, 25, 15}, NewGlyph},
      {PCPOEG, "PCPOEG", "CPOEG", {488, 178, 50, 15}},
      {CPOraising, "CPOraising", "edge_rise", {500, 205, 25, 15}, NewGlyph},
      {CPOfalling, "CPOfalling", "edge_fall", {500, 205, 25, 15}, NewGlyph},
      {PCPOIF, "PCPOIF", "CPOIF", {550, 178, 50, 15}},

      {PPMX, "PPMX", "PTMX", {362, 250, 60, 15}},
      {PTCX, "PTCX", "TRISCX", {428, 250, 60, 15}},
      {PDAX, "PDAX", "PTDAX", {494, 250, 60, 15}},
      {LCMPONOFF, "LCMPONOFF", "OFF", {562, 250, 40, 15}, NewBlockValue},

      {PCAPAT, "PCAPAT", "CAPAT", {120, 345, 45, 15}},
      {PCS1, "PCS1", "CS1", {125, 400, 40, 15}},
      {CS1up, "CS1up", "switch_up", {130, 418, 25, 15}, NewGlyph},
      {CS1down, "CS1down", "switch_down", {130, 418, 25, 15}, NewGlyph},

      {PREFO, "PREFO", "ENREF", {370, 280, 50, 15}},
      {PCS2, "PCS2", "CS2", {440, 400, 40, 15}},
      {CS2up, "CS2up", "switch_up", {445, 418, 25, 15}, NewGlyph},
      {CS2down, "CS2down", "switch_down", {445, 418, 25, 15}, NewGlyph},

      {PENVDDA, "PENVDDA", "ENVDDA", {520, 330, 57, 15}},
      {TXVDDAS, "TXVDDAS", "", {500, 375, 112, 15}, NewBlockValue},
      {TXVDDAS1, "TXVDDAS1", "", {170, 282, 98, 15}, NewBlockValue},
  });
}

// Paint writes V.LCMPONOFF, and the line after it then forces "OFF", so the window always starts
// showing OFF.
void TCMPForm::FormCreate() {
  CmpClearValues();
  Paint(CmpViewOf(Lists()));
  SetLabelText(LCMPONOFF, QStringLiteral("OFF"));
}

// The lists are read as they stand now, so items ApplySelector set after a chip load reach the
// view. CPIH and CPIL pass their texts; CPVCS and CPVRS pass only their counts.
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

// For each pair of glyphs sharing a rectangle, exactly one is shown. CPIX and CPIX1 both follow
// V.CPIXdown, and one VDDA text fills two labels.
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

// A caption is replaced only when the chip gives a non-empty one; otherwise the caption set at
// build time stays. The CPOIF off look stays only until a Paint sets PCPOIF from the view again.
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

// Only hides the window; no state changes. closeEvent simply accepts the close.
void TCMPForm::FormClose() { hide(); }

void TCMPForm::closeEvent(QCloseEvent* Event) { Event->accept(); }
