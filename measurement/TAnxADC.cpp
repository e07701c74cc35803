#include "measurement/TAnxADC.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QEventLoop>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTableView>
#include <QTimer>
#include <algorithm>
#include <climits>
#include <cmath>
#include <optional>

#include "links/ChipTables.h"
#include "links/LinkHooks.h"
#include "links/RegFields.h"
#include "links/TOption.h"
#include "measurement/EnobChart.h"
#include "measurement/EnobCsv.h"
#include "measurement/EnobGridModel.h"
#include "measurement/NoiseStats.h"
#include "platform/Accessible.h"
#include "platform/Clock.h"
#include "platform/Cp950.h"
#include "platform/FormControls.h"
#include "platform/LongOperation.h"
#include "platform/TextFile.h"
#include "platform/Ui.h"
#include "workbench/BlockWidgets.h"
#include "workbench/GridFont.h"

TAnxADC* AnxADC = nullptr;

TAnxADC::TAnxADC(BoardLink& Link, QWidget* Parent)
    : QWidget(Parent), grid_(std::make_unique<EnobGridModel>()),
      capture_(std::make_unique<SampleCapture>(*this, static_cast<CaptureSink&>(*this), Link)),
      twoCh_(std::make_unique<TwoChannelCapture>(*this, static_cast<TwoChannelFields&>(*this),
                                                 static_cast<CaptureSink&>(*this), *capture_)) {
  setObjectName("AnxADC");
  setWindowTitle(QStringLiteral("Analyse ADC"));
  resize(1127, 498);
  setMinimumSize(714, 277);
  BuildControls();
  connect(capture_.get(), &SampleCapture::Finished, this, &TAnxADC::FinishMeasurement);
  connect(twoCh_.get(), &TwoChannelCapture::Finished, this, &TAnxADC::FinishTwoChannel);
  connect(capture_.get(), &SampleCapture::RegistersRead, this, &TAnxADC::AdcRegistersRead);
  connect(twoCh_.get(), &TwoChannelCapture::RegistersRead, this, &TAnxADC::AdcRegistersRead);
  twoCh_->CheckPhoto = [] {
    if (Option)
      Option->CheckPhoto();
    else
      PhotoChecked = true;
  };
  FormCreate();
}

TAnxADC::~TAnxADC() {
  twoCh_->disconnect(this);
  twoCh_->Abort();
  capture_->disconnect(this);
  capture_->Abort();
  running_.reset();
  MemoryF->setModel(nullptr);
}

