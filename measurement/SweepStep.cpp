#include "measurement/SweepStep.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QStringList>
#include <QTimer>
#include <algorithm>
#include <stdexcept>
#include <vector>

#include "links/Board.h"
#include "links/BoardLink.h"
#include "links/Instruments.h"
#include "links/TLu_UP.h"
#include "measurement/EnobGridModel.h"
#include "measurement/SweepLogging.h"
#include "measurement/SweepResults.h"
#include "measurement/SweepRun.h"
#include "measurement/SweepSetup.h"
#include "measurement/TAnxADC.h"
#include "measurement/TFLUKE.h"
#include "measurement/TFPower.h"
#include "measurement/TTMP.h"
#include "measurement/TwoChannelCapture.h"
#include "platform/Clock.h"
#include "platform/LongOperation.h"
#include "platform/Ui.h"

namespace {

void Status(TTMP& W, int Panel, const QString& Text) { emit W.StatusText(Panel, Text); }

bool BoardConnected() { return Board.Usb.Connected; }

// A query that produced no reply goes out once more. True when it went out whole at least
// once (the supply answers no setting).
bool QueryTwice(const QString& Cmd) {
  QString Reply;
  bool Sent = false, Again = false;
  if (ComQuery(PowerPort, Cmd, Reply, &Sent)) return true;
  ComQuery(PowerPort, Cmd, Reply, &Again);
  return Sent || Again;
}

// What a step's instrument made of the command its list gives it.
enum class Instrument {
  NotAsked,  // no command for it in this step, or no such instrument in this run
  Set,
  Unset,  // its port refused the command, or went away during the run
};

// Commands that went out whole set the instrument only while its port is still there: a
// line that hung up as they came in may have taken none of them.
Instrument Taken(bool Written, const DevcRS232& Port) {
  return Written && Port.Opened ? Instrument::Set : Instrument::Unset;
}

// An instrument the step asks for whose port is closed: absent from the start, it is
// skipped; gone since the run began, the step was not set.
Instrument Absent(bool AtStart) { return AtStart ? Instrument::Unset : Instrument::NotAsked; }

Instrument SetPowerSupply(TTMP& W, int Step) {
  const TFPower& List = W.Power();
  if (!List.SetsInstrument(Step)) return Instrument::NotAsked;
  if (!PowerPort.Opened) return Absent(W.PowerSupplyAtStart);
  const QString Cmd = List.Command(Step);
  bool Written = QueryTwice(Cmd);
  W.PowerOutputOn = Cmd.left(8).compare(QStringLiteral("OUTP OFF"), Qt::CaseInsensitive) != 0;
  if (W.PowerOutputOn) Written = QueryTwice(QStringLiteral("OUTP ON")) && Written;
  TheClock().WaitMs(W.PowerDelayMs());
  Status(W, 0, List.StepText(Step) + QStringLiteral(" - ") + Cmd);
  return Taken(Written, PowerPort);
}

// The calibrator's command for the step (Cmd := it); Set when a command line went out whole.
Instrument SetCalibrator(TTMP& W, int Step, QString& Cmd) {
  const TFLUKE& List = W.Fluke();
  if (!List.SetsInstrument(Step)) return Instrument::NotAsked;
  if (!FlukePort.Opened) return Absent(W.CalibratorAtStart);
  Cmd = List.Command(Step);
  const QString Cr = QStringLiteral("\r");
  int Len = 0;
  bool Written = false;
  for (int Attempt = 0; Attempt < 2 && Len == 0; ++Attempt) {
    if (!W.KeepsCalibratorOperating()) {
      ComWriteText(FlukePort, QStringLiteral("STBY"));
      ComWriteText(FlukePort, Cr);
    }
    bool Sent = false;
    Len = ComCommandLine(FlukePort, Cmd, &Sent);
    Written = Written || Sent;
  }
  Status(W, 2, ComTxText(Len));
  return Taken(Written, FlukePort);
}

// "OPER" once, and once more when no line came; False when it never went out whole or the
// port went away with it.
bool CalibratorOperates(TTMP& W) {
  bool Sent = false;
  if (FlukeOPER(W, &Sent)) return true;
  bool Again = false;
  FlukeOPER(W, &Again);
  return Taken(Sent || Again, FlukePort) == Instrument::Set;
}

// Writes the step's chip registers; True when every write reached the board. A write the
// board missed (absent, or a failed transfer, which closes the device) leaves the chip at
// the previous step's settings, whatever the link check reconnects afterwards.
bool SetChipRegisters(TTMP& W, int Step) {
  if (!BoardConnected()) return W.RegCount == 0;
  for (int k = 1; k <= W.RegCount; ++k) W.ChangeRegStep(W.RegAddress(k), W.RegValue(k, Step));
  return BoardConnected();
}

// Runs the capture the step asks for; True when it completed. False also when none could
// start (another capture runs).
bool Capture(TAnxADC& Anx, bool TwoChannel, const QString& Vref) {
  bool Ok = false;
  QObject Ctx;
  if (TwoChannel) {
    QObject::connect(&Anx.TwoChannel(), &TwoChannelCapture::Finished, &Ctx, [&Ok](bool R) { Ok = R; });
    Anx.CatchACDCOMSH(Vref);
  } else {
    QObject::connect(&Anx.Capture(), &SampleCapture::Finished, &Ctx, [&Ok](bool R) { Ok = R; });
    Anx.CatchACDCOM(Vref);
  }
  return Ok;
}

void LogResults(TTMP& W, int Point, int Step) {
  const double V[SweepStatCount] = {Board.AdcMean,      Board.VppNv,        Board.RmsNv,        Board.Enob,
                                    Board.VppCount,     Board.RmsCount,     Board.NoiseFree,    Board.TempMean,
                                    Board.TempVppNv,    Board.TempRmsNv,    Board.TempEnob,     Board.TempVppCount,
                                    Board.TempRmsCount, Board.TempNoiseFree};
  for (int k = 0; k < SweepStatCount; ++k) W.StatTable.Set(k, Point, Step, V[k]);
}

// Re-enables the ENOB window's two-channel button however the step ends.
class BadcOff {
 public:
  explicit BadcOff(TAnxADC& Anx) : anx_(Anx) { anx_.SetTwoChannelButtonEnabled(false); }
  ~BadcOff() { anx_.SetTwoChannelButtonEnabled(true); }
  BadcOff(const BadcOff&) = delete;
  BadcOff& operator=(const BadcOff&) = delete;

