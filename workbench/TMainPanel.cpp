#include "workbench/TMainPanel.h"

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QSizeGrip>
#include <QStatusBar>
#include <QVBoxLayout>
#include <algorithm>
#include <exception>

#include "links/Board.h"
#include "links/ChipModel.h"
#include "links/LinkHooks.h"
#include "links/LuText.h"
#include "links/RegLists.h"
#include "links/TLu_UP.h"
#include "links/TOption.h"
#include "links/UsbLink.h"
#include "platform/Accessible.h"
#include "platform/ComPort.h"
#include "platform/FormControls.h"
#include "platform/LongOperation.h"
#include "platform/Ui.h"
#include "workbench/MainMenu.h"
#include "workbench/RestoreWin.h"
#include "workbench/TADCForm.h"
#include "workbench/TCMPForm.h"
#include "workbench/TLu_RAM.h"
#include "workbench/TLu_Reg2.h"
#include "workbench/TOPForm.h"

TMainPanel* MainPanel = nullptr;

QList<QPointer<QWidget>>& AppForms() {
  static QList<QPointer<QWidget>> forms;
  return forms;
}

QMdiSubWindow* MdiFrameOf(const QWidget* Form) {
  for (QWidget* W = Form ? Form->parentWidget() : nullptr; W; W = W->parentWidget())
    if (auto* Sub = qobject_cast<QMdiSubWindow*>(W)) return Sub;
  return nullptr;
}

namespace {

// Children are hidden in this order at start-up and at close.
constexpr std::array<int, 11> HideOrder{4, 3, 5, 1, 2, 6, 7, 13, 9, 11, 8};

}  // namespace

TMainPanel::TMainPanel(QWidget* Parent) : QMainWindow(Parent) {
  setObjectName("MainPanel");
  resize(868, 435);

  auto* client = new QWidget(this);
  auto* column = new QVBoxLayout(client);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  MdiArea = new QMdiArea(client);
  MdiArea->setObjectName("MdiArea");
  MdiArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  MdiArea->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  column->addWidget(MdiArea, 1);
  // Docked at the bottom, above the status bar.
  Gauge1 = new QProgressBar(client);
  Gauge1->setObjectName("Gauge1");
  Gauge1->setAccessibleName(QStringLiteral("Capture progress"));
  Gauge1->setRange(0, 100);
  Gauge1->setValue(0);
  Gauge1->setFixedHeight(12);
  column->addWidget(Gauge1);
  Button1 = NewButton(client, "Button1", QStringLiteral("Button1"));
  Button1->hide();
  setCentralWidget(client);

  CreateMenu();
  CreateStatusBar();
  FormCreate();
  RestoreWin1 = new TRestoreWin(this);
}

TMainPanel::~TMainPanel() {
  for (QObject* Watched : {static_cast<QObject*>(FormSlots[7].Form), static_cast<QObject*>(FormSlots[7].Sub)})
    if (Watched) Watched->removeEventFilter(this);
  FormDestroy();
  // The forms belong to the program block, not to their MDI frames.
  for (_FFM& s : FormSlots) {
    if (s.Form && s.Sub && s.Form->parentWidget() == s.Sub) {
      s.Form->hide();
      s.Form->setParent(nullptr);
    }
  }
  if (MainPanel == this) MainPanel = nullptr;
}