void TAnxADC::BuildControls() {
  Panel1 = new QWidget(this);
  Panel1->setObjectName("Panel1");

  QStringList Bits;
  for (int N = 8; N <= 24; ++N) Bits << QString::number(N);
  // A result panel reads as the figure it shows, with the caption before it.
  const auto Result = [](QWidget* P, const QString& Name, const QString& Text, const Place& Where) {
    QLabel* R = NewPanel(P, Name, Text, QFrame::Sunken, Where);
    MarkValueLabel(R);
    return R;
  };
  MakeControls(Panel1, {
      {"Sample Point", NPointIndex, {8, 3, 80, 21}},
      {NPointIndex, "NPointIndex", "", {88, 3, 70, 21},
       ListOf({"32", "64", "128", "256", "512", "1024", "2048", "4096", "8192", "16384", "32768", "65536"})},
      {"Scale", TXScale, {166, 3, 36, 21}},
      {TXScale, "TXScale", "", {202, 3, 50, 21}, ListOf(Bits)},
      {"Avr. Times", CMAVR, {262, 3, 66, 21}},
      {CMAVR, "CMAVR", "", {328, 3, 50, 21}, ListOf({"1", "2", "4", "8", "16", "32"})},
      {"Ref Volt", EREFV, {388, 3, 52, 21}},
      {EREFV, "EREFV", "1.2", {440, 3, 45, 21}},
      {Unit{"V"}, EREFV, {488, 3, 12, 21}},
      {ChTemper, "ChTemper", "Temperature", {505, 3, 105, 21}},
      {FastRead, "FastRead", "Contunuous", {612, 3, 100, 21}},
      {CatchADC, "CatchADC", "Catch ADC", {715, 2, 85, 23}},
      {BADC, "BADC", "ADC-Temp", {805, 2, 80, 23}},
      {SaveData, "SaveData", "Save to CSV", {890, 2, 85, 23}},
      {"ENOB", TXENOB, {8, 27, 40, 21}},
      {TXENOB, "TXENOB", "", {50, 27, 80, 21}, Result},
      {"Noise Free", TXNFREE, {142, 27, 68, 21}},
      {TXVRMS, "TXVRMS", "", {212, 27, 80, 21}, Result},
      {TXNFREE, "TXNFREE", "", {212, 27, 80, 21}, Result},
      {"Average", TXOffset, {304, 27, 52, 21}},
      {TXOffset, "TXOffset", "", {358, 27, 100, 21}, Result},
      {"Vp-p Noise", TXVPP, {470, 27, 68, 21}},
      {TXVPP, "TXVPP", "", {540, 27, 100, 21}, Result},
      {"RMS Noise", TXNrms, {652, 27, 68, 21}},
      {TXNrms, "TXNrms", "", {722, 27, 100, 21}, Result},
  });
  FastRead->setChecked(true);
  // "Vrms" lies beneath "Noise Free" (made after it), in the same place, and is not seen:
  // hidden, so that no screen reader reads it either. It still holds its figure.
  TXVRMS->hide();
  TXNFREE->setAutoFillBackground(true);

  // Chart first, grid over it: the grid is in front until "Chang to Chart".
  Chart1 = new EnobChart(Panel1);
  Chart1->setAccessibleName(QStringLiteral("Time Domain"));
  MemoryF = new QTableView(Panel1);
  MemoryF->setObjectName("MemoryF");
  MemoryF->setAccessibleName(QStringLiteral("Samples"));
  MemoryF->setFont(FigureGridFont());
  MemoryF->setModel(grid_.get());
  MemoryF->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  MemoryF->horizontalHeader()->setDefaultSectionSize(30);
  MemoryF->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  MemoryF->verticalHeader()->setMinimumSectionSize(10);
  MemoryF->verticalHeader()->setDefaultSectionSize(17);
  MemoryF->setEditTriggers(QAbstractItemView::NoEditTriggers);
  MemoryF->setWordWrap(false);
  MemoryF->setTabKeyNavigation(false);  // Tab moves on to the next control; arrows move inside

  // Outside the panel, over it, and hidden controls that the settings file and the command
  // layer still read.
  MakeControls(this, {
      {ShowChart, "ShowChart", "Chang to Chart", {980, 2, 105, 23}},
      {EGv, "EGv", "500"},
      {ECompare, "ECompare", "5"},
      {ENumD, "ENumD", "16"},
      {Filter, "Filter", "Filter"},
      {ComFun, "ComFun", "", {0, 0, 60, 21}, ListOf({"Scale", "DMM"})},
      {CFunADC, "CFunADC", "", {0, 0, 60, 21}},
  });
  for (QWidget* W : std::initializer_list<QWidget*>{EGv, ECompare, ENumD, Filter, ComFun, CFunADC}) W->hide();

  // The controls above the grid, as designed, in the groups that stay together when the
  // window is too narrow for a row: a control with its captions and unit.
  const std::vector<std::vector<std::vector<QWidget*>>> Rows = {
      {{NPointIndex}, {TXScale}, {CMAVR}, {EREFV}, {ChTemper}, {FastRead}, {CatchADC}, {BADC}, {SaveData}, {ShowChart}},
      {{TXENOB}, {TXNFREE, TXVRMS}, {TXOffset}, {TXVPP}, {TXNrms}}};
  for (const auto& Row : Rows) {
    auto& Placed = strip_.emplace_back();
    for (const auto& Group : Row) {
      auto& Items = Placed.emplace_back();
      for (QWidget* W : Group) {
        Items.push_back({W, W->geometry()});
        for (QLabel* L : Panel1->findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly))
          if (L->buddy() == W) Items.push_back({L, L->geometry()});
      }
    }
  }

  connect(NPointIndex, &QComboBox::activated, this, &TAnxADC::NPointIndexChange);
  connect(TXScale, &QComboBox::activated, this, &TAnxADC::TXScaleChange);
  connect(CMAVR, &QComboBox::activated, this, &TAnxADC::CMAVRChange);
  connect(CatchADC, &QPushButton::clicked, this, &TAnxADC::CatchADCClick);
  connect(BADC, &QPushButton::clicked, this, &TAnxADC::BADCClick);
  connect(SaveData, &QPushButton::clicked, this, &TAnxADC::SaveDataClick);
  connect(ShowChart, &QPushButton::clicked, this, &TAnxADC::ShowChartClick);
  connect(ComFun, &QComboBox::currentIndexChanged, this, &TAnxADC::ComFunChange);
}

