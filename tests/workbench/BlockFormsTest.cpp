// The op-amp and comparator block windows: position selectors as a load configures them,
// the VDDA text, LCMPONOFF, and the refresh order of the three block windows.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <memory>

#include "links/ChipModel.h"
#include "links/ChipTables.h"
#include "links/RegFields.h"
#include "tests/common/TestSupport.h"
#include "workbench/AdcBlockLogic.h"
#include "workbench/BlockWidgets.h"
#include "workbench/OpCmpBlockLogic.h"
#include "workbench/TCMPForm.h"
#include "workbench/TOPForm.h"

namespace {

// Resets every Op and Cmp field to a default TRegField so one case's placement does not reach the
// next.
void ResetBlockFields() {
#define LU_RESET_OP(K) Op##K = TRegField{};
#define LU_RESET_CMP(K) Cmp##K = TRegField{};
  LU_OP_FIELDS(LU_RESET_OP)
  LU_CMP_FIELDS(LU_RESET_CMP)
#undef LU_RESET_OP
#undef LU_RESET_CMP
}

// Sets a field's address, width and shift and marks it defined.
void Place(TRegField& F, uint16_t Addr, uint8_t Width, uint8_t Shift) {
  F.Addr = Addr;
  F.Width = Width;
  F.Shift = Shift;
  F.Defined = 1;
}

// Builds a loaded selector as a chip load would. A word that is empty or "-" marks its position
// absent. Each other position gets its caption and a code, 2 bits wide for four positions and 3
// otherwise, appended in position order. Positions past the last word stay absent. Selected is
// item 0, or -1 when no position exists.
ChipSelector Selector(int Positions, std::initializer_list<const char*> Words) {
  ChipSelector s;
  s.Loaded = true;
  s.Positions = Positions;
  int i = 0;
  for (const char* w : Words) {
    const QString word = QString::fromLatin1(w);
    if (!word.isEmpty() && word != "-") {
      s.Exists[i] = true;
      s.Caption[i] = word;
      s.Codes << PositionCode(i, Positions == 4 ? 2 : 3);
    }
    ++i;
  }
  s.Selected = s.Codes.isEmpty() ? -1 : 0;
  return s;
}

class BlockForms : public ::testing::Test {
 protected:
  // Distinct VDDA name tables, digits for the op-amp and letters for the comparator, show which
  // table each form reads.
  void SetUp() override {
    ResetLinkState();
    ResetBlockFields();
    Chip = ChipModel{};
    OpVddaNames = {"3.3", "3.0", "2.7", "2.4"};
    CmpVddaNames = {"A", "B", "C", "D"};
    op = std::make_unique<TOPForm>();
    cmp = std::make_unique<TCMPForm>();
  }
  void TearDown() override {
    cmp.reset();
    op.reset();
    Chip = ChipModel{};
    ResetBlockFields();
  }
  template <typename T = QWidget>
  static T* Child(QWidget* Form, const QString& Name) {
    return ChildOf<T>(Form, Name);
  }
  static bool Shown(QWidget* Form, const QString& Name) {
    return Child(Form, Name)->isVisibleTo(Form);
  }

