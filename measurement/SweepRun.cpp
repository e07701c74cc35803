#include "measurement/SweepRun.h"

#include <QStringList>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <exception>

#include "links/Instruments.h"
#include "measurement/FixedText.h"
#include "measurement/SweepLogging.h"
#include "measurement/SweepSetup.h"
#include "measurement/SweepStep.h"
#include "measurement/TAnxADC.h"
#include "measurement/TTMP.h"
#include "platform/Clock.h"
#include "platform/LongOperation.h"
#include "platform/Ui.h"

namespace {

constexpr int64_t SecondUs = 1'000'000;
// Half-width of the band around the set point, in tenths of a degree.
constexpr int32_t BandTenths = 15;
// Clock spins per turn of the loop while a pause runs.
constexpr int SpinsPerTurn = 50;
// Failed steps a run's end names; past these it gives their number.
constexpr size_t FailedStepsNamed = 3;


// A chamber exchange that failed is tried once more after 1 s.
template <typename F>
bool Twice(F&& Exchange) {
  if (Exchange()) return true;
  TheClock().WaitMs(1000);
  return Exchange();
}

}  // namespace

int32_t ChamberTenths(double Value) { return static_cast<int32_t>(std::floor(Value)) * 10; }

int32_t SignedTenths(uint16_t Word) { return Word > 0x8000 ? int32_t{Word} - 65536 : int32_t{Word}; }

QString ElapsedText(int64_t Us) {
  const int64_t S = std::max<int64_t>(Us, 0) / SecondUs;
  return QStringLiteral("%1:%2:%3")
      .arg(S / 3600)
      .arg(S / 60 % 60, 2, 10, QChar(u'0'))
      .arg(S % 60, 2, 10, QChar(u'0'));
}

bool LoadTemp(TTMP& W) {
  const int p = W.TempIndex;
  const int32_t T = ChamberTenths(W.PointSetting(1, p));
  const int32_t H = ChamberTenths(W.PointSetting(2, p));
  const int32_t TS = ChamberTenths(W.PointSetting(3, p));
  const int32_t HS = ChamberTenths(W.PointSetting(4, p));
  if (!Twice([&] { return ChamberWriteWords(ChamberRegSetPoint, 2, T, H); })) return false;
  return Twice([&] { return ChamberWriteWords(ChamberRegSlope, 2, TS, HS); });
}

ChamberReading ReadTemp(uint16_t& Pv, uint16_t& Second) {
  // A short answer, or one whose words are not hex digits, is never taken as a temperature.
  auto Read = [&] {
    if (!ChamberReadWords(ChamberRegTemp, 2)) return ComBytesRead > 0 ? ChamberReading::Garbled : ChamberReading::None;
    const auto A = ChamberAnswerWord(1), B = ChamberAnswerWord(2);
    if (!A || !B) return ChamberReading::Garbled;
    Pv = *A;
    Second = *B;
    return ChamberReading::Read;
  };
  // Whatever the first answer lacked, the chamber is asked once more, as a silent one is.
  const ChamberReading First = Read();
  if (First == ChamberReading::Read) return First;
  qCDebug(LogSweep) << (First == ChamberReading::Garbled ? "a chamber answer carried no temperature; asked again"
                                                         : "the chamber did not answer a reading; asked again");
  TheClock().WaitMs(1000);
  return Read();
}

SweepRun::SweepRun(TTMP& Window, QObject* Parent) : QObject(Parent), w_(Window) {
  timer_.setInterval(0);
  connect(&timer_, &QTimer::timeout, this, &SweepRun::Turn);
}

SweepRun::~SweepRun() = default;

void SweepRun::Begin() { Start(true); }
void SweepRun::Test() { Start(false); }

void SweepRun::ChamberRunClick() { ChamberRun(); }

void SweepRun::ChamberStopClick() {
  ChamberStop();
  w_.Running = false;
  // The step's capture may wait on a board that no longer answers: it ends too.
  if (Active() && w_.Anx().CaptureRunning()) w_.Anx().StopCapture();
}

