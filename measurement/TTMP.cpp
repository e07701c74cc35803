/*
 * Runs the temperature-test window: a point table (TMPGrid) of temperatures and humidity, a
 * register step table (RegChg) with Delay and ACM columns, a results grid (TMPData), and
 * TStatTable, which holds figures by stat, point and step. The window fills and resizes these
 * tables and exposes their cells through small accessors. The run buttons forward to SweepRun.
 * Every button handler runs inside Guarded, so a thrown std::exception becomes an error message.
 * Timer1 repaints the results each second from StartResultRefresh until the window closes.
 */
#include "measurement/TTMP.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <exception>

#include "links/Instruments.h"
#include "links/LuText.h"
#include "links/TLu_UP.h"
#include "measurement/EnobGridModel.h"
#include "measurement/StepGrid.h"
#include "measurement/SweepRun.h"
#include "measurement/SweepSetup.h"
#include "measurement/SweepStep.h"
#include "measurement/TFLUKE.h"
#include "measurement/TFPower.h"
#include "platform/FormControls.h"
#include "platform/Ui.h"
#include "workbench/GridFont.h"

TTMP* TMP = nullptr;

// ---- result table --------------------------------------------------------------------------

namespace {

// Flat index with stat outermost, then point, then step; for example, Stat 1, Point 2, Step 3
// lands at (1*SweepPointSlots+2)*SweepStepSlots+3.
size_t StatIndex(int Stat, int Point, int Step) {
  return (static_cast<size_t>(Stat) * SweepPointSlots + static_cast<size_t>(Point)) * SweepStepSlots +
         static_cast<size_t>(Step);
}

}  // namespace

// Out-of-range coordinates, or reads before the first Set, give 0.0 rather than touching storage.
double TStatTable::At(int Stat, int Point, int Step) const {
  if (!Holds(Stat, Point, Step) || values_.empty()) return 0.0;
  return values_[StatIndex(Stat, Point, Step)];
}

// Storage is allocated zero-filled on the first in-range write; out-of-range writes are dropped
// without allocating.
void TStatTable::Set(int Stat, int Point, int Step, double Value) {
  if (!Holds(Stat, Point, Step)) return;
  if (values_.empty()) values_.assign(static_cast<size_t>(SweepStatCount) * SweepPointSlots * SweepStepSlots, 0.0);
  values_[StatIndex(Stat, Point, Step)] = Value;
}

// ---- the window ----------------------------------------------------------------------------

namespace {

// The window's edits are 80 pixels wide at most.
QLineEdit* NewFieldEdit(QWidget* Parent, const QString& Name, const QString& Text, const Place& Where) {
  QLineEdit* e = NewEdit(Parent, Name, Text);
  e->setMaximumWidth(80);
  Where.Put(e);
  return e;
}

}  // namespace

// The controls must exist before FormCreate fills them, and SweepRun is built last so it receives
// a window whose tables are already set up.
TTMP::TTMP(TAnxADC& Anx, TFLUKE& Fluke, TFPower& Power, QWidget* Parent)
    : QWidget(Parent), anx_(Anx), fluke_(Fluke), power_(Power) {
  setObjectName("TMP");
  setWindowTitle(QStringLiteral("Temperature Test"));
  resize(1010, 640);
  BuildControls();
  FormCreate();
  sweep_ = std::make_unique<SweepRun>(*this);
}

TTMP::~TTMP() = default;

