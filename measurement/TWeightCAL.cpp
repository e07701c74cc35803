/*
 * Reads and writes the switch-channel set-up kept in StepADC.txt, and builds the window that shows
 * it. ReadStepSetup and FormatStepSetup share one line order: the two item indexes, the channel
 * checks, the address line, eight lines of register values, then the current step. LoadConfig
 * reads the file on top of the present Setup(), then ApplySetup pushes the result into the check
 * boxes, lists and Channels records. With Finish set, ApplySetup also gives every channel the
 * chosen samples and loops, sizes the sample grid from channel 0 and marks one step panel. Signal
 * blockers keep the controls' handlers from running while values are set.
 */
#include "measurement/TWeightCAL.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QSignalBlocker>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "platform/Accessible.h"
#include "platform/FormControls.h"
#include "platform/TextFile.h"
#include "workbench/BlockWidgets.h"

TWeightCAL* WeightCAL = nullptr;

namespace {

template <size_t N>
int CheckedIndex(int32_t Index, const std::array<int, N>&) {
  // The array only supplies N. An out-of-range file value becomes -1, meaning no item is chosen;
  // for example 9 against the seven StepLenItems gives -1.
  return Index >= 0 && Index < static_cast<int32_t>(N) ? Index : -1;
}

template <size_t N>
QStringList ItemTexts(const std::array<int, N>& Items) {
  QStringList texts;
  for (int v : Items) texts << QString::number(v);
  return texts;
}

}  // namespace

// ---- the file ----------------------------------------------------------------------------

void ReadStepSetup(TextReader& F, StepSetup& S) {
  // Each group checks for the end of the file first, so a short file leaves the later fields of S
  // as the caller passed them.
  if (F.Eof()) return;
  S.EvStepLen = CheckedIndex(F.ReadInt(), StepLenItems);
  S.LoopStep = CheckedIndex(F.ReadInt(), LoopItems);
  F.ReadLn();

  if (F.Eof()) return;
  for (bool& on : S.Checked) on = F.ReadInt() != 0;
  F.ReadLn();

  // The address line is never trusted: the set always uses the fixed list.
  if (F.Eof()) return;
  // The eleven addresses are read and thrown away only to move the reader past them.
  for (int i = 0; i < SwitchRegs; ++i) F.ReadInt();
  F.ReadLn();

  if (F.Eof()) return;
  for (auto& values : S.RegValue) {
    // One line per slot, eight in all. Only the low 8 bits are kept, so a file value of 0x1FF
    // reads as 0xFF.
    for (uint8_t& v : values) v = static_cast<uint8_t>(F.ReadInt() & 0xFF);
    F.ReadLn();
  }

  if (F.Eof()) return;
  S.CurrentStep = F.ReadInt();
  F.ReadLn();
}

QByteArray FormatStepSetup(const StepSetup& S) {
  TextWriter w;
  w.Num(S.EvStepLen, 4).Num(S.LoopStep, 4).EndLine();
  for (bool on : S.Checked) w.Num(on ? 1 : 0, 4);
  w.EndLine();
  // The addresses always come from the fixed list, keeping the file's twelve-line shape even
  // though the reader ignores this line.
  for (uint8_t a : SwitchRegAddr) w.Num(a, 4);
  w.EndLine();
  for (const auto& values : S.RegValue) {
    for (uint8_t v : values) w.Num(v, 4);
    w.EndLine();
  }
  w.Num(S.CurrentStep, 4).EndLine();
  return w.Bytes();
}

int SamplesForIndex(int Index) {
  // For example, index 2 gives 4 samples. Index -1, or any index past the list, falls back to 4.
  return Index >= 0 && Index < static_cast<int>(StepLenItems.size()) ? StepLenItems[Index] : 4;
}

int LoopsForIndex(int Index) {
  return Index >= 0 && Index < static_cast<int>(LoopItems.size()) ? LoopItems[Index] : 4;
}

int MarkedStep(const std::array<bool, SwitchSlots>& Checked, int32_t CurrentStep) {
  // The loop includes CurrentStep itself. With slots 0..2 checked and slot 3 not, CurrentStep 2
  // returns 2 but CurrentStep 3 returns 0. A step outside 0..7 also returns 0.
  if (CurrentStep < 0 || CurrentStep >= SwitchSlots) return 0;
  for (int i = 0; i <= CurrentStep; ++i)
    if (!Checked[i]) return 0;
  return CurrentStep;
}

// ---- the window --------------------------------------------------------------------------

TWeightCAL::TWeightCAL(QWidget* Parent) : QWidget(Parent) {
  setObjectName("WeightCAL");
  setWindowTitle(QStringLiteral("Switch ADC Channel Test"));
  resize(720, 430);
  BuildControls();
  FormCreate();
}