  std::unique_ptr<TOPForm> op;
  std::unique_ptr<TCMPForm> cmp;
};

// At creation each selector shows its zero code with its zero glyph on, and the texts show value
// 0, including External VDDA and OFF.
TEST_F(BlockForms, CreationPaintsEveryFieldAtZero) {
  EXPECT_EQ(op->TXOP0P->currentText(), "00");
  EXPECT_EQ(op->TXOP0N->currentText(), "000");
  EXPECT_TRUE(Shown(op.get(), "OP0P00on"));
  EXPECT_FALSE(Shown(op.get(), "OP0P01on"));
  EXPECT_TRUE(Shown(op.get(), "OP0N111off"));
  EXPECT_EQ(op->TXENOPS->text(), "OFF");
  EXPECT_EQ(op->TXOP0MS->text(), "Chopper HS_DCK/32");
  EXPECT_EQ(op->TXVDDAS->text(), "VDDA = External");
  EXPECT_EQ(cmp->LCMPONOFF->text(), "OFF");
  EXPECT_TRUE(Shown(cmp.get(), "CPVRS0000on"));
  EXPECT_TRUE(Shown(cmp.get(), "CPOraising"));
  EXPECT_FALSE(Shown(cmp.get(), "CPOfalling"));
}

// With position 2 absent, the list holds three items, its label and image are hidden and its
// glyphs disabled. Image values map to list items through the codes. Value 3 is item 2 because of
// the gap; value 2 has no item although its glyph still turns on; value 5 selects item 0 with no
// glyph on.
TEST_F(BlockForms, SelectorWithMissingPositions) {
  Chip.OP0P = Selector(4, {"P0", "P1", "-", "P3"});
  op->ApplyChipModel();
  EXPECT_EQ(op->TXOP0P->count(), 3);
  EXPECT_EQ(op->TXOP0P->currentIndex(), 0);
  EXPECT_FALSE(Shown(op.get(), "LAP2"));
  EXPECT_FALSE(Shown(op.get(), "ImAP2"));
  EXPECT_FALSE(Child(op.get(), "OP0P10on")->isEnabled());
  EXPECT_FALSE(Child(op.get(), "OP0P10off")->isEnabled());
  EXPECT_EQ(Child<QLabel>(op.get(), "LAP3")->text(), "P3");

  struct Case {
    uint8_t Image;
    int Item;
    int On;
  } cases[] = {{3, 2, 3}, {1, 1, 1}, {2, -1, 2}, {5, 0, -1}};  // 5 is beyond: position 0's code
  Place(OpOP0P, 0x10, 3, 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Image);
    SetImageByte(0x10, c.Image);
    op->DataUpdate();
    EXPECT_EQ(op->TXOP0P->currentIndex(), c.Item);
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(op->OP0POn[i]->isVisibleTo(op.get()), i == c.On) << i;
      EXPECT_EQ(op->OP0POff[i]->isVisibleTo(op.get()), i != c.On) << i;
      // The label of the position that is on carries a true positionOn property.
      EXPECT_EQ(op->OP0PLabels[i]->property("positionOn").toBool(), i == c.On) << i;
    }
  }

  // Five words for eight positions: three positions do not exist.
  Chip.OP0N = Selector(8, {"A", "B", "C", "D", "E"});
  // CPIL has positions 0, 1 and 3. Position 2's empty word and positions 4 to 7, past the words,
  // are absent, leaving three items.
  Chip.CPIL = Selector(8, {"FLOAT", "X", "", "Y"});
  Chip.CPIL.Caption[0] = "Float";  // the loader's caption for "--"
  op->ApplyChipModel();
  cmp->ApplyChipModel();
  EXPECT_EQ(op->TXOP0N->count(), 5);
  EXPECT_FALSE(Shown(op.get(), "LAI5"));
  EXPECT_EQ(Child<QLabel>(cmp.get(), "LCPIL0")->text(), "Float");
  EXPECT_FALSE(Shown(cmp.get(), "LCPIL2"));
  EXPECT_EQ(cmp->TXCPIL->count(), 3);
}

// CPVRS and OP0M are 8 bits wide, so values past the lists reach the painters. CPVRS 9 selects
// item 9 and the glyph named by 9 in binary; 40 selects no item and shows no glyph. OP0M 7 keeps
// the earlier text and clears the list selection.
TEST_F(BlockForms, IndexSelectorsAndOp0mStayInTheirLists) {
  Place(CmpCPVRS, 0x11, 8, 0);
  Place(OpOP0M, 0x12, 8, 0);
  SetImageByte(0x11, 9);
  SetImageByte(0x12, 2);
  cmp->DataUpdate();
  op->DataUpdate();
  EXPECT_EQ(cmp->TXCPVRS->currentIndex(), 9);
  EXPECT_TRUE(Shown(cmp.get(), "CPVRS1001on"));
  EXPECT_EQ(op->TXOP0MS->text(), "Offset Position");

  SetImageByte(0x11, 40);
  SetImageByte(0x12, 7);
  cmp->DataUpdate();
  op->DataUpdate();
  EXPECT_EQ(cmp->TXCPVRS->currentIndex(), -1);
  for (QLabel* on : cmp->CPVRSOn) EXPECT_FALSE(on->isVisibleTo(cmp.get()));
  EXPECT_EQ(op->TXOP0MS->text(), "Offset Position");  // another value leaves the text
  EXPECT_EQ(op->TXOP0M->currentIndex(), -1);
}

