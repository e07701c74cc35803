#pragma once
// The chip list (LuSel.INC) and the chip description loader. The loader fills the chip
// tables (links/ChipTables.h), the bit fields (links/RegFields.h), the register lists
// (links/RegLists.h) and the window state in Chip (links/ChipModel.h); it includes no
// widget header. The caller then runs Hooks().ApplyChipModel().

#include <QString>
#include <QStringList>

// The include folder: the program folder + "INCLUDE/". Set by the options window's creation.
extern QString IncludeDir;

// IncludeDir := AppDir (with or without its trailing separator) + "INCLUDE/".
void SetIncludeDir(const QString& AppDir);

// The entries of the options window's chip list CbSeluP: word 2 + two blanks + word 3 of
// each line of Dir + "LuSel.INC" up to the first line whose word 1 is shorter than 3
// characters; the four built-in entries when the file is missing.
QStringList ReadChipList(const QString& Dir);

// The file in Dir whose upper-cased name equals Name upper-cased; empty when none.
QString FindIncludeFile(const QString& Dir, const QString& Name);

// Loads the description of chip ChipIndex: the file named by line ChipIndex + 1 of LuSel.INC,
// also past the line where the chip list stops. False when the chip list or the description
// file is missing (a negative index, or a line that is blank or beyond the end of the file,
// names none); True when the description was read to its end.
bool LoadChipDescription(const QString& Dir, int ChipIndex);

// The same with IncludeDir and Board.ChipIndex: what TOption::GetSELUP returns.
bool LoadChipDescription();
