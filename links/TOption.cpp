#include "links/TOption.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSizePolicy>
#include <QVBoxLayout>
#include <exception>

#include "links/Board.h"
#include "links/ChipLoader.h"
#include "links/ChipModel.h"
#include "links/ChipTables.h"
#include "links/InstrumentSelect.h"
#include "links/LinkHooks.h"
#include "platform/Accessible.h"
#include "platform/Ui.h"

TOption* Option = nullptr;
uint32_t OpenComMask = 0;
ComSettings ComDcb;

namespace {

QStringList PortItems() {
  QStringList items;
  for (int n = 1; n <= 16; ++n) items << QStringLiteral("COM%1").arg(n);
  return items;
}

// "COM" + (index + 1); no selection gives the empty name.
QString PortNameOf(const QComboBox* List) {
  const int i = List->currentIndex();
  return i < 0 ? QString() : QStringLiteral("COM%1").arg(i + 1);
}

// A list reads as the caption tied to it, or as its component name.
QComboBox* NewList(QWidget* Parent, const char* Name, const QStringList& Items, int Selected) {
  auto* list = new NamedComboBox(Parent);
  list->setObjectName(Name);
  list->addItems(Items);
  list->setCurrentIndex(Selected);
  return list;
}

QLabel* NewLabel(QWidget* Parent, const char* Name, const QString& Text) {
  auto* label = new QLabel(Text, Parent);
  label->setObjectName(Name);
  return label;
}

// The "=====" captions can be wider than the window: centred, the clipping takes only "=".
QLabel* NewBanner(QWidget* Parent, const char* Name, const QString& Text) {
  QLabel* label = NewLabel(Parent, Name, Text);
  label->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
  label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  label->setMinimumWidth(1);
  return label;
}

QPushButton* NewButton(QWidget* Parent, const char* Name, const QString& Text) {
  auto* button = new QPushButton(Text, Parent);
  button->setObjectName(Name);
  return button;
}

// A handler never lets an exception reach the event loop.
template <typename F>
void Guarded(QWidget* Parent, F&& Body) {
  try {
    Body();
  } catch (const std::exception& e) {
    TheUi().Message(Parent, QStringLiteral("Error"), QString::fromLocal8Bit(e.what()),
                    BlockingUi::Icon::Error);
  }
}

}  // namespace