void TTMP::BuildControls() {
  // Three columns: the points, the step table, the results and the run controls.
  auto* pointFields = new QGridLayout;
  auto* pointColumn = new QVBoxLayout;
  pointColumn->addLayout(pointFields);
  auto* stepFields = new QGridLayout;
  stepFields->setColumnStretch(3, 1);
  auto* stepColumn = new QVBoxLayout;
  stepColumn->addLayout(stepFields);
  auto* resultColumn = new QVBoxLayout;  // the results grid, then the rows below it
  auto* runFields = new QGridLayout;
  auto* lockout = new QHBoxLayout;
  auto* chamber = new QHBoxLayout;
  auto* sweeps = new QHBoxLayout;

  // Caption entries sit in column 0 of their control's row and unit entries in column 2, so each
  // edit keeps column 1.
  MakeControls(this, {
      {ETempCount, "ETempCount", "5", {pointFields, 0, 1}, NewFieldEdit},
      {TMPCNTSET, "TMPCNTSET", "SET", {pointFields, 0, 2}},
      {ETMPBG, "ETMPBG", "-40.0", {pointFields, 1, 1}, NewFieldEdit},
      {ETMPScale, "ETMPScale", "10.0", {pointFields, 2, 1}, NewFieldEdit},
      {TMPGrid, "TMPGrid", "Temperature points", {pointColumn, 1}, StepGridOf(5, 2, 1, 1, 64)},
      {"輸入測試溫度數量", ETempCount, {pointFields, 0, 0}},
      {"輸入開始溫度", ETMPBG, {pointFields, 1, 0}},
      {Unit{"攝氏度"}, ETMPBG, {pointFields, 1, 2}},
      {"輸入溫度隔數", ETMPScale, {pointFields, 2, 0}},

      {EModenum, "EModenum", "1000", {stepFields, 0, 1}, NewFieldEdit},
      {RegChg, "RegChg", "Register steps", {stepColumn, 1}, StepGridOf(5, 5, 0, 1, 50)},
      {"輸入最大測試模式數量", EModenum, {stepFields, 0, 0}},

      {TMPData, "TMPData", "Results", {resultColumn, 1}, StepGridOf(5, 2, 1, 1, 64)},
      {Edit2, "Edit2", "20", {runFields, 0, 1}, NewFieldEdit},
      {PDlyT, "PDlyT", "2000", {runFields, 1, 1}, NewFieldEdit},
      {CADCBRY, "CADCBRY", "Measure", {runFields, 2, 0, 2}, ListOf({"ADC & Brymen", "ADC", "Brymen"})},
      {CHFULL, "CHFULL", "儲存完整檔案", {runFields, 3, 0, 3}},
      {FkNOINT, "FkNOINT", "不關閉Fluke", {runFields, 4, 0, 3}},
      {ChADCTemp, "ChADCTemp", "交替測量ADC與溫度", {runFields, 5, 0, 3}},
      {LK330mV, "LK330mV", "Lockout  330mV", lockout},
      {LK3V, "LK3V", "Lockout  3.3V", lockout},
      {LKENTER, "LKENTER", "ENTER", lockout},
      {Button4, "Button4", "STBY", lockout},
      {Button1, "Button1", "RUN", chamber},
      {Button2, "Button2", "Stop", chamber},
      {TBg, "TBg", "T-Begin", sweeps},
      {TTest, "TTest", "T-Test", sweeps},
      {ENSave, "ENSave", "SaveData", sweeps},
      {"等待溫度穩定時間", Edit2, {runFields, 0, 0}},
      {Unit{"分"}, Edit2, {runFields, 0, 2}},
      {"Power Supply Delay Time", PDlyT, {runFields, 1, 0}},
      {Unit{"ms"}, PDlyT, {runFields, 1, 2}},
  });
  TMPGrid->setMinimumWidth(300);
  // Register columns get RegFieldWidth editors; the Delay and ACM columns get the wider
  // ColumnFieldWidth.
  for (int c = 1; c <= RegStepColumns; ++c) StepDelegate(RegChg)->SetFieldWidth(c, RegFieldWidth);
  StepDelegate(RegChg)->SetFieldWidth(DelayColumn, ColumnFieldWidth);
  StepDelegate(RegChg)->SetFieldWidth(AcmColumn, ColumnFieldWidth);
  // Results are written only by code, never typed.
  TMPData->setEditTriggers(QAbstractItemView::NoEditTriggers);
  // A step's mean shows whole, down to the full-scale -8388608.00.
  TMPData->setFont(FigureGridFont());
  TMPData->horizontalHeader()->setDefaultSectionSize(ColumnWidthFor(TMPData, QStringLiteral("-8388608.00")));

  // The run fields and the three button rows stack below the results grid; the three columns share
  // width 3:4:4.
  resultColumn->addLayout(runFields);
  resultColumn->addLayout(lockout);
  resultColumn->addLayout(chamber);
  resultColumn->addLayout(sweeps);
  auto* row = new QHBoxLayout(this);
  row->addLayout(pointColumn, 3);
  row->addLayout(stepColumn, 4);
  row->addLayout(resultColumn, 4);

  // Not started here: StartResultRefresh starts it and closeEvent stops it.
  Timer1 = new QTimer(this);
  Timer1->setObjectName("Timer1");
  Timer1->setInterval(1000);
  connect(Timer1, &QTimer::timeout, this, &TTMP::Timer1Timer);

  // Handlers hang on what the person does only.
  auto on = [this](QPushButton* B, void (TTMP::*H)()) {
    // Wrapping each click in Guarded keeps a thrown exception from leaving the slot unhandled.
    connect(B, &QPushButton::clicked, this, [this, H] { Guarded([this, H] { (this->*H)(); }); });
  };
  on(TMPCNTSET, &TTMP::TMPCNTSETClick);
  on(LKENTER, &TTMP::LKENTERClick);
  on(Button4, &TTMP::FlukeSTBYClick);
  on(Button1, &TTMP::Button1Click);
  on(Button2, &TTMP::Button2Click);
  on(TBg, &TTMP::TBgClick);
  on(TTest, &TTMP::TTestClick);
  on(ENSave, &TTMP::ENSaveClick);
  // The lockout boxes only uncheck each other, so they are connected without Guarded.
  connect(LK330mV, &QCheckBox::clicked, this, [this] { LK330mVClick(); });
  connect(LK3V, &QCheckBox::clicked, this, [this] { LK3VClick(); });
  // Enter in the step-count edit resizes the step tables; a click anywhere in the results re-shows
  // every stored mean.
  connect(EModenum, &QLineEdit::returnPressed, this, [this] { Guarded([this] { EModenumKeyPress(); }); });
  connect(TMPData, &QTableWidget::cellClicked, this, [this] { Guarded([this] { TMPDataClick(); }); });
}