// ENVDDA is bit 7 and VDDAX bits 0 to 2 of 0x13. With ENVDDA clear, the texts say External while
// the lists still follow VDDAX. With it set, each text names the level from that form's own table,
// and levels 6 and 7 land on the third and fourth names.
TEST_F(BlockForms, VddaTextKeepsTheLevelToItsFourNames) {
  for (TRegField* f : {&OpENVDDA, &CmpENVDDA}) Place(*f, 0x13, 1, 7);
  for (TRegField* f : {&OpVDDAX, &CmpVDDAX}) Place(*f, 0x13, 3, 0);
  struct Case {
    uint8_t Image;
    QString OpText, CmpText;
    int Item;
  } cases[] = {{0x02, "VDDA = External", "VDDA = External", 2},
               {0x07, "VDDA = External", "VDDA = External", 3},
               {0x81, "VDDA = 3.0 V", "VDDA = B V", 1},
               {0x86, "VDDA = 2.7 V", "VDDA = C V", 2}};  // 6: beyond the four names
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Image);
    SetImageByte(0x13, c.Image);
    op->DataUpdate();
    cmp->DataUpdate();
    EXPECT_EQ(op->TXVDDAS->text(), c.OpText);
    EXPECT_EQ(cmp->TXVDDAS->text(), c.CmpText);
    EXPECT_EQ(cmp->TXVDDAS1->text(), c.CmpText);
    EXPECT_EQ(op->TXVDDA->currentIndex(), c.Item);
    EXPECT_EQ(cmp->TXVDDA->currentIndex(), c.Item);
    EXPECT_EQ(Child<TBlockIndicator>(op.get(), "PENVDDA")->Look(),
              c.Image & 0x80 ? PanelLook::On : PanelLook::OffFace);
  }
}

// ENCPA, PTMX and TRISCX are bits 0 to 2, and PTDAX bits 3 and 4, of 0x14. Across all 32 images
// the text is ON only when the three bits are set and PTDAX is exactly 1, which is image 15.
TEST_F(BlockForms, ComparatorOnOffTruthTable) {
  Place(CmpENCPA, 0x14, 1, 0);
  Place(CmpPTMX, 0x14, 1, 1);
  Place(CmpTRISCX, 0x14, 1, 2);
  Place(CmpPTDAX, 0x14, 2, 3);  // a wider field: 1 is on, 2 and 3 are not
  for (int v = 0; v < 32; ++v) {
    SetImageByte(0x14, static_cast<uint8_t>(v));
    cmp->DataUpdate();
    const bool on = (v & 7) == 7 && (v >> 3) == 1;
    EXPECT_EQ(cmp->LCMPONOFF->text(), on ? "ON" : "OFF") << v;
  }
  // The loop ends on image 31, where ENCPA is set.
  EXPECT_EQ(Child<TBlockIndicator>(cmp.get(), "PENCPA")->Look(), PanelLook::On);
  SetImageByte(0x14, 0);
  cmp->DataUpdate();
  EXPECT_EQ(Child<TBlockIndicator>(cmp.get(), "PPMX")->Look(), PanelLook::OffFace);
}