TOption::TOption(const QString& AppDir, QWidget* Parent) : QDialog(Parent) {
  setObjectName("Option");
  setWindowTitle(QStringLiteral("選項"));
  setFixedSize(316, 491);

  PInterSet = new QFrame(this);
  PInterSet->setObjectName("PInterSet");
  PInterSet->setFrameShape(QFrame::StyledPanel);

  Label2 = NewLabel(PInterSet, "Label2", QStringLiteral("Select Chip "));
  CbSeluP = NewList(PInterSet, "CbSeluP", {}, -1);

  GroupBox1 = new QGroupBox(QStringLiteral("Communication"), PInterSet);
  GroupBox1->setObjectName("GroupBox1");
  SelIOLPT = new QRadioButton(QStringLiteral("Interfafce"), GroupBox1);
  SelIOLPT->setObjectName("SelIOLPT");
  SelIOLPT->setChecked(true);
  SelLPT = NewList(GroupBox1, "SelLPT",
                   {QStringLiteral("RS232"), QStringLiteral("SPI"), QStringLiteral("Special"),
                    QStringLiteral("Parallel"), QStringLiteral("UART"), QStringLiteral("LU2950")},
                   LinkBridge);
  SelLPT->setEnabled(false);

  Label1 = NewLabel(PInterSet, "Label1", QStringLiteral("COM"));
  TXCOM = NewList(PInterSet, "TXCOM", PortItems(), 15);
  Label3 = NewLabel(PInterSet, "Label3", QStringLiteral("Baud"));
  TXBaud = NewList(PInterSet, "TXBaud",
                   {"300", "600", "1200", "2400", "4800", "9600", "19200", "38400", "57600", "115200"},
                   5);
  Label4 = NewLabel(PInterSet, "Label4", QStringLiteral("Parity"));
  TXParity = NewList(PInterSet, "TXParity", {"None", "Even", "Odd"}, 0);
  Label5 = NewLabel(PInterSet, "Label5", QStringLiteral("LPT Address"));
  CLPT = NewList(PInterSet, "CLPT",
                 {QStringLiteral("LPT1 : 0x378"), QStringLiteral("LPT2 : 0x278"),
                  QStringLiteral("PRN1 : 0x3BC")},
                 0);
  Photo = new QCheckBox(QStringLiteral("光耦合"), PInterSet);
  Photo->setObjectName("Photo");
  Photo->setEnabled(false);

  Label8 = NewBanner(PInterSet, "Label8",
                     QStringLiteral("======================Fluke5500==================="));
  FlukeCOM = NewList(PInterSet, "FlukeCOM", PortItems(), -1);
  FlukeSelect = NewButton(PInterSet, "FlukeSelect", QStringLiteral("Select"));
  Label13 = NewBanner(PInterSet, "Label13",
                      QStringLiteral("======================Power Supply================="));
  PowerCOM = NewList(PInterSet, "PowerCOM", PortItems(), -1);
  PowerSelect = NewButton(PInterSet, "PowerSelect", QStringLiteral("Select"));
  Label6 = NewBanner(PInterSet, "Label6",
                     QStringLiteral("======================Chamber================="));
  ChamberCOM = NewList(PInterSet, "ChamberCOM", PortItems(), -1);
  ChamberSelect = NewButton(PInterSet, "ChamberSelect", QStringLiteral("Select"));

  BtClose = NewButton(this, "BtClose", QStringLiteral("關閉"));

  // Each caption tied to its list; the three instruments' lists and "Select" buttons read
  // with the instrument's name, the "=====" of their banners left out.
  Label2->setBuddy(CbSeluP);
  Label1->setBuddy(TXCOM);
  Label3->setBuddy(TXBaud);
  Label4->setBuddy(TXParity);
  Label5->setBuddy(CLPT);
  const auto nameInstrument = [](QLabel* Banner, QComboBox* List, QPushButton* Select, const QString& Name) {
    Banner->setBuddy(List);
    Banner->setAccessibleName(Name);
    List->setAccessibleName(Name + QStringLiteral(" COM"));
    Select->setAccessibleName(QStringLiteral("Select ") + Name);
  };
  nameInstrument(Label8, FlukeCOM, FlukeSelect, QStringLiteral("Fluke5500"));
  nameInstrument(Label13, PowerCOM, PowerSelect, QStringLiteral("Power Supply"));
  nameInstrument(Label6, ChamberCOM, ChamberSelect, QStringLiteral("Chamber"));

  // Layout: the panel top to bottom, the LPT list and the check box right of the link group.
  auto* groupLayout = new QVBoxLayout(GroupBox1);
  groupLayout->addWidget(SelIOLPT);
  groupLayout->addWidget(SelLPT);
  auto* lptColumn = new QVBoxLayout;
  lptColumn->addWidget(Label5);
  lptColumn->addWidget(CLPT);
  lptColumn->addWidget(Photo);
  lptColumn->addStretch();
  auto* linkRow = new QHBoxLayout;
  linkRow->addWidget(GroupBox1, 1);
  linkRow->addLayout(lptColumn, 1);
  auto* portGrid = new QGridLayout;
  portGrid->addWidget(Label1, 0, 0);
  portGrid->addWidget(TXCOM, 0, 1);
  portGrid->addWidget(Label3, 1, 0);
  portGrid->addWidget(TXBaud, 1, 1);
  portGrid->addWidget(Label4, 2, 0);
  portGrid->addWidget(TXParity, 2, 1);
  portGrid->setColumnStretch(1, 1);

  auto* panel = new QVBoxLayout(PInterSet);
  panel->addWidget(Label2);
  panel->addWidget(CbSeluP);
  panel->addLayout(linkRow);
  panel->addLayout(portGrid);
  const auto addInstrument = [panel](QLabel* Banner, QComboBox* List, QPushButton* Select) {
    panel->addWidget(Banner);
    auto* row = new QHBoxLayout;
    row->addWidget(List, 1);
    row->addWidget(Select);
    panel->addLayout(row);
  };
  addInstrument(Label8, FlukeCOM, FlukeSelect);
  addInstrument(Label13, PowerCOM, PowerSelect);
  addInstrument(Label6, ChamberCOM, ChamberSelect);
  panel->addStretch(1);

  auto* closeRow = new QHBoxLayout;
  closeRow->addStretch();
  closeRow->addWidget(BtClose);
  auto* top = new QVBoxLayout(this);
  top->addWidget(PInterSet, 1);
  top->addLayout(closeRow);

  // Handlers hang on user signals only: selections set by the program run none of them.
  connect(CbSeluP, &QComboBox::activated, this, [this] { Guarded(this, [this] { CbSeluPChange(); }); });
  connect(SelLPT, &QComboBox::activated, this, [this] { SelLPTChange(); });
  for (QComboBox* list : {TXCOM, FlukeCOM, PowerCOM, ChamberCOM})
    connect(list, &QComboBox::activated, this, [this] { Guarded(this, [this] { TXCOMChange(); }); });
  connect(TXBaud, &QComboBox::activated, this, [this] { Guarded(this, [this] { TXBaudChange(); }); });
  connect(TXParity, &QComboBox::activated, this, [this] { Guarded(this, [this] { TXParityChange(); }); });
  connect(FlukeSelect, &QPushButton::clicked, this, [this] { FlukeSelectClick(); });
  connect(PowerSelect, &QPushButton::clicked, this, [this] { PowerSelectClick(); });
  connect(ChamberSelect, &QPushButton::clicked, this, [this] { ChamberSelectClick(); });
  connect(BtClose, &QPushButton::clicked, this, [this] { BtCloseClick(); });

  FormCreate(AppDir);
}

