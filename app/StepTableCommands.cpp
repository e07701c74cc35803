#include "app/StepTableCommands.h"

#include <QFile>
#include <QObject>
#include <QTimer>
#include <cmath>
#include <exception>
#include <map>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

#include "links/Board.h"
#include "links/IncludeFile.h"
#include "links/LinkHooks.h"
#include "links/LuText.h"
#include "measurement/StepGrid.h"
#include "measurement/SweepSetup.h"
#include "measurement/TFLUKE.h"
#include "measurement/TFPower.h"
#include "measurement/TTMP.h"
#include "platform/Cp950.h"
#include "platform/LongOperation.h"
#include "platform/TextFile.h"
#include "platform/Ui.h"
#include "workbench/StepTables.h"
#include "workbench/TMainPanel.h"

namespace {

QString TableFile(const char* Name) { return AppDir + QString::fromLatin1(Name); }

// Right-aligned in Width: blanks on the left. A longer text would be read back as
// another one: the table is not saved.
QByteArray Field(const QString& Text, int Width, const char* File, int Col, int Row) {
  const QByteArray bytes = ToCp950(Text);
  if (bytes.size() > Width)
    throw std::runtime_error(QStringLiteral("%1 is not saved: cell %2 of row %3: %4")
                                 .arg(QString::fromLatin1(File))
                                 .arg(Col)
                                 .arg(Row)
                                 .arg(TooLongForField(Text, Width))
                                 .toStdString());
  return QByteArray(Width - bytes.size(), ' ') + bytes;
}

void Status(const QString& Text) { CallHook(Hooks().StatusText, 0, Text); }

// ---- instrument step lists ----------------------------------------------------------------

// The command bytes each row of a list file was downloaded with, by file: a row that still
// shows the text they read as is saved with them (bytes that are no code page 950 text
// survive a download and a save).
std::map<QByteArray, std::map<int, QByteArray>>& DownloadedCommands() {
  static std::map<QByteArray, std::map<int, QByteArray>> Commands;
  return Commands;
}

void SaveStepList(const TStepListForm* List, const char* Name) {
  if (!TMP || !List) return;
  const int n = TMP->Modenum();
  const std::map<int, QByteArray>& read = DownloadedCommands()[Name];
  TextWriter w;
  for (int s = 1; s <= n; ++s) {
    if (!List->SetsInstrument(s)) continue;
    const auto was = read.find(s);
    w.Text(Field(List->StepText(s), StepFieldWidth, Name, 1, s))
        .Text(ToCp950Keeping(List->Command(s), was == read.end() ? QByteArray() : was->second))
        .EndLine();
  }
  w.Commit(TableFile(Name));
}

// EveryLine: the power supply's list takes a line whatever its step; the calibrator's
// only a step whose leading decimal digits form a number above 0.
void DownloadStepList(TStepListForm* List, const char* Name, bool EveryLine) {
  if (!TMP || !List) return;
  const int n = TMP->Modenum();
  for (int r = 1; r <= n; ++r) List->SetStep(r, QString(), QString());
  std::map<int, QByteArray>& read = DownloadedCommands()[Name];
  read.clear();
  const QString file = TableFile(Name);
  if (!QFile::exists(file)) return;
  TextReader f(file);
  int last = 0;  // the row the line before went to
  while (!f.Eof()) {
    const QByteArray line = f.ReadLine();
    const QString step = HexDigitsOf(line.left(StepFieldWidth));
    const int number = LeadingWholeNumber(step);
    if (!EveryLine && number <= 0) continue;
    // A saved list keeps only the rows that set the instrument: each line goes back to the
    // row its step names, so a list with gaps loads as it was saved. A step that names no
    // later row (none, a repeat, a smaller one) takes the next row, as a file of steps 1,
    // 2, 3... always did. Lines past the list's rows have nowhere to go.
    const int r = number > last ? number : last + 1;
    const QByteArray command = line.mid(StepFieldWidth);
    List->SetStep(r, step, DecodeCp950(command));
    read[r] = command;
    last = r;
  }
}

// ---- register step table ------------------------------------------------------------------

// Column 11 from Delay.txt; the steps it does not reach wait 15 s.
void LoadDelays(TTMP& W, const QString& FileName) {
  TextReader f(FileName);
  int r = 1;
  while (!f.Eof()) {
    const QByteArray line = f.ReadLine();
    // "1.5" reads as 15: the point is no digit.
    W.SetStepTableText(DelayColumn, r, QString::number(LeadingWholeNumber(HexDigitsOf(line.left(ColumnFieldWidth)))));
    ++r;
  }
  for (; r <= W.StepCount; ++r) W.SetStepTableText(DelayColumn, r, QString::fromLatin1(DefaultDelayText));
}

// Column 12 from ACM.txt; the steps it does not reach get 2.4 V.
void LoadReferenceVoltages(TTMP& W, const QString& FileName) {
  TextReader f(FileName);
  // A line that reads as no number repeats the one before; before the first, the default.
  double last = 2.4;
  int r = 1;
  while (!f.Eof()) {
    const QByteArray line = f.ReadLine().left(ColumnFieldWidth);
    QByteArray kept;
    for (char c : line)
      if (c == '.' || IsHexDigit(QChar::fromLatin1(c))) kept.append(c);
    bool ok = false;
    const double v = kept.toDouble(&ok);
    if (ok && std::isfinite(v)) last = v;
    W.SetStepTableText(AcmColumn, r, AcmText(last));
    ++r;
  }
  for (; r <= W.StepCount; ++r) W.SetStepTableText(AcmColumn, r, QString::fromLatin1(DefaultAcmText));
}

// Register.txt into the sweep window's step table, line by line across turns of the event
// loop, so the windows stay usable while a long table loads. The window knows it runs.
class RegDownloadJob final : public QObject {
 public:
  RegDownloadJob(const QString& FileName, int Rows, TTMP& Window)
      : QObject(&Window), window_(&Window), reader_(FileName), dir_(FileName.left(FileName.lastIndexOf('/') + 1)),
        rows_(Rows) {
    turn_.setInterval(0);
    connect(&turn_, &QTimer::timeout, this, [this] { Turn(); });
    op_.emplace([this] { stop_ = true; });
    window_->SetTableDownload(this);
    if (MainPanel) MainPanel->SetDownloadRegEnabled(false);
    turn_.start();
  }
  ~RegDownloadJob() override {
    // One that has not ended is deleted with its window, which is not to be told.
    window_ = nullptr;
    Release();
  }

