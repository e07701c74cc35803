#include "app/WindowSettings.h"

#include <QFile>

#include "links/Board.h"
#include "links/ChipModel.h"
#include "links/ChipTables.h"
#include "links/TOption.h"
#include "measurement/TAnxADC.h"
#include "measurement/TTMP.h"
#include "measurement/TWeightCAL.h"
#include "platform/TextFile.h"
#include "workbench/TADCForm.h"

namespace {

// The sweep window's "儲存完整檔案" box; until that window exists, the value read is kept
// here so it survives to the next write.
int32_t FullFileKept = 0;

uint8_t Low8(int32_t N) { return static_cast<uint8_t>(N & 0xFF); }

}  // namespace

SettingsRecord CollectSettings() {
  SettingsRecord R;
  R.ChipIndex = Board.ChipIndex;
  R.Interface = Board.Interface;
  R.ComIndex = Board.ComIndex;
  R.BaudIndex = Board.BaudIndex;
  R.ParityIndex = Board.ParityIndex;
  R.Switch = {CfgSwitch1, CfgSwitch2, CfgSwitch3, CfgSwitch4, CfgSwitch5, CfgSwitch6};
  R.RegPage = RegPage;
  R.RamBank = RamBank;
  R.AverageTrace = AverageTrace;
  R.CalValue = CalValue;
  R.CalCount = CalCount;
  for (int i = 0; i < 6; ++i) {
    R.ScalePreset[i] = ScalePreset[i];
    R.DmmPreset[i] = DmmPreset[i];
  }
  // Without their windows: no selection, the command layer's optocoupler flag, the box as read.
  R.CLPT = -1;
  R.ADShift = -1;
  R.Photo = PhotoChecked ? 1 : 0;
  R.FullFile = FullFileKept;
  if (Option) Option->CollectSettings(R);
  if (ADCForm) ADCForm->CollectSettings(R);
  if (AnxADC) AnxADC->CollectSettings(R);
  if (WeightCAL) WeightCAL->CollectSettings(R);
  if (TMP) TMP->CollectSettings(R);
  return R;
}

void ApplySettings(const SettingsRecord& R) {
  const int g = R.Groups;
  if (g >= 1) {
    Board.ChipIndex = static_cast<uint16_t>(R.ChipIndex);
    Board.Interface = static_cast<uint16_t>(R.Interface);
    // The stored port settings never take effect: the board port starts as COM16, 9600, None.
    Board.ComIndex = 15;
    Board.BaudIndex = 5;
    Board.ParityIndex = 0;
  }
  if (g >= 2) {
    CfgSwitch1 = R.Switch[0];
    CfgSwitch2 = R.Switch[1];
    CfgSwitch3 = R.Switch[2];
    CfgSwitch4 = R.Switch[3];
    CfgSwitch5 = R.Switch[4];
    CfgSwitch6 = R.Switch[5];
  }
  if (g >= 3) {
    // A page or bank the views do not have shows the first one.
    RegPage = Low8(R.RegPage) <= 3 ? Low8(R.RegPage) : 0;
    RamBank = Low8(R.RamBank) <= 4 ? Low8(R.RamBank) : 0;
  }
  if (g >= 5) AverageTrace = false;
  if (g >= 8) {
    CalValue = R.CalValue;
    CalCount = R.CalCount;
    if (CalValue == 0 || CalCount == 0) {
      CalValue = 500000;
      CalCount = 50000;
    }
  }
  if (g >= 9)
    for (int i = 0; i < 6; ++i) {
      ScalePreset[i] = Low8(R.ScalePreset[i]);
      DmmPreset[i] = Low8(R.DmmPreset[i]);
    }
  if (g >= 11) PhotoChecked = true;  // the options window's box says so too
  if (g >= 14) FullFileKept = R.FullFile != 0 ? 1 : 0;
  // Each window applies its own groups in their order. None depends on another window's
  // groups or on the values above, so window by window ends as group by group would.
  if (Option) Option->ApplySettings(R);
  if (ADCForm) ADCForm->ApplySettings(R);
  if (AnxADC) AnxADC->ApplySettings(R);
  if (WeightCAL) WeightCAL->ApplySettings(R);
  if (TMP) TMP->ApplySettings(R);
}

void SaveSettingsFile(const QString& FileName) {
  TextWriter w;
  w.Text(FormatSettings(CollectSettings()));
  w.Commit(FileName);
}

namespace {

// The groups read, then the start-up's own step: whatever the file or the description
// says, the bridge is in force afterwards, and the port lists are locked.
void StartWith(const SettingsRecord& R) {
  ApplySettings(R);
  Board.Interface = LinkBridge;
  if (Option) Option->GetSELUP(0);
  Board.Interface = LinkBridge;
  if (Option) Option->LockPortLists();
}

}  // namespace

void LoadSettingsFile(const QString& FileName) {
  // What a new file would hold: the windows as they are before the read.
  const QByteArray Fresh = FormatSettings(CollectSettings());
  SettingsRecord R;
  try {
    if (!QFile::exists(FileName)) SaveSettingsFile(FileName);
    TextReader F(FileName);
    // A foreign file is left alone: no settings, no chip description, port lists as they are.
    if (!ReadSettings(F, R)) return;
  } catch (...) {
    // Nothing of a file that cannot be read: the program starts as a first run would.
    TextReader New(Fresh, FileName);
    SettingsRecord Defaults;
    ReadSettings(New, Defaults);
    StartWith(Defaults);
    throw;
  }
  StartWith(R);
}
