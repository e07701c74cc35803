#pragma once
// The settings file LuADC.cfg: the chosen chip and the window settings kept from one run
// to the next. Read once at start-up (which also loads the chip description), written once
// at close. This is the file format; the record it reads into and writes from is
// links/SettingsRecord.

#include <QByteArray>
#include <cstdint>

#include "links/SettingsRecord.h"

class TextReader;

// Kept flags, False until a settings file sets them (CfgSwitch3 lives with the chip model).
extern bool CfgSwitch1, CfgSwitch2, CfgSwitch4, CfgSwitch5, CfgSwitch6;
extern int32_t CalValue, CalCount;
// The ENOB chart's averaged-trace flag; never switched on.
extern bool AverageTrace;

inline constexpr const char* SettingsTitle = "LU2957 OKTAVIN HID V1.2";

// The 26 lines, fixed-width fields as the writer lays them out, CR LF line ends.
QByteArray FormatSettings(const SettingsRecord& R);
// Reads the groups that follow a matching title line into R. False when line 1 is not the
// title (nothing read). A number that does not parse throws InOutError; R.Groups then
// counts the groups read completely before it.
bool ReadSettings(TextReader& F, SettingsRecord& R);
