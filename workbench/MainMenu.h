#pragma once
// What the main menu's working commands do, apart from the widgets: "Read RAM" and the
// captions that a USB connection sets.

#include <QString>
#include <QStringList>
#include <cstdint>
#include <vector>

#include "links/ChipTables.h"

class TLu_UP;

// "Read RAM": reads the chip into the RAM image over the link in force and runs the
// refresh chain. Over the bridge a register that could not be read stores nothing and the
// views are refreshed anyway; over the Special framing the first failed block ends the
// command: the bytes stored so far stay and nothing is refreshed (False).
bool ReadRamIntoImage(TLu_UP& Up);

// The chip list's entry at Index; empty when Index lies outside the list.
QString ChipEntry(const QStringList& ChipList, int Index);

// The prefixes of the captions that a USB connection sets (followed by the chip's entry).
inline constexpr const char* MainCaption = "LU2957 OKTAVIN HID V1.2";
inline constexpr const char* MainChipCaptionPrefix = "LU2957 OKTAVIN HID V1.2 ---- Now Chip is  ";