void TWeightCAL::BuildControls() {
  const auto slotPanel = [this](const QString& Name, const QString& Caption) {
    QLabel* p = NewPanel(this, Name, Caption, QFrame::Raised);
    p->setLineWidth(2);
    p->setMinimumHeight(24);
    p->setAutoFillBackground(true);
    return p;
  };
  auto* slotsGrid = new QGridLayout;
  // Slot n gets one grid column: its check box in row 0 and the Set, Review and STEP panels in
  // rows 1 to 3. Control names end in n + 1.
  for (int n = 0; n < SwitchSlots; ++n) {
    const QString k = QString::number(n + 1);
    SwitCh[n] = NewCheckBox(this, QStringLiteral("SwitCh") + k, QStringLiteral("Channel ") + k);
    PSwitchSet[n] = slotPanel(QStringLiteral("PSwitchSet") + k, QStringLiteral("Set ") + k);
    PSwReview[n] = slotPanel(QStringLiteral("PSwReview") + k, QStringLiteral("Review ") + k);
    PStep[n] = slotPanel(QStringLiteral("PStep") + k, QStringLiteral("STEP-") + k);
    slotsGrid->addWidget(SwitCh[n], 0, n);
    slotsGrid->addWidget(PSwitchSet[n], 1, n);
    slotsGrid->addWidget(PSwReview[n], 2, n);
    slotsGrid->addWidget(PStep[n], 3, n);
  }

  EvStepLen = NewList(this, "EvStepLen", QStringLiteral("每次取樣筆數"), ItemTexts(StepLenItems));
  LoopStep = NewList(this, "LoopStep", QStringLiteral("總共循環次數"), ItemTexts(LoopItems));
  QStringList shifts;
  for (int i = 0; i < 16; ++i) shifts << QStringLiteral("shift %1").arg(i);
  ADShift = NewList(this, "ADShift", QStringLiteral("ADShift"), shifts);
  // The list stays hidden; only its index travels through the settings file.
  ADShift->hide();
  QStringList bits;
  // The list has 17 items, for 8 to 24 bits.
  for (int n = 8; n <= 24; ++n) bits << QString::number(n);
  TXScale = NewList(this, "TXScale", QStringLiteral("Scale"), bits);

  auto* choices = new QHBoxLayout;
  for (QComboBox* list : {EvStepLen, LoopStep, TXScale}) {
    TieCaption(NewLabel(this, QString(), ListCaption(list), choices), list);
    choices->addWidget(list);
  }
  choices->addStretch(1);

  SGDS = new QTableWidget(this);
  SGDS->setObjectName("SGDS");
  SGDS->setAccessibleName(QStringLiteral("Samples"));
  SGDS->horizontalHeader()->hide();
  SGDS->verticalHeader()->hide();
  SGDS->horizontalHeader()->setDefaultSectionSize(56);
  SGDS->verticalHeader()->setDefaultSectionSize(20);
  SGDS->setEditTriggers(QAbstractItemView::NoEditTriggers);
  SGDS->setTabKeyNavigation(false);  // Tab moves on to the next control; arrows move inside

  auto* column = new QVBoxLayout(this);
  column->addLayout(slotsGrid);
  column->addLayout(choices);
  column->addWidget(SGDS, 1);

  Timer1 = new QTimer(this);
  Timer1->setObjectName("Timer1");
  Timer1->setInterval(500);
}

void TWeightCAL::FormCreate() {
  // Blocking the lists means setting their defaults runs no handlers.
  const QSignalBlocker b1(EvStepLen), b2(LoopStep), b3(ADShift);
  EvStepLen->setCurrentIndex(2);
  LoopStep->setCurrentIndex(0);
  ADShift->setCurrentIndex(7);
  ADShift->setEnabled(false);
  Timer1->stop();
  CurrentStep = 0;
  for (QCheckBox* box : SwitCh) box->setChecked(false);
  // Every record goes back to the fixed addresses, zero values, 4 samples and 1 loop.
  for (TSwitchChannel& ch : Channels) ch = TSwitchChannel{};
  ApplyChannelPanels();
  // Feeds the defaults just set back through ApplySetup. Index 2 gives 4 samples and index 0 gives
  // 1 loop, so the grid gets 5 columns and 2 rows, and step panel 0 is marked.
  ApplySetup(Setup(), true);
}

StepSetup TWeightCAL::Setup() const {
  StepSetup S;
  S.EvStepLen = EvStepLen->currentIndex();
  S.LoopStep = LoopStep->currentIndex();
  for (int n = 0; n < SwitchSlots; ++n) {
    S.Checked[n] = SwitCh[n]->isChecked();
    S.RegValue[n] = Channels[n].RegValue;
  }
  S.CurrentStep = CurrentStep;
  return S;
}

void TWeightCAL::ShowScale(int Index) {
  const QSignalBlocker block(TXScale);
  TXScale->setCurrentIndex(Index);
}

void TWeightCAL::CollectSettings(SettingsRecord& R) const { R.ADShift = ADShift->currentIndex(); }

void TWeightCAL::ApplySettings(const SettingsRecord& R) {
  // Each value is applied only when the settings file reached its group, so a shorter file leaves
  // the list as it is.
  if (R.Groups >= 5) SelectItem(TXScale, R.ScaleIndex);  // line 13
  if (R.Groups >= 10) SelectItem(ADShift, R.ADShift);   // line 21
}

