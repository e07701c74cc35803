/*
 * Writes and reads the settings file. FormatSettings writes the title line and then a
 * SettingsRecord's fields in a fixed order, with flags written as TRUE or FALSE. ReadSettings
 * walks the same order back in groups, and R.Groups counts the groups read to their end so each
 * caller can tell which values came from the file. The globals defined here are only storage; this
 * file never assigns them.
 */
#include "workbench/Settings.h"

#include "platform/TextFile.h"

bool CfgSwitch1 = false, CfgSwitch2 = false, CfgSwitch4 = false, CfgSwitch5 = false, CfgSwitch6 = false;
int32_t CalValue = 0, CalCount = 0;
bool AverageTrace = false;

namespace {

QByteArray Flag(bool On) { return On ? QByteArrayLiteral("TRUE") : QByteArrayLiteral("FALSE"); }

// Only a line that upper-cases to TRUE counts as set, so "true" and "True" are read as set, and
// any other line, including an empty one, is read as false.
bool ReadFlag(TextReader& F) { return F.ReadLine().toUpper() == "TRUE"; }

}  // namespace

QByteArray FormatSettings(const SettingsRecord& R) {
  TextWriter w;
  w.Text(SettingsTitle).EndLine();
  w.Num(R.ChipIndex, 4).Num(R.Interface, 4).Num(R.ComIndex, 4).Num(R.BaudIndex, 4).Num(R.ParityIndex, 4).EndLine();
  for (bool on : R.Switch) w.Text(Flag(on)).EndLine();
  w.Num(R.RegPage, 2).EndLine();
  w.Num(R.RamBank, 2).EndLine();
  w.Num(R.OutMode).EndLine();
  w.Num(R.OutBitsIndex).EndLine();
  w.Num(R.NPointIndex, 4).Num(R.ScaleIndex, 4).EndLine();
  w.Text(Flag(R.AverageTrace)).EndLine();
  w.Num(R.CFunADC, 4).EndLine();
  w.Num(R.CLPT, 4).EndLine();
  w.Num(R.CalValue, 8).Num(R.CalCount, 8).EndLine();
  for (int32_t v : R.ScalePreset) w.Num(v, 4);
  w.EndLine();
  for (int32_t v : R.DmmPreset) w.Num(v, 4);
  w.EndLine();
  w.Num(R.ComFun, 4).EndLine();
  w.Num(R.ADShift, 4).EndLine();
  w.Num(R.Photo, 4).EndLine();
  w.Text(R.Vref).EndLine();
  w.Num(R.CMAVR, 4).EndLine();
  w.Num(R.FullFile, 4).EndLine();
  w.Num(R.Gv, 6).Num(R.Temper, 6).EndLine();
  return w.Bytes();
}

bool ReadSettings(TextReader& F, SettingsRecord& R) {
  // A wrong title returns before anything is written, so R keeps all its old values, Groups
  // included.
  if (F.ReadLine() != QByteArray(SettingsTitle)) return false;
  R.Groups = 0;
  // Groups are read while the file lasts; each one counts once read to its end.
  const auto group = [&F, &R](auto&& Body) {
    if (F.Eof()) return false;
    Body();
    ++R.Groups;
    return true;
  };
  const auto line = [&F](int32_t& A) {
    A = F.ReadInt();
    F.ReadLn();
  };
  (void)(group([&] {
    R.ChipIndex = F.ReadInt();
    R.Interface = F.ReadInt();
    R.ComIndex = F.ReadInt();
    R.BaudIndex = F.ReadInt();
    R.ParityIndex = F.ReadInt();
    F.ReadLn();
  }) && group([&] {
    for (bool& on : R.Switch) on = ReadFlag(F);
  }) && group([&] {
    line(R.RegPage);
    line(R.RamBank);
  }) && group([&] {
    line(R.OutMode);
    line(R.OutBitsIndex);
  }) && group([&] {
    R.NPointIndex = F.ReadInt();
    R.ScaleIndex = F.ReadInt();
    F.ReadLn();
    // The averaged-trace flag belongs to group 5, so that group counts only after this line is
    // read as well.
    R.AverageTrace = ReadFlag(F);
  }) && group([&] { line(R.CFunADC); }) && group([&] { line(R.CLPT); }) && group([&] {
    R.CalValue = F.ReadInt();
    R.CalCount = F.ReadInt();
    F.ReadLn();
  }) && group([&] {
    for (int32_t& v : R.ScalePreset) v = F.ReadInt();
    F.ReadLn();
    for (int32_t& v : R.DmmPreset) v = F.ReadInt();
    F.ReadLn();
  }) && group([&] {
    line(R.ComFun);
    line(R.ADShift);
  }) && group([&] { line(R.Photo); }) && group([&] { R.Vref = F.ReadLine(); }) &&
      group([&] { line(R.CMAVR); }) && group([&] { line(R.FullFile); }) && group([&] {
        R.Gv = F.ReadInt();
        R.Temper = F.ReadInt();
        F.ReadLn();
      }));
  // True as soon as the title matched, even when no group followed and Groups stays 0.
  return true;
}

