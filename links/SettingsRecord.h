#pragma once
// What the settings file LuADC.cfg holds, line by line. The file's format is
// workbench/Settings; each window that keeps something in it collects and applies its own
// fields (CollectSettings, ApplySettings), and the program block (app/WindowSettings) the
// rest. It sits this low because the options window is one of those windows.

#include <QByteArray>
#include <array>
#include <cstdint>

inline constexpr int SettingsGroups = 15;

// List indexes are -1 for no selection.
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

  // How many line groups a read took in (line 2 is group 1 ... line 26 group 15). A
  // window applies a group's values only when the read took it in.
  int Groups = 0;
};