void TMainPanel::CreateMenu() {
  MainMenu1 = menuBar();
  MainMenu1->setObjectName("MainMenu1");

  Memu_File = MainMenu1->addMenu(QStringLiteral("File"));
  Memu_File->setObjectName("Memu_File");
  Memu_File->menuAction()->setObjectName("Memu_File");
  SaveFluke1 = NewMenuEntry(Memu_File, "SaveFluke1", QStringLiteral("Save Fluke"));
  SaveReg1 = NewMenuEntry(Memu_File, "SaveReg1", QStringLiteral("Save Reg"));
  SavePower1 = NewMenuEntry(Memu_File, "SavePower1", QStringLiteral("Save Power"));
  DownLoadFluke1 = NewMenuEntry(Memu_File, "DownLoadFluke1", QStringLiteral("DownLoad Fluke"));
  DownloadReg1 = NewMenuEntry(Memu_File, "DownloadReg1", QStringLiteral("Download Reg"));
  DownloadPower1 = NewMenuEntry(Memu_File, "DownloadPower1", QStringLiteral("Download Power"));

  Menu_Option = MainMenu1->addMenu(QStringLiteral("Option"));
  Menu_Option->setObjectName("Menu_Option");
  Menu_Option->menuAction()->setObjectName("Menu_Option");
  SMenu_Option = NewMenuEntry(Menu_Option, "SMenu_Option", QStringLiteral("Setup"));
  SMenu_RAM = NewMenuEntry(Menu_Option, "SMenu_RAM", QStringLiteral("RAM Panel"));
  SMenu_REG = NewMenuEntry(Menu_Option, "SMenu_REG", QStringLiteral("REG Panel"));
  SMenu_ADC = NewMenuEntry(Menu_Option, "SMenu_ADC", QStringLiteral("ADC Panel"));
  SMenu_OP = NewMenuEntry(Menu_Option, "SMenu_OP", QStringLiteral("OP Panel"));
  SMenu_CMP = NewMenuEntry(Menu_Option, "SMenu_CMP", QStringLiteral("CMP Panel"));

  USBScan = NewMenuEntry(MainMenu1, "USBScan", QStringLiteral("USB Scan"));
  Menu_ReadRAM = NewMenuEntry(MainMenu1, "Menu_ReadRAM", QStringLiteral("Read RAM"));
  Menu_ReadAdc = NewMenuEntry(MainMenu1, "Menu_ReadAdc", QStringLiteral("ENOB Test"));
  Regist = NewMenuEntry(MainMenu1, "Regist", QStringLiteral("連續讀取"));
  Fluke1 = NewMenuEntry(MainMenu1, "Fluke1", QStringLiteral("Fluke"));
  Power1 = NewMenuEntry(MainMenu1, "Power1", QStringLiteral("Power"));
  SLEEP1 = NewMenuEntry(MainMenu1, "SLEEP1", QStringLiteral("SLEEP"));
  SwitchTest1 = NewMenuEntry(MainMenu1, "SwitchTest1", QStringLiteral("Switch Test"));
  RestoreADC1 = NewMenuEntry(MainMenu1, "RestoreADC1", QStringLiteral("Restore ADC"));
  for (QAction* hidden : {SMenu_OP, SMenu_CMP, SLEEP1, SwitchTest1, RestoreADC1}) hidden->setVisible(false);

  // No handler may let an exception reach the event loop.
  auto bind = [this](QAction* Entry, void (TMainPanel::*Handler)()) {
    connect(Entry, &QAction::triggered, this, [this, Handler] {
      try {
        (this->*Handler)();
      } catch (const std::exception& e) {
        TheUi().Message(this, windowTitle(), QString::fromLocal8Bit(e.what()), BlockingUi::Icon::Error);
      }
    });
  };
  bind(SaveFluke1, &TMainPanel::SaveFluke1Click);
  bind(SaveReg1, &TMainPanel::SaveReg1Click);
  bind(SavePower1, &TMainPanel::SavePower1Click);
  bind(DownLoadFluke1, &TMainPanel::DownLoadFluke1Click);
  bind(DownloadReg1, &TMainPanel::DownloadReg1Click);
  bind(DownloadPower1, &TMainPanel::DownloadPower1Click);
  bind(SMenu_Option, &TMainPanel::SMenu_OptionClick);
  bind(SMenu_RAM, &TMainPanel::SMenu_RAMClick);
  bind(SMenu_REG, &TMainPanel::SMenu_REGClick);
  bind(SMenu_ADC, &TMainPanel::SMenu_ADCClick);
  bind(USBScan, &TMainPanel::USBScanClick);
  bind(Menu_ReadRAM, &TMainPanel::Menu_ReadRAMClick);
  bind(Menu_ReadAdc, &TMainPanel::Menu_ReadAdcClick);
  bind(Regist, &TMainPanel::RegistClick);
  bind(Fluke1, &TMainPanel::Fluke1Click);
  bind(Power1, &TMainPanel::Power1Click);
  // The hidden entries of the op-amp, comparator and switch-test windows.
  connect(SMenu_OP, &QAction::triggered, this, [this] { ShowChild(OPForm, 4, true); });
  connect(SMenu_CMP, &QAction::triggered, this, [this] { ShowChild(CMPForm, 5, true); });
  connect(SwitchTest1, &QAction::triggered, this, [this] { ShowSlot(13); });
}

