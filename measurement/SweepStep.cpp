#include "measurement/SweepStep.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <algorithm>
#include <stdexcept>
#include <vector>

#include "links/Board.h"
#include "links/Instruments.h"
#include "links/LinkHooks.h"
#include "links/LuText.h"
#include "links/TLu_UP.h"
#include "measurement/EnobGridModel.h"
#include "measurement/StepGrid.h"
#include "measurement/SweepResults.h"
#include "measurement/SweepSetup.h"
#include "measurement/TAnxADC.h"
#include "measurement/TFLUKE.h"
#include "measurement/TFPower.h"
#include "measurement/TTMP.h"
#include "measurement/TwoChannelCapture.h"
#include "platform/Clock.h"
#include "platform/Ui.h"

namespace {

void Status(int Panel, const QString& Text) { CallHook(Hooks().StatusText, Panel, Text); }

bool BoardConnected() { return Board.Usb.Connected; }

// A query that produced no reply goes out once more.
void QueryTwice(const QString& Cmd) {
  QString Reply;
  if (!ComQuery(PowerPort, Cmd, Reply)) ComQuery(PowerPort, Cmd, Reply);
}

void SetPowerSupply(TTMP& W, int Step) {
  const TFPower& List = W.Power();
  if (!List.SetsInstrument(Step) || !PowerPort.Opened) return;
  const QString Cmd = List.Command(Step);
  QueryTwice(Cmd);
  W.PowerOutputOn = Cmd.left(8).compare(QStringLiteral("OUTP OFF"), Qt::CaseInsensitive) != 0;
  if (W.PowerOutputOn) QueryTwice(QStringLiteral("OUTP ON"));
  bool Ok = false;
  const int Ms = W.PDlyT->text().toInt(&Ok);
  TheClock().WaitMs(Ok ? Ms : 500);
  Status(0, List.StepText(Step) + QStringLiteral(" - ") + Cmd);
}

// True when the calibrator was set in this step; Cmd := its command.
bool SetCalibrator(TTMP& W, int Step, QString& Cmd) {
  const TFLUKE& List = W.Fluke();
  if (!List.SetsInstrument(Step) || !FlukePort.Opened) return false;
  Cmd = List.Command(Step);
  const QString Cr = QStringLiteral("\r");
  int Len = 0;
  for (int Attempt = 0; Attempt < 2 && Len == 0; ++Attempt) {
    if (!W.FkNOINT->isChecked()) {
      ComWriteText(FlukePort, QStringLiteral("STBY"));
      ComWriteText(FlukePort, Cr);
    }
    Len = ComCommandLine(FlukePort, Cmd);
  }
  Status(2, ComTxText(Len));
  return true;
}

// Runs the capture the step asks for; True when it completed. After a stopped or failed
// capture the board record holds the zeros of a failed capture.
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
  // Also when no capture could start: nothing of an earlier one is logged as this step's.
  if (!Ok) StoreFailedResults(Board, TwoChannel);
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
  D.AdcTemp = W.ChADCTemp->isChecked();
  D.FilterLimit = W.Anx().FFilterLimit;
  D.TempHeader = Cell(W.TMPGrid, 1, 0);
  D.HumHeader = Cell(W.TMPGrid, 2, 0);
  return D;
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
  W.PowerOutputOn = false;
  W.TMPData->setColumnCount(W.StepCount + 1);
  W.TMPData->setRowCount(W.TempCount + 1);
  for (int p = 1; p <= W.TempCount; ++p) {
    SetCell(W.TMPData, 0, p, QString::number(p));
    for (int s = 1; s <= W.StepCount; ++s) SetCell(W.TMPData, s, p, QString());
  }
  for (int s = 1; s <= W.StepCount; ++s) SetCell(W.TMPData, s, 0, QStringLiteral("D - %1").arg(s));
}

void LeaveInstrumentsSafe(TTMP& W) {
  W.FlukeSTBYClick();
  if (W.PowerOutputOn && PowerPort.Opened) QueryTwice(QStringLiteral("OUTP OFF"));
  W.PowerOutputOn = false;
}

