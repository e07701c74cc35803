#pragma once
// The options window: chip choice, link kind, the board's serial port, instrument ports.
// Also carries the chip description loader (GetSELUP).

#include <QWidget>

class QCheckBox;
class QComboBox;

class TOption : public QWidget {
  Q_OBJECT
 public:
  explicit TOption(QWidget* Parent = nullptr);

  QComboBox* CbSeluP = nullptr;  // the chip list
  QComboBox* SelLPT = nullptr;   // the link-kind list
  QCheckBox* Photo = nullptr;    // "光耦合"

  // Loads the chosen chip's description and applies it to every window.
  bool GetSELUP(int Value);
  // After a "USB Scan" connection: lists from the board record, bridge kind, reload.
  bool ChennalComChange();
  void CbSeluPChange();
  void SelLPTChange();
};

extern TOption* Option;