 private:
  void Turn() {
    try {
      if (stop_) return End();
      // Written once the messages after a line have been processed.
      if (line_ > 0) Status(QStringLiteral("Download Register Value - %1").arg(line_));
      if (reader_.Eof()) return Finish();
      ReadFields(reader_.ReadLine());
      if (++line_ > rows_) return Finish();
    } catch (const std::exception& e) {
      Report(e);
      End();
    }
  }

  // Ten fields of four characters; a field holding a hex digit replaces its cell.
  void ReadFields(const QByteArray& Line) {
    for (int k = 1; k <= RegStepColumns; ++k) {
      const QString digits = HexDigitsOf(Line.mid((k - 1) * RegFieldWidth, RegFieldWidth));
      if (!digits.isEmpty()) window_->SetStepTableText(k, line_, digits);
    }
  }

  void Finish() {
    TTMP& W = *window_;
    End();
    W.CountRegSteps(RegColumnRule::AddressWritten, rows_);
    W.ShapeResultGridToSteps();
    const QString delay = dir_ + QString::fromLatin1(DelayTableFile);
    if (!QFile::exists(delay)) return;
    LoadDelays(W, delay);
    const QString acm = dir_ + QString::fromLatin1(AcmTableFile);
    if (!QFile::exists(acm)) return;
    LoadReferenceVoltages(W, acm);
    Status(QStringLiteral("Download Register Value OK !!!"));
  }

  void Report(const std::exception& e) {
    TheUi().Message(MainPanel, MainPanel ? MainPanel->windowTitle() : QString(), QString::fromUtf8(e.what()),
                    BlockingUi::Icon::Error);
  }

  // No more turns; the object goes once the event loop has it back.
  void End() {
    if (ended_) return;
    turn_.stop();
    Release();
    deleteLater();
  }

  // From here a new download may start.
  void Release() {
    if (ended_) return;
    ended_ = true;
    op_.reset();
    if (window_) window_->SetTableDownload(nullptr);
    if (MainPanel) MainPanel->SetDownloadRegEnabled(true);
  }

  TTMP* window_;
  TextReader reader_;
  QString dir_;
  int rows_;
  int line_ = 0;
  bool stop_ = false;
  bool ended_ = false;
  QTimer turn_;
  std::optional<LongOperation> op_;
};

}  // namespace

void SaveFlukeTable() { SaveStepList(FLUKE, FlukeTableFile); }

void SavePowerTable() { SaveStepList(FPower, PowerTableFile); }

void DownloadFlukeTable() { DownloadStepList(FLUKE, FlukeTableFile, false); }

void DownloadPowerTable() { DownloadStepList(FPower, PowerTableFile, true); }

void SaveRegTables() {
  if (!TMP) return;
  TMP->CountRegSteps(RegColumnRule::AddressNonZero, TMP->Modenum());

  // All three texts first: a cell that does not fit stops the save before any file changes.
  TextWriter regs;
  for (int s = 0; s <= TMP->StepCount; ++s) {
    for (int k = 1; k <= RegStepColumns; ++k)
      regs.Text(k <= TMP->RegCount ? Field(TMP->StepTableText(k, s), RegFieldWidth, RegisterTableFile, k, s)
                                   : QByteArray(RegFieldWidth, ' '));
    regs.EndLine();
  }
  std::vector<std::pair<TextWriter, const char*>> files;
  files.emplace_back(std::move(regs), RegisterTableFile);
  for (const auto& [column, name] : {std::pair{DelayColumn, DelayTableFile}, std::pair{AcmColumn, AcmTableFile}}) {
    TextWriter w;
    for (int s = 1; s <= TMP->StepCount; ++s)
      w.Text(Field(TMP->StepTableText(column, s), ColumnFieldWidth, name, column, s)).EndLine();
    files.emplace_back(std::move(w), name);
  }
  for (const auto& [w, name] : files) w.Commit(TableFile(name));
}

bool RegDownloadRunning() { return TMP && TMP->TableDownloadRunning(); }

namespace {

// Owned by the window it fills; it deletes itself once it has ended.
void StartRegDownload(const QString& FileName, int Rows) { new RegDownloadJob(FileName, Rows, *TMP); }

}  // namespace

void RegDownload(const QString& FileName) {
  if (!TMP || RegDownloadRunning()) return;
  StartRegDownload(FileName, TMP->Modenum());
}

void DownloadRegTables() {
  if (!TMP || RegDownloadRunning()) return;
  const int n = TMP->Modenum();
  // The address row stays: the file's first line overwrites only the addresses it holds.
  for (int r = 1; r <= n; ++r)
    for (int c = 1; c <= AcmColumn; ++c) TMP->SetStepTableText(c, r, QString());
  StartRegDownload(TableFile(RegisterTableFile), n);
}