void TWeightCAL::ApplySetup(const StepSetup& S, bool Finish) {
  {
    // The inner scope ends the blocking once both lists are set.
    const QSignalBlocker b1(EvStepLen), b2(LoopStep);
    EvStepLen->setCurrentIndex(S.EvStepLen);
    LoopStep->setCurrentIndex(S.LoopStep);
  }
  for (int n = 0; n < SwitchSlots; ++n) {
    const QSignalBlocker b(SwitCh[n]);
    SwitCh[n]->setChecked(S.Checked[n]);
    // The addresses are reset from the fixed list on every apply, whatever the records held
    // before.
    Channels[n].RegAddr = SwitchRegAddr;
    Channels[n].RegValue = S.RegValue[n];
  }
  CurrentStep = S.CurrentStep;
  // After a failed read, only the controls and records change; the panels, grid and step mark keep
  // their last state.
  if (!Finish) return;

  ApplyChannelPanels();
  // The counts come from the lists after they are set. A -1 index clears the selection, and
  // SamplesForIndex then gives 4.
  const int samples = SamplesForIndex(EvStepLen->currentIndex());
  const int loops = LoopsForIndex(LoopStep->currentIndex());
  for (TSwitchChannel& ch : Channels) {
    // The largest items, 64 samples and 256 loops, fit these field types.
    ch.SamplesPerTake = static_cast<uint8_t>(samples);
    ch.Loops = static_cast<uint16_t>(loops);
  }
  SizeGrid();
  MarkStep(MarkedStep(S.Checked, CurrentStep));
}

void TWeightCAL::ApplyChannelPanels() {
  for (int n = 0; n < SwitchSlots; ++n) {
    const bool on = SwitCh[n]->isChecked();
    for (QLabel* p : {PSwitchSet[n], PSwReview[n], PStep[n]}) {
      p->setEnabled(on);
      p->setFrameShadow(on ? QFrame::Raised : QFrame::Sunken);
      QPalette pal = p->palette();
      pal.setColor(QPalette::WindowText, on ? QColor(Qt::black) : QColor(0xC0, 0xC0, 0xC0));
      // The disabled text colour is set to the same grey, so an unchecked slot looks alike whether
      // disabled or not.
      pal.setColor(QPalette::Disabled, QPalette::WindowText, QColor(0xC0, 0xC0, 0xC0));
      p->setPalette(pal);
    }
  }
}

void TWeightCAL::SizeGrid() {
  // Only channel 0 is read, since ApplySetup gives every channel the same counts. For example, 16
  // samples and 4 loops give 17 columns and 5 rows; a zero count still gives 2.
  const int samples = Channels[0].SamplesPerTake;
  const int loops = Channels[0].Loops;
  SGDS->clearContents();
  SGDS->setColumnCount(samples > 0 ? samples + 1 : 2);
  SGDS->setRowCount(loops > 0 ? loops + 1 : 2);
  // The first row and column are the fixed headers.
  const auto header = [this](int Row, int Col, int Number) {
    // Number 0 leaves the corner cell empty.
    auto* cell = new QTableWidgetItem(Number > 0 ? QString::number(Number) : QString());
    cell->setBackground(palette().button());
    SGDS->setItem(Row, Col, cell);
  };
  header(0, 0, 0);
  for (int c = 1; c < SGDS->columnCount(); ++c) header(0, c, c);
  for (int r = 1; r < SGDS->rowCount(); ++r) header(r, 0, r);
}

void TWeightCAL::MarkStep(int Slot) {
  for (int n = 0; n < SwitchSlots; ++n) {
    QLabel* p = PStep[n];
    // Only panel Slot is marked. Because MarkedStep falls back to 0, the first panel is marked
    // whenever no valid step applies.
    const bool marked = n == Slot;
    p->setProperty("marked", marked);
    QPalette pal = p->palette();
    pal.setColor(QPalette::Window, marked ? palette().color(QPalette::Highlight) : palette().color(QPalette::Window));
    if (marked) pal.setColor(QPalette::WindowText, palette().color(QPalette::HighlightedText));
    p->setPalette(pal);
  }
}

void TWeightCAL::LoadConfig(const QString& FileName) {
  // A missing file is first written from the current set-up, so the read that follows finds one.
  if (!QFile::exists(FileName)) SaveConfig(FileName);
  TextReader F(FileName);
  // Reading starts from the current set-up, so groups the file does not reach keep their present
  // values.
  StepSetup S = Setup();
  try {
    ReadStepSetup(F, S);
  } catch (...) {
    ApplySetup(S, false);  // what was read before the bad number stays
    throw;
  }
  ApplySetup(S, true);
}

void TWeightCAL::SaveConfig(const QString& FileName) {
  TextWriter w;
  w.Text(FormatStepSetup(Setup()));
  w.Commit(FileName);
}
