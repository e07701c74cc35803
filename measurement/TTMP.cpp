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
#include "links/LinkHooks.h"
#include "links/LuText.h"
#include "links/TLu_UP.h"
#include "measurement/EnobGridModel.h"
#include "measurement/StepGrid.h"
#include "measurement/SweepRun.h"
#include "measurement/SweepSetup.h"
#include "measurement/SweepStep.h"
#include "measurement/TFLUKE.h"
#include "measurement/TFPower.h"
#include "platform/Accessible.h"
#include "platform/Ui.h"
#include "workbench/GridFont.h"

TTMP* TMP = nullptr;

// ---- result table --------------------------------------------------------------------------

namespace {

size_t StatIndex(int Stat, int Point, int Step) {
  return (static_cast<size_t>(Stat) * SweepPointSlots + static_cast<size_t>(Point)) * SweepStepSlots +
         static_cast<size_t>(Step);
}

}  // namespace

double TStatTable::At(int Stat, int Point, int Step) const {
  if (!Holds(Stat, Point, Step) || values_.empty()) return 0.0;
  return values_[StatIndex(Stat, Point, Step)];
}

void TStatTable::Set(int Stat, int Point, int Step, double Value) {
  if (!Holds(Stat, Point, Step)) return;
  if (values_.empty()) values_.assign(static_cast<size_t>(SweepStatCount) * SweepPointSlots * SweepStepSlots, 0.0);
  values_[StatIndex(Stat, Point, Step)] = Value;
}

// ---- the window ----------------------------------------------------------------------------

