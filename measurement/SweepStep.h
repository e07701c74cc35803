#pragma once
// One temperature point of a sweep: every step of the step table (power supply,
// calibrator, chip registers, settling, trigger waits, capture), its results logged,
// shown and saved. Blocks except inside the trigger waits and the capture, which keep
// the window live (the Stop button acts there).

#include <QString>
#include <cstdint>
#include <functional>

class BoardLink;
class TTMP;

// Prepares a run: Running, the first point, the register columns and steps counted, the
// results grid labelled for them.
void TESTINI(TTMP& W);
// Runs every step at point W.TempIndex and advances it. Throws on a point cell that is no
// number and on a "TEMP" folder that cannot be created. A step that did not run as set (its
// register writes skipped or failed, no board, a calibrator or power supply that did not
// take its command, no capture) logs zeros and is a failed one
// (status panel 1 and the run's end name it); one whose capture a Stop ended logs zeros too
// but failed in nothing. Once the program is closing no capture starts and the point ends.
void TTESTCOM(TTMP& W);
// "OPER" to the calibrator; True when it answered a line (shown in status panel 2). Sent,
// when given: "OPER" and its CR went out whole.
bool FlukeOPER(TTMP& W, bool* Sent = nullptr);
// On every way out of a run: the calibrator to standby. After a stop, a close or an error
// the power supply's output goes off too when a step of the run turned it on; a run that
// went through all its points (Completed) leaves the supply as its last step set it.
void LeaveInstruments(TTMP& W, bool Completed);

// Sets bit 2 of chip register 0xF0 over Link; the result of the write (False when the read
// failed: the write-back would set other bits from a stale buffer).
bool TMPTRIGER(BoardLink& Link);
// Waits more than Seconds while the window stays live, handing the seconds passed (modulo
// 60) to ShowSeconds. Closing the program ends it early.
void WaitTRIGER(int32_t Seconds, const std::function<void(const QString&)>& ShowSeconds);

// The step result files (LuTEMPB.CSV, and the meter file unless only the ADC is measured).
void SaveStepFiles(TTMP& W);
// The summary file LuTEMPA.CSV.
void SaveSummaryFile(TTMP& W);
// A step's full file: the last capture's samples and results when the step measured
// (Measured), otherwise no samples and the zeros of a failed capture.
void SaveFullFile(TTMP& W, const QString& Path, bool Measured);

// The program folder's files.
QString SweepFilePath(const QString& Name);
