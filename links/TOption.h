#pragma once
// The options window: chip choice, link kind, the board's serial port, instrument ports.
// Also carries the chip description loader (GetSELUP). Shown modally by "Setup" (exec).

#include <QDialog>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>

#include "links/SettingsRecord.h"
#include "platform/ComPort.h"

class QCheckBox;
class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;

// Bit n set while the board's serial port is held open with COM index n (at most one bit:
// choosing another index closes the previous port).
extern uint32_t OpenComMask;
// The scratch settings block of every port set-up: read into it, change it, write it back.
extern ComSettings ComDcb;

class TOption : public QDialog {
  Q_OBJECT
 public:
  // AppDir: the program folder; the chip list is read from its INCLUDE folder.
  explicit TOption(const QString& AppDir = QString(), QWidget* Parent = nullptr);
  ~TOption() override;

  // Loads the chosen chip's description and applies it to every window.
  bool GetSELUP(int Value);
  // After a "USB Scan" connection: lists from the board record, bridge kind, reload.
  bool ChennalComChange();
  void CbSeluPChange();
  void SelLPTChange();
  void TXCOMChange();
  void TXBaudChange();
  void TXParityChange();
  void BtCloseClick();
  void FlukeSelectClick();
  void PowerSelectClick();
  void ChamberSelectClick();

  QString GetCOMString() const;
  int32_t BaudRateValue() const;
  uint16_t GetParity() const;
  QString GetParityText() const;
  QString GetFlukeCOMString() const;
  QString GetPowerCOMString() const;
  QString GetChamberCOMString() const;

  // Checks "光耦合" (the command layer's PhotoChecked and the box that shows it).
  void CheckPhoto();
  // The entries of the chip list, as the window captions name the chip.
  QStringList ChipEntries() const;
  // Before "Setup" shows the window: the bridge in the link-kind list, whatever kind is in
  // force, and chip ChipIndex chosen (none when the list has no such entry). No change
  // handler runs.
  void ShowBridgeAndChip(int ChipIndex);
  // Shows or hides the instrument groups as the last chip description load decided.
  void ApplyChipModel();

  // The settings file: the LPT list and "光耦合". Applied in group order, each group only
  // when it was read: the board port lists go back to COM16, 9600, None (the stored port
  // never takes effect), the LPT list shows the item read, "光耦合" is checked. No change
  // handler runs.
  void CollectSettings(SettingsRecord& R) const;
  void ApplySettings(const SettingsRecord& R);
  // After the start-up read: the board port lists and the LPT list take no choice.
  void LockPortLists();

 protected:
  void hideEvent(QHideEvent* Event) override;

 private:
  // Controls, by their component names.
  QFrame* PInterSet = nullptr;
  QLabel* Label2 = nullptr;
  QComboBox* CbSeluP = nullptr;  // the chip list
  QGroupBox* GroupBox1 = nullptr;
  QRadioButton* SelIOLPT = nullptr;
  QComboBox* SelLPT = nullptr;  // the link-kind list
  QLabel* Label1 = nullptr;
  QComboBox* TXCOM = nullptr;
  QLabel* Label3 = nullptr;
  QComboBox* TXBaud = nullptr;
  QLabel* Label4 = nullptr;
  QComboBox* TXParity = nullptr;
  QLabel* Label5 = nullptr;
  QComboBox* CLPT = nullptr;
  QCheckBox* Photo = nullptr;  // "光耦合"
  QLabel* Label8 = nullptr;
  QComboBox* FlukeCOM = nullptr;
  QPushButton* FlukeSelect = nullptr;
  QLabel* Label13 = nullptr;
  QComboBox* PowerCOM = nullptr;
  QPushButton* PowerSelect = nullptr;
  QLabel* Label6 = nullptr;
  QComboBox* ChamberCOM = nullptr;
  QPushButton* ChamberSelect = nullptr;
  QPushButton* BtClose = nullptr;

  void FormCreate(const QString& AppDir);
  // Closes the board's port and clears its record and mask bit.
  void ReleaseBoardPort();

  // The board's serial port: one at a time, held until another index is chosen or exit.
  std::unique_ptr<ComPort> boardPort_;
  int boardPortIndex_ = -1;
};

extern TOption* Option;
