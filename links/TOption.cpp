/*
 * Runs the options dialog where the chip, the link interface, the board's serial port and the
 * instruments' ports are chosen. The constructor lays out the panel, ties each caption to its list
 * and connects the user-signal handlers, then FormCreate fills the chip list. A chip choice goes
 * through CbSeluPChange and GetSELUP, which load the chip description, show or hide the instrument
 * groups and call the ApplyChipModel hook, and then tells Lu_UP to follow the chip. A port, baud
 * or parity choice goes through TXCOMChange, which holds at most one ComPort for the board,
 * records it in OpenComMask and reports the result in status panel 0.
 */
#include "links/TOption.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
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
#include "links/TLu_UP.h"
#include "platform/FormControls.h"
#include "platform/Ui.h"

TOption* Option = nullptr;
// Bit n is set while the board holds list index n, which is port COM(n+1); ReleaseBoardPort clears
// it and FormCreate clears all bits.
uint32_t OpenComMask = 0;
// The board port's settings as last read back from the port; the rate shown in the status text
// comes from here.
ComSettings ComDcb;

namespace {

// List index i names COM(i+1), which PortNameOf relies on; index 15 is COM16.
QStringList PortItems() {
  QStringList items;
  for (int n = 1; n <= 16; ++n) items << QStringLiteral("COM%1").arg(n);
  return items;
}

// "COM" + (index + 1); no selection gives the empty name.
QString PortNameOf(const QComboBox* List) {
  const int i = List->currentIndex();
  // For example, index 2 gives "COM3".
  return i < 0 ? QString() : QStringLiteral("COM%1").arg(i + 1);
}

// The "=====" captions are wider than the window: drawn with as many "=" taken off both
// ends as it needs to show whole, centred on the instrument's name. The text stays as given.
class TBanner : public QLabel {
 public:
  using QLabel::QLabel;

