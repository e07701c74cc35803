#pragma once
// The ADC block window: the block diagram with one control per bit field over it, the
// conversion result, single and temperature reads and continuous reading.

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QWidget>
#include <array>
#include <cstdint>

#include "links/Board.h"
#include "links/BoardLink.h"
#include "links/SettingsRecord.h"
#include "workbench/AdcBlockLogic.h"

class TBlockPanel;
class TDiagramPanel;
class TGlyphButton;

class TADCForm : public QWidget {
  Q_OBJECT
 public:
  // Link: what the window's reads go through (the command layer in the program).
  explicit TADCForm(BoardLink& Link, QWidget* Parent = nullptr);

  // Repaints every control from the RAM image (the refresh chain calls it).
  void DataUpdate();
  // Applies what the last chip description load enabled.
  void ApplyChipModel();
  // Shows a continuously read conversion (the command layer's timer).
  void ShowReading(const QString& Text);
  // Stops continuous reading and hides the window.
  void FormClose();
  // A capture starts: continuous reading ends (its conversions would come between the
  // capture's polls) without a bridge command, and the button offers it again.
  void ContinuousReadingEnded();

  // The settings file: the output mode and the output bits (line 11 and 12). Applied when
  // that group was read; the lists show them, no change handler runs, and the bits take
  // effect.
  void CollectSettings(SettingsRecord& R) const;
  void ApplySettings(const SettingsRecord& R);

  uint8_t OutMode = OutHex;  // 0 HEX, 1 DEC
  uint8_t OutBitsIndex = 7;  // 0..16: 8..24 output bits

 public slots:
  void TXADCObitChange();
  void TXADCOMDChange();

 protected:
  void closeEvent(QCloseEvent* Event) override;

 private:
  // Controls, by their component names.
  TDiagramPanel* Panel1 = nullptr;
  QLabel *Label1, *Label2, *Label3, *Label4, *Label5, *Label6, *Label7;
  QComboBox *TXLDO, *TXINX, *TXPGAGN, *TXDCSET, *TXADGN, *COMOSR, *TXADCObit, *TXADCOMD;
  QLabel *LLDO, *TXREFOS, *TXPGAGNS, *TXDCSETS, *TXADGNS, *TXOSR, *TXFRb, *TXADC;
  QPushButton* Label8;
  TBlockPanel *ENLDO, *PREFOS, *PEXOSC, *PSDOH, *PTemp, *PENADC, *PFRb, *PENRB;
  TBlockPanel *PVINP1, *PVINN1, *PVINP2, *PVINN2;
  TGlyphButton *INX00, *INX01, *INX10, *INX11;
  std::array<TGlyphButton*, 4> INXButtons{};
  QLabel *OneGain0on, *OneGain0off, *OneGain1on, *OneGain1off;
  TGlyphButton *VERBUFFon0, *VERBUFFoff0, *VERBUFFon1, *VERBUFFoff1;
  QPushButton *BRDADC, *BADCRead, *BTempRead;

  void FormCreate();
  void BuildControls();
  void Paint(const AdcView& View);

  // Painters.
  void INXSwitch(uint8_t Value);
  void VERBUFFSwitch(bool On);
  void PGAGNSwitch(uint8_t Value);
  void ENADCSwitch(bool On);

  // Handlers.
  void ENPanel(TRegField& Field);
  void ListChange(TRegField& Field, QComboBox* List);
  void INX11Click();
  void VERBUFFClick();
  void BRDADCClick();
  void BADCReadClick();
  void BTempReadClick();

  BoardLink& link_;
};

extern TADCForm* ADCForm;
