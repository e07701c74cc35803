#include "workbench/StepTables.h"

#include <QAction>
#include <QFile>
#include <QObject>
#include <QPointer>
#include <QTableWidget>
#include <QTimer>
#include <cmath>
#include <exception>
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
#include "platform/LongOperation.h"
#include "platform/TextFile.h"
#include "platform/Ui.h"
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

void SaveStepList(QTableWidget* Grid, const char* Name) {
  if (!TMP || !Grid) return;
  const int n = TMP->Modenum();
  TextWriter w;
  for (int s = 1; s <= n; ++s) {
    const QString step = Cell(Grid, 1, s);
    if (HexStrToInt(step) == 0) continue;
    w.Text(Field(step, StepFieldWidth, Name, 1, s)).Text(ToCp950(Cell(Grid, 2, s))).EndLine();
  }
  w.Commit(TableFile(Name));
}

// EveryLine: the power supply's list takes a line whatever its step; the calibrator's
// only a step whose leading decimal digits form a number above 0.
void DownloadStepList(QTableWidget* Grid, const char* Name, bool EveryLine) {
  if (!TMP || !Grid) return;
  const int n = TMP->Modenum();
  for (int r = 1; r <= n; ++r) {
    SetCell(Grid, 1, r, QString());
    SetCell(Grid, 2, r, QString());
  }
  const QString file = TableFile(Name);
  if (!QFile::exists(file)) return;
  TextReader f(file);
  int r = 1;
  while (!f.Eof()) {
    const QByteArray line = f.ReadLine();
    const QString step = HexDigitsOf(line.left(StepFieldWidth));
    if (!EveryLine && LeadingWholeNumber(step) <= 0) continue;
    // Lines past the list's rows have nowhere to go.
    SetCell(Grid, 1, r, step);
    SetCell(Grid, 2, r, DecodeCp950(line.mid(StepFieldWidth)));
    ++r;
  }
}

// ---- register step table ------------------------------------------------------------------

// The result grid takes the shape of the loaded table, every result cleared.
void ReshapeResults() {
  QTableWidget* d = TMP->TMPData;
  const int steps = TMP->StepCount;
  d->setColumnCount(steps <= 10 ? steps + 1 : 11);
  d->setRowCount(steps / 10 + 2);
  for (int c = 1; c < d->columnCount(); ++c) SetCell(d, c, 0, QStringLiteral("D - %1").arg(c));
  for (int r = 1; r < d->rowCount(); ++r)
    for (int c = 1; c < d->columnCount(); ++c) SetCell(d, c, r, QString());
}

// Column 11 from Delay.txt; the steps it does not reach wait 15 s.
void LoadDelays(const QString& FileName) {
  TextReader f(FileName);
  int r = 1;
  while (!f.Eof()) {
    const QByteArray line = f.ReadLine();
    // "1.5" reads as 15: the point is no digit.
    SetCell(TMP->RegChg, DelayColumn, r, QString::number(LeadingWholeNumber(HexDigitsOf(line.left(ColumnFieldWidth)))));
    ++r;
  }
  for (; r <= TMP->StepCount; ++r) SetCell(TMP->RegChg, DelayColumn, r, QString::fromLatin1(DefaultDelayText));
}

// Column 12 from ACM.txt; the steps it does not reach get 2.4 V.
void LoadReferenceVoltages(const QString& FileName) {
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
    SetCell(TMP->RegChg, AcmColumn, r, AcmText(last));
    ++r;
  }
  for (; r <= TMP->StepCount; ++r) SetCell(TMP->RegChg, AcmColumn, r, QString::fromLatin1(DefaultAcmText));
}

class RegDownloadJob;

// The download in progress; none once it has ended.
QPointer<RegDownloadJob>& RunningJob() {
  static QPointer<RegDownloadJob> job;
  return job;
}

