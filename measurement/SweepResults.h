#pragma once
// The sweep's comma-separated result files: the summary (LuTEMPA.CSV), the step table
// (LuTEMPB.CSV), the meter table (LuTEMPBryMen.CSV) and the full sample file of one step.
// Lines end CR LF, the Chinese words are code page 950, numbers use "." in any locale.
// Builders return the bytes; the writers put them on disk whole or not at all.

#include <QByteArray>
#include <QString>
#include <array>
#include <cstdint>

#include "links/Board.h"
#include "measurement/TTMP.h"

// What the result files are made of.
struct SweepFileData {
  int TempCount = 0;
  int StepCount = 0;
  const std::array<std::array<double, SweepPointSlots>, SweepStatCount>* PointTable = nullptr;
  const TStatTable* Stats = nullptr;
  bool AdcTemp = false;         // two-channel captures (statistics 0 to 13)
  int32_t FilterLimit = 0;      // the capture's comparison value
  QString TempHeader, HumHeader;  // the point table's column titles
};

QByteArray BuildSummaryCsv(const SweepFileData& D);
QByteArray BuildStepCsv(const SweepFileData& D);
// No meter is ever read: its value and unit fields stay empty.
QByteArray BuildMeterCsv(const SweepFileData& D);

// One step's samples and results. Samples[i] for i < Count; only whole lines of 16.
struct FullFileData {
  bool AdcTemp = false;
  int32_t Count = 0;
  const double* Samples = nullptr;      // the ADC samples (grid values or the ADC channel)
  const double* TempSamples = nullptr;  // the temperature channel (AdcTemp only)
  int32_t FilterLimit = 0;
};
QByteArray BuildFullFile(const FullFileData& D, const STND& Results);

// Writes Bytes to Path; throws InOutError when it cannot.
void WriteResultFile(const QString& Path, const QByteArray& Bytes);
// Writes Bytes to Path, or to Fallback when Path cannot be opened for writing (a file
// held by another program). Returns the file written; throws InOutError when neither can be.
QString WriteResultFileOr(const QString& Path, const QString& Fallback, const QByteArray& Bytes);
