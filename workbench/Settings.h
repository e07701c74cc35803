#pragma once
// The settings file LuADC.cfg: the chosen chip and the window settings kept from one run
// to the next. Read once at start-up (which also loads the chip description), written once
// at close. This is the file format; what each window puts in and takes out is the
// program block's (app/WindowSettings), since it reaches every window.

#include <QByteArray>
#include <array>
#include <cstdint>

class TextReader;

// Kept flags, False until a settings file sets them (CfgSwitch3 lives with the chip model).
extern bool CfgSwitch1, CfgSwitch2, CfgSwitch4, CfgSwitch5, CfgSwitch6;
extern int32_t CalValue, CalCount;
// The ENOB chart's averaged-trace flag; never switched on.
extern bool AverageTrace;

inline constexpr const char* SettingsTitle = "LU2957 OKTAVIN HID V1.2";
inline constexpr int SettingsGroups = 15;

// The file's contents, line by line. List indexes are -1 for no selection.
struct SettingsRecord {
  int32_t ChipIndex = 0, Interface = 0, ComIndex = 0, BaudIndex = 0, ParityIndex = 0;  // line 2
  std::array<bool, 6> Switch{};                                                       // lines 3-8
  int32_t RegPage = 0, RamBank = 0;                                                   // 9, 10
  int32_t OutMode = 0, OutBitsIndex = 0;                                              // 11, 12
  int32_t NPointIndex = 0, ScaleIndex = 0;                                            // 13
  bool AverageTrace = false;                                                          // 14
  int32_t CFunADC = 0, CLPT = 0;                                                      // 15, 16
  int32_t CalValue = 0, CalCount = 0;                                                 // 17
  std::array<int32_t, 6> ScalePreset{}, DmmPreset{};                                  // 18, 19
  int32_t ComFun = 0, ADShift = 0;                                                    // 20, 21
  int32_t Photo = 0;                                                                  // 22
  QByteArray Vref;  // 23: the line's bytes (code page 950), kept as they stand
  int32_t CMAVR = 0;                                                                  // 24
  int32_t FullFile = 0;                                                               // 25
  int32_t Gv = 0, Temper = 0;                                                         // 26

  // How many line groups a read took in (line 2 is group 1 ... line 26 group 15).
  int Groups = 0;
};

// The 26 lines, fixed-width fields as the writer lays them out, CR LF line ends.
QByteArray FormatSettings(const SettingsRecord& R);
// Reads the groups that follow a matching title line into R. False when line 1 is not the
// title (nothing read). A number that does not parse throws InOutError; R.Groups then
// counts the groups read completely before it.
bool ReadSettings(TextReader& F, SettingsRecord& R);