TOption::~TOption() { ReleaseBoardPort(); }

void TOption::ReleaseBoardPort() {
  if (boardPortIndex_ >= 0) OpenComMask &= ~(1u << boardPortIndex_);
  boardPort_.reset();
  boardPortIndex_ = -1;
  Board.Com.Handle = ComPort::InvalidHandle;
  Board.Com.Opened = false;
}

void TOption::FormCreate(const QString& AppDir) {
  SetIncludeDir(AppDir);
  {
    const QSignalBlocker block(CbSeluP);
    CbSeluP->clear();
    CbSeluP->addItems(ReadChipList(IncludeDir));
    CbSeluP->setCurrentIndex(CbSeluP->count() > 0 ? 0 : -1);
  }
  OpenComMask = 0;
  CLPT->setCurrentIndex(0);
  CLPT->setEnabled(false);
}

bool TOption::GetSELUP(int) {
  CheckPhoto();
  const bool ok = LoadChipDescription();
  ApplyChipModel();
  CallHook(Hooks().ApplyChipModel);
  return ok;
}

void TOption::CheckPhoto() {
  PhotoChecked = true;
  const QSignalBlocker block(Photo);
  Photo->setChecked(true);
  Photo->setEnabled(false);
}

QStringList TOption::ChipEntries() const {
  QStringList Entries;
  for (int i = 0; i < CbSeluP->count(); ++i) Entries << CbSeluP->itemText(i);
  return Entries;
}

void TOption::ShowBridgeAndChip(int ChipIndex) {
  const QSignalBlocker b1(SelLPT);
  const QSignalBlocker b2(CbSeluP);
  SelLPT->setCurrentIndex(5);
  CbSeluP->setCurrentIndex(ChipIndex < CbSeluP->count() ? ChipIndex : -1);
}

void TOption::ApplyChipModel() {
  if (!Chip.AnyLoad) return;  // before the first load the groups keep their designed state
  if (PhotoChecked) CheckPhoto();
  for (QWidget* w : {static_cast<QWidget*>(Label8), static_cast<QWidget*>(FlukeCOM),
                     static_cast<QWidget*>(FlukeSelect)})
    w->setVisible(Chip.ShowFluke);
  for (QWidget* w : {static_cast<QWidget*>(Label13), static_cast<QWidget*>(PowerCOM),
                     static_cast<QWidget*>(PowerSelect)})
    w->setVisible(Chip.ShowPower);
  for (QWidget* w : {static_cast<QWidget*>(Label6), static_cast<QWidget*>(ChamberCOM),
                     static_cast<QWidget*>(ChamberSelect)})
    w->setVisible(Chip.ShowChamber);
}

void TOption::CbSeluPChange() {
  const int i = CbSeluP->currentIndex();
  if (i < 0) return;
  Board.ChipIndex = static_cast<uint16_t>(i);
  GetSELUP(0);
}

void TOption::SelLPTChange() {
  Board.Interface = LinkBridge;
  const QSignalBlocker block(SelLPT);
  SelLPT->setCurrentIndex(LinkBridge);
}

