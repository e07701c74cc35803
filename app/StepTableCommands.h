#pragma once
// The File menu's step-table commands: the files of workbench/StepTables to and from the
// sweep window's step table and the two instrument step lists.
// A writer replaces its file whole or not at all, and writes nothing when a cell is longer
// than its field (it would read back as another text). Every file error throws InOutError
// and the command ends there, with the cells changed so far left as they are.

#include <QString>

// "Save Fluke", "Save Power": the rows whose "Step" cell is a non-zero hex number. A
// command still as downloaded is written with the bytes it was read from.
void SaveFlukeTable();
void SavePowerTable();
// "Save Reg": counts the register columns and steps, then writes Register.txt, Delay.txt
// and ACM.txt, each whole before the next.
void SaveRegTables();
// "DownLoad Fluke": clears the list, then takes the lines whose step has a leading number
// above 0, each into the row that number names (the next row when it names none after the
// line before). A missing file leaves the list cleared.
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