 private:
  TAnxADC& anx_;
};

SweepFileData FileData(TTMP& W) {
  SweepFileData D;
  D.TempCount = W.TempCount;
  D.StepCount = W.StepCount;
  D.PointTable = &W.PointTable;
  D.Stats = &W.StatTable;
  D.AdcTemp = W.UsesTwoChannelCapture();
  D.FilterLimit = W.Anx().FFilterLimit;
  D.TempHeader = W.PointHeader(1);
  D.HumHeader = W.PointHeader(2);
  return D;
}

// A point's set points as its result lines carry them; 0 for a cell that is no number (the
// run ends there when it reaches that point).
double PointLabel(const TTMP& W, int Row, int Point) {
  try {
    return W.PointSetting(Row, Point);
  } catch (const ConvertError&) {
    return 0.0;
  }
}

}  // namespace

QString SweepFilePath(const QString& Name) {
  QString Dir = AppDir;
  if (!Dir.isEmpty() && !Dir.endsWith(u'/')) Dir += u'/';
  return Dir + Name;
}

void TESTINI(TTMP& W) {
  W.Running = true;
  W.TempIndex = 1;
  W.CountRegSteps(RegColumnRule::AddressWritten, W.Modenum());
  // Results of an earlier run are not this run's: a step that measures nothing reads 0.
  W.StatTable.Clear();
  W.StepFilesRewritten = false;
  // The result lines of every point carry this run's set points, also of a point the run
  // does not reach.
  for (int p = 1; p <= std::min(W.TempCount, SweepPointSlots - 1); ++p) {
    W.PointTable[0][p] = PointLabel(W, 1, p);
    W.PointTable[1][p] = PointLabel(W, 2, p);
  }
  W.PowerOutputOn = false;
  W.CalibratorAtStart = FlukePort.Opened;
  W.PowerSupplyAtStart = PowerPort.Opened;
  W.PrepareResultGrid();
}

void LeaveInstruments(TTMP& W, bool Completed) {
  W.FlukeSTBYClick();
  // The supply may power the chip: a run that went through keeps it on.
  if (!Completed && W.PowerOutputOn && PowerPort.Opened) QueryTwice(QStringLiteral("OUTP OFF"));
  W.PowerOutputOn = false;
}

