#pragma once
// The temperature sweep run of the sweep window, on the event loop: "T-Begin" walks the
// points with the chamber (set points, approach, soak, steps), "T-Test" runs the steps of
// every point back to back. One state per turn of a zero-interval timer; the 1 s pauses
// between chamber readings are clock checks, not blocking waits.

#include <QObject>
#include <QTimer>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

class LongOperation;
class TTMP;

// Set-point words of a chamber value: cut toward minus infinity, then in tenths.
int32_t ChamberTenths(double Value);
// The chamber's measured-temperature word as signed tenths.
int32_t SignedTenths(uint16_t Word);
// Elapsed time as the status bar shows it: hours, minutes, seconds ("0:20:01").
QString ElapsedText(int64_t Us);

// Sends point W.TempIndex's set points and slopes to the chamber. Throws on a cell that is
// no number.
bool LoadTemp(TTMP& W);
// What a reading of the chamber's registers 1 and 2 brought.
enum class ChamberReading {
  Read,     // both words, in Pv and Second
  Garbled,  // the last answer too short or not hex digits: no temperature (outputs untouched)
  None,     // the last ask unanswered
};
// Reads the chamber's registers 1 and 2; asks once more after 1 s when the first answer
// brought no temperature (none came, or one without its words). The second ask's outcome
// stands.
ChamberReading ReadTemp(uint16_t& Pv, uint16_t& Second);

class SweepRun final : public QObject {
  Q_OBJECT
 public:
  explicit SweepRun(TTMP& Window, QObject* Parent = nullptr);
  ~SweepRun() override;

  // The two sweeps; nothing while one runs.
  void Begin();
  void Test();
  // The chamber's "RUN" and "Stop" buttons; Stop also ends a running sweep.
  void ChamberRunClick();
  void ChamberStopClick();

  bool Active() const { return phase_ != Phase::Idle; }
  // The program is closing (every long operation was asked to stop): the run ends
  // without starting another capture or step.
  bool Closing() const { return closing_; }
  // A step of the run measured nothing although nobody stopped it: the run's end names it.
  void StepFailed(int Point, int Step);

 signals:
  void Ended();

 private:
  enum class Phase { Idle, ApproachRead, ApproachPause, SoakPause, Steps, Finish };
  // How a run ended: through all its points, by "Stop" or closing, on a chamber failure.
  enum class End { Completed, Stopped, ChamberFailed };

  void Start(bool WithChamber);
  void Turn();
  void Approach();
  void SoakRead();
  // A reading for the approach or the soak: False when the chamber gave none (twice), and
  // the run has then ended as a chamber failure.
  bool ReadOrEnd(uint16_t& Pv);
  void Steps();
  // The finish of every end but an error's; a chamber failure says so in panel 1.
  void Finish(End How);
  // An error ended the run: no finish, but nothing is left locked or running.
  void Abandon(const QString& Error);
  void EnterPause(Phase Next);
  // "Read Error !!!!! Steps - n : Point - p , Step - s ; ..." for the steps that failed,
  // empty when none did.
  QString FailedStepsText() const;

  TTMP& w_;
  QTimer timer_;
  Phase phase_ = Phase::Idle;
  End end_ = End::Completed;  // how a run in Phase::Finish ends
  bool chamber_ = false;
  int64_t dueUs_ = 0;
  int64_t soakUs_ = 0;
  double target_ = 0;
  bool inTurn_ = false;
  bool closing_ = false;
  std::vector<std::pair<int, int>> failed_;  // point, step
  std::unique_ptr<LongOperation> running_;
};
