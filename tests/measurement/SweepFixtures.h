#pragma once
// The sweep window's tables as the sweep tests set them.

#include <QLineEdit>
#include <QString>

#include "measurement/StepGrid.h"
#include "measurement/TTMP.h"
#include "tests/common/WindowControls.h"

// Points points from -40 °C by 10 °C, and Steps steps that each write bridge register 0
// (address 0x100 cut to 8 bits) with 0x11, 0x22, ... and measure at 2.5 V.
inline void SetUpSweepTables(TTMP& W, int Points, int Steps) {
  const SweepControls C(&W);
  C.ETempCount->setText(QString::number(Points));
  W.TMPCNTSETClick();
  C.EModenum->setText(QString::number(Steps));
  W.Modenum();
  SetCell(C.RegChg, 1, 0, QStringLiteral("100"));
  for (int s = 1; s <= Steps; ++s) {
    SetCell(C.RegChg, 1, s, QString::number(0x11 * s, 16));
    SetCell(C.RegChg, AcmColumn, s, QStringLiteral("2.5"));
  }
}
