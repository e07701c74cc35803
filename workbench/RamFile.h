#pragma once
// The RAM view's snapshot file (.ram) and the cells of its spreadsheet export: image
// addresses 0 to 511 with their marks, mark colours and hints.
//
// A .ram file is 2048 lines ended by CR LF: 512 value lines (two upper-case hex digits of
// the unmasked image byte, or "-" where nothing exists), then three lines per address: the
// mark and hint flags ("%2d%2d"), the mark colour in decimal, and the hint text.

#include <QByteArray>
#include <QString>
#include <array>
#include <vector>

#include "platform/XlsxExport.h"
#include "workbench/RamView.h"

inline constexpr int RamFileAddrs = 512;
inline constexpr int RamFileLines = RamFileAddrs * 4;

// What a .ram file holds, parsed in full before anything is applied.
struct RamFileData {
  std::array<QString, RamFileAddrs> ValueLines;
  std::array<bool, RamFileAddrs> MarkFlags{};
  std::array<bool, RamFileAddrs> HintFlags{};
  std::array<TColor, RamFileAddrs> MarkColours{};
  std::array<QString, RamFileAddrs> HintTexts;
  std::array<QByteArray, RamFileAddrs> HintBytes;  // the hint lines as they stand
};

// The addresses the file and the export take (RamSize, within the file's 512).
int RamFileCount();

QByteArray FormatRamFile(const RamMarks& Marks);
// False with a reason in Error when the file is too short (only the last line may be
// missing, an empty hint an editor trimmed; a last hint cut off inside is refused) or a flag
// or colour field is not a number; Out is then untouched.
bool ParseRamFile(const QByteArray& Bytes, RamFileData& Out, QString& Error);

// Whole or not at all: an existing file stays as it was when writing fails.
bool WriteRamFile(const QString& Path, const RamMarks& Marks, QString& Error);
bool ReadRamFile(const QString& Path, RamFileData& Out, QString& Error);

// The image byte a loaded value line gives Addr: its hex value where the address exists
// (0 for "-" or any text that is not hex), else 0.
uint8_t RamFileValue(const RamFileData& Data, int Addr);
// Copies the marks, colours and hints of addresses 0 to 511 into Marks.
void ApplyRamFileMarks(const RamFileData& Data, RamMarks& Marks);

// The "USER Data" sheet: address a at row a / 16 + 3, column a % 16 + 3 as a number, and
// 17 columns further right as hex text with "h"; "-" in both where nothing exists.
inline constexpr const char* RamSheetName = "USER Data";
std::vector<XlsxCell> RamExportCells();