// Row 0 of TMPData gets the four stat captions here; PrepareResultGrid later overwrites that row
// with step headers.
void TTMP::FormCreate() {
  PointTableFill();
  SetCell(TMPData, 1, 0, QStringLiteral("平均值"));
  SetCell(TMPData, 2, 0, QStringLiteral("RMS"));
  SetCell(TMPData, 3, 0, QStringLiteral("Noise"));
  SetCell(TMPData, 4, 0, QStringLiteral("Enob"));
  TMPGrid->setColumnWidth(0, 20);
  TMPData->setColumnWidth(0, 20);
  Timer1->stop();
  // The blocker keeps choosing item 1 ("ADC") from firing change signals during creation.
  const QSignalBlocker block(CADCBRY);
  CADCBRY->setCurrentIndex(1);
}

template <typename F>
void TTMP::Guarded(F&& Handler) {
  try {
    Handler();
  } catch (const std::exception& e) {
    TheUi().Message(this, windowTitle(), QString::fromUtf8(e.what()), BlockingUi::Icon::Error);
  }
}

// Cells are addressed as column then row: row 0 holds the captions, column 0 the point numbers.
void TTMP::PointTableFill() {
  SetCell(TMPGrid, 1, 0, QStringLiteral("溫度"));
  SetCell(TMPGrid, 2, 0, QStringLiteral("濕度"));
  SetCell(TMPGrid, 3, 0, QStringLiteral("溫度斜率"));
  SetCell(TMPGrid, 4, 0, QStringLiteral("濕度斜率"));
  // The count holds before the numbers are read: a bad start or interval leaves it set.
  TempCount = TempCountOf(ETempCount->text());
  // The typed number is compared before reading start and interval, so an over-limit entry is
  // caught even when TempCountOf already clamped it.
  const bool capped = LeadingWholeNumber(ETempCount->text()) > MaxTempPoints;
  const double start = ReadFloat(ETMPBG->text());
  const double interval = ReadFloat(ETMPScale->text());
  bool checked = false;
  // When either the cap or CutTempCount reduced the count, the edit is rewritten to show the count
  // actually used.
  TempCount = CutTempCount(TempCount, start, interval, checked);
  if (checked || capped) ETempCount->setText(QString::number(TempCount));
  // Each table gets one row per point plus the header row.
  TMPGrid->setRowCount(TempCount + 1);
  TMPData->setRowCount(TempCount + 1);
  for (int p = 1; p <= TempCount; ++p) {
    SetCell(TMPGrid, 0, p, QString::number(p));
    // Point p sits at start + (p-1)*interval; with -40.0 and 10.0 and five points this gives -40,
    // -30, -20, -10 and 0.
    SetCell(TMPGrid, 1, p, FixedText((p - 1) * interval + start));
    SetCell(TMPGrid, 2, p, FixedText(0));
    SetCell(TMPGrid, 3, p, FixedText(0));
    SetCell(TMPGrid, 4, p, FixedText(5));
    SetCell(TMPData, 0, p, QString::number(p));
  }
}

