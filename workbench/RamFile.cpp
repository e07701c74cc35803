/*
 * Writes and reads the RAM view's snapshot file and builds the cells of its spreadsheet export.
 * Formatting walks the addresses twice: first one value line per address, then three mark lines
 * per address. Parsing checks the line count against the same layout, fills a separate
 * RamFileData, and hands it to the caller only at the end. Loaded values and marks are then taken
 * up through RamFileValue and ApplyRamFileMarks. RamFileCount is asked on each call, so
 * formatting, parsing and export follow the same RamSize only if it stays the same between them.
 */
#include "workbench/RamFile.h"


#include <QList>
#include <algorithm>

#include "links/Board.h"
#include "platform/Cp950.h"
#include "links/IncludeFile.h"
#include "links/LuText.h"
#include "platform/TextFile.h"

namespace {


// A decimal integer as the run-time library reads one: optional sign, digits, 32 bits.
bool ReadInt(const QByteArray& Token, int32_t& Value) {
  // toInt fails on empty or non-numeric text and on values beyond 32 bits; Value then keeps what
  // it held.
  bool Ok = false;
  const int V = Token.toInt(&Ok, 10);
  if (Ok) Value = V;
  return Ok;
}

}  // namespace

// RamSize is kept to 0..512, so the fixed 512-entry arrays are never indexed past their end.
int RamFileCount() { return std::clamp<int>(RamSize(), 0, RamFileAddrs); }

QByteArray FormatRamFile(const RamMarks& Marks) {
  const int Count = RamFileCount();
  QByteArray Out;
  Out.reserve(Count * 24);
  for (int A = 0; A < Count; ++A) {
    // A zero mask means the address holds nothing, and its line is "-".
    if (RamMaskAt(A) != 0)
      Out += WordToHexStr(GetImageByte(A), 2).toLatin1();
    else
      Out += '-';
    Out += "\r\n";
  }
  for (int A = 0; A < Count; ++A) {
    const auto I = static_cast<size_t>(A);
    Out += Marks.MarkFlags[I] ? " 1" : " 0";
    Out += Marks.HintFlags[I] ? " 1" : " 0";
    Out += "\r\n";
    Out += QByteArray::number(Marks.MarkColours[I]);
    Out += "\r\n";
    Out += ToCp950Keeping(Marks.HintTexts[I], Marks.HintBytes[I]);
    Out += "\r\n";
  }
  return Out;
}

bool ParseRamFile(const QByteArray& Bytes, RamFileData& Out, QString& Error) {
  bool LastLineEnded = true;
  const QList<QByteArray> Lines = SplitLines(Bytes, &LastLineEnded);
  const int Count = RamFileCount();
  // Each address takes one value line and three mark lines, so 512 addresses make 2048 lines.
  const qsizetype Want = qsizetype{Count} * 4;
  if (Lines.isEmpty() && Want > 0) {
    Error = QStringLiteral("The file is empty; a RAM file has %1 lines.").arg(Want);
    return false;
  }
  // Editors often trim a last line that is empty: the last hint may be missing, nothing else.
  if (Lines.size() < Want - 1) {
    Error = QStringLiteral("The file has %1 lines; a RAM file has %2.").arg(Lines.size()).arg(Want);
    return false;
  }
  // A last hint without its line end may be cut off: its text cannot be trusted.
  if (Lines.size() == Want && !LastLineEnded) {
    Error = QStringLiteral("The file ends inside its last line (line %1); a RAM file ends with a line end.").arg(Want);
    return false;
  }

  RamFileData D;
  for (int A = 0; A < Count; ++A)
    D.ValueLines[static_cast<size_t>(A)] = QString::fromLatin1(Lines[A]);
  for (int A = 0; A < Count; ++A) {
    const auto I = static_cast<size_t>(A);
    // Mark lines start after the Count value lines, three per address: with 512 addresses, address
    // 2 has its flags at line index 518, its colour at 519 and its hint at 520.
    const int Base = Count + 3 * A;
    // simplified collapses the padding of the two-digit flag fields, so " 1 0" splits into exactly
    // two tokens.
    const QList<QByteArray> Flags = Lines[Base].simplified().split(' ');
    int32_t Mark = 0, Hint = 0, Colour = 0;
    if (Flags.size() < 2 || !ReadInt(Flags[0], Mark) || !ReadInt(Flags[1], Hint)) {
      Error = QStringLiteral("Line %1: two flags expected.").arg(Base + 1);
      return false;
    }
    const QList<QByteArray> ColourLine = Lines[Base + 1].simplified().split(' ');
    // split always gives at least one element, so index 0 exists even for an empty line, which
    // then fails as a number.
    if (!ReadInt(ColourLine[0], Colour)) {
      Error = QStringLiteral("Line %1: a colour number expected.").arg(Base + 2);
      return false;
    }
    // A flag value other than 1, such as 2 or -1, reads as false.
    D.MarkFlags[I] = Mark == 1;
    D.HintFlags[I] = Hint == 1;
    D.MarkColours[I] = Colour;
    // value gives an empty array for a trimmed last line, so a missing final hint becomes an empty
    // hint.
    D.HintBytes[I] = Lines.value(Base + 2);
    D.HintTexts[I] = DecodeCp950(D.HintBytes[I]);
  }
  // Out is assigned only after every address has parsed, so a failure leaves it unchanged.
  Out = std::move(D);
  return true;
}