bool FlukeOPER(TTMP& W, bool* Sent) {
  const int Len = ComCommandLine(FlukePort, QStringLiteral("OPER"), Sent);
  Status(W, 2, ComTxText(Len));
  return Len > 0;
}

void TTESTCOM(TTMP& W) {
  const int Point = W.TempIndex;
  // The tables hold points 1..30 only.
  if (Point < 1 || Point >= SweepPointSlots) {
    ++W.TempIndex;
    return;
  }
  // Each step blocks the window for seconds; only its trigger waits and its capture let
  // the Stop button through.
  const BusyCursor Busy(true);
  if (Lu_UP) {
    Lu_UP->UsbRelease();
    Lu_UP->CheckUsbLink();
  }
  int Channel = 0;
  const int Steps = std::min(W.StepCount, SweepStepSlots - 1);
  for (int s = 1; s <= Steps; ++s) {
    if (BoardConnected() && Board.Interface != LinkBridge && Lu_UP) {
      Lu_UP->PulseTargetReset(Board.Usb);
      Lu_UP->ReadBlock(0xE0, 4, 0);
    }
    // The point's lines carry its set points whether or not the board is there.
    W.PointTable[0][Point] = W.PointSetting(1, Point);
    W.PointTable[1][Point] = W.PointSetting(2, Point);
    if (BoardConnected()) Status(W, 1, QStringLiteral("Channel - %1 , Step - %2").arg(Channel).arg(s));
    const Instrument Supply = SetPowerSupply(W, s);
    QString FlukeCmd;
    Instrument Calibrator = SetCalibrator(W, s, FlukeCmd);
    const bool BoardAtWrites = BoardConnected();
    const bool ChipSet = SetChipRegisters(W, s);
    if (Calibrator == Instrument::Set && FlukeCmd.left(4).compare(QStringLiteral("STBY"), Qt::CaseInsensitive) != 0 &&
        !CalibratorOperates(W))
      Calibrator = Instrument::Unset;
    // An instrument that did not take its command leaves the input at another value: the
    // log names it.
    QStringList Unset;
    if (Supply == Instrument::Unset) Unset << QStringLiteral("the power supply's");
    if (Calibrator == Instrument::Unset) Unset << QStringLiteral("the calibrator's");
    QString NotSet;
    if (!Unset.isEmpty())
      NotSet = Unset.join(QStringLiteral(" and ")) +
               QStringLiteral(" command could not be written (its port failed or went away)");
    TheClock().WaitMs(4000);

    bool Measured = false;
    {
      TAnxADC& Anx = W.Anx();
      Anx.ClrTMP();
      const BadcOff Off(Anx);
      const int Delay = W.StepDelaySeconds(s);
      for (int Pass = 0; Pass < 2; ++Pass) {
        if (Pass == 1 && !W.Running) break;
        if (Board.Interface != LinkBridge && BoardConnected()) TMPTRIGER(Anx.Capture().Link());
        WaitTRIGER(Delay, [&W](const QString& Seconds) { Status(W, 2, Seconds); });
      }
      // The program is closing: no capture starts, and the step measured nothing to log.
      if (W.Sweep().Closing()) break;
      if (W.MeasuresAdc()) {
        const QString Vref = W.StepReferenceVoltage(s);
        Anx.SetReferenceVoltage(Vref);
        const bool TwoChannel = W.UsesTwoChannelCapture();
        // A step that did not run as set measures nothing: no board, registers it missed, an
        // instrument that did not take its command, or a capture that failed or could not
        // start. Nothing of an earlier capture is logged as its own.
        const bool BoardAtCapture = BoardConnected();
        const bool RunningAtCapture = W.Running;
        Measured = NotSet.isEmpty() && ChipSet && BoardAtCapture && Capture(Anx, TwoChannel, Vref);
        if (!Measured) {
          // A Stop (or the program closing) during the capture ends it unfinished: nothing failed.
          const bool Stopped = NotSet.isEmpty() && ChipSet && BoardAtCapture && RunningAtCapture && !W.Running;
          const QString Why = !NotSet.isEmpty()           ? NotSet
                              : !ChipSet && BoardAtWrites ? QStringLiteral("the board missed the step's register writes")
                              : !ChipSet || !BoardAtCapture ? QStringLiteral("no board is connected")
                              : Stopped                     ? QStringLiteral("the run was stopped during its capture")
                                                            : QStringLiteral("the capture failed or could not start");
          qCDebug(LogSweep).noquote() << QStringLiteral("point %1, step %2 measured nothing:").arg(Point).arg(s)
                                      << Why;
          StoreFailedResults(Board, TwoChannel);
          if (!Stopped) {
            Status(W, 1, QStringLiteral("Read Error !!!!! Point - %1 , Step - %2").arg(Point).arg(s));
            W.Sweep().StepFailed(Point, s);
            // The next step's text follows at once: the window shows this one first.
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
          }
        }
        LogResults(W, Point, s);
      }
      // No meter port is ever opened: the scan reads nothing.
      if (W.ScansMeters()) Channel = 6;
      W.ShowStepMean(Point, s);
    }
    SaveStepFiles(W);
    W.StepFilesRewritten = true;
    if (!W.Running) break;
    if (W.SavesFullFiles()) {
      const QString Folder = SweepFilePath(QStringLiteral("TEMP/"));
      if (!QDir().mkpath(Folder)) throw std::runtime_error(("Cannot create " + Folder).toStdString());
      SaveFullFile(W, Folder + QStringLiteral("LuTMP-%1.CSV").arg(W.FullFileNo), Measured);
      ++W.FullFileNo;
    }
  }
  ++W.TempIndex;
}

