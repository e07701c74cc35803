#pragma once
// What the op-amp and comparator block windows show, without widgets. Both windows only
// display: a refresh reads their fields from the RAM image into a view that they paint.

#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>
#include <optional>

#include "workbench/AdcBlockLogic.h"

// Code of selector position I: I in base 2 with Bits digits ("01", "101", ...).
QString PositionCode(int I, int Bits);
// The item of a code-list selector (OP0P, OP0N, CPIH, CPIL) for a value: the item whose
// text is the value's code, position 0's code for a value beyond the positions; -1 when
// the list has no such item.
int SelectorCodeItem(const QStringList& Items, uint8_t Value, int Positions);
// The item of an index-list selector (CPVCS, CPVRS, OP0M): the value itself, -1 beyond the list.
int SelectorIndexItem(int Count, uint8_t Value);

// "VDDA = <name> V" when the level is on, else "VDDA = External"; the name table is
// indexed with the value kept to its four entries, as the list is.
QString VddaText(bool Enabled, const std::array<QString, 4>& Names, uint8_t Vddax);
inline int VddaItem(uint8_t Vddax) { return Vddax & 3; }

// OP0M texts for 0..3; nullopt leaves the label.
std::optional<QString> Op0mText(uint8_t Value);

struct OpView {
  uint8_t OP0P = 0, OP0N = 0;  // the position drawn on
  int TXOP0P = -1, TXOP0N = -1;
  PanelLook PENOP{};
  QString TXENOPS;
  std::optional<QString> TXOP0MS;
  int TXOP0M = -1;
  PanelLook POP0IS{};
  bool OP0ISon = false;
  PanelLook PENVDDA{};
  QString TXVDDAS;
  int TXVDDA = 0;
};

struct CmpView {
  uint8_t CPIH = 0, CPIL = 0, CPVCS = 0, CPVRS = 0;
  int TXCPIH = -1, TXCPIL = -1, TXCPVCS = -1, TXCPVRS = -1;
  PanelLook PENCPA{}, PCIST{}, PCPOEG{}, PCPOX{}, PCPOFR{}, PCS1{}, PCS2{}, PCAPAT{}, PCPIX{},
      PPMX{}, PTCX{}, PDAX{}, PCPOIF{}, PENVDDA{}, PREFO{};
  bool CPISon = false, CPOfalling = false, CPOFRdown = false, CS1down = false, CS2down = false,
       CPIXdown = false;
  QString TXVDDAS;
  int TXVDDA = 0;
  QString LCMPONOFF;
};

// The list items a view depends on (the loader rebuilds the code lists).
struct OpLists {
  QStringList OP0P, OP0N;
  int OP0MCount = 4;
};
struct CmpLists {
  QStringList CPIH, CPIL;
  int CPVCSCount = 4, CPVRSCount = 16;
};

QStringList OpRefreshOrder();
QStringList CmpRefreshOrder();

// The views of the fields' current Values.
OpView OpViewOf(const OpLists& Lists);
CmpView CmpViewOf(const CmpLists& Lists);
// Read every field from the image in refresh order (storing Value), then the view.
OpView OpRefresh(const OpLists& Lists);
CmpView CmpRefresh(const CmpLists& Lists);
// Creation: every field's Value := 0.
void OpClearValues();
void CmpClearValues();
