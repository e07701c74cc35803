#include "app/WindowSettings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QTableView>

#include "links/Board.h"
#include "links/ChipModel.h"
#include "links/ChipTables.h"
#include "links/TOption.h"
#include "measurement/CaptureData.h"
#include "measurement/EnobChart.h"
#include "measurement/TAnxADC.h"
#include "measurement/TTMP.h"
#include "measurement/TWeightCAL.h"
#include "platform/Cp950.h"
#include "platform/TextFile.h"
#include "workbench/TADCForm.h"

namespace {

// The sweep window's "儲存完整檔案" box; until that window exists, the value read is kept
// here so it survives to the next write.
int32_t FullFileKept = 0;

// Line 23 as read: while the reference-voltage edit still shows its text, the line is
// written back byte for byte.
QByteArray VrefRead;

// An index from the file selects an item only when the list holds it; otherwise none.
void Select(QComboBox* List, int32_t Index) {
  if (!List) return;
  const QSignalBlocker block(List);
  List->setCurrentIndex(Index >= 0 && Index < List->count() ? Index : -1);
}

int IndexOf(const QComboBox* List) { return List ? List->currentIndex() : -1; }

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
  if (ADCForm) {
    R.OutMode = ADCForm->OutMode;
    R.OutBitsIndex = ADCForm->OutBitsIndex;
  }
  R.AverageTrace = AverageTrace;
  R.CalValue = CalValue;
  R.CalCount = CalCount;
  for (int i = 0; i < 6; ++i) {
    R.ScalePreset[i] = ScalePreset[i];
    R.DmmPreset[i] = DmmPreset[i];
  }
  R.CLPT = Option ? IndexOf(Option->CLPT) : -1;
  R.Photo = (Option ? Option->Photo->isChecked() : PhotoChecked) ? 1 : 0;
  R.ADShift = WeightCAL ? IndexOf(WeightCAL->ADShift) : -1;
  if (AnxADC) {
    R.NPointIndex = IndexOf(AnxADC->NPointIndex);
    R.ScaleIndex = IndexOf(AnxADC->TXScale);
    R.CFunADC = IndexOf(AnxADC->CFunADC);
    R.ComFun = IndexOf(AnxADC->ComFun);
    const QString Vref = AnxADC->EREFV->text();
    R.Vref = ToCp950Keeping(Vref, VrefRead);
    R.CMAVR = IndexOf(AnxADC->CMAVR);
    R.Gv = AnxADC->EGv->text().trimmed().toInt();  // the edit only ever holds a whole number
    R.Temper = AnxADC->ChTemper->isChecked() ? 1 : 0;
  }
  R.FullFile = TMP ? (TMP->SavesFullFiles() ? 1 : 0) : FullFileKept;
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
    if (Option) {
      Select(Option->TXCOM, 15);
      Select(Option->TXBaud, 5);
      Select(Option->TXParity, 0);
    }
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
  if (g >= 4 && ADCForm) {
    ADCForm->OutMode = Low8(R.OutMode);
    ADCForm->OutBitsIndex = Low8(R.OutBitsIndex);
    Select(ADCForm->TXADCOMD, ADCForm->OutMode);
    Select(ADCForm->TXADCObit, ADCForm->OutBitsIndex);
    ADCForm->TXADCObitChange();
  }
  if (g >= 5) {
    if (AnxADC) {
      Select(AnxADC->NPointIndex, R.NPointIndex);
      AnxADC->NPointIndexChange();
      AnxADC->Chart1->hide();
      AnxADC->MemoryF->show();
      AnxADC->StopCapture();
      Select(AnxADC->TXScale, R.ScaleIndex);
      if (WeightCAL) Select(WeightCAL->TXScale, R.ScaleIndex);
      AnxADC->TXScaleChange();
    }
    AverageTrace = false;
  }
  if (g >= 6 && AnxADC) Select(AnxADC->CFunADC, R.CFunADC);
  if (g >= 7 && Option) Select(Option->CLPT, R.CLPT);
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
  if (g >= 10) {
    if (AnxADC) {
      Select(AnxADC->ComFun, R.ComFun);
      AnxADC->ComFunChange();
    }
    if (WeightCAL) Select(WeightCAL->ADShift, R.ADShift);
  }
  if (g >= 11) {
    if (Option) Option->CheckPhoto();
    else PhotoChecked = true;
  }
  if (g >= 12 && AnxADC) {
    VrefRead = R.Vref;
    AnxADC->EREFV->setText(DecodeCp950(R.Vref));
  }
  if (g >= 13 && AnxADC) Select(AnxADC->CMAVR, R.CMAVR);
  if (g >= 14) {
    FullFileKept = R.FullFile != 0 ? 1 : 0;
    if (TMP) TMP->SetSavesFullFiles(R.FullFile != 0);
  }
  if (g >= 15 && AnxADC) {
    AnxADC->EGv->setText(QString::number(R.Gv));
    const QSignalBlocker block(AnxADC->ChTemper);
    AnxADC->ChTemper->setChecked(R.Temper == 1);
  }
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
  if (Option)
    for (QComboBox* list : {Option->TXBaud, Option->TXCOM, Option->TXParity, Option->CLPT}) list->setEnabled(false);
}

}  // namespace

void LoadSettingsFile(const QString& FileName) {
  VrefRead = {};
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
