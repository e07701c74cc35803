#pragma once
// The switch-channel test window. Never shown by the menu; what stays in use is its set-up
// (eight channel slots of ADC register values, samples per take, loop count, current
// step), kept in StepADC.txt.

#include <QByteArray>
#include <QString>
#include <QWidget>
#include <array>
#include <cstdint>

#include "links/SettingsRecord.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QTableWidget;
class QTimer;
class TextReader;

inline constexpr int SwitchSlots = 8;
inline constexpr int SwitchRegs = 11;
// The ADC registers of a channel set, in file order. Never taken from the file.
inline constexpr std::array<uint8_t, SwitchRegs> SwitchRegAddr{0x31, 0x32, 0x37, 0x3C, 0x3D, 0x3E,
                                                               0x3F, 0x40, 0x30, 0x49, 0x34};
// Items of EvStepLen and LoopStep.
inline constexpr std::array<int, 7> StepLenItems{1, 2, 4, 8, 16, 32, 64};
inline constexpr std::array<int, 9> LoopItems{1, 2, 4, 8, 16, 32, 64, 128, 256};

struct TSwitchChannel {
  std::array<uint8_t, SwitchRegs> RegAddr = SwitchRegAddr;
  std::array<uint8_t, SwitchRegs> RegValue{};
  uint8_t SamplesPerTake = 4;
  uint16_t Loops = 1;
};

// What StepADC.txt holds. Item indexes are -1 when no item is chosen.
struct StepSetup {
  int EvStepLen = 2;
  int LoopStep = 0;
  std::array<bool, SwitchSlots> Checked{};
  std::array<std::array<uint8_t, SwitchRegs>, SwitchSlots> RegValue{};
  int32_t CurrentStep = 0;
};

// Reads the file's groups into S, each value as it is read, so a bad number (which throws)
// leaves what came before it applied. A group that the file no longer reaches is not read.
void ReadStepSetup(TextReader& F, StepSetup& S);
// The twelve lines, every number right-aligned in 4 characters, CR LF line ends.
QByteArray FormatStepSetup(const StepSetup& S);
// Samples per take and loop count of an item index; 4 when no item is chosen.
int SamplesForIndex(int Index);
int LoopsForIndex(int Index);
// The step panel to mark: CurrentStep when it and every slot below it take part, else 0.
int MarkedStep(const std::array<bool, SwitchSlots>& Checked, int32_t CurrentStep);

class TWeightCAL : public QWidget {
  Q_OBJECT
 public:
  explicit TWeightCAL(QWidget* Parent = nullptr);

  // The set-up file, read at start-up (written first when missing) and written at close.
  // Both throw InOutError on a file they cannot read or write, or on a bad number.
  void LoadConfig(const QString& FileName);
  void SaveConfig(const QString& FileName);

  // The set-up as the controls and records hold it.
  StepSetup Setup() const;
  // "Scale" shows item Index, as the ENOB window's list chose it; no handler runs.
  void ShowScale(int Index);
  // The settings file: the hidden "ADShift" list. "Scale" shows the ENOB window's scale as
  // read, and "ADShift" the item read, each only when its group was read; no handler runs.
  void CollectSettings(SettingsRecord& R) const;
  void ApplySettings(const SettingsRecord& R);

  std::array<TSwitchChannel, SwitchSlots> Channels{};
  int32_t CurrentStep = 0;

 private:
  // Controls, by their component names (the slots' end in 1..8).
  std::array<QCheckBox*, SwitchSlots> SwitCh{};
  std::array<QLabel*, SwitchSlots> PSwitchSet{}, PSwReview{}, PStep{};
  QComboBox *EvStepLen = nullptr, *LoopStep = nullptr, *ADShift = nullptr, *TXScale = nullptr;
  QTableWidget* SGDS = nullptr;
  QTimer* Timer1 = nullptr;

  void BuildControls();
  void FormCreate();
  // Puts S into the controls and records; Finish also runs the steps after a complete read
  // (panels, per-record choices, grid, step mark).
  void ApplySetup(const StepSetup& S, bool Finish);
  void ApplyChannelPanels();
  void SizeGrid();
  void MarkStep(int Slot);
};

extern TWeightCAL* WeightCAL;