void TTMP::TMPCNTSETClick() { PointTableFill(); }

// Returns the step count used; EModenumKeyPress hands it to the calibrator list's INI so that list
// is renumbered, while the power list only changes its row count.
int TTMP::Modenum() {
  const int n = StepRowsOf(EModenum->text());
  const int typed = LeadingWholeNumber(EModenum->text());
  // A typed 0 or a number above MaxStepRows resets the edit to DefaultStepRows.
  if (typed == 0 || typed > MaxStepRows) EModenum->setText(QString::number(DefaultStepRows));

  RegChg->setColumnWidth(0, 60);
  RegChg->setColumnCount(StepTableColumns);
  RegChg->setRowCount(n + 1);
  fluke_.SetStepRows(n);
  power_.SetStepRows(n);

  SetCell(RegChg, 0, 0, QStringLiteral("Address"));
  SetCell(RegChg, DelayColumn, 0, QStringLiteral("Delay"));
  SetCell(RegChg, AcmColumn, 0, QStringLiteral("ACM"));
  for (int i = 1; i <= n; ++i) {
    SetCell(RegChg, 0, i, QStringLiteral("Value-%1").arg(i));
    // The same index sets column widths, so only columns up to n get their narrow or Delay width
    // here.
    if (i <= RegStepColumns) RegChg->setColumnWidth(i, 22);
    else if (i == DelayColumn) RegChg->setColumnWidth(i, 40);
  }
  return n;
}

// Both counts stop at the first gap, so later filled columns or rows are not counted.
void TTMP::CountRegSteps(RegColumnRule Rule, int Rows) {
  const auto counts = [Rule](const QString& Address) {
    // AddressWritten counts any non-empty address; the other rule needs nonzero low 16 bits, so an
    // address of "00" ends the count.
    return Rule == RegColumnRule::AddressWritten ? !Address.isEmpty() : (HexStrToInt(Address) & 0xFFFF) != 0;
  };
  RegCount = 0;
  // With addresses "10", "" and "20", RegCount ends at 1.
  for (int k = 1; k <= RegStepColumns && counts(Cell(RegChg, k, 0)); ++k) RegCount = k;
  StepCount = 0;
  // A step counts while its first register value holds a hex digit, up to Rows.
  for (int s = 1; s <= Rows && HoldsHexDigit(Cell(RegChg, 1, s)); ++s) StepCount = s;
}