void SweepRun::Start(bool WithChamber) {
  // A register download still filling the step table would change it under the run.
  if (Active() || w_.TableDownloadRunning()) return;
  chamber_ = WithChamber;
  closing_ = false;
  failed_.clear();
  // The last run's end text is not this run's.
  emit w_.StatusText(1, QString());
  w_.SetRunButtonsEnabled(false);
  // Only closing the program stops every long operation.
  running_ = std::make_unique<LongOperation>([this] {
    closing_ = true;
    w_.Running = false;
  });
  phase_ = Phase::Finish;
  end_ = End::ChamberFailed;
  try {
    if (WithChamber) soakUs_ = int64_t{w_.SoakMinutes()} * 60 * SecondUs;
    TESTINI(w_);
    if (!WithChamber) {
      phase_ = Phase::Steps;
    } else if (LoadTemp(w_)) {
      if (Twice([] { return ChamberRun(); }))
        phase_ = Phase::ApproachRead;
      else
        TheUi().Message(&w_, w_.windowTitle(), QStringLiteral("溫控廂 RUN ERROR!!!!!!!"), BlockingUi::Icon::Plain);
    }
  } catch (const std::exception& E) {
    Abandon(QString::fromUtf8(E.what()));
    return;
  }
  timer_.start();
}

void SweepRun::StepFailed(int Point, int Step) { failed_.emplace_back(Point, Step); }

QString SweepRun::FailedStepsText() const {
  if (failed_.empty()) return {};
  QStringList Named;
  for (size_t i = 0; i < std::min(failed_.size(), FailedStepsNamed); ++i)
    Named << QStringLiteral("Point - %1 , Step - %2").arg(failed_[i].first).arg(failed_[i].second);
  if (failed_.size() > FailedStepsNamed) Named << QStringLiteral("...");
  return QStringLiteral("Read Error !!!!! Steps - %1 : ").arg(failed_.size()) + Named.join(QStringLiteral(" ; "));
}

void SweepRun::EnterPause(Phase Next) {
  dueUs_ = TheClock().NowUs() + SecondUs;
  phase_ = Next;
}

void SweepRun::Turn() {
  if (inTurn_) return;
  inTurn_ = true;
  try {
    switch (phase_) {
      case Phase::Idle:
        timer_.stop();
        break;
      case Phase::ApproachRead:
        Approach();
        break;
      case Phase::ApproachPause:
      case Phase::SoakPause: {
        Clock& C = TheClock();
        for (int i = 0; i < SpinsPerTurn && C.NowUs() - dueUs_ <= 0; ++i) C.Spin();
        if (C.NowUs() - dueUs_ > 0) {
          if (phase_ == Phase::ApproachPause)
            Approach();
          else
            SoakRead();
        }
        break;
      }
      case Phase::Steps:
        Steps();
        break;
      case Phase::Finish:
        Finish(end_);
        break;
    }
  } catch (const std::exception& E) {
    Abandon(QString::fromUtf8(E.what()));
  }
  inTurn_ = false;
}

bool SweepRun::ReadOrEnd(uint16_t& Pv) {
  uint16_t Second = 0;
  const ChamberReading R = ReadTemp(Pv, Second);
  if (R == ChamberReading::Read) return true;
  if (R == ChamberReading::Garbled) qCDebug(LogSweep) << "the chamber's answers carried no temperature, twice";
  Finish(End::ChamberFailed);
  return false;
}

void SweepRun::Approach() {
  uint16_t Pv = 0;
  if (!ReadOrEnd(Pv)) return;
  const int32_t Tenths = SignedTenths(Pv);
  emit w_.StatusText(1, FixedText(Tenths / 10.0));
  target_ = w_.PointSetting(1, w_.TempIndex);
  const bool InBand = std::fabs(Tenths - 10 * target_) < BandTenths;
  if (InBand) {
    w_.StableStart = TheClock().NowUs();
    EnterPause(Phase::SoakPause);
  } else if (!w_.Running) {
    Finish(End::Stopped);
  } else {
    EnterPause(Phase::ApproachPause);
  }
}

