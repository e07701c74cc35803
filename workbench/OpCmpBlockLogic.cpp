/*
 * Turns the register fields of the op-amp and comparator windows into plain view structs that
 * those windows paint. Each window has a fixed table of keyed fields. A refresh reads every field
 * of its table from the image in table order and then builds the view from the fields' Values; a
 * clear sets every Value to 0. A selector item is found either by its binary code text in a loaded
 * list or directly by its index. The VDDA text and item come from each table's enable and VDDAX
 * fields. The view functions only read the global fields, so they can run again without a new
 * read.
 */
#include "workbench/OpCmpBlockLogic.h"

#include "links/ChipTables.h"
#include "links/RegFields.h"

// Pads with leading zeros up to Bits digits; a number that needs more digits stays wider, e.g. I =
// 5 with Bits = 2 gives "101".
QString PositionCode(int I, int Bits) {
  return QString::number(I, 2).rightJustified(Bits, QLatin1Char('0'));
}

int SelectorCodeItem(const QStringList& Items, uint8_t Value, int Positions) {
  int bits = 0;
  while ((1 << bits) < Positions) ++bits;
  // An out-of-range value falls back to position 0, so value 9 on a 4-position selector looks up
  // the item "00".
  const int position = Value < Positions ? Value : 0;
  // indexOf gives -1 when no item carries that code text.
  return static_cast<int>(Items.indexOf(PositionCode(position, bits)));
}

// Value is unsigned, so only the upper bound needs a check: with Count 4, value 3 gives item 3 and
// value 4 gives -1.
int SelectorIndexItem(int Count, uint8_t Value) { return Value < Count ? Value : -1; }

QString VddaText(bool Enabled, const std::array<QString, 4>& Names, uint8_t Vddax) {
  if (!Enabled) return QStringLiteral("VDDA = External");
  // VddaItem keeps the index to 0..3 with a two-bit mask, so Names is read only within its four
  // entries; Vddax 6 takes entry 2.
  return QStringLiteral("VDDA = ") + Names[static_cast<size_t>(VddaItem(Vddax))] +
         QStringLiteral(" V");
}

std::optional<QString> Op0mText(uint8_t Value) {
  static const std::array<const char*, 4> texts{"Chopper HS_DCK/32", "Chopper HS_DCK/64",
                                                "Offset Position", "Offset Negative"};
  // Values 4 and up give nullopt.
  if (Value > 3) return std::nullopt;
  return QString::fromLatin1(texts[Value]);
}

namespace {

// The panel counts as on for any non-zero field value.
PanelLook Panel(const TRegField& F) { return LookOf(F.Value != 0, PanelLook::OffFace); }

// Pairs a field with its text key, so one table drives the reported refresh order, the read and
// the clear.
struct KeyedField {
  const char* Key;
  TRegField* Field;
};

// The fields of each window in refresh order (VDDAX is read by the ENVDDA painter).
const std::array<KeyedField, 7> opFields{{{"OP0P", &OpOP0P},
                                          {"OP0N", &OpOP0N},
                                          {"ENOP", &OpENOP},
                                          {"OP0M", &OpOP0M},
                                          {"OP0IS", &OpOP0IS},
                                          {"ENVDDA", &OpENVDDA},
                                          {"VDDAX", &OpVDDAX}}};
// Comparator fields in refresh order; as in the op-amp table, VDDAX comes after ENVDDA.
const std::array<KeyedField, 20> cmpFields{{{"CPIH", &CmpCPIH},     {"CPIL", &CmpCPIL},
                                            {"ENCPA", &CmpENCPA},   {"CPIST", &CmpCPIST},
                                            {"CPOIES", &CmpCPOIES}, {"CPOX", &CmpCPOX},
                                            {"CPOFR", &CmpCPOFR},   {"CS1", &CmpCS1},
                                            {"CS2", &CmpCS2},       {"CAPAT", &CmpCAPAT},
                                            {"CPVCS", &CmpCPVCS},   {"CPVRS", &CmpCPVRS},
                                            {"CPIX", &CmpCPIX},     {"PTMX", &CmpPTMX},
                                            {"TRISCX", &CmpTRISCX}, {"PTDAX", &CmpPTDAX},
                                            {"CPOIF", &CmpCPOIF},   {"ENVDDA", &CmpENVDDA},
                                            {"VDDAX", &CmpVDDAX},   {"ENREF", &CmpENREF}}};

// The keys come out in table order, which is the order in which OpRefresh and CmpRefresh read the
// fields.
template <size_t N>
QStringList KeysOf(const std::array<KeyedField, N>& Fields) {
  QStringList keys;
  for (const KeyedField& f : Fields) keys << QString::fromLatin1(f.Key);
  return keys;
}

}  // namespace

QStringList OpRefreshOrder() { return KeysOf(opFields); }
QStringList CmpRefreshOrder() { return KeysOf(cmpFields); }