void TAnxADC::FormCreate() {
  LiveChart = false;
  FormResize();
}

void TAnxADC::closeEvent(QCloseEvent* Event) {
  FormClose();
  Event->accept();
}

void TAnxADC::FormClose() {
  // The window only hides: a running capture goes on (closing the program stops it).
  BADC->setEnabled(true);
  ShowChart->setEnabled(true);
  CatchADC->setEnabled(true);
  LiveChart = false;
}

void TAnxADC::resizeEvent(QResizeEvent* Event) {
  QWidget::resizeEvent(Event);
  FormResize();
}

void TAnxADC::FormResize() {
  Panel1->setGeometry(rect());
  const int W = Panel1->width();
  const int Top = LayOutStrip(W);
  const int H = std::max(Panel1->height() - Top, 0);
  Chart1->setGeometry(0, Top, W, H);
  MemoryF->setGeometry(0, Top, W, H);
  MemoryF->horizontalHeader()->setDefaultSectionSize(std::max((W - 35) / 17, 20));
}

// As designed while the window is wide enough; narrower, a group that would be cut goes to
// the start of a line of its own below, and what follows moves down with it.
int TAnxADC::LayOutStrip(int Width) {
  constexpr int LinePitch = 25;  // from the first designed row to the second
  int Line = 0;
  int FirstTop = -1;
  for (const auto& Row : strip_) {
    int RowTop = INT_MAX, RowLeft = INT_MAX;
    for (const auto& Group : Row)
      for (const StripItem& I : Group) {
        RowTop = std::min(RowTop, I.Designed.top());
        RowLeft = std::min(RowLeft, I.Designed.left());
      }
    if (FirstTop < 0) FirstTop = RowTop;
    int Shift = 0;
    for (size_t G = 0; G < Row.size(); ++G) {
      QRect Span;
      for (const StripItem& I : Row[G]) Span |= I.Designed;
      if (G > 0 && Span.right() - Shift >= Width) {
        ++Line;
        Shift = Span.left() - RowLeft;
      }
      for (const StripItem& I : Row[G])
        I.Control->move(I.Designed.left() - Shift, I.Designed.top() - RowTop + FirstTop + LinePitch * Line);
    }
    ++Line;
  }
  return LinePitch * Line;
}

// ---- capture ----------------------------------------------------------------------------

CaptureParams TAnxADC::ParamsFromControls() const {
  CaptureParams P;
  P.Interface = Board.Interface;
  P.Fast = FastRead->isChecked();
  P.Temperature = ChTemper->isChecked();
  P.Points = SamplePoints;
  P.Bits = FBits;
  P.Divisor = ScaleDivisor;
  bool Ok = false;
  const int Limit = EGv->text().trimmed().toInt(&Ok);
  P.FilterLimit = Ok ? Limit : 0;
  P.Photo = PhotoChecked;
  return P;
}

void TAnxADC::SetCaptureInputsEnabled(bool On) {
  // What a running capture was started with stays as it was until it ends.
  for (QWidget* W : std::initializer_list<QWidget*>{NPointIndex, TXScale, CMAVR, EREFV, ChTemper, FastRead})
    W->setEnabled(On);
}

void TAnxADC::SetMenusEnabled(bool On) {
  emit ButtonCaptureRunning(!On);
  SaveData->setEnabled(On);
  ShowChart->setEnabled(On);
  menusOff_ = !On;
}

void TAnxADC::ClearPanels() {
  for (QLabel* P : {TXVRMS, TXENOB, TXOffset, TXVPP, TXNrms, TXNFREE}) P->clear();
}

void TAnxADC::ShowFigures(const NoiseFigures& F) {
  TXVRMS->setText(FixedText(F.Vrms));
  TXOffset->setText(FixedText(F.Mean));
  TXENOB->setText(FixedText(F.Enob));
  TXNrms->setText(FixedText(F.RmsNv));
  TXNFREE->setText(FixedText(F.NoiseFree));
  TXVPP->setText(FixedText(F.VppNv));
}

void TAnxADC::WaitForCapture() {
  if (!capture_->Running()) return;
  QEventLoop Loop;
  connect(capture_.get(), &SampleCapture::Finished, &Loop, &QEventLoop::quit);
  Loop.exec();
}

void TAnxADC::StopCapture() {
  capture_->RequestStop();
  twoCh_->RequestStop();
}