void TTMP::EModenumKeyPress() { fluke_.INI(Modenum()); }

// Stat 0 is the mean ShowStepMean also shows; points and steps never written show 0.
void TTMP::TMPDataClick() {
  for (int p = 1; p <= TempCount; ++p)
    for (int s = 1; s <= StepCount; ++s) SetCell(TMPData, s, p, FixedText(StatTable.At(0, p, s)));
}

void TTMP::LK330mVClick() {
  // Unchecking a box leaves the other as it is, so both may be off.
  if (!LK330mV->isChecked()) return;
  // The blocker keeps the other box's signals quiet while it is unchecked.
  const QSignalBlocker block(LK3V);
  LK3V->setChecked(false);
}

void TTMP::LK3VClick() {
  if (!LK3V->isChecked()) return;
  const QSignalBlocker block(LK330mV);
  LK330mV->setChecked(false);
}

void TTMP::LKENTERClick() {
  // No reply is read: the calibrator answers nothing to these.
  for (const QString& command : LockoutCommands(LK3V->isChecked(), LK330mV->isChecked())) {
    ComWriteText(FlukePort, command);
    ComWriteText(FlukePort, QStringLiteral("\r"));
  }
}

void TTMP::FlukeSTBYClick() {
  const BusyCursor Busy;  // the reply wait blocks the window
  // STBY waits for a reply; panel 2 then shows the transmit text for the length sent.
  const int len = ComCommandLine(FlukePort, QStringLiteral("STBY"));
  emit StatusText(2, ComTxText(len));
}

// Freezes the point and step tables and both instrument lists together, then announces the change
// through RunTablesLocked.
void TTMP::LockRunTables(bool Locked) {
  TMPCNTSET->setEnabled(!Locked);
  EModenum->setEnabled(!Locked);
  LockGridEdits(TMPGrid, Locked);
  LockGridEdits(RegChg, Locked);
  fluke_.LockEdits(Locked);
  power_.LockEdits(Locked);
  emit RunTablesLocked(Locked);
}

// Enabled run buttons mean unlocked tables, and the other way round.
void TTMP::SetRunButtonsEnabled(bool On) {
  TBg->setEnabled(On);
  TTest->setEnabled(On);
  LockRunTables(!On);
}

int TTMP::SoakMinutes() const { return LeadingWholeNumber(Edit2->text()); }

double TTMP::PointSetting(int Row, int Point) const { return ReadFloat(Cell(TMPGrid, Row, Point)); }

bool TTMP::SavesFullFiles() const { return CHFULL->isChecked(); }

void TTMP::SetSavesFullFiles(bool On) {
  const QSignalBlocker block(CHFULL);
  CHFULL->setChecked(On);
}

void TTMP::CollectSettings(SettingsRecord& R) const { R.FullFile = SavesFullFiles() ? 1 : 0; }

void TTMP::ApplySettings(const SettingsRecord& R) {
  // The full-file choice is applied only when the record holds at least 14 groups; the blocker
  // keeps the box's signals quiet.
  if (R.Groups >= 14) SetSavesFullFiles(R.FullFile != 0);  // line 25
}

int TTMP::PowerDelayMs() const {
  bool Ok = false;
  const int Ms = PDlyT->text().toInt(&Ok);
  // Text that is not a whole number, such as "2000ms" or an empty field, falls back to 500 ms.
  return Ok ? Ms : 500;
}

bool TTMP::KeepsCalibratorOperating() const { return FkNOINT->isChecked(); }

// Items: 0 is ADC and meters, 1 is ADC only, 2 is meters only; no choice (-1) measures neither.
bool TTMP::MeasuresAdc() const {
  const int Choice = CADCBRY->currentIndex();
  return Choice == 0 || Choice == 1;
}