namespace {

QLineEdit* NewEdit(QWidget* Parent, const char* Name, const QString& Label, const QString& Text) {
  auto* e = new QLineEdit(Text, Parent);
  e->setObjectName(QString::fromLatin1(Name));
  e->setAccessibleName(Label);
  e->setMaximumWidth(80);
  return e;
}

QPushButton* NewButton(QWidget* Parent, const char* Name, const QString& Caption) {
  auto* b = new QPushButton(Caption, Parent);
  b->setObjectName(QString::fromLatin1(Name));
  return b;
}

QCheckBox* NewBox(QWidget* Parent, const char* Name, const QString& Caption) {
  auto* c = new QCheckBox(Caption, Parent);
  c->setObjectName(QString::fromLatin1(Name));
  return c;
}

// Label, edit and an optional unit on one row of Grid.
void AddField(QGridLayout* Grid, int Row, QWidget* Parent, const QString& Label, QLineEdit* Edit,
              const QString& Unit = QString()) {
  auto* l = new QLabel(Label, Parent);
  l->setBuddy(Edit);
  Grid->addWidget(l, Row, 0);
  Grid->addWidget(Edit, Row, 1);
  if (!Unit.isEmpty()) Grid->addWidget(new QLabel(Unit, Parent), Row, 2);
}

}  // namespace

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
  // Points.
  ETempCount = NewEdit(this, "ETempCount", QStringLiteral("輸入測試溫度數量"), QStringLiteral("5"));
  TMPCNTSET = NewButton(this, "TMPCNTSET", QStringLiteral("SET"));
  ETMPBG = NewEdit(this, "ETMPBG", QStringLiteral("輸入開始溫度"), QStringLiteral("-40.0"));
  ETMPScale = NewEdit(this, "ETMPScale", QStringLiteral("輸入溫度隔數"), QStringLiteral("10.0"));
  TMPGrid = NewStepGrid(this, "TMPGrid", QStringLiteral("Temperature points"), 5, 2, 1, 1, 64);
  TMPGrid->setMinimumWidth(300);

  auto* pointFields = new QGridLayout;
  AddField(pointFields, 0, this, QStringLiteral("輸入測試溫度數量"), ETempCount);
  pointFields->addWidget(TMPCNTSET, 0, 2);
  AddField(pointFields, 1, this, QStringLiteral("輸入開始溫度"), ETMPBG, QStringLiteral("攝氏度"));
  AddField(pointFields, 2, this, QStringLiteral("輸入溫度隔數"), ETMPScale);
  auto* pointColumn = new QVBoxLayout;
  pointColumn->addLayout(pointFields);
  pointColumn->addWidget(TMPGrid, 1);

  // Step table.
  EModenum = NewEdit(this, "EModenum", QStringLiteral("輸入最大測試模式數量"), QStringLiteral("1000"));
  RegChg = NewStepGrid(this, "RegChg", QStringLiteral("Register steps"), 5, 5, 0, 1, 50);
  for (int c = 1; c <= RegStepColumns; ++c) StepDelegate(RegChg)->SetFieldWidth(c, RegFieldWidth);
  StepDelegate(RegChg)->SetFieldWidth(DelayColumn, ColumnFieldWidth);
  StepDelegate(RegChg)->SetFieldWidth(AcmColumn, ColumnFieldWidth);
  auto* stepFields = new QGridLayout;
  AddField(stepFields, 0, this, QStringLiteral("輸入最大測試模式數量"), EModenum);
  stepFields->setColumnStretch(3, 1);
  auto* stepColumn = new QVBoxLayout;
  stepColumn->addLayout(stepFields);
  stepColumn->addWidget(RegChg, 1);

  // Results and run controls.
  TMPData = NewStepGrid(this, "TMPData", QStringLiteral("Results"), 5, 2, 1, 1, 64);
  TMPData->setEditTriggers(QAbstractItemView::NoEditTriggers);
  // A step's mean shows whole, down to the full-scale -8388608.00.
  TMPData->setFont(FigureGridFont());
  TMPData->horizontalHeader()->setDefaultSectionSize(ColumnWidthFor(TMPData, QStringLiteral("-8388608.00")));
  Edit2 = NewEdit(this, "Edit2", QStringLiteral("等待溫度穩定時間"), QStringLiteral("20"));
  PDlyT = NewEdit(this, "PDlyT", QStringLiteral("Power Supply Delay Time"), QStringLiteral("2000"));
  CADCBRY = new NamedComboBox(this);
  CADCBRY->setObjectName("CADCBRY");
  CADCBRY->setAccessibleName(QStringLiteral("Measure"));
  CADCBRY->addItems({QStringLiteral("ADC & Brymen"), QStringLiteral("ADC"), QStringLiteral("Brymen")});
  CHFULL = NewBox(this, "CHFULL", QStringLiteral("儲存完整檔案"));
  FkNOINT = NewBox(this, "FkNOINT", QStringLiteral("不關閉Fluke"));
  ChADCTemp = NewBox(this, "ChADCTemp", QStringLiteral("交替測量ADC與溫度"));
  LK330mV = NewBox(this, "LK330mV", QStringLiteral("Lockout  330mV"));
  LK3V = NewBox(this, "LK3V", QStringLiteral("Lockout  3.3V"));
  LKENTER = NewButton(this, "LKENTER", QStringLiteral("ENTER"));
  Button4 = NewButton(this, "Button4", QStringLiteral("STBY"));
  Button1 = NewButton(this, "Button1", QStringLiteral("RUN"));
  Button2 = NewButton(this, "Button2", QStringLiteral("Stop"));
  TBg = NewButton(this, "TBg", QStringLiteral("T-Begin"));
  TTest = NewButton(this, "TTest", QStringLiteral("T-Test"));
  ENSave = NewButton(this, "ENSave", QStringLiteral("SaveData"));

  auto* runFields = new QGridLayout;
  AddField(runFields, 0, this, QStringLiteral("等待溫度穩定時間"), Edit2, QStringLiteral("分"));
  AddField(runFields, 1, this, QStringLiteral("Power Supply Delay Time"), PDlyT, QStringLiteral("ms"));
  runFields->addWidget(CADCBRY, 2, 0, 1, 2);
  runFields->addWidget(CHFULL, 3, 0, 1, 3);
  runFields->addWidget(FkNOINT, 4, 0, 1, 3);
  runFields->addWidget(ChADCTemp, 5, 0, 1, 3);
  auto* lockout = new QHBoxLayout;
  lockout->addWidget(LK330mV);
  lockout->addWidget(LK3V);
  lockout->addWidget(LKENTER);
  lockout->addWidget(Button4);
  auto* chamber = new QHBoxLayout;
  chamber->addWidget(Button1);
  chamber->addWidget(Button2);
  auto* sweeps = new QHBoxLayout;
  sweeps->addWidget(TBg);
  sweeps->addWidget(TTest);
  sweeps->addWidget(ENSave);
  auto* resultColumn = new QVBoxLayout;
  resultColumn->addWidget(TMPData, 1);
  resultColumn->addLayout(runFields);
  resultColumn->addLayout(lockout);
  resultColumn->addLayout(chamber);
  resultColumn->addLayout(sweeps);

  auto* row = new QHBoxLayout(this);
  row->addLayout(pointColumn, 3);
  row->addLayout(stepColumn, 4);
  row->addLayout(resultColumn, 4);

  Timer1 = new QTimer(this);
  Timer1->setObjectName("Timer1");
  Timer1->setInterval(1000);
  connect(Timer1, &QTimer::timeout, this, &TTMP::Timer1Timer);

  // Handlers hang on what the person does only.
  auto on = [this](QPushButton* B, void (TTMP::*H)()) {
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
  connect(LK330mV, &QCheckBox::clicked, this, [this] { LK330mVClick(); });
  connect(LK3V, &QCheckBox::clicked, this, [this] { LK3VClick(); });
  connect(EModenum, &QLineEdit::returnPressed, this, [this] { Guarded([this] { EModenumKeyPress(); }); });
  connect(TMPData, &QTableWidget::cellClicked, this, [this] { Guarded([this] { TMPDataClick(); }); });
}