bool TOption::ChennalComChange() {
  // An index the list does not hold leaves the list without a selection.
  const auto select = [](QComboBox* List, int Index) {
    const QSignalBlocker block(List);
    List->setCurrentIndex(Index >= 0 && Index < List->count() ? Index : -1);
  };
  select(CbSeluP, Board.ChipIndex);
  select(SelLPT, Board.Interface);
  select(TXCOM, Board.ComIndex);
  select(TXBaud, Board.BaudIndex);
  select(TXParity, Board.ParityIndex);
  SelLPTChange();
  return GetSELUP(0);
}

void TOption::TXCOMChange() {
  DevcRS232& com = Board.Com;
  Board.ComIndex = TXCOM->currentIndex();
  com.PortName = GetCOMString();
  com.Parity = GetParity();
  com.BaudRate = BaudRateValue();
  com.StopBits = 0;
  com.ByteSize = 8;

  // The board holds one port: choosing its index again sets that port up again; another
  // index (or a port whose adapter was pulled) lets it go before the chosen one is opened,
  // so no port passed over stays held away from the instruments.
  const int index = Board.ComIndex;
  if (boardPort_ && (index != boardPortIndex_ || boardPort_->Lost())) ReleaseBoardPort();
  if (!boardPort_) {
    auto opened = std::make_unique<ComPort>();
    if (index < 0 || index >= 32 || !opened->Open(com.PortName)) {
      com.Handle = ComPort::InvalidHandle;
      com.Opened = false;
      CallHook(Hooks().StatusText, 0, QStringLiteral("Uart  not  found"));
      return;
    }
    OpenComMask |= 1u << index;
    boardPort_ = std::move(opened);
    boardPortIndex_ = index;
  }
  ComPort* port = boardPort_.get();
  com.Handle = port->Handle();
  com.Opened = true;

  port->GetSettings(ComDcb);
  ComDcb.BaudRate = com.BaudRate;
  ComDcb.ByteSize = static_cast<uint8_t>(com.ByteSize);
  ComDcb.Parity = static_cast<uint8_t>(com.Parity);
  ComDcb.StopBits = static_cast<uint8_t>(com.StopBits);
  port->SetSettings(ComDcb);  // a rejected setting shows in the rate read back
  port->GetSettings(ComDcb);

  CallHook(Hooks().StatusText, 0,
           QStringLiteral("RS232 ") + com.PortName + QStringLiteral(" , Baud = ") +
               QString::number(ComDcb.BaudRate) + QStringLiteral(", Pariyt = ") + GetParityText());
}

void TOption::TXBaudChange() {
  Board.BaudIndex = TXBaud->currentIndex();
  TXCOMChange();
}

void TOption::TXParityChange() {
  Board.ParityIndex = TXParity->currentIndex();
  TXCOMChange();
}

void TOption::BtCloseClick() { close(); }

void TOption::hideEvent(QHideEvent* Event) {
  QDialog::hideEvent(Event);
  if (!Event->spontaneous()) BtCloseClick();
}

void TOption::FlukeSelectClick() { SelectInstrument(Instrument::Fluke, GetFlukeCOMString(), this); }
void TOption::PowerSelectClick() { SelectInstrument(Instrument::Power, GetPowerCOMString(), this); }
void TOption::ChamberSelectClick() { SelectInstrument(Instrument::Chamber, GetChamberCOMString(), this); }

QString TOption::GetCOMString() const { return PortNameOf(TXCOM); }
QString TOption::GetFlukeCOMString() const { return PortNameOf(FlukeCOM); }
QString TOption::GetPowerCOMString() const { return PortNameOf(PowerCOM); }
QString TOption::GetChamberCOMString() const { return PortNameOf(ChamberCOM); }

int32_t TOption::BaudRateValue() const {
  static constexpr int32_t Rates[] = {300, 600, 1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200};
  const int i = TXBaud->currentIndex();
  return i >= 0 && i < 10 ? Rates[i] : 0;
}

uint16_t TOption::GetParity() const {
  const QString item = TXParity->currentText();
  if (item == QLatin1String("Even")) return 2;
  if (item == QLatin1String("Odd")) return 1;
  return 0;
}

QString TOption::GetParityText() const {
  switch (TXParity->currentIndex()) {
    case 1: return QStringLiteral("EVEN");
    case 2: return QStringLiteral("ODD");
    default: return QStringLiteral("None");
  }
}
