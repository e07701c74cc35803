/*
 * Every helper method here only forwards to the same-named free function from LuText, so results
 * match whether called through the form or directly; constructing the form also creates the
 * register lists.
 */
#include "links/TLu_BASE.h"

#include "links/LuText.h"
#include "links/RegLists.h"

// The constructor leaves this null; a caller assigns it.
TLu_BASE* Lu_BASE = nullptr;

TLu_BASE::TLu_BASE(QWidget* Parent) : QWidget(Parent) {
  setObjectName("Lu_BASE");
  setWindowTitle(QStringLiteral("Lu_BASE"));
  FormCreate();
}

void TLu_BASE::FormCreate() { CreateRegLists(); }

// The :: prefix picks the free function; unqualified, the call would find this member and recurse
// forever.
int32_t TLu_BASE::DecStrToInt(const QString& S) const { return ::DecStrToInt(S); }
int32_t TLu_BASE::HexStrToInt(const QString& S) const { return ::HexStrToInt(S); }
int32_t TLu_BASE::BinStrToInt(const QString& S) const { return ::BinStrToInt(S); }
int TLu_BASE::CharClass(QChar C) const { return ::CharClass(C); }
bool TLu_BASE::ParseNumber(const QString& S, int32_t& Value) const { return ::ParseNumber(S, Value); }
void TLu_BASE::WordToHexStr(uint16_t Value, uint16_t Width, QString& S) const {
  ::WordToHexStr(Value, Width, S);
}
void TLu_BASE::WordToDecStr(uint16_t Value, uint16_t Width, QString& S) const {
  ::WordToDecStr(Value, Width, S);
}
void TLu_BASE::IntToHexStr(int32_t Value, QString& S) const { ::IntToHexStr(Value, S); }
void TLu_BASE::FitControlToScreen(QWidget* Control) const { ::FitControlToScreen(Control); }
uint16_t TLu_BASE::RamSize() const { return ::RamSize(); }