void TTMP::FormCreate() {
  PointTableFill();
  SetCell(TMPData, 1, 0, QStringLiteral("平均值"));
  SetCell(TMPData, 2, 0, QStringLiteral("RMS"));
  SetCell(TMPData, 3, 0, QStringLiteral("Noise"));
  SetCell(TMPData, 4, 0, QStringLiteral("Enob"));
  TMPGrid->setColumnWidth(0, 20);
  TMPData->setColumnWidth(0, 20);
  Timer1->stop();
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

void TTMP::PointTableFill() {
  SetCell(TMPGrid, 1, 0, QStringLiteral("溫度"));
  SetCell(TMPGrid, 2, 0, QStringLiteral("濕度"));
  SetCell(TMPGrid, 3, 0, QStringLiteral("溫度斜率"));
  SetCell(TMPGrid, 4, 0, QStringLiteral("濕度斜率"));
  // The count holds before the numbers are read: a bad start or interval leaves it set.
  TempCount = TempCountOf(ETempCount->text());
  const bool capped = LeadingWholeNumber(ETempCount->text()) > MaxTempPoints;
  const double start = ReadFloat(ETMPBG->text());
  const double interval = ReadFloat(ETMPScale->text());
  bool checked = false;
  TempCount = CutTempCount(TempCount, start, interval, checked);
  if (checked || capped) ETempCount->setText(QString::number(TempCount));
  TMPGrid->setRowCount(TempCount + 1);
  TMPData->setRowCount(TempCount + 1);
  for (int p = 1; p <= TempCount; ++p) {
    SetCell(TMPGrid, 0, p, QString::number(p));
    SetCell(TMPGrid, 1, p, FixedText((p - 1) * interval + start));
    SetCell(TMPGrid, 2, p, FixedText(0));
    SetCell(TMPGrid, 3, p, FixedText(0));
    SetCell(TMPGrid, 4, p, FixedText(5));
    SetCell(TMPData, 0, p, QString::number(p));
  }
}

void TTMP::TMPCNTSETClick() { PointTableFill(); }

int TTMP::Modenum() {
  const int n = StepRowsOf(EModenum->text());
  const int typed = LeadingWholeNumber(EModenum->text());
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
    if (i <= RegStepColumns) RegChg->setColumnWidth(i, 22);
    else if (i == DelayColumn) RegChg->setColumnWidth(i, 40);
  }
  return n;
}

void TTMP::CountRegSteps(RegColumnRule Rule, int Rows) {
  const auto counts = [Rule](const QString& Address) {
    return Rule == RegColumnRule::AddressWritten ? !Address.isEmpty() : (HexStrToInt(Address) & 0xFFFF) != 0;
  };
  RegCount = 0;
  for (int k = 1; k <= RegStepColumns && counts(Cell(RegChg, k, 0)); ++k) RegCount = k;
  StepCount = 0;
  for (int s = 1; s <= Rows && HoldsHexDigit(Cell(RegChg, 1, s)); ++s) StepCount = s;
}

void TTMP::EModenumKeyPress() {
  Modenum();
  fluke_.INI();
}

void TTMP::TMPDataClick() {
  for (int p = 1; p <= TempCount; ++p)
    for (int s = 1; s <= StepCount; ++s) SetCell(TMPData, s, p, FixedText(StatTable.At(0, p, s)));
}

void TTMP::LK330mVClick() {
  if (!LK330mV->isChecked()) return;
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
  ComWriteText(FlukePort, QStringLiteral("STBY"));
  ComWriteText(FlukePort, QStringLiteral("\r"));
  ComWaitMs(500);
  ComTxBuf.fill(0);
  const int len = ComReadLine(FlukePort);
  CallHook(Hooks().StatusText, 2, ComTxText(len));
}

void TTMP::LockRunTables(bool Locked) {
  TMPCNTSET->setEnabled(!Locked);
  EModenum->setEnabled(!Locked);
  LockGridEdits(TMPGrid, Locked);
  LockGridEdits(RegChg, Locked);
  fluke_.LockEdits(Locked);
  power_.LockEdits(Locked);
  emit RunTablesLocked(Locked);
}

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

void TTMP::StartResultRefresh() { Timer1->start(); }

void TTMP::ChangeRegStep(int32_t Addr, int32_t Value) {
  if (Lu_UP) Lu_UP->WriteRegister(static_cast<uint16_t>(Addr & 0xFF), static_cast<uint8_t>(Value & 0xFF), 0);
}

void TTMP::Button1Click() { sweep_->ChamberRunClick(); }
void TTMP::Button2Click() { sweep_->ChamberStopClick(); }
void TTMP::TBgClick() { sweep_->Begin(); }
void TTMP::TTestClick() { sweep_->Test(); }
void TTMP::ENSaveClick() { SaveStepFiles(*this); }

void TTMP::Timer1Timer() { TMPData->viewport()->update(); }

void TTMP::closeEvent(QCloseEvent* Event) {
  Timer1->stop();
  QWidget::closeEvent(Event);
}
