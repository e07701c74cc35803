#pragma once
// The sweep window: the temperature points, the step table of chip register values with
// each step's wait and reference voltage, the results grid, the run buttons, the
// measurement choices and the calibrator's range lockout.

#include <QPointer>
#include <QWidget>
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "links/SettingsRecord.h"

class QCheckBox;
class QCloseEvent;
class QComboBox;
class QLineEdit;
class QPushButton;
class QTableWidget;
class QTimer;
class SweepRun;
class TAnxADC;
class TFLUKE;
class TFPower;

// Statistics kept per point and step: the ADC channel's seven, then the temperature's.
inline constexpr int SweepStatCount = 14;
// Points 1..30 and steps 1..10001 fit the result tables (index 0 is not used).
inline constexpr int SweepPointSlots = 31;
inline constexpr int SweepStepSlots = 10002;
// Columns of the step table: the register values, then the wait and the reference voltage.
inline constexpr int RegStepColumns = 10;
inline constexpr int DelayColumn = 11;
inline constexpr int AcmColumn = 12;
inline constexpr int StepTableColumns = 13;

// Which leading columns of the step table count as register columns: those whose address
// cell is not empty (a run, a download), or those whose address is a non-zero hex number
// ("Save Reg").
enum class RegColumnRule { AddressWritten, AddressNonZero };

// The sweep's results: statistic × point × step. About 35 MB when full, so the storage is
// taken at the first write; until then every value reads 0.
class TStatTable {
 public:
  static bool Holds(int Stat, int Point, int Step) {
    return Stat >= 0 && Stat < SweepStatCount && Point >= 0 && Point < SweepPointSlots && Step >= 0 &&
           Step < SweepStepSlots;
  }
  // 0 outside the table.
  double At(int Stat, int Point, int Step) const;
  // Outside the table nothing is written.
  void Set(int Stat, int Point, int Step, double Value);
  // Every value reads 0 again.
  void Clear() { values_ = {}; }

 private:
  std::vector<double> values_;
};

class TTMP : public QWidget {
  Q_OBJECT
 public:
  // The windows a sweep works with: the ENOB window measures each step, the two step
  // lists set the instruments.
  TTMP(TAnxADC& Anx, TFLUKE& Fluke, TFPower& Power, QWidget* Parent = nullptr);
  ~TTMP() override;

  TAnxADC& Anx() const { return anx_; }
  TFLUKE& Fluke() const { return fluke_; }
  TFPower& Power() const { return power_; }
  // The window's sweep run.
  SweepRun& Sweep() { return *sweep_; }

  // Sizes the step table (13 columns, n + 1 rows) and both instrument step lists (n + 1
  // rows) for the step count in EModenum, labels the table, and returns n.
  int Modenum();

  // "SET": rebuilds the point table from the count, start and interval edits. A start or
  // interval that is no number reports the error and leaves the grids' rows as they were.
  void TMPCNTSETClick();
  // Enter in EModenum.
  void EModenumKeyPress();
  // Shows the ADC means of every point and step of the result table again.
  void TMPDataClick();
  void LK330mVClick();
  void LK3VClick();
  // Sends the range lockout to the calibrator.
  void LKENTERClick();
  // Puts the calibrator in standby; its reply line goes to status panel 2.
  void FlukeSTBYClick();
  // RegCount: the register columns by Rule; StepCount: the leading rows up to Rows whose
  // first register cell holds a hex digit.
  void CountRegSteps(RegColumnRule Rule, int Rows);
  // Writes one chip register of a step; address and value are cut to 8 bits.
  void ChangeRegStep(int32_t Addr, int32_t Value);
  // While a run reads them, the points, the step table and the instrument lists take no
  // edits, "SET", Enter in EModenum or a step-table download (RunTablesLocked).
  void LockRunTables(bool Locked);
  // "T-Begin" and "T-Test" (a second run must not start inside the first) and the tables
  // the run reads.
  void SetRunButtonsEnabled(bool On);
  // The soak time of every point ("等待溫度穩定時間"), in whole minutes.
  int SoakMinutes() const;
  // Row Row of point Point in the point table (1 temperature, 2 humidity, 3 and 4 their
  // slopes). Throws ConvertError on a cell that is no number.
  double PointSetting(int Row, int Point) const;
  // "儲存完整檔案": each step's full sample file is saved. Setting it runs no handler.
  bool SavesFullFiles() const;
  void SetSavesFullFiles(bool On);
  // The settings file: "儲存完整檔案" (line 25), applied when its group was read.
  void CollectSettings(SettingsRecord& R) const;
  void ApplySettings(const SettingsRecord& R);