// Each field is bit 4 of 0x15. Image 0x10 sets only that bit and 0xEF sets every other bit, so the
// panel and glyphs must follow that one bit alone.
TEST_F(BlockForms, OneBitPanelsAndTheirGlyphs) {
  struct Case {
    TRegField* Field;
    const char* Panel;
    const char* ShownOn;   // glyph shown for a value other than 0
    const char* ShownOff;  // glyph shown for 0
  } cases[] = {{&CmpCPIST, "PCIST", "CPISon", "CPISoff"},
               {&CmpCPOIES, "PCPOEG", "CPOfalling", "CPOraising"},
               {&CmpCPOFR, "PCPOFR", "CPOFRdown", "CPOFRup"},
               {&CmpCS1, "PCS1", "CS1down", "CS1up"},
               {&CmpCS2, "PCS2", "CS2down", "CS2up"},
               {&CmpCPIX, "PCPIX", "CPIX1down", "CPIX1up"},
               {&CmpCPOX, "PCPOX", nullptr, nullptr},
               {&CmpCAPAT, "PCAPAT", nullptr, nullptr},
               {&CmpENREF, "PREFO", nullptr, nullptr},
               {&CmpCPOIF, "PCPOIF", nullptr, nullptr}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Panel);
    ResetBlockFields();
    Place(*c.Field, 0x15, 1, 4);
    for (uint8_t image : {0x10, 0xEF}) {
      SetImageByte(0x15, image);
      cmp->DataUpdate();
      const bool on = image == 0x10;
      EXPECT_EQ(Child<TBlockIndicator>(cmp.get(), c.Panel)->Look(),
                on ? PanelLook::On : PanelLook::OffFace);
      if (c.ShownOn) {
        EXPECT_EQ(Shown(cmp.get(), c.ShownOn), on);
        EXPECT_EQ(Shown(cmp.get(), c.ShownOff), !on);
      }
    }
  }
  // A set OP0IS shows the op-amp window's on glyph and hides the off one.
  Place(OpOP0IS, 0x16, 1, 0);
  SetImageByte(0x16, 1);
  op->DataUpdate();
  EXPECT_TRUE(Shown(op.get(), "OP0ISon"));
  EXPECT_FALSE(Shown(op.get(), "OP0ISoff"));
}

// A loaded DrawCpoifOff makes PCPOIF look OffFace even though the field reads 1. A given PPMX
// caption replaces the panel text, while a label with no loaded caption keeps its own.
TEST_F(BlockForms, LoaderCaptionsAndTheCpoifIndicator) {
  Place(CmpCPOIF, 0x17, 1, 0);
  SetImageByte(0x17, 1);
  cmp->DataUpdate();
  ASSERT_EQ(Child<TBlockIndicator>(cmp.get(), "PCPOIF")->Look(), PanelLook::On);
  Chip.DrawCpoifOff = true;
  Chip.PpmxCaption = "P1.2";
  Chip.Enabled = {"PPMX", "TXCPVRS"};
  cmp->ApplyChipModel();
  EXPECT_EQ(Child<TBlockIndicator>(cmp.get(), "PCPOIF")->Look(), PanelLook::OffFace);
  EXPECT_EQ(Child<QLabel>(cmp.get(), "PPMX")->text(), "P1.2");
  EXPECT_EQ(Child<QLabel>(cmp.get(), "PTCX")->text(), "TRISCX");  // no caption given: kept
}

// On refresh, each window reads its fields in these fixed orders.
TEST(BlockRefresh, FieldsAreReadInTheirOrder) {
  EXPECT_EQ(AdcRefreshOrder(), (QStringList{"ENLDO", "TS", "REFOS", "INOSC", "ADCEN", "SDOH", "CH",
                                            "OSR", "FRB", "ENRB", "INX", "LDO", "PGA", "ADGN",
                                            "DCSET"}));
  EXPECT_EQ(OpRefreshOrder(),
            (QStringList{"OP0P", "OP0N", "ENOP", "OP0M", "OP0IS", "ENVDDA", "VDDAX"}));
  EXPECT_EQ(CmpRefreshOrder(),
            (QStringList{"CPIH", "CPIL", "ENCPA", "CPIST", "CPOIES", "CPOX", "CPOFR", "CS1", "CS2",
                         "CAPAT", "CPVCS", "CPVRS", "CPIX", "PTMX", "TRISCX", "PTDAX", "CPOIF",
                         "ENVDDA", "VDDAX", "ENREF"}));
}

}  // namespace