void TAnxADC::CatchADCClick() {
  // While any capture runs the button only asks it to stop (FIdle is the hand-off).
  if (CaptureRunning() || !FIdle) {
    StopCapture();
    return;
  }
  SetMenusEnabled(false);
  BeginMeasurement(EREFV->text());
}

bool TAnxADC::ReadADCALL(Devc& Dev) {
  (void)Dev;  // always the board's device
  if (capture_->Running()) return false;
  bool Result = false;
  auto Conn = connect(capture_.get(), &SampleCapture::Finished, this, [&Result](bool Ok) { Result = Ok; });
  running_ = std::make_unique<LongOperation>([this] { capture_->RequestStop(); });
  capture_->Start(ParamsFromControls());
  WaitForCapture();
  disconnect(Conn);
  return Result;
}

bool TAnxADC::CatchACDCOM(const QString& VrefText) {
  if (CaptureRunning()) return true;
  BeginMeasurement(VrefText);
  WaitForCapture();
  return true;
}

void TAnxADC::BeginMeasurement(const QString& VrefText) {
  vrefText_ = VrefText;
  const int32_t Points = SamplePoints < 1 ? 256 : std::min(SamplePoints, MaxSamples);
  grid_->SetRowCount(Points / 16 + 1);
  ClearPanels();
  FCount = 0;
  SetCaptureInputsEnabled(false);
  measuring_ = true;
  running_ = std::make_unique<LongOperation>([this] { capture_->RequestStop(); });
  capture_->Start(ParamsFromControls());
}

void TAnxADC::ShowCaptureEnd() {
  running_.reset();
  grid_->Flush();
  // The last live redraw came before the last samples. With the chart in front (the window
  // may be hidden: the chart then repaints when shown) it draws this capture whole.
  if (MemoryF->isHidden()) ChartFun(FCount);
}

void TAnxADC::FinishMeasurement(bool Ok) {
  ShowCaptureEnd();
  if (!measuring_) return;
  measuring_ = false;
  // The grid and the figures are the capture's own now, whatever "Avr. Times" still says.
  averagingShown_ = CaptureAveragingIndex;
  emit StatusText(2, Ok ? QStringLiteral("Read Compelete") : QStringLiteral("Read Error !!!!!"));
  if (Ok) {
    const CaptureParams& P = capture_->Params();
    const int32_t K = std::min(FCount, MaxSamples);
    const double Mean = FSum;
    const double Vrms = static_cast<double>(FSumSq);
    const SampleSpread S = SpreadOf(FScaled.data(), AdcRaw.data(), static_cast<size_t>(K), Mean,
                                    P.Temperature ? 256 : 1);
    const double Vref = ParseVref(vrefText_);
    const double Vppc = PeakToPeakCount(S.RawMin, S.RawMax, P.Divisor, P.Temperature);
    NoiseFigures F = FiguresFrom(Mean, Vrms, S.Sigma, Vppc, P.Bits, Vref, capture_->GainRms(), P.Temperature);
    // The peak-to-peak figure takes the gain read anew.
    const double Fs = FullScale(P.Bits, capture_->GainVpp(), P.Temperature);
    F.VppNv = Fs != 0 ? Vref * 1e9 * Vppc / Fs : 0;
    ShowFigures(F);
    StoreResults(Board, F, P.Temperature);
  } else {
    // A stopped, failed or empty capture, or one whose gain was not read, has no figures:
    // none are shown or kept.
    StoreFailedResults(Board, false);
  }
  SetCaptureInputsEnabled(true);
  if (menusOff_) SetMenusEnabled(true);
}

// ---- two-channel capture and the sweep's helpers ------------------------------------------

void TAnxADC::BADCClick() {
  // A click while either capture runs only asks it to stop.
  if (CaptureRunning() || !FIdle) {
    StopCapture();
    return;
  }
  SetMenusEnabled(false);
  BeginTwoChannel(EREFV->text());
}

bool TAnxADC::CatchACDCOMSH(const QString& VrefText) {
  if (CaptureRunning()) return true;
  BeginTwoChannel(VrefText);
  if (twoCh_->Running()) {
    QEventLoop Loop;
    connect(twoCh_.get(), &TwoChannelCapture::Finished, &Loop, &QEventLoop::quit);
    Loop.exec();
  }
  return true;
}

