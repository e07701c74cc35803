#pragma once
// The sweep window's tables as the sweep tests set them.

#include <QLineEdit>
#include <QString>

#include "measurement/StepGrid.h"
#include "measurement/TTMP.h"

// Points points from -40 °C by 10 °C, and Steps steps that each write bridge register 0
// (address 0x100 cut to 8 bits) with 0x11, 0x22, ... and measure at 2.5 V.
inline void SetUpSweepTables(TTMP& W, int Points, int Steps) {
  W.ETempCount->setText(QString::number(Points));
  W.TMPCNTSETClick();
  W.EModenum->setText(QString::number(Steps));
  W.Modenum();
  SetCell(W.RegChg, 1, 0, QStringLiteral("100"));
  for (int s = 1; s <= Steps; ++s) {
    SetCell(W.RegChg, 1, s, QString::number(0x11 * s, 16));
    SetCell(W.RegChg, AcmColumn, s, QStringLiteral("2.5"));
  }
}