bool TMPTRIGER(BoardLink& Link) {
  if (!Link.ReadBlock(0xF0, 1)) return false;
  LinkBuffer[5] = static_cast<uint8_t>(LinkBuffer[0] | 0x04);
  return Link.WriteBlock(0xF0, 1);
}

void WaitTRIGER(int32_t Seconds, const std::function<void(const QString&)>& ShowSeconds) {
  const int64_t Start = TheClock().NowUs();
  const int64_t SpanUs = int64_t{Seconds} * 1'000'000;
  bool Stop = false;
  QEventLoop Loop;
  QTimer Pass;
  Pass.setInterval(0);
  // One pass per turn of the loop; closing the program ends the wait early.
  QObject::connect(&Pass, &QTimer::timeout, &Loop, [&] {
    const int64_t Passed = TheClock().NowUs() - Start;
    if (ShowSeconds) ShowSeconds(QString::number(Passed / 1'000'000 % 60));
    if (Passed > SpanUs || Stop) {
      Pass.stop();
      Loop.quit();
      return;
    }
    TheClock().Spin();
  });
  LongOperation Guard([&Stop] { Stop = true; });
  Pass.start();
  Loop.exec();
}

void SaveStepFiles(TTMP& W) {
  const SweepFileData D = FileData(W);
  WriteResultFileOr(SweepFilePath(QStringLiteral("LuTEMPB.CSV")), SweepFilePath(QStringLiteral("LuTEMPFOVER.CSV")),
                    BuildStepCsv(D));
  if (W.ScansMeters())
    WriteResultFileOr(SweepFilePath(QStringLiteral("LuTEMPBryMen.CSV")),
                      SweepFilePath(QStringLiteral("LuTEMPBryMenOVER.CSV")), BuildMeterCsv(D));
}

void SaveSummaryFile(TTMP& W) { WriteResultFile(SweepFilePath(QStringLiteral("LuTEMPA.CSV")), BuildSummaryCsv(FileData(W))); }

void SaveFullFile(TTMP& W, const QString& Path, bool Measured) {
  FullFileData D;
  D.AdcTemp = W.UsesTwoChannelCapture();
  const TAnxADC& Anx = W.Anx();
  D.FilterLimit = Anx.FFilterLimit;
  if (!Measured) {
    // Neither the samples nor the figures of an earlier capture are this step's.
    STND Failed{};
    StoreFailedResults(Failed, D.AdcTemp);
    WriteResultFile(Path, BuildFullFile(D, Failed));
    return;
  }
  D.Count = std::clamp<int32_t>(Anx.FCount, 0, MaxSamples);
  std::vector<double> Grid;
  if (D.AdcTemp) {
    D.Samples = AdcChanAdc.data();
    D.TempSamples = AdcChanTemp.data();
  } else {
    Grid.resize(static_cast<size_t>(D.Count));
    for (int32_t i = 0; i < D.Count; ++i) Grid[static_cast<size_t>(i)] = W.Anx().Grid().CellAt(i).Value;
    D.Samples = Grid.data();
  }
  WriteResultFile(Path, BuildFullFile(D, Board));
}