OpView OpViewOf(const OpLists& Lists) {
  OpView v;
  v.OP0P = OpOP0P.Value;
  // OP0P has 4 positions (2-bit codes) and OP0N has 8 (3-bit codes), each matched against the
  // texts of its loaded list.
  v.TXOP0P = SelectorCodeItem(Lists.OP0P, OpOP0P.Value, 4);
  v.OP0N = OpOP0N.Value;
  v.TXOP0N = SelectorCodeItem(Lists.OP0N, OpOP0N.Value, 8);
  v.PENOP = Panel(OpENOP);
  v.TXENOPS = OpENOP.Value != 0 ? QStringLiteral("ON") : QStringLiteral("OFF");
  v.TXOP0MS = Op0mText(OpOP0M.Value);
  v.TXOP0M = SelectorIndexItem(Lists.OP0MCount, OpOP0M.Value);
  v.POP0IS = Panel(OpOP0IS);
  v.OP0ISon = OpOP0IS.Value != 0;
  // Only a value of exactly 1 counts as on here, unlike the panels, which take any non-zero value.
  const bool vdda = OpENVDDA.Value == 1;
  v.PENVDDA = LookOf(vdda, PanelLook::OffFace);
  v.TXVDDAS = VddaText(vdda, OpVddaNames, OpVDDAX.Value);
  v.TXVDDA = VddaItem(OpVDDAX.Value);
  return v;
}

CmpView CmpViewOf(const CmpLists& Lists) {
  CmpView v;
  v.CPIH = CmpCPIH.Value;
  // CPIH and CPIL follow the same code lookup as OP0P and OP0N, with 4 and 8 positions.
  v.TXCPIH = SelectorCodeItem(Lists.CPIH, CmpCPIH.Value, 4);
  v.CPIL = CmpCPIL.Value;
  v.TXCPIL = SelectorCodeItem(Lists.CPIL, CmpCPIL.Value, 8);
  v.PENCPA = Panel(CmpENCPA);
  v.PCIST = Panel(CmpCPIST);
  v.CPISon = CmpCPIST.Value != 0;
  v.PCPOEG = Panel(CmpCPOIES);
  v.CPOfalling = CmpCPOIES.Value != 0;
  v.PCPOX = Panel(CmpCPOX);
  v.PCPOFR = Panel(CmpCPOFR);
  v.CPOFRdown = CmpCPOFR.Value != 0;
  v.PCS1 = Panel(CmpCS1);
  v.CS1down = CmpCS1.Value != 0;
  v.PCS2 = Panel(CmpCS2);
  v.CS2down = CmpCS2.Value != 0;
  v.PCAPAT = Panel(CmpCAPAT);
  v.CPVCS = CmpCPVCS.Value;
  v.TXCPVCS = SelectorIndexItem(Lists.CPVCSCount, CmpCPVCS.Value);
  v.CPVRS = CmpCPVRS.Value;
  v.TXCPVRS = SelectorIndexItem(Lists.CPVRSCount, CmpCPVRS.Value);
  v.PCPIX = Panel(CmpCPIX);
  v.CPIXdown = CmpCPIX.Value != 0;
  v.PPMX = Panel(CmpPTMX);
  v.PTCX = Panel(CmpTRISCX);
  v.PDAX = Panel(CmpPTDAX);
  v.PCPOIF = Panel(CmpCPOIF);
  const bool vdda = CmpENVDDA.Value == 1;
  v.PENVDDA = LookOf(vdda, PanelLook::OffFace);
  v.TXVDDAS = VddaText(vdda, CmpVddaNames, CmpVDDAX.Value);
  v.TXVDDA = VddaItem(CmpVDDAX.Value);
  v.PREFO = Panel(CmpENREF);
  // The comparator label reads ON only when ENCPA, PTMX, TRISCX and PTDAX all hold exactly 1; for
  // example, TRISCX = 0 with the rest at 1 gives OFF.
  const bool all = CmpENCPA.Value == 1 && CmpPTMX.Value == 1 && CmpTRISCX.Value == 1 &&
                   CmpPTDAX.Value == 1;
  v.LCMPONOFF = all ? QStringLiteral("ON") : QStringLiteral("OFF");
  return v;
}

OpView OpRefresh(const OpLists& Lists) {
  // Every field is read before any view value is taken, so the view shows one consistent read.
  for (const KeyedField& f : opFields) f.Field->Read();
  return OpViewOf(Lists);
}

CmpView CmpRefresh(const CmpLists& Lists) {
  for (const KeyedField& f : cmpFields) f.Field->Read();
  return CmpViewOf(Lists);
}

void OpClearValues() {
  // Only the stored Value is reset; nothing is read from or written to the chip.
  for (const KeyedField& f : opFields) f.Field->Value = 0;
}

void CmpClearValues() {
  for (const KeyedField& f : cmpFields) f.Field->Value = 0;
}
