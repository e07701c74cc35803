#pragma once
// The sweep's step-table files in the program's folder: Fluke.txt and Power.txt (the
// instrument step lists), Register.txt, Delay.txt and ACM.txt (the register step table with
// each step's wait and reference voltage). Fields sit at fixed character positions,
// blank-padded on the left; lines end in CR LF; texts are in code page 950.
// A writer replaces its file whole or not at all, and writes nothing when a cell is longer
// than its field (it would read back as another text). Every file error throws InOutError
// and the command ends there, with the cells changed so far left as they are.

#include <QByteArray>
#include <QString>

inline constexpr const char* FlukeTableFile = "Fluke.txt";
inline constexpr const char* PowerTableFile = "Power.txt";
inline constexpr const char* RegisterTableFile = "Register.txt";
inline constexpr const char* DelayTableFile = "Delay.txt";
inline constexpr const char* AcmTableFile = "ACM.txt";

// Loader defaults for steps that Delay.txt or ACM.txt do not reach.
inline constexpr const char* DefaultDelayText = "15";
inline constexpr const char* DefaultAcmText = "2.4";

// "Save Fluke", "Save Power": the rows whose "Step" cell is a non-zero hex number.
void SaveFlukeTable();
void SavePowerTable();
// "Save Reg": counts the register columns and steps, then writes Register.txt, Delay.txt
// and ACM.txt, each whole before the next.
void SaveRegTables();
// "DownLoad Fluke": clears the list, then takes the lines whose step has a leading number
// above 0. A missing file leaves the list cleared.
void DownloadFlukeTable();
// "Download Power": as "DownLoad Fluke", but every line is taken.
void DownloadPowerTable();
// "Download Reg": clears the step rows of the table, then RegDownload on Register.txt.
// Does nothing while a download runs.
void DownloadRegTables();
// Loads Register.txt into the step table, one line per turn of the event loop, and then
// Delay.txt and ACM.txt of the same folder. Reads the file before it returns (and throws
// when it cannot); the rest runs later. Closing the program stops it.
void RegDownload(const QString& FileName);
bool RegDownloadRunning();

// Pieces of the formats.
// The hex digits of Bytes, in their order.
QString HexDigitsOf(const QByteArray& Bytes);
// The shortest general decimal form of a reference voltage (2.40 gives "2.4").
QString AcmText(double Value);
