#pragma once
// The ENOB window "Analyse ADC": sample capture, noise statistics, grid, chart and CSV.
// The capture itself is SampleCapture (a state machine on the event loop); the figures are
// NoiseStats; this class binds them to the controls.

#include <QByteArray>
#include <QRect>
#include <QString>
#include <QWidget>
#include <memory>
#include <vector>

#include "links/BoardLink.h"
#include "links/SettingsRecord.h"
#include "measurement/NoiseStats.h"
#include "measurement/SampleCapture.h"
#include "measurement/TwoChannelCapture.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;
class QWidget;
class EnobChart;
class EnobGridModel;
class LongOperation;

class TAnxADC : public QWidget, public CaptureFields, public TwoChannelFields, private CaptureSink {
  Q_OBJECT
 public:
  // Link: the board the captures and the gain reads go through (not owned).
  explicit TAnxADC(BoardLink& Link, QWidget* Parent = nullptr);
  ~TAnxADC() override;

  // One capture on the board's device, waited for; True when it completed.
  bool ReadADCALL(Devc& Dev);
  // One complete measurement: capture, figures, panels, board record. Always True.
  // Waits for the capture; the sweep calls it this way.
  bool CatchACDCOM(const QString& VrefText);
  // Re-averaging of the last capture by "Avr. Times". It reads the gain anew; when that
  // read fails the status says "Read Error !!!!!" and "Avr. Times" goes back to the item
  // it showed before, whose figures stay on show.
  void ReCalADC();
  // Draws the first N samples (the command layer's timer, the Special capture, the toggle).
  void ChartFun(int32_t N);
  // The command layer's timer every 26 ticks: the live chart of a running bridge capture.
  void LiveChartRedraw();
  // Item index of the hidden function list ComFun (0 "Scale", 1 "DMM").
  int ComFunIndex() const;
  // After ComFun was set without its signals (the settings read): says which is chosen.
  void ComFunChange();
  // Writes the CSV file.
  void SAVECOM(const QString& FileName);
  void SaveOut();

  // One two-channel measurement (ADC and temperature), waited for. Always True.
  bool CatchACDCOMSH(const QString& VrefText);
  // Before a sweep capture: empties the single-channel cells and AdcRaw.
  void ClrTMP();
  // A sweep step keeps "ADC-Temp" off while it runs.
  void SetTwoChannelButtonEnabled(bool On);
  // The reference voltage a sweep step measures with, shown in "Ref Volt".
  void SetReferenceVoltage(const QString& Text);

  // A capture of either kind runs.
  bool CaptureRunning() const { return capture_->Running() || twoCh_->Running(); }
  // Asks a running capture of either kind to end after the answer in hand (the other
  // capture button, the settings read).
  void StopCapture();
  SampleCapture& Capture() { return *capture_; }
  TwoChannelCapture& TwoChannel() { return *twoCh_; }
  EnobGridModel& Grid() { return *grid_; }
  EnobChart& Chart() { return *Chart1; }

  // The settings file: sample count, scale, the hidden function lists, reference voltage,
  // averaging, filter limit and "Temperature". Applied in group order, each group only when
  // it was read, with no change handler but the ones a choice needs to take effect: the
  // sample count and the scale take effect, the grid comes to the front, a running capture
  // is asked to stop, and the function choice is announced (ComFunChosen). The reference
  // voltage is written back in the bytes it was read from while the edit still shows them.
  void CollectSettings(SettingsRecord& R) const;
  void ApplySettings(const SettingsRecord& R);

 signals:
  // A capture started by one of the window's buttons runs (True) or has ended (False):
  // the main window's menus stay off meanwhile.
  void ButtonCaptureRunning(bool Running);
  // The bridge registers were read into the image (the ADC window shows them).
  void AdcRegistersRead();
  // "Scale" chose item Index (the switch-test window's list follows it).
  void ScaleChosen(int Index);
  // ComFun chose item Index: the command layer records register writes by it.
  void ComFunChosen(int Index);
  // A text for status-bar panel Panel of the main window: capture counts and results.
  void StatusText(int Panel, const QString& Text);

 public slots:
  void CatchADCClick();
  void BADCClick();
  void NPointIndexChange();
  void TXScaleChange();
  void CMAVRChange();
  void ShowChartClick();
  void SaveDataClick();

 protected:
  void closeEvent(QCloseEvent* Event) override;
  void resizeEvent(QResizeEvent* Event) override;

 private:
  // Controls, by their component names.
  QWidget* Panel1 = nullptr;
  QComboBox *NPointIndex = nullptr, *TXScale = nullptr, *CMAVR = nullptr;
  QLabel *TXENOB = nullptr, *TXNFREE = nullptr, *TXOffset = nullptr, *TXVPP = nullptr, *TXNrms = nullptr,
         *TXVRMS = nullptr;
  QPushButton *CatchADC = nullptr, *BADC = nullptr, *SaveData = nullptr, *ShowChart = nullptr;
  QLineEdit *EREFV = nullptr, *EGv = nullptr, *ECompare = nullptr, *ENumD = nullptr;
  QCheckBox *ChTemper = nullptr, *FastRead = nullptr, *Filter = nullptr;
  QTableView* MemoryF = nullptr;
  EnobChart* Chart1 = nullptr;
  // Hidden function lists of the preview tools; the settings file and the command layer read them.
  QComboBox *ComFun = nullptr, *CFunADC = nullptr;

  void FormCreate();
  void BuildControls();
  void FormClose();
  void FormResize();
  // Places the controls above the grid for a window Width wide; the height they take.
  int LayOutStrip(int Width);

  // A measurement in two halves around the event-driven capture.
  void BeginMeasurement(const QString& VrefText);
  void FinishMeasurement(bool Ok);
  void BeginTwoChannel(const QString& VrefText);
  void FinishTwoChannel(bool Ok);
  CaptureParams ParamsFromControls() const;
  void SetCaptureInputsEnabled(bool On);
  void SetMenusEnabled(bool On);
  void ClearPanels();
  // The six result panels.
  void ShowFigures(const NoiseFigures& F);
  void WaitForCapture();
  // What every capture's end shows: the grid, and the chart when it is the view in front.
  void ShowCaptureEnd();

  // CaptureSink.
  void ClearSampleCells(int32_t Count) override;
  void SetSampleCell(int32_t I, int32_t S) override;
  void ShowPoll(int Shown) override;
  void RedrawLiveChart() override;

  // The controls above the grid: rows of the design, groups that stay together, each
  // control with its designed place.
  struct StripItem {
    QWidget* Control;
    QRect Designed;
  };
  std::vector<std::vector<std::vector<StripItem>>> strip_;

  std::unique_ptr<EnobGridModel> grid_;
  std::unique_ptr<SampleCapture> capture_;
  std::unique_ptr<TwoChannelCapture> twoCh_;
  std::unique_ptr<LongOperation> running_;
  bool measuring_ = false;
  bool twoMeasuring_ = false;
  bool menusOff_ = false;
  QString vrefText_;
  // The "Avr. Times" item the figures on show go with: a capture's own are item 0 (groups
  // of 1), a re-averaging's the item chosen. A failed re-averaging puts the list back to it.
  static constexpr int CaptureAveragingIndex = 0;
  int averagingShown_ = -1;
  // Line 23 of the settings file as read.
  QByteArray vrefRead_;
};

extern TAnxADC* AnxADC;
