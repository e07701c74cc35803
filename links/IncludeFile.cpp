/*
 * Holds each include-file line upper-cased and cut into token slots that store a 1-based start and
 * a length into the text, so words are read back without copying. StoreIncLine clears the record,
 * keeps 160 characters and calls CutLIPara; Word, GetTokenText and TokenCount then read the slots.
 * IsPseudo maps a word to its keyword code, and ReadIncludeLines loads a whole file as code page
 * 950 lines.
 */
#include "links/IncludeFile.h"

#include <QFile>

#include <array>

#include "platform/TextFile.h"

// Words begin at slot 4, so word 1 is slot 4.
QString IncLineRec::Word(int N) const { return GetTokenText(*this, N + 3); }

void ClearLineRec(IncLineRec& R) {
  R.Text.clear();
  R.Start.fill(0);
  R.Len.fill(0);
}

void SetTokenPos(IncLineRec& R, int Slot, int Start, int Length) {
  if (Slot < 1 || Slot > IncSlots) return;
  R.Start[Slot - 1] = static_cast<uint8_t>(Start);
  R.Len[Slot - 1] = static_cast<uint8_t>(Length);
}

QString GetTokenText(const IncLineRec& R, int Slot) {
  if (Slot < 1 || Slot > IncSlots) return {};
  const int Start = R.Start[Slot - 1];
  // A start of 0 marks an empty slot, which is why positions are 1-based.
  if (Start == 0) return {};
  return R.Text.mid(Start - 1, R.Len[Slot - 1]);
}

int TokenCount(const IncLineRec& R) {
  int N = 0;
  for (int Slot = 4; Slot <= IncSlots; ++Slot)
    if (R.Start[Slot - 1] != 0) ++N;
  return N;
}

void CutLIPara(IncLineRec& R) {
  const QString& T = R.Text;
  const int L = static_cast<int>(T.size());
  int WordEnd = L;  // characters 1..WordEnd form the word area
  for (int P = 1; P <= L; ++P) {
    // The first quote or semicolon starts the comment part (slot 1), which runs to the end of the
    // line; words are taken only before it.
    if (T[P - 1] == u'"' || T[P - 1] == u';') {
      SetTokenPos(R, 1, P, L - P + 1);
      WordEnd = P - 1;
      break;
    }
  }
  int Slot = 4;
  int P = 1;
  // Words past the 29th are dropped once slot 32 is filled.
  while (P <= WordEnd && Slot <= IncSlots) {
    while (P <= WordEnd && (T[P - 1] == u' ' || T[P - 1] == u'\t')) ++P;
    if (P > WordEnd) break;
    const int Begin = P;
    while (P <= WordEnd && T[P - 1] != u' ' && T[P - 1] != u'\t') ++P;
    SetTokenPos(R, Slot++, Begin, P - Begin);
  }
}

void StoreIncLine(IncLineRec& R, const QString& Line) {
  QString Up = Line.left(IncLineMax);
  for (QChar& C : Up)
    if (C.unicode() >= u'a' && C.unicode() <= u'z') C = QChar(C.unicode() - (u'a' - u'A'));
  ClearLineRec(R);
  R.Text = Up;
  CutLIPara(R);
}

uint16_t IsPseudo(const QString& Text) {
  static const std::array<const char*, 38> Keywords = {
      "#PRODUCT",  "#COMPILER",   "#ID",          "#ROM",          "#REG0",          "#REG1",
      "#RAMBANK0", "#RAMBANK1",   "#RAMBANK2",    "#RAMBANK3",     "#RAMBANK4",      "#REGBIT",
      "#REGBIT1",  "#REGBIT2",    "#REGBIT3",     "#REGBYTE",      "#REGWORD",       "#REG3BYTE",
      "#STACK",    "#SBMADDR",    "#SIMIC",       "#REGBITSTR",    "#REGBYTESTR",    "#REGWORDSTR",
      "#REGBITSTRCN", "#REGBYTESTRCN", "#REGWORDSTRCN", "#ADC0S",  "#OP0S",          "#CMP0S",
      "#PGAINDEX", "#GAININDEX",  "#FLUKE",       "#POWER",        "#ENOB",          "#CONTINUE",
      "#CHAMBER",  "#REGISTERTEST"};
  for (size_t I = 0; I < Keywords.size(); ++I)
    if (Text == QLatin1String(Keywords[I])) return static_cast<uint16_t>(I + 1);
  return KwNone;
}

bool ReadIncludeLines(const QString& Path, QStringList& Lines) {
  Lines.clear();
  QFile F(Path);
  if (!F.open(QIODevice::ReadOnly)) return false;
  // Code page 950 uses no line-end or Ctrl-Z byte inside a character: split first.
  for (const QByteArray& Line : SplitLines(F.readAll())) Lines.append(DecodeCp950(Line));
  return true;
}
