#pragma once
// The main window: MDI parent of every other window, the menu bar, the status bar that
// every subsystem writes to, the progress gauge; start-up and shutdown steps.

#include <QList>
#include <QMainWindow>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QString>
#include <array>
#include <functional>

class QAction;
class QCloseEvent;
class QLabel;
class QMdiArea;
class QMdiSubWindow;
class QMenuBar;
class QMenu;
class QProgressBar;
class QPushButton;
class QShowEvent;
class TRestoreWin;

// One child-window slot of the main window.
struct _FFM {
  QString Name;
  int Left = 0, Top = 0, Width = 0, Height = 0;  // the child's bounds, in MDI client coordinates
  QPointer<QWidget> Form;                        // the child shown through this slot
  QPointer<QMdiSubWindow> Sub;                   // its MDI frame, made once; hides on close
  bool Shown = false;                            // shown at least once
};

class TMainPanel : public QMainWindow {
  Q_OBJECT
 public:
  explicit TMainPanel(QWidget* Parent = nullptr);
  ~TMainPanel() override;

  std::array<_FFM, 14> FormSlots;

  // Puts a child into its slot at start-up: wrapped once in an MDI frame and shown. The
  // options window (slot 6) stays a normal window, since "Setup" shows it modally.
  void RegisterChild(QWidget* Form, int Slot);
  // Show: the child as an MDI child at its kept bounds, in front, wholly inside the MDI
  // area. Not Show: hidden (its close handler runs); bounds and contents survive.
  void ShowChild(QWidget* Form, int Slot, bool Show);
  void SetStatusText(int Panel, const QString& Text);
  // The File menu's commands that change the sweep's step tables (the three downloads and
  // "Save Reg", which recounts them); off while a sweep runs.
  void SetStepTableCommandsEnabled(bool On);
  // "Download Reg" alone: off while a register table downloads.
  void SetDownloadRegEnabled(bool On);
  // While a capture started by the ENOB window's buttons runs, "File", "Option",
  // "Read RAM" and "ENOB Test" are off; "ENOB Test" comes back while the ENOB window is
  // closed, to show it again (it starts nothing).
  void LockMenusForCapture(bool Locked);
  // While a sweep runs: the step-table commands, and "Setup" (its modal window would hold
  // the run up).
  void LockMenusForRun(bool Locked);
  // The gauge above the status bar: shown at Percent, or hidden.
  void ShowProgress(int Percent);
  void HideProgress();
  QString StatusText(int Panel) const;

  void FormActivate();
  // The shutdown step. False while long operations are being stopped: the close is
  // deferred until the last of them has ended.
  bool FormClose();
  void FormDestroy();

  // Settings file LuADC.cfg (read at start-up, written at close). Writers throw on a file
  // they cannot write.
  void LoadConfig(const QString& FileName);
  void SaveConfig(const QString& FileName);

  // After a successful "USB Scan": reload the chip, label the windows with it, refresh.
  void USBClient();
  // Menu entries shown by the flag keywords of the last chip description load.
  void ApplyChipModel();

  // Menu commands.
  void SaveFluke1Click();
  void SaveReg1Click();
  void SavePower1Click();
  void DownLoadFluke1Click();
  void DownloadReg1Click();
  void DownloadPower1Click();
  void SMenu_OptionClick();
  void SMenu_RAMClick();
  void SMenu_REGClick();
  void SMenu_ADCClick();
  void USBScanClick();
  void Menu_ReadRAMClick();
  void Menu_ReadAdcClick();
  void RegistClick();
  void Fluke1Click();
  void Power1Click();

  // What the window's start-up, close and menu do with the windows above it; the program
  // block gives these. An empty one does nothing.
  struct WindowCommands {
    // LoadConfig and SaveConfig: the settings file with every window's part in it. The
    // switch-test window's set-up file StepADC.txt, read at start-up. Each throws on a
    // file it cannot read or write.
    std::function<void(const QString& FileName)> LoadSettings, SaveSettings, LoadSetup;
    // The File menu's step-table commands, on the sweep windows' tables; each throws on a
    // file error.
    std::function<void()> SaveFluke, SaveReg, SavePower, DownloadFluke, DownloadReg, DownloadPower;
  } Commands;
  // The files written at close (LuADC.cfg, StepADC.txt); a writer throws on failure.
  std::function<void(const QString& FileName)> WriteSettingsAtClose, WriteSetupAtClose;

