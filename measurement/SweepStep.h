#pragma once
// One temperature point of a sweep: every step of the step table (power supply,
// calibrator, chip registers, settling, trigger waits, capture), its results logged,
// shown and saved. Blocks except inside the trigger waits and the capture, which keep
// the window live (the Stop button acts there).

#include <QString>
#include <cstdint>

class TTMP;

// Prepares a run: Running, the first point, the register columns and steps counted, the
// results grid labelled for them.
void TESTINI(TTMP& W);
// Runs every step at point W.TempIndex and advances it. Throws on a point cell that is no
// number and on a "TEMP" folder that cannot be created.
void TTESTCOM(TTMP& W);
// "OPER" to the calibrator; True when it answered a line (shown in status panel 2).
bool FlukeOPER();
// On every way out of a run: the calibrator to standby, and the power supply's output off
// when a step of the run turned it on.
void LeaveInstrumentsSafe(TTMP& W);

// The step result files (LuTEMPB.CSV, and the meter file unless only the ADC is measured).
void SaveStepFiles(TTMP& W);
// The summary file LuTEMPA.CSV.
void SaveSummaryFile(TTMP& W);
// The last capture's samples and results.
void SaveFullFile(TTMP& W, const QString& Path);

// The program folder's files.
QString SweepFilePath(const QString& Name);