void TMainPanel::CreateStatusBar() {
  auto* bar = new QStatusBar(this);
  bar->setObjectName("StatusBar1");
  setStatusBar(bar);
  for (int i = 0; i < 3; ++i) {
    StatusPanels[i] = NewLabel(bar, QString("StatusPanel%1").arg(i), QString());
    StatusPanels[i]->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    MarkValueLabel(StatusPanels[i], QString("Status panel %1").arg(i));
    bar->addWidget(StatusPanels[i], i == 2 ? 1 : 0);
  }
  // The status bar's one control of its own: the grip that resizes the window.
  if (auto* Grip = bar->findChild<QSizeGrip*>()) Grip->setAccessibleName(QStringLiteral("Resize handle"));
}

void TMainPanel::FormCreate() {
  FormSlots[1].Name = "Lu_RAM";
  FormSlots[2].Name = "Lu_Reg2";
  FormSlots[3].Name = "ADCForm";
  FormSlots[4].Name = "OPForm";
  FormSlots[5].Name = "CMPForm";
  FormSlots[6].Name = "Option";

  // The program block may have given the folder already (tests use a temporary one).
  if (AppDir.isEmpty()) AppDir = QCoreApplication::applicationDirPath();
  if (!AppDir.endsWith('/')) AppDir += '/';

  // Designed 868 x 435, which holds none of the larger windows whole: at the first start
  // the window takes the screen's work area (the geometry file then keeps where it was left).
  if (const QScreen* S = screen() ? screen() : QGuiApplication::primaryScreen())
    setGeometry(S->availableGeometry());
  FitControlToScreen(this);

  Gauge1->hide();
  // Fixed once here: resizing the window leaves panels 0 and 1 as they are.
  const int third = width() / 3;
  StatusPanels[0]->setFixedWidth(third);
  StatusPanels[1]->setFixedWidth(third);

  Board.Com.Handle = -1;
  Board.Com.Opened = false;
  Board.Usb.Connected = false;
  Board.Usb.Handle = InvalidHandle;

  setWindowTitle(QString::fromLatin1(MainCaption));
  LinkTick = 0;

  WriteSettingsAtClose = [this](const QString& FileName) { SaveConfig(FileName); };
}

void TMainPanel::RegisterChild(QWidget* Form, int Slot) {
  if (!Form || Slot < 0 || Slot >= static_cast<int>(FormSlots.size())) return;
  _FFM& s = FormSlots[Slot];
  s.Form = Form;
  if (Slot == 6) return;
  const QSize designed = Form->size();
  auto* sub = new QMdiSubWindow;  // no WA_DeleteOnClose: closing only hides it
  sub->setObjectName(Form->objectName() + "Frame");
  sub->setWidget(Form);
  MdiArea->addSubWindow(sub);
  s.Sub = sub;
  // The ENOB window's entry follows whether the window shows.
  if (Slot == 7) {
    Form->installEventFilter(this);
    sub->installEventFilter(this);
  }
  // The frame takes the child's designed size plus its own border and title.
  const QMargins frame = sub->contentsMargins();
  sub->resize(designed + QSize(frame.left() + frame.right(), frame.top() + frame.bottom()));
  // New MDI children cascade, one title bar apart; one that puts itself somewhere does so
  // when first shown, once the area it goes into has its size.
  const int placed = static_cast<int>(MdiArea->subWindowList().size()) - 1;
  sub->move(placed * frame.top(), placed * frame.top());
  sub->show();
  Form->show();
}