bool TTMP::ScansMeters() const {
  const int Choice = CADCBRY->currentIndex();
  return Choice == 0 || Choice == 2;
}

bool TTMP::UsesTwoChannelCapture() const { return ChADCTemp->isChecked(); }

// Row 0 of a register column holds its hex address; rows 1 onward hold each step's value.
int32_t TTMP::RegAddress(int Column) const { return HexStrToInt(Cell(RegChg, Column, 0)); }

int32_t TTMP::RegValue(int Column, int Step) const { return HexStrToInt(Cell(RegChg, Column, Step)); }

int TTMP::StepDelaySeconds(int Step) const { return LeadingWholeNumber(Cell(RegChg, DelayColumn, Step)); }

// The ACM column's text is returned as typed, as the step's reference voltage.
QString TTMP::StepReferenceVoltage(int Step) const { return Cell(RegChg, AcmColumn, Step); }

QString TTMP::PointHeader(int Column) const { return Cell(TMPGrid, Column, 0); }

// Lays the results out as one row per point and one column per step, using the TempCount and
// StepCount already set, and clears every result cell.
void TTMP::PrepareResultGrid() {
  TMPData->setColumnCount(StepCount + 1);
  TMPData->setRowCount(TempCount + 1);
  for (int p = 1; p <= TempCount; ++p) {
    SetCell(TMPData, 0, p, QString::number(p));
    for (int s = 1; s <= StepCount; ++s) SetCell(TMPData, s, p, QString());
  }
  for (int s = 1; s <= StepCount; ++s) SetCell(TMPData, s, 0, QStringLiteral("D - %1").arg(s));
}

QString TTMP::StepTableText(int Column, int Row) const { return Cell(RegChg, Column, Row); }

void TTMP::SetStepTableText(int Column, int Row, const QString& Text) { SetCell(RegChg, Column, Row, Text); }

// Up to ten steps per row: StepCount 25 gives 11 columns and 4 rows, while StepCount 10 gives 11
// columns and 3 rows.
void TTMP::ShapeResultGridToSteps() {
  TMPData->setColumnCount(StepCount <= 10 ? StepCount + 1 : 11);
  TMPData->setRowCount(StepCount / 10 + 2);
  for (int c = 1; c < TMPData->columnCount(); ++c) SetCell(TMPData, c, 0, QStringLiteral("D - %1").arg(c));
  for (int r = 1; r < TMPData->rowCount(); ++r)
    for (int c = 1; c < TMPData->columnCount(); ++c) SetCell(TMPData, c, r, QString());
}

// Writes to column Step and row Point, matching PrepareResultGrid's layout.
void TTMP::ShowStepMean(int Point, int Step) { SetCell(TMPData, Step, Point, FixedText(StatTable.At(0, Point, Step))); }

void TTMP::StartResultRefresh() { Timer1->start(); }

void TTMP::ChangeRegStep(int32_t Addr, int32_t Value) {
  // Nothing is written without Lu_UP; only the low bytes go out, so Addr 0x1A5 becomes 0xA5.
  if (Lu_UP) Lu_UP->WriteRegister(static_cast<uint16_t>(Addr & 0xFF), static_cast<uint8_t>(Value & 0xFF), 0);
}

void TTMP::Button1Click() { sweep_->ChamberRunClick(); }
void TTMP::Button2Click() { sweep_->ChamberStopClick(); }
void TTMP::TBgClick() { sweep_->Begin(); }
void TTMP::TTestClick() { sweep_->Test(); }
void TTMP::ENSaveClick() { SaveStepFiles(*this); }

// Only repaints; the cell contents change through ShowStepMean and TMPDataClick.
void TTMP::Timer1Timer() { TMPData->viewport()->update(); }

void TTMP::closeEvent(QCloseEvent* Event) {
  // The repaint timer is stopped before the window closes.
  Timer1->stop();
  QWidget::closeEvent(Event);
}