bool FlukeOPER() {
  const int Len = ComCommandLine(FlukePort, QStringLiteral("OPER"));
  Status(2, ComTxText(Len));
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
    if (BoardConnected()) {
      if (Board.Interface != LinkBridge && Lu_UP) {
        Lu_UP->PulseTargetReset(Board.Usb);
        Lu_UP->ReadBlock(0xE0, 4, 0);
      }
      W.PointTable[0][Point] = ReadFloat(Cell(W.TMPGrid, 1, Point));
      W.PointTable[1][Point] = ReadFloat(Cell(W.TMPGrid, 2, Point));
      Status(1, QStringLiteral("Channel - %1 , Step - %2").arg(Channel).arg(s));
    }
    SetPowerSupply(W, s);
    QString FlukeCmd;
    const bool FlukeSet = SetCalibrator(W, s, FlukeCmd);
    if (BoardConnected())
      for (int k = 1; k <= W.RegCount; ++k)
        W.ChangeRegStep(HexStrToInt(Cell(W.RegChg, k, 0)), HexStrToInt(Cell(W.RegChg, k, s)));
    if (FlukeSet && FlukeCmd.left(4).compare(QStringLiteral("STBY"), Qt::CaseInsensitive) != 0)
      if (!FlukeOPER()) FlukeOPER();
    TheClock().WaitMs(4000);

    {
      TAnxADC& Anx = W.Anx();
      Anx.ClrTMP();
      const BadcOff Off(Anx);
      const int Delay = LeadingWholeNumber(Cell(W.RegChg, DelayColumn, s));
      for (int Pass = 0; Pass < 2; ++Pass) {
        if (Pass == 1 && !W.Running) break;
        if (Board.Interface != LinkBridge && BoardConnected()) Anx.TMPTRIGER(0);
        Anx.WaitTRIGER(Delay);
      }
      const int Choice = W.CADCBRY->currentIndex();
      if (Choice == 0 || Choice == 1) {
        const QString Vref = Cell(W.RegChg, AcmColumn, s);
        Anx.SetReferenceVoltage(Vref);
        if (BoardConnected()) {
          if (!Capture(Anx, W.ChADCTemp->isChecked(), Vref))
            Status(1, QStringLiteral("Read Error !!!!! Point - %1 , Step - %2").arg(Point).arg(s));
          LogResults(W, Point, s);
        }
      }
      // No meter port is ever opened: the scan reads nothing.
      if (Choice == 0 || Choice == 2) Channel = 6;
      SetCell(W.TMPData, s, Point, FixedText(W.StatTable.At(0, Point, s)));
    }
    SaveStepFiles(W);
    if (!W.Running) break;
    if (W.SavesFullFiles()) {
      const QString Folder = SweepFilePath(QStringLiteral("TEMP/"));
      if (!QDir().mkpath(Folder)) throw std::runtime_error(("Cannot create " + Folder).toStdString());
      SaveFullFile(W, Folder + QStringLiteral("LuTMP-%1.CSV").arg(W.FullFileNo));
      ++W.FullFileNo;
    }
  }
  ++W.TempIndex;
}

void SaveStepFiles(TTMP& W) {
  const SweepFileData D = FileData(W);
  WriteResultFileOr(SweepFilePath(QStringLiteral("LuTEMPB.CSV")), SweepFilePath(QStringLiteral("LuTEMPFOVER.CSV")),
                    BuildStepCsv(D));
  if (W.CADCBRY->currentIndex() != 1)
    WriteResultFileOr(SweepFilePath(QStringLiteral("LuTEMPBryMen.CSV")),
                      SweepFilePath(QStringLiteral("LuTEMPBryMenOVER.CSV")), BuildMeterCsv(D));
}

void SaveSummaryFile(TTMP& W) { WriteResultFile(SweepFilePath(QStringLiteral("LuTEMPA.CSV")), BuildSummaryCsv(FileData(W))); }

void SaveFullFile(TTMP& W, const QString& Path) {
  FullFileData D;
  D.AdcTemp = W.ChADCTemp->isChecked();
  const TAnxADC& Anx = W.Anx();
  D.FilterLimit = Anx.FFilterLimit;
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
