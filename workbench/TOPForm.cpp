/*
 * Builds and refreshes the op-amp block window. The constructor lays out a diagram panel with two
 * banks of position selectors (four OP0P rows and eight OP0N rows), plus combo boxes, indicators
 * and value labels. FormCreate then paints a first view. Painting goes through an OpView computed
 * elsewhere from the combo boxes' current item lists, so Lists can only run after BuildControls.
 * DataUpdate repaints from a refreshed view, and ApplyChipModel enables named controls and sets up
 * the selectors from the loaded chip description.
 */
#include "workbench/TOPForm.h"

#include <QCloseEvent>

#include "links/ChipModel.h"
#include "workbench/BlockWidgets.h"

TOPForm* OPForm = nullptr;

namespace {

// Rows of the two input banks in the diagram.
int Op0pRow(int I) { return 24 + 20 * I; }
// The second bank starts below the first: OP0N row 7 sits at 170 + 140 = 310, while OP0P row 3
// sits at 24 + 60 = 84.
int Op0nRow(int I) { return 170 + 20 * I; }

// One position of a selector: picture, label and the stacked on/off switch glyphs.
void MakePosition(const QString& Suffix, const QString& Code, int Row, QWidget* P, QLabel*& Image,
                  QLabel*& Label, QLabel*& On, QLabel*& Off, const QString& Prefix) {
  Image = NewGlyph(P, "Im" + Suffix, "pad", {4, Row + 1, 13, 13});
  Label = NewLabel(P, "L" + Suffix, Code, {20, Row, 40, 15});
  Label->setAlignment(Qt::AlignCenter);
  // On and Off share one rectangle, so Paint picks which one shows for each position. Their names
  // join prefix, code and state.
  On = NewGlyph(P, Prefix + Code + "on", "switch_on", {64, Row, 25, 15});
  Off = NewGlyph(P, Prefix + Code + "off", "switch_off", {64, Row, 25, 15});
}

}  // namespace

TOPForm::TOPForm(QWidget* Parent) : QWidget(Parent) {
  setObjectName("OPForm");
  setWindowTitle(QStringLiteral("OP"));
  resize(453, 380);
  SetBlockFont(this);
  BuildControls();
  FormCreate();
}

void TOPForm::BuildControls() {
  Panel1 = NewDiagramPanel(this, QStringLiteral("op"), QSize(399, 369), {3, 3, 445, 373});
  QWidget* p = Panel1;

  for (int i = 0; i < 4; ++i)
    MakePosition(QStringLiteral("AP%1").arg(i), PositionCode(i, 2), Op0pRow(i), p, OP0PImages[i],
                 OP0PLabels[i], OP0POn[i], OP0POff[i], "OP0P");
  for (int i = 0; i < 8; ++i)
    MakePosition(QStringLiteral("AI%1").arg(i), PositionCode(i, 3), Op0nRow(i), p, OP0NImages[i],
                 OP0NLabels[i], OP0NOn[i], OP0NOff[i], "OP0N");

  MakeControls(p, {
      {TXOP0P, "TXOP0P", "OP0P", {20, 108, 48, 21}, BlockList(CodeItems(2))},
      {TXOP0N, "TXOP0N", "OP0N", {20, 334, 57, 21}, BlockList(CodeItems(3))},
      {TXOP0M, "TXOP0M", "OP0M", {290, 60, 48, 21}, BlockList(CodeItems(2))},
      {TXVDDA, "TXVDDA", "VDDA", {305, 297, 48, 21}, BlockList(CodeItems(2))},
      {PENOP, "PENOP", "ENOP", {205, 85, 45, 15}},
      {TXENOPS, "TXENOPS", "OFF", {252, 85, 30, 15}, NewBlockValue},
      {TXOP0MS, "TXOP0MS", "", {290, 40, 108, 15}, NewBlockValue},
      {POP0IS, "POP0IS", "OP0IS", {103, 172, 45, 15}},
      {OP0ISon, "OP0ISon", "switch_on", {163, 172, 25, 15}, NewGlyph},
      {OP0ISoff, "OP0ISoff", "switch_off", {163, 172, 25, 15}, NewGlyph},
      {PENVDDA, "PENVDDA", "ENVDDA", {240, 300, 57, 15}},
      {TXVDDAS, "TXVDDAS", "", {240, 322, 150, 15}, NewBlockValue},
  });
}

void TOPForm::FormCreate() {
  OpClearValues();
  Paint(OpViewOf(Lists()));
  // This runs after Paint, so both input selectors start on their first item whatever indices the
  // view carried.
  SelectItem(TXOP0P, 0);
  SelectItem(TXOP0N, 0);
}

OpLists TOPForm::Lists() const {
  OpLists lists;
  for (int i = 0; i < TXOP0P->count(); ++i) lists.OP0P << TXOP0P->itemText(i);
  for (int i = 0; i < TXOP0N->count(); ++i) lists.OP0N << TXOP0N->itemText(i);
  lists.OP0MCount = TXOP0M->count();
  return lists;
}

void TOPForm::Paint(const OpView& V) {
  PaintPositions(OP0POn, OP0POff, OP0PLabels, V.OP0P);
  SelectItem(TXOP0P, V.TXOP0P);
  PaintPositions(OP0NOn, OP0NOff, OP0NLabels, V.OP0N);
  SelectItem(TXOP0N, V.TXOP0N);
  PENOP->SetLook(V.PENOP);
  SetLabelText(TXENOPS, V.TXENOPS);
  // An empty optional leaves the previous text in place.
  if (V.TXOP0MS) SetLabelText(TXOP0MS, *V.TXOP0MS);
  SelectItem(TXOP0M, V.TXOP0M);
  POP0IS->SetLook(V.POP0IS);
  // The two glyphs are set to opposite visibility, so exactly one switch glyph shows.
  OP0ISon->setVisible(V.OP0ISon);
  OP0ISoff->setVisible(!V.OP0ISon);
  PENVDDA->SetLook(V.PENVDDA);
  SetLabelText(TXVDDAS, V.TXVDDAS);
  SelectItem(TXVDDA, V.TXVDDA);
}

void TOPForm::DataUpdate() { Paint(OpRefresh(Lists())); }

void TOPForm::ApplyChipModel() {
  // This only enables controls. Controls not listed keep their current state, and names with no
  // matching child under the panel are skipped.
  for (const QString& name : Chip.Enabled)
    if (QWidget* w = Panel1->findChild<QWidget*>(name)) w->setEnabled(true);
  ApplySelector(Chip.OP0P, OP0POn, OP0POff, OP0PLabels, &OP0PImages, TXOP0P);
  ApplySelector(Chip.OP0N, OP0NOn, OP0NOff, OP0NLabels, &OP0NImages, TXOP0N);
}

void TOPForm::FormClose() { hide(); }

void TOPForm::closeEvent(QCloseEvent* Event) { Event->accept(); }