void TMainPanel::ShowChild(QWidget* Form, int Slot, bool Show) {
  if (!Form || Slot < 0 || Slot >= static_cast<int>(FormSlots.size())) return;
  _FFM& s = FormSlots[Slot];
  QMdiSubWindow* sub = (s.Form == Form) ? s.Sub.data() : nullptr;
  if (!Show) {
    // Closing runs the child's close handler and hides it; nothing is freed.
    if (sub) sub->close();
    else Form->close();
    return;
  }
  if (!sub) {
    RegisterChild(Form, Slot);
    sub = s.Sub;
    if (!sub) return;
  }
  const QSize area = MdiArea->viewport()->size();
  if (!s.Shown) {
    s.Shown = true;
    if (const auto* own = dynamic_cast<const PlacesItself*>(Form)) sub->move(own->DesignedPlace(sub->size(), area));
  }
  const QRect bounds = sub->geometry();
  s.Left = bounds.left();
  s.Top = bounds.top();
  s.Width = bounds.width();
  s.Height = bounds.height();
  Form->show();  // its own close hid it inside the frame
  sub->show();
  sub->setGeometry(InsideArea(QRect(s.Left, s.Top, s.Width, s.Height), area, sub->minimumSize()));
  MdiArea->setActiveSubWindow(sub);
  sub->raise();
}

QRect InsideArea(QRect Frame, QSize Area, QSize Least) {
  if (Area.isEmpty()) return Frame;
  // Larger than the area: as large as it (or as the child allows), at its top left.
  Frame.setSize(Frame.size().boundedTo(Area).expandedTo(Least));
  Frame.moveLeft(std::max(0, std::min(Frame.left(), Area.width() - Frame.width())));
  Frame.moveTop(std::max(0, std::min(Frame.top(), Area.height() - Frame.height())));
  return Frame;
}

void TMainPanel::SetStatusText(int Panel, const QString& Text) {
  if (Panel < 0 || Panel >= 3) return;
  StatusPanels[Panel]->setText(Text);
  // A text longer than its third of the bar (a run's end) is cut there: its tip shows it whole.
  StatusPanels[Panel]->setToolTip(Text);
}

void TMainPanel::ShowProgress(int Percent) {
  Gauge1->setValue(Percent);
  Gauge1->show();
}

void TMainPanel::HideProgress() { Gauge1->hide(); }

void TMainPanel::LockMenusForCapture(bool Locked) {
  for (QAction* A : {Memu_File->menuAction(), Menu_Option->menuAction(), Menu_ReadRAM}) A->setEnabled(!Locked);
  captureLocked_ = Locked;
  UpdateEnobEntry();
}

void TMainPanel::UpdateEnobEntry() {
  // A capture goes on in a closed ENOB window: the entry is the way back to it.
  const _FFM& Enob = FormSlots[7];
  const bool Shown = Enob.Form && !Enob.Form->isHidden() && (!Enob.Sub || !Enob.Sub->isHidden());
  Menu_ReadAdc->setEnabled(!captureLocked_ || !Shown);
}

bool TMainPanel::eventFilter(QObject* Watched, QEvent* Event) {
  // Sent on every show and hide of the widget itself, also while its window is not mapped.
  if ((Event->type() == QEvent::ShowToParent || Event->type() == QEvent::HideToParent) &&
      (Watched == FormSlots[7].Form || Watched == FormSlots[7].Sub))
    UpdateEnobEntry();
  return QMainWindow::eventFilter(Watched, Event);
}

void TMainPanel::LockMenusForRun(bool Locked) {
  SetStepTableCommandsEnabled(!Locked);
  SMenu_Option->setEnabled(!Locked);
}

QString TMainPanel::StatusText(int Panel) const {
  return Panel >= 0 && Panel < 3 ? StatusPanels[Panel]->text() : QString();
}

void TMainPanel::FormActivate() {
  for (int slot : HideOrder)
    if (FormSlots[slot].Form) ShowChild(FormSlots[slot].Form, slot, false);
  // A file that cannot be read or created does not keep the program from starting: the
  // engineer could not otherwise get past a damaged file.
  ReadAtStart([this](const QString& FileName) { LoadConfig(FileName); }, AppDir + "LuADC.cfg",
              QStringLiteral("The program starts with the default settings."));
  ReadAtStart(Commands.LoadSetup, AppDir + "StepADC.txt",
              QStringLiteral("The switch-test set-up keeps what was read before the error."));
}