 protected:
  void paintEvent(QPaintEvent*) override {
    const QRect Room = contentsRect();
    const QFontMetrics Metrics(font());
    QString Shown = text();
    // The loop stops when the text fits, when two characters are left, or when the text no longer
    // starts and ends with "=".
    while (Metrics.horizontalAdvance(Shown) > Room.width() && Shown.size() > 2 && Shown.front() == u'=' &&
           Shown.back() == u'=') {
      // Left and Right count the "=" before the first and after the last other character. The
      // longer run loses one, and a tie trims the front. For example, "===AB==" (3, 2) becomes
      // "==AB==", then "=AB==" (1, 2) becomes "=AB=". A text of only "=" has Left -1, so it is
      // trimmed at the end.
      const qsizetype Left = Shown.indexOf(QRegularExpression(QStringLiteral("[^=]")));
      const qsizetype Right = Shown.size() - 1 - Shown.lastIndexOf(QRegularExpression(QStringLiteral("[^=]")));
      Shown.remove(Left >= Right ? 0 : Shown.size() - 1, 1);
    }
    QPainter Painter(this);
    Painter.setPen(palette().color(foregroundRole()));
    Painter.drawText(Room, Qt::AlignCenter, Shown);
  }
};

QLabel* NewBanner(QWidget* Parent, const QString& Name, const QString& Text, const Place& Where) {
  auto* label = new TBanner(Text, Parent);
  label->setObjectName(Name);
  label->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
  // The Ignored width policy and a minimum width of 1 let the layout make the banner narrower than
  // its text, which the paint loop then trims.
  label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  label->setMinimumWidth(1);
  Where.Put(label);
  return label;
}

// A handler never lets an exception reach the event loop.
template <typename F>
void Guarded(QWidget* Parent, F&& Body) {
  // Only std::exception is caught, and it is shown as an error message box over Parent.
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
  PInterSet->setAccessibleName(QStringLiteral("Setup"));
  PInterSet->setFrameShape(QFrame::StyledPanel);

  // The panel top to bottom: the chip, the link group with the LPT column to its right, the
  // board's port, the three instruments (a banner over a list and its "Select").
  auto* panel = new QVBoxLayout(PInterSet);
  auto* chip = new QVBoxLayout;
  auto* linkRow = new QHBoxLayout;
  auto* group = new QVBoxLayout;  // GroupBox1's, once the group is made
  auto* lptColumn = new QVBoxLayout;
  auto* portGrid = new QGridLayout;
  portGrid->setColumnStretch(1, 1);
  auto* instruments = new QGridLayout;
  instruments->setColumnStretch(0, 1);
  panel->addLayout(chip);
  panel->addLayout(linkRow);
  panel->addLayout(portGrid);
  panel->addLayout(instruments);
  panel->addStretch(1);

  const QStringList ports = PortItems();
  MakeControls(PInterSet, {
      {Label2, "Label2", "Select Chip ", chip},
      {CbSeluP, "CbSeluP", "", chip},
      {GroupBox1, "GroupBox1", "Communication", {linkRow, 1}},
      {SelIOLPT, "SelIOLPT", "Interfafce", group},
      {SelLPT, "SelLPT", "", group, ListOf({"RS232", "SPI", "Special", "Parallel", "UART", "LU2950"}, LinkBridge)},
      {Label1, "Label1", "COM", {portGrid, 0, 0}},
      {TXCOM, "TXCOM", "", {portGrid, 0, 1}, ListOf(ports, 15)},
      {Label3, "Label3", "Baud", {portGrid, 1, 0}},
      {TXBaud, "TXBaud", "", {portGrid, 1, 1},
       ListOf({"300", "600", "1200", "2400", "4800", "9600", "19200", "38400", "57600", "115200"}, 5)},
      {Label4, "Label4", "Parity", {portGrid, 2, 0}},
      {TXParity, "TXParity", "", {portGrid, 2, 1}, ListOf({"None", "Even", "Odd"}, 0)},
      {Label5, "Label5", "LPT Address", lptColumn},
      {CLPT, "CLPT", "", lptColumn, ListOf({"LPT1 : 0x378", "LPT2 : 0x278", "PRN1 : 0x3BC"}, 0)},
      {Photo, "Photo", "光耦合", lptColumn},
      {Label8, "Label8", "======================Fluke5500===================", {instruments, 0, 0, 2}, NewBanner},
      {FlukeCOM, "FlukeCOM", "", {instruments, 1, 0}, ListOf(ports)},
      {FlukeSelect, "FlukeSelect", "Select", {instruments, 1, 1}},
      {Label13, "Label13", "======================Power Supply=================", {instruments, 2, 0, 2}, NewBanner},
      {PowerCOM, "PowerCOM", "", {instruments, 3, 0}, ListOf(ports)},
      {PowerSelect, "PowerSelect", "Select", {instruments, 3, 1}},
      {Label6, "Label6", "======================Chamber=================", {instruments, 4, 0, 2}, NewBanner},
      {ChamberCOM, "ChamberCOM", "", {instruments, 5, 0}, ListOf(ports)},
      {ChamberSelect, "ChamberSelect", "Select", {instruments, 5, 1}},
  });
  GroupBox1->setLayout(group);
  linkRow->addLayout(lptColumn, 1);
  lptColumn->addStretch();
  // The interface list and the optocoupler box start disabled: SelLPTChange puts the interface
  // back to the bridge on any choice, and CheckPhoto keeps the box checked.
  SelIOLPT->setChecked(true);
  SelLPT->setEnabled(false);
  Photo->setEnabled(false);

  auto* closeRow = new QHBoxLayout;
  closeRow->addStretch();
  BtClose = NewButton(this, "BtClose", QStringLiteral("關閉"), closeRow);
  auto* top = new QVBoxLayout(this);
  top->addWidget(PInterSet, 1);
  top->addLayout(closeRow);

  // Each caption tied to its list; the three instruments' lists and "Select" buttons read
  // with the instrument's name, the "=====" of their banners left out.
  TieCaption(Label2, CbSeluP);
  TieCaption(Label1, TXCOM);
  TieCaption(Label3, TXBaud);
  TieCaption(Label4, TXParity);
  TieCaption(Label5, CLPT);
  const auto nameInstrument = [](QLabel* Banner, QComboBox* List, QPushButton* Select, const QString& Name) {
    TieCaption(Banner, List);
    Banner->setAccessibleName(Name);
    Select->setAccessibleName(QStringLiteral("Select ") + Name);
  };
  nameInstrument(Label8, FlukeCOM, FlukeSelect, QStringLiteral("Fluke5500"));
  nameInstrument(Label13, PowerCOM, PowerSelect, QStringLiteral("Power Supply"));
  nameInstrument(Label6, ChamberCOM, ChamberSelect, QStringLiteral("Chamber"));

  // Handlers hang on user signals only: selections set by the program run none of them.
  connect(CbSeluP, &QComboBox::activated, this, [this] { Guarded(this, [this] { CbSeluPChange(); }); });
  connect(SelLPT, &QComboBox::activated, this, [this] {
    SelLPTChange();
    if (Lu_UP) Lu_UP->FollowChipInUse();  // the bridge may replace the Special framing
  });
  // All four port lists run TXCOMChange, and it always reads TXCOM, so a choice in an instrument's
  // list sets the board port up again from TXCOM.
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

// Releasing on destruction frees the board's bit in OpenComMask and leaves Board.Com without a
// handle.
TOption::~TOption() { ReleaseBoardPort(); }

void TOption::ReleaseBoardPort() {
  // The mask bit is cleared only when a port is held, so -1 never reaches the shift.
  if (boardPortIndex_ >= 0) OpenComMask &= ~(1u << boardPortIndex_);
  boardPort_.reset();
  boardPortIndex_ = -1;
  Board.Com.Handle = ComPort::InvalidHandle;
  Board.Com.Opened = false;
}

void TOption::FormCreate(const QString& AppDir) {
  SetIncludeDir(AppDir);
  {
    // The list is refilled with its signals blocked; the first chip is selected, or none when the
    // chip list is empty.
    const QSignalBlocker block(CbSeluP);
    CbSeluP->clear();
    CbSeluP->addItems(ReadChipList(IncludeDir));
    CbSeluP->setCurrentIndex(CbSeluP->count() > 0 ? 0 : -1);
  }
  OpenComMask = 0;
  CLPT->setCurrentIndex(0);
  CLPT->setEnabled(false);
}

// The argument is not used. ApplyChipModel and the hook run even when the load fails; only the
// return value tells of the failure.
bool TOption::GetSELUP(int) {
  CheckPhoto();
  const bool ok = LoadChipDescription();
  ApplyChipModel();
  CallHook(Hooks().ApplyChipModel);
  return ok;
}

void TOption::CheckPhoto() {
  // The optocoupler form is always in force: PhotoChecked is set and the box is checked and
  // disabled, with its signals blocked so no toggle handler runs.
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
  // A chip index past the end of the list leaves no chip selected.
  CbSeluP->setCurrentIndex(ChipIndex < CbSeluP->count() ? ChipIndex : -1);
}

void TOption::ApplyChipModel() {
  if (!Chip.AnyLoad) return;  // before the first load the groups keep their designed state
  if (PhotoChecked) CheckPhoto();
  // Each instrument's banner, port list and Select button are shown or hidden together, following
  // the loaded chip's flags.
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
  // With no selection, the chip and the image are left as they are.
  if (i < 0) return;
  Board.ChipIndex = static_cast<uint16_t>(i);
  GetSELUP(0);
  // The chip chosen may need the other framing: the image then holds another chip's bytes.
  if (Lu_UP) Lu_UP->FollowChipInUse();
}

void TOption::SelLPTChange() {
  // Whatever item the user picks, the interface goes back to LinkBridge, and the list shows it
  // again without emitting signals.
  Board.Interface = LinkBridge;
  const QSignalBlocker block(SelLPT);
  SelLPT->setCurrentIndex(LinkBridge);
}

bool TOption::ChennalComChange() {
  // An index the list does not hold leaves the list without a selection.
  SelectItem(CbSeluP, Board.ChipIndex);
  SelectItem(SelLPT, Board.Interface);
  SelectItem(TXCOM, Board.ComIndex);
  SelectItem(TXBaud, Board.BaudIndex);
  SelectItem(TXParity, Board.ParityIndex);
  // The interface restored from Board is replaced by the bridge at once; the result is that of the
  // chip load.
  SelLPTChange();
  return GetSELUP(0);
}

void TOption::TXCOMChange() {
  DevcRS232& com = Board.Com;
  Board.ComIndex = TXCOM->currentIndex();
  // Parity codes come from GetParity (0 None, 1 Odd, 2 Even), and the baud rate is 0 with no
  // selection; stop bits and byte size are fixed at 0 and 8.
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
    // The range 0..31 keeps the shift for OpenComMask within 32 bits. On failure Board.Com has no
    // port, the mask is unchanged and status panel 0 says "Uart  not  found".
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

  // The port's current settings are read first, so any field not set here keeps the port's own
  // value.
  port->GetSettings(ComDcb);
  ComDcb.BaudRate = com.BaudRate;
  ComDcb.ByteSize = static_cast<uint8_t>(com.ByteSize);
  ComDcb.Parity = static_cast<uint8_t>(com.Parity);
  ComDcb.StopBits = static_cast<uint8_t>(com.StopBits);
  port->SetSettings(ComDcb);  // a rejected setting shows in the rate read back
  port->GetSettings(ComDcb);

  // The rate shown is the one the port reported back, not the one asked for; the parity text
  // follows the list index.
  CallHook(Hooks().StatusText, 0,
           QStringLiteral("RS232 ") + com.PortName + QStringLiteral(" , Baud = ") +
               QString::number(ComDcb.BaudRate) + QStringLiteral(", Pariyt = ") + GetParityText());
}

void TOption::TXBaudChange() {
  Board.BaudIndex = TXBaud->currentIndex();
  // A baud or parity change reopens nothing when the port is unchanged and not lost: the held port
  // only gets the new settings.
  TXCOMChange();
}

void TOption::TXParityChange() {
  Board.ParityIndex = TXParity->currentIndex();
  TXCOMChange();
}

void TOption::BtCloseClick() { close(); }

void TOption::hideEvent(QHideEvent* Event) {
  QDialog::hideEvent(Event);
  // A hide by the program, not one from the window system, also goes through BtCloseClick.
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
  // For example, the default index 5 gives 9600; no selection or an index past 9 gives 0.
  return i >= 0 && i < 10 ? Rates[i] : 0;
}

uint16_t TOption::GetParity() const {
  // Parity is matched by item text, and any other text gives 0 (None).
  const QString item = TXParity->currentText();
  if (item == QLatin1String("Even")) return 2;
  if (item == QLatin1String("Odd")) return 1;
  return 0;
}

QString TOption::GetParityText() const {
  // The list order is None, Even, Odd, so index 1 is "EVEN" and any other index is "None".
  switch (TXParity->currentIndex()) {
    case 1: return QStringLiteral("EVEN");
    case 2: return QStringLiteral("ODD");
    default: return QStringLiteral("None");
  }
}

// ---- the settings file ------------------------------------------------------------------------

void TOption::CollectSettings(SettingsRecord& R) const {
  // Only the LPT address index and the optocoupler box are collected; the port lists are not.
  R.CLPT = CLPT->currentIndex();
  R.Photo = Photo->isChecked() ? 1 : 0;
}

void TOption::ApplySettings(const SettingsRecord& R) {
  // With at least one group read, the board's port lists are set to COM16, 9600 and None, whatever
  // the file holds.
  if (R.Groups >= 1) {  // line 2
    SelectItem(TXCOM, 15);
    SelectItem(TXBaud, 5);
    SelectItem(TXParity, 0);
  }
  if (R.Groups >= 7) SelectItem(CLPT, R.CLPT);  // line 16
  if (R.Groups >= 11) CheckPhoto();         // line 22: checked whatever it says
}

void TOption::LockPortLists() {
  // TXBaud, TXCOM, TXParity and CLPT are disabled; nothing here enables them again.
  for (QComboBox* list : {TXBaud, TXCOM, TXParity, CLPT}) list->setEnabled(false);
}