bool WriteRamFile(const QString& Path, const RamMarks& Marks, QString& Error) {
  return WriteFileWhole(Path, FormatRamFile(Marks), Error);
}

bool ReadRamFile(const QString& Path, RamFileData& Out, QString& Error) {
  QByteArray Bytes;
  // The parse runs only when the whole file was read; either failure leaves its reason in Error.
  return ReadFileWhole(Path, Bytes, Error) && ParseRamFile(Bytes, Out, Error);
}

uint8_t RamFileValue(const RamFileData& Data, int Addr) {
  // Addresses with a zero mask give 0 without parsing their line; otherwise the parsed value is
  // cut to its low byte.
  if (Addr < 0 || Addr >= RamFileAddrs || RamMaskAt(Addr) == 0) return 0;
  return static_cast<uint8_t>(HexStrToInt(Data.ValueLines[static_cast<size_t>(Addr)]) & 0xFF);
}

void ApplyRamFileMarks(const RamFileData& Data, RamMarks& Marks) {
  const int Count = RamFileCount();
  for (int A = 0; A < Count; ++A) {
    const auto I = static_cast<size_t>(A);
    Marks.MarkFlags[I] = Data.MarkFlags[I];
    Marks.HintFlags[I] = Data.HintFlags[I];
    Marks.MarkColours[I] = Data.MarkColours[I];
    Marks.HintTexts[I] = Data.HintTexts[I];
    Marks.HintBytes[I] = Data.HintBytes[I];
  }
}

std::vector<XlsxCell> RamExportCells() {
  const int Count = RamFileCount();
  std::vector<XlsxCell> Cells;
  Cells.reserve(static_cast<size_t>(Count) * 2);
  for (int A = 0; A < Count; ++A) {
    // Sixteen addresses fill each row, starting at row 3, column 3: address 0x23 lands at row 5,
    // column 6, and its hex copy at column 23.
    const int Row = A / 16 + 3;
    const int Col = A % 16 + 3;
    const bool Exists = RamMaskAt(A) != 0;
    const uint8_t V = GetImageByte(A);
    if (Exists) {
      Cells.push_back({Row, Col, double(V)});
      Cells.push_back({Row, Col + 17, WordToHexStr(V, 2) + QLatin1Char('h')});
    } else {
      Cells.push_back({Row, Col, QStringLiteral("-")});
      Cells.push_back({Row, Col + 17, QStringLiteral("-")});
    }
  }
  return Cells;
}