void SweepRun::SoakRead() {
  uint16_t Pv = 0;
  if (!ReadOrEnd(Pv)) return;
  const int32_t Tenths = SignedTenths(Pv);
  if (std::fabs(Tenths - 10 * target_) >= BandTenths) {
    // Out of the band: approach again; the soak starts from zero later.
    phase_ = Phase::ApproachRead;
    return;
  }
  if (!w_.Running) {
    Finish(End::Stopped);
    return;
  }
  emit w_.StatusText(1, FixedText(Tenths / 10.0));
  const int64_t Soaked = TheClock().NowUs() - w_.StableStart;
  emit w_.StatusText(2, ElapsedText(Soaked));
  if (Soaked > soakUs_)
    phase_ = Phase::Steps;
  else
    EnterPause(Phase::SoakPause);
}

void SweepRun::Steps() {
  if (!chamber_ && !(w_.Running && w_.TempIndex <= w_.TempCount)) {
    Finish(w_.Running ? End::Completed : End::Stopped);
    return;
  }
  // The step's captures and trigger waits run the event loop themselves.
  timer_.stop();
  TTESTCOM(w_);
  if (chamber_) {
    if (w_.TempIndex > w_.TempCount) {
      Finish(w_.Running ? End::Completed : End::Stopped);
      return;
    }
    if (!LoadTemp(w_)) {
      Finish(End::ChamberFailed);
      return;
    }
    if (!w_.Running) {
      Finish(End::Stopped);
      return;
    }
    phase_ = Phase::ApproachRead;
  }
  timer_.start();
}

void SweepRun::Finish(End How) {
  timer_.stop();
  w_.SetRunButtonsEnabled(true);
  w_.Running = false;
  // Panel 1 ends saying why the run ended early and which steps failed.
  QString Said = FailedStepsText();
  if (How == End::ChamberFailed) {
    qCDebug(LogSweep) << "the run ends at point" << w_.TempIndex
                      << "- the chamber did not answer, gave no temperature or did not take its set point";
    const QString Chamber = QStringLiteral("Chamber Error !!!!! Point - %1").arg(w_.TempIndex);
    Said = Said.isEmpty() ? Chamber : Chamber + QStringLiteral(" / ") + Said;
  }
  if (!Said.isEmpty()) emit w_.StatusText(1, Said);
  QString Error;
  // A run that rewrote no step file leaves the summary alone: it goes with the step files.
  if (w_.StepFilesRewritten) {
    try {
      SaveSummaryFile(w_);
    } catch (const std::exception& E) {
      Error = QString::fromUtf8(E.what());
    }
  }
  // The chamber and the calibrator are stopped even when the summary could not be written.
  ChamberStop();
  LeaveInstruments(w_, How == End::Completed);
  running_.reset();
  phase_ = Phase::Idle;
  if (!Error.isEmpty()) TheUi().Message(&w_, w_.windowTitle(), Error, BlockingUi::Icon::Error);
  emit Ended();
}

void SweepRun::Abandon(const QString& Error) {
  timer_.stop();
  w_.SetRunButtonsEnabled(true);
  w_.Running = false;
  // The step files this run rewrote keep their summary beside them, not an earlier run's.
  QString Message = Error;
  if (w_.StepFilesRewritten) {
    try {
      SaveSummaryFile(w_);
    } catch (const std::exception& E) {
      Message += u'\n' + QString::fromUtf8(E.what());
    }
  }
  // Nothing this run started is left driving the chip or the chamber unattended.
  if (chamber_) ChamberStop();
  LeaveInstruments(w_, false);
  running_.reset();
  phase_ = Phase::Idle;
  const QString Failed = FailedStepsText();
  if (!Failed.isEmpty()) emit w_.StatusText(1, Failed);
  TheUi().Message(&w_, w_.windowTitle(), Message, BlockingUi::Icon::Error);
  emit Ended();
}