// Register.txt, line by line across turns of the event loop, so the windows stay usable
// while a long table loads.
class RegDownloadJob final : public QObject {
 public:
  RegDownloadJob(const QString& FileName, int Rows, QObject* Parent)
      : QObject(Parent), reader_(FileName), dir_(FileName.left(FileName.lastIndexOf('/') + 1)), rows_(Rows) {
    turn_.setInterval(0);
    connect(&turn_, &QTimer::timeout, this, [this] { Turn(); });
    op_.emplace([this] { stop_ = true; });
    if (MainPanel && MainPanel->DownloadReg1) MainPanel->DownloadReg1->setEnabled(false);
    turn_.start();
  }
  ~RegDownloadJob() override { Release(); }

 private:
  void Turn() {
    try {
      if (stop_ || !TMP) return End();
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
      if (!digits.isEmpty()) SetCell(TMP->RegChg, k, line_, digits);
    }
  }

  void Finish() {
    End();
    TMP->CountRegSteps(RegColumnRule::AddressWritten, rows_);
    ReshapeResults();
    const QString delay = dir_ + QString::fromLatin1(DelayTableFile);
    if (!QFile::exists(delay)) return;
    LoadDelays(delay);
    const QString acm = dir_ + QString::fromLatin1(AcmTableFile);
    if (!QFile::exists(acm)) return;
    LoadReferenceVoltages(acm);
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
    if (RunningJob() == this) RunningJob() = nullptr;
    if (MainPanel && MainPanel->DownloadReg1) MainPanel->DownloadReg1->setEnabled(true);
  }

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

QString HexDigitsOf(const QByteArray& Bytes) {
  QString digits;
  for (char c : Bytes)
    if (IsHexDigit(QChar::fromLatin1(c))) digits.append(QChar::fromLatin1(c));
  return digits;
}

QString AcmText(double Value) {
  QString text = QString::number(Value, 'g', 15);
  // 1e-05 is written 1E-5.
  const qsizetype e = text.indexOf(u'e');
  if (e >= 0) {
    const QString mantissa = text.left(e);
    const int exponent = text.mid(e + 1).toInt();
    text = mantissa + u'E' + QString::number(exponent);
  }
  return text;
}

void SaveFlukeTable() { SaveStepList(FLUKE ? FLUKE->FlukeGd : nullptr, FlukeTableFile); }

void SavePowerTable() { SaveStepList(FPower ? FPower->PowerGd : nullptr, PowerTableFile); }

void DownloadFlukeTable() { DownloadStepList(FLUKE ? FLUKE->FlukeGd : nullptr, FlukeTableFile, false); }

void DownloadPowerTable() { DownloadStepList(FPower ? FPower->PowerGd : nullptr, PowerTableFile, true); }

void SaveRegTables() {
  if (!TMP) return;
  QTableWidget* g = TMP->RegChg;
  TMP->CountRegSteps(RegColumnRule::AddressNonZero, TMP->Modenum());

  // All three texts first: a cell that does not fit stops the save before any file changes.
  TextWriter regs;
  for (int s = 0; s <= TMP->StepCount; ++s) {
    for (int k = 1; k <= RegStepColumns; ++k)
      regs.Text(k <= TMP->RegCount ? Field(Cell(g, k, s), RegFieldWidth, RegisterTableFile, k, s)
                                   : QByteArray(RegFieldWidth, ' '));
    regs.EndLine();
  }
  std::vector<std::pair<TextWriter, const char*>> files;
  files.emplace_back(std::move(regs), RegisterTableFile);
  for (const auto& [column, name] : {std::pair{DelayColumn, DelayTableFile}, std::pair{AcmColumn, AcmTableFile}}) {
    TextWriter w;
    for (int s = 1; s <= TMP->StepCount; ++s)
      w.Text(Field(Cell(g, column, s), ColumnFieldWidth, name, column, s)).EndLine();
    files.emplace_back(std::move(w), name);
  }
  for (const auto& [w, name] : files) w.Commit(TableFile(name));
}

bool RegDownloadRunning() { return !RunningJob().isNull(); }

namespace {

void StartRegDownload(const QString& FileName, int Rows) {
  RunningJob() = new RegDownloadJob(FileName, Rows, TMP);
}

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
    for (int c = 1; c <= AcmColumn; ++c) SetCell(TMP->RegChg, c, r, QString());
  StartRegDownload(TableFile(RegisterTableFile), n);
}