void TMainPanel::ReadAtStart(const std::function<void(const QString&)>& Reader, const QString& FileName,
                             const QString& Outcome) {
  if (!Reader) return;
  try {
    Reader(FileName);
  } catch (const std::exception& e) {
    QString Text = QString::fromLocal8Bit(e.what()) + QStringLiteral("\n\n") + Outcome;
    if (QFileInfo::exists(FileName)) {
      unreadAtStart_.append(FileName);
      Text += QStringLiteral(" The file is not replaced at close unless you agree.");
    }
    TheUi().Message(this, windowTitle(), Text, BlockingUi::Icon::Warning);
  }
}

void TMainPanel::LoadConfig(const QString& FileName) {
  if (Commands.LoadSettings) Commands.LoadSettings(FileName);
}

void TMainPanel::SaveConfig(const QString& FileName) {
  if (Commands.SaveSettings) Commands.SaveSettings(FileName);
}

void TMainPanel::SaveReported(const std::function<void(const QString&)>& Writer,
                              const QString& FileName) {
  if (!Writer) return;
  if (unreadAtStart_.contains(FileName) && QFileInfo::exists(FileName) &&
      !TheUi().Ask(this, windowTitle(),
                   QStringLiteral("%1 could not be read when the program started.\n"
                                  "Replace it with the program's current settings?")
                       .arg(QDir::toNativeSeparators(FileName)),
                   BlockingUi::Icon::Warning))
    return;
  try {
    Writer(FileName);
  } catch (const std::exception& e) {
    // The file writers' texts name the file and the system's reason; it is not said twice.
    const QString Shown = QDir::toNativeSeparators(FileName);
    QString Text = QString::fromLocal8Bit(e.what());
    if (!Text.contains(Shown)) Text = QStringLiteral("%1 could not be written:\n%2").arg(Shown, Text);
    TheUi().Message(this, windowTitle(), Text, BlockingUi::Icon::Error);
  }
}

bool TMainPanel::FormClose() {
  if (LongOperation::Running() > 0) {
    // Stop them first and close once they have unwound: they use the windows and lists.
    // Meanwhile nothing a person clicks starts another.
    MdiArea->setEnabled(false);
    menuBar()->setEnabled(false);
    LongOperation::WhenNoneRunning([] {
      if (MainPanel) MainPanel->close();
    });
    LongOperation::StopAll();
    return false;
  }
  SaveReported(WriteSettingsAtClose, AppDir + "LuADC.cfg");
  SaveReported(WriteSetupAtClose, AppDir + "StepADC.txt");
  FreeRegLists();
  for (int slot : HideOrder)
    if (FormSlots[slot].Form) ShowChild(FormSlots[slot].Form, slot, false);
  return true;
}

void TMainPanel::FormDestroy() {
  // Only -1 is a closed port here: 0 is a valid descriptor.
  if (Board.Com.Handle != -1) {
    ComPort::CloseHandle(Board.Com.Handle);
    Board.Com.Handle = -1;
    Board.Com.Opened = false;
  }
  if (Board.Usb.IsOpen() && Board.Usb.Connected) {
    uint16_t release = 0xFFFF;
    UsbBridgeCommand(Board.Usb, 1, release);  // a failed release is not reported
    UsbClose(Board.Usb);
  }
}

void TMainPanel::closeEvent(QCloseEvent* Event) {
  if (!FormClose()) {
    Event->ignore();
    return;
  }
  SaveWindowGeometry();
  Event->accept();
  // The program ends with its main window, whatever other window a geometry file brought
  // back as showing (the hidden command-layer form, the keypad).
  QCoreApplication::quit();
}

void TMainPanel::showEvent(QShowEvent* Event) {
  QMainWindow::showEvent(Event);
  if (firstShow_ && !Event->spontaneous()) {
    firstShow_ = false;
    FitFrameToWorkArea();
    RestoreWindowGeometry();
  }
}

void TMainPanel::FitFrameToWorkArea() {
  const QScreen* S = screen() ? screen() : QGuiApplication::primaryScreen();
  if (!S) return;
  // The frame, known once the window shows, must fit the work area too.
  const QRect Work = S->availableGeometry();
  const QRect Frame = frameGeometry();
  if (Work.contains(Frame)) return;
  resize((Work.size() - (Frame.size() - size())).expandedTo(minimumSize()));
  move(Work.topLeft());
}

void TMainPanel::RestoreWindowGeometry() {
  if (RestoreWin1) RestoreWin1->MainFormShow();
}