void TAnxADC::BeginTwoChannel(const QString& VrefText) {
  vrefText_ = VrefText;
  ClearPanels();
  grid_->SetRowCount(std::clamp<int32_t>(SamplePoints, 0, MaxSamples) / 16 * 2 + 1);
  FCount = 0;
  SetCaptureInputsEnabled(false);
  twoMeasuring_ = true;
  running_ = std::make_unique<LongOperation>([this] { twoCh_->RequestStop(); });
  twoCh_->Start(ParamsFromControls());
}

void TAnxADC::FinishTwoChannel(bool Ok) {
  ShowCaptureEnd();
  if (!twoMeasuring_) return;
  twoMeasuring_ = false;
  averagingShown_ = CaptureAveragingIndex;
  emit StatusText(2, Ok ? QStringLiteral("Read Compelete") : QStringLiteral("Read Error !!!!!"));
  if (Ok) {
    const CaptureParams& P = twoCh_->Params();
    const double Vref = ParseVref(vrefText_);
    const TwoChannelFigures F = TwoChannelFiguresOf(AdcChanAdc.data(), AdcChanTemp.data(),
                                                    static_cast<size_t>(std::min(FCount, MaxSamples)), P.Bits,
                                                    P.Divisor, Vref, twoCh_->GainRms(), twoCh_->GainVpp());
    ShowFigures(F.Adc);
    StoreTwoChannelResults(Board, F);
  } else {
    // A stopped, failed or empty capture has no figures: none are shown or kept.
    StoreFailedResults(Board, true);
  }
  SetCaptureInputsEnabled(true);
  if (menusOff_) SetMenusEnabled(true);
}

void TAnxADC::SetTwoChannelButtonEnabled(bool On) { BADC->setEnabled(On); }

void TAnxADC::SetReferenceVoltage(const QString& Text) { EREFV->setText(Text); }

void TAnxADC::ClrTMP() {
  const int32_t N = std::clamp<int32_t>(SamplePoints, 0, MaxSamples);
  grid_->ClearRange(0, N);
  grid_->Flush();
  std::fill(AdcRaw.begin(), AdcRaw.begin() + N, 0.0);
}

void TAnxADC::CMAVRChange() { ReCalADC(); }

void TAnxADC::ReCalADC() {
  if (CaptureRunning() || FCount <= 0) return;
  const int A = GroupSizeForIndex(CMAVR->currentIndex());
  const int32_t K = std::min(FCount, MaxSamples);
  // Not one whole group: nothing is averaged, and the figures on show keep their averaging.
  if (K / A == 0) return;
  const int32_t D = ScaleDivisor > 0 ? ScaleDivisor : 1;
  const double Vref = ParseVref(EREFV->text());
  // Figures from a gain the chip did not give would look like a measurement.
  const std::optional<double> G1 = capture_->ReadGain(Board.Interface);
  const std::optional<double> G2 = G1 ? capture_->ReadGain(Board.Interface) : std::nullopt;
  if (!G2) {
    // The figures on show are the earlier averaging's: so is the list again.
    SelectItem(CMAVR, averagingShown_);
    emit StatusText(2, QStringLiteral("Read Error !!!!!"));
    return;
  }
  ReCalResult R = ReCalFigures(FRawSample.data(), static_cast<size_t>(K), A, D, FBits, Vref, *G1);
  const double Fs = FullScale(FBits, *G2, false);
  R.Figures.VppNv = Fs != 0 ? Vref * 1e9 * R.Figures.VppCount / Fs : 0;

  const int32_t M = static_cast<int32_t>(R.Averages.size());
  std::fill(AdcRaw.begin(), AdcRaw.begin() + std::clamp<int32_t>(SamplePoints, 0, MaxSamples), 0.0);
  grid_->ClearRange(0, M * A);
  for (int32_t G = 0; G < M; ++G) {
    const double Avg = R.Averages[G];
    if (A == 1)
      grid_->SetInteger(G, static_cast<int64_t>(std::floor(Avg / D)));
    else
      grid_->SetFixed(G, Avg / D);
    AdcRaw[G] = Avg;
  }
  grid_->Flush();
  FLastCount = R.LastCount;
  FSum = R.Figures.Mean;
  FSumSq = R.Figures.Vrms;
  ShowFigures(R.Figures);
  StoreResults(Board, R.Figures, false);
  averagingShown_ = CMAVR->currentIndex();
}

// ---- choices, views, file ---------------------------------------------------------------

void TAnxADC::NPointIndexChange() {
  SamplePointsForIndex(NPointIndex->currentIndex(), SamplePoints);
  grid_->SetRowCount(std::clamp<int32_t>(SamplePoints, 0, MaxSamples) / 16 + 1);
}