  QMdiArea* MdiArea = nullptr;
  QProgressBar* Gauge1 = nullptr;
  QPushButton* Button1 = nullptr;
  std::array<QLabel*, 3> StatusPanels{};
  TRestoreWin* RestoreWin1 = nullptr;  // window geometry file, owned by the window

  QMenuBar* MainMenu1 = nullptr;
  QMenu* Memu_File = nullptr;
  QAction *SaveFluke1 = nullptr, *SaveReg1 = nullptr, *SavePower1 = nullptr;
  QAction *DownLoadFluke1 = nullptr, *DownloadReg1 = nullptr, *DownloadPower1 = nullptr;
  QMenu* Menu_Option = nullptr;
  QAction *SMenu_Option = nullptr, *SMenu_RAM = nullptr, *SMenu_REG = nullptr, *SMenu_ADC = nullptr;
  QAction *SMenu_OP = nullptr, *SMenu_CMP = nullptr;  // never visible
  QAction *USBScan = nullptr, *Menu_ReadRAM = nullptr, *Menu_ReadAdc = nullptr, *Regist = nullptr;
  QAction *Fluke1 = nullptr, *Power1 = nullptr;
  QAction *SLEEP1 = nullptr, *SwitchTest1 = nullptr, *RestoreADC1 = nullptr;  // never visible

 signals:
  // "連續讀取": the sweep window's result display is to refresh every second.
  void ContinuousReadRequested();

 protected:
  void closeEvent(QCloseEvent* Event) override;
  void showEvent(QShowEvent* Event) override;
  bool eventFilter(QObject* Watched, QEvent* Event) override;

 private:
  void FormCreate();
  void CreateMenu();
  void CreateStatusBar();
  // At the first show, before the geometry file has its say: the window with its frame
  // inside the screen's work area.
  void FitFrameToWorkArea();
  // Window geometry file (RestoreWin1): restored at the first show, written after the
  // shutdown step.
  void RestoreWindowGeometry();
  void SaveWindowGeometry();
  // Runs one close-time file writer; a failure is reported and the close goes on. A file
  // that was there but could not be read at start-up is replaced only when the engineer
  // agrees.
  void SaveReported(const std::function<void(const QString&)>& Writer, const QString& FileName);
  // Runs one start-up file reader. A file that cannot be read or created is reported with
  // what the program starts with instead (Outcome), and the start-up goes on.
  void ReadAtStart(const std::function<void(const QString&)>& Reader, const QString& FileName,
                   const QString& Outcome);
  // Shows the child registered in Slot.
  void ShowSlot(int Slot);
  // "ENOB Test" as the capture lock and the ENOB window's visibility leave it.
  void UpdateEnobEntry();

  bool firstShow_ = true;
  bool captureLocked_ = false;
  // The files of the start-up step that were there but could not be read.
  QStringList unreadAtStart_;
};

extern TMainPanel* MainPanel;

// A child that puts itself somewhere when first shown instead of where new MDI children
// cascade: its frame's top-left corner, in MDI area coordinates, for a frame of size Frame
// in an area of size Area.
class PlacesItself {
 public:
  virtual ~PlacesItself() = default;
  virtual QPoint DesignedPlace(QSize Frame, QSize Area) const = 0;
};

// Frame moved (and, when larger than Area, shrunk, though not below Least) so that it lies
// wholly inside an MDI area of size Area. An empty Area changes nothing.
QRect InsideArea(QRect Frame, QSize Area, QSize Least);

// The MDI frame that holds Form; none while it is a normal window.
QMdiSubWindow* MdiFrameOf(const QWidget* Form);

// The application's forms in creation order (the program block fills it).
QList<QPointer<QWidget>>& AppForms();