void TMainPanel::SaveWindowGeometry() {
  if (!RestoreWin1) return;
  SaveReported([this](const QString&) { RestoreWin1->MainFormClose(true); }, RestoreWin1->FileName());
}

void TMainPanel::ApplyChipModel() {
  // Before any load every entry keeps its designed visibility.
  if (!Chip.AnyLoad) return;
  Memu_File->menuAction()->setVisible(Chip.ShowRegisterTest);
  SaveReg1->setVisible(Chip.ShowRegisterTest);
  DownloadReg1->setVisible(Chip.ShowRegisterTest);
  SaveFluke1->setVisible(Chip.ShowFluke);
  DownLoadFluke1->setVisible(Chip.ShowFluke);
  Fluke1->setVisible(Chip.ShowFluke);
  SavePower1->setVisible(Chip.ShowPower);
  DownloadPower1->setVisible(Chip.ShowPower);
  Power1->setVisible(Chip.ShowPower);
  Menu_ReadAdc->setVisible(Chip.ShowEnob);
  Regist->setVisible(Chip.ShowContinue);
}

void TMainPanel::USBClient() {
  if (Option) Option->ChennalComChange();
  const QString entry = ChipEntry(Option ? Option->ChipEntries() : QStringList(), Board.ChipIndex);
  auto caption = [&entry](QWidget* W, const QString& Prefix) {
    if (W) W->setWindowTitle(Prefix + entry);
  };
  caption(Lu_RAM, QStringLiteral("記憶體 - "));
  caption(Lu_Reg2, QStringLiteral("暫存器 - "));
  caption(ADCForm, QStringLiteral("ADC - "));
  caption(CMPForm, QStringLiteral("Comparator - "));
  caption(OPForm, QStringLiteral("OP - "));
  caption(FormSlots[7].Form, QStringLiteral("Analyse ADC - "));
  caption(this, QString::fromLatin1(MainChipCaptionPrefix));
  CallHook(Hooks().RefreshViews);
}

// The step-table files (a file error throws and is reported by the menu binding).
void TMainPanel::SaveFluke1Click() { CallHook(Commands.SaveFluke); }
void TMainPanel::SaveReg1Click() { CallHook(Commands.SaveReg); }
void TMainPanel::SavePower1Click() { CallHook(Commands.SavePower); }
void TMainPanel::DownLoadFluke1Click() { CallHook(Commands.DownloadFluke); }
void TMainPanel::DownloadReg1Click() { CallHook(Commands.DownloadReg); }
void TMainPanel::DownloadPower1Click() { CallHook(Commands.DownloadPower); }

void TMainPanel::SetStepTableCommandsEnabled(bool On) {
  for (QAction* A : {DownLoadFluke1, DownloadReg1, DownloadPower1, SaveReg1})
    if (A) A->setEnabled(On);
}

void TMainPanel::SetDownloadRegEnabled(bool On) { DownloadReg1->setEnabled(On); }

void TMainPanel::SMenu_OptionClick() {
  if (!Option) return;
  Option->move(pos() + QPoint(40, 40));
  Option->ShowBridgeAndChip(Board.ChipIndex);
  Option->exec();
}

void TMainPanel::SMenu_RAMClick() { ShowChild(Lu_RAM, 1, true); }
void TMainPanel::SMenu_REGClick() { ShowChild(Lu_Reg2, 2, true); }
void TMainPanel::SMenu_ADCClick() { ShowChild(ADCForm, 3, true); }
void TMainPanel::Menu_ReadAdcClick() { ShowSlot(7); }
void TMainPanel::Fluke1Click() { ShowSlot(9); }
void TMainPanel::Power1Click() { ShowSlot(11); }

void TMainPanel::RegistClick() {
  emit ContinuousReadRequested();
  ShowSlot(8);
}

void TMainPanel::ShowSlot(int Slot) { ShowChild(FormSlots[Slot].Form, Slot, true); }

void TMainPanel::USBScanClick() {
  if (Lu_UP) Lu_UP->USBConnect();
}

void TMainPanel::Menu_ReadRAMClick() {
  if (Lu_UP) ReadRamIntoImage(*Lu_UP);
}