void TAnxADC::TXScaleChange() {
  const int Index = TXScale->currentIndex();
  emit ScaleChosen(Index);
  ScaleForIndex(Index, FBits, ScaleDivisor);
}

void TAnxADC::ShowChartClick() {
  if (!MemoryF->isHidden()) {
    ChartFun(FLastCount);
    MemoryF->hide();
    Chart1->show();
    ShowChart->setText(QStringLiteral("Chang to vaule"));
  } else {
    MemoryF->show();
    Chart1->hide();
    ShowChart->setText(QStringLiteral("Chang to Chart"));
  }
}

void TAnxADC::ChartFun(int32_t N) {
  N = std::clamp<int32_t>(N, 0, MaxSamples);
  const bool Live = CaptureRunning();
  // While a capture runs its duration is the time so far.
  const double Elapsed = capture_->Running() ? capture_->ElapsedMs()
                         : twoCh_->Running() ? twoCh_->ElapsedMs()
                                             : FElapsed;
  Chart1->Draw(N, Elapsed, AdcRaw.data(), ScaleDivisor, Live);
}

void TAnxADC::LiveChartRedraw() {
  if (LiveChart && CaptureRunning()) ChartFun(FCount);
}

int TAnxADC::ComFunIndex() const { return ComFun->currentIndex(); }

void TAnxADC::ComFunChange() { emit ComFunChosen(ComFun->currentIndex()); }

// ---- the settings file --------------------------------------------------------------------

void TAnxADC::CollectSettings(SettingsRecord& R) const {
  R.NPointIndex = NPointIndex->currentIndex();
  R.ScaleIndex = TXScale->currentIndex();
  R.CFunADC = CFunADC->currentIndex();
  R.ComFun = ComFun->currentIndex();
  R.Vref = ToCp950Keeping(EREFV->text(), vrefRead_);
  R.CMAVR = CMAVR->currentIndex();
  R.Gv = EGv->text().trimmed().toInt();  // the edit only ever holds a whole number
  R.Temper = ChTemper->isChecked() ? 1 : 0;
}

void TAnxADC::ApplySettings(const SettingsRecord& R) {
  const int G = R.Groups;
  if (G >= 5) {  // line 13
    SelectItem(NPointIndex, R.NPointIndex);
    NPointIndexChange();
    Chart1->hide();
    MemoryF->show();
    StopCapture();
    SelectItem(TXScale, R.ScaleIndex);
    TXScaleChange();
  }
  if (G >= 6) SelectItem(CFunADC, R.CFunADC);  // line 15
  if (G >= 10) {                                 // line 20
    SelectItem(ComFun, R.ComFun);
    ComFunChange();
  }
  if (G >= 12) {  // line 23
    vrefRead_ = R.Vref;
    EREFV->setText(DecodeCp950(R.Vref));
  }
  // The list only: the figures on show keep the averaging they were made with.
  if (G >= 13) SelectItem(CMAVR, R.CMAVR);  // line 24
  if (G >= 15) {                            // line 26
    EGv->setText(QString::number(R.Gv));
    const QSignalBlocker block(ChTemper);
    ChTemper->setChecked(R.Temper == 1);
  }
}

void TAnxADC::SaveDataClick() { SaveOut(); }

void TAnxADC::SaveOut() {
  const QString Name = TheUi().SaveFileName(this, QStringLiteral("Save to CSV"), QStringLiteral("LuADC.CSV"),
                                            QStringLiteral("*.CSV (*.CSV)"));
  if (!Name.isEmpty()) SAVECOM(Name);
}

void TAnxADC::SAVECOM(const QString& FileName) {
  QString Error;
  if (!WriteFileWhole(FileName, BuildEnobCsv(*grid_, FCount, Board), Error))
    TheUi().Message(this, windowTitle(), QStringLiteral("%1: %2").arg(FileName, Error), BlockingUi::Icon::Error);
}

// ---- what the capture shows -------------------------------------------------------------

void TAnxADC::ClearSampleCells(int32_t Count) { grid_->ClearRange(0, Count); }

void TAnxADC::SetSampleCell(int32_t I, int32_t S) { grid_->SetInteger(I, S); }

void TAnxADC::ShowPoll(int Shown) {
  if (Shown >= 0) emit StatusText(2, QString::number(Shown));
  grid_->Flush();
}

void TAnxADC::RedrawLiveChart() { ChartFun(FCount); }