  // What a step reads of the window.
  // "Power Supply Delay Time" in ms; 500 when it holds no whole number.
  int PowerDelayMs() const;
  // "不關閉Fluke": the calibrator is not put in standby ahead of each step's command.
  bool KeepsCalibratorOperating() const;
  // "CADCBRY": the step captures the ADC ("ADC & Brymen", "ADC"); it scans the meters
  // ("ADC & Brymen", "Brymen").
  bool MeasuresAdc() const;
  bool ScansMeters() const;
  // "交替測量ADC與溫度": the step's capture is the two-channel one (ADC and temperature).
  bool UsesTwoChannelCapture() const;
  // The step table: register column Column's address (row 0) and step Step's value, hex
  // (an empty or non-hex cell reads 0); the step's wait in whole seconds (0 when it holds
  // none) and its reference-voltage text.
  int32_t RegAddress(int Column) const;
  int32_t RegValue(int Column, int Step) const;
  int StepDelaySeconds(int Step) const;
  QString StepReferenceVoltage(int Step) const;
  // The point table's column titles (1 temperature, 2 humidity).
  QString PointHeader(int Column) const;
  // The results grid: columns for StepCount steps ("D - s"), a row per point, cells empty.
  void PrepareResultGrid();
  // Shows step Step's mean at point Point in the results grid.
  void ShowStepMean(int Point, int Step);
  // The step-table files: the text of the step table's cell in column Column (0..12) of
  // row Row (0 the addresses, s step s), as the files hold it; writing it runs no handler.
  QString StepTableText(int Column, int Row) const;
  void SetStepTableText(int Column, int Row, const QString& Text);
  // After a step-table download: the results grid takes the shape of the StepCount steps
  // loaded (a "D - c" column for each of the first ten, a row per ten steps and one more),
  // every result cleared.
  void ShapeResultGridToSteps();
  // A step-table download (Job, until it ends) fills the step table: no run starts meanwhile.
  void SetTableDownload(QObject* Job) { tableDownload_ = Job; }
  bool TableDownloadRunning() const { return !tableDownload_.isNull(); }
  // "連續讀取": the result display refreshes every second until the window closes.
  void StartResultRefresh();

  // The chamber's "RUN" and "Stop", "T-Begin" and "T-Test" (the sweep run), "SaveData"
  // (the step result files).
  void Button1Click();
  void Button2Click();
  void TBgClick();
  void TTestClick();
  void ENSaveClick();

  int TempCount = 0;
  int TempIndex = 0;
  int64_t StableStart = 0;  // clock time (µs) at which the current soak began
  // Per point: row 0 the temperature, row 1 the humidity of the last run.
  std::array<std::array<double, SweepPointSlots>, SweepStatCount> PointTable{};
  TStatTable StatTable;
  int RegCount = 0;
  int StepCount = 0;
  bool Running = false;
  int FullFileNo = 0;
  // A step of the running sweep turned the power supply's output on.
  bool PowerOutputOn = false;
  // The running sweep has rewritten the step result files: its summary goes with them.
  bool StepFilesRewritten = false;
  // The calibrator's and the power supply's ports were open when the running sweep began: a
  // step that sets one of them after its port went away has not been set.
  bool CalibratorAtStart = false;
  bool PowerSupplyAtStart = false;

 signals:
  // The run tables were locked or unlocked (the main window's step-table commands follow).
  void RunTablesLocked(bool Locked);
  // A text for the main window's status panel (the run's step, the chamber, the replies).
  void StatusText(int Panel, const QString& Text);

 public slots:
  void Timer1Timer();

 protected:
  void closeEvent(QCloseEvent* Event) override;

 private:
  // Controls, by their component names.
  QTableWidget *TMPGrid = nullptr, *RegChg = nullptr, *TMPData = nullptr;
  QLineEdit *ETempCount = nullptr, *ETMPBG = nullptr, *ETMPScale = nullptr, *EModenum = nullptr;
  QLineEdit *Edit2 = nullptr, *PDlyT = nullptr;
  QPushButton *TMPCNTSET = nullptr, *LKENTER = nullptr, *Button4 = nullptr;
  QPushButton *Button1 = nullptr, *Button2 = nullptr, *TBg = nullptr, *TTest = nullptr, *ENSave = nullptr;
  QComboBox* CADCBRY = nullptr;
  QCheckBox *CHFULL = nullptr, *FkNOINT = nullptr, *ChADCTemp = nullptr, *LK330mV = nullptr, *LK3V = nullptr;

  // Refreshes the sweep's result display every second while enabled; the main menu's
  // continuous-reading entry starts it, closing the window stops it.
  QTimer* Timer1 = nullptr;

  void BuildControls();
  void FormCreate();
  void PointTableFill();
  // Runs a handler; an error is reported, never passed to the event loop.
  template <typename F>
  void Guarded(F&& Handler);

  TAnxADC& anx_;
  TFLUKE& fluke_;
  TFPower& power_;
  std::unique_ptr<SweepRun> sweep_;
  QPointer<QObject> tableDownload_;
};

extern TTMP* TMP;
