#include "links/InstrumentSelect.h"

#include <QCoreApplication>
#include <array>
#include <memory>

#include "links/Instruments.h"
#include "links/LinkHooks.h"
#include "links/TOption.h"
#include "platform/ComPort.h"
#include "platform/Ui.h"

namespace {

struct InstrumentTexts {
  const char* AlreadySet;
  const char* NotFound;
  const char* Success;
  const char* Failure;
  const char* Dialog;
  uint8_t StopBits;  // 0 one stop bit, 2 two
};

constexpr std::array<InstrumentTexts, 3> Texts{{
    {"Fluke 已經設定", "Fluke Uart  not  found", "Successful Select Fluke In ", "Fail Select Fluke ",
     "此通道連接的不是Fluke5500A!!", 0},
    {"Power Supply 已經設定", "Power Supply Uart  not  found", "Successful Select Power Supply In ",
     "Fail Select Power Supply ", "此通道連接的不是Power Supply!!", 2},
    {"Chamber 已經設定", "Chamber Uart  not  found", "Successful Select Chamber In ", "Fail Select Chamber ",
     "此通道連接的不是溫控廂!!", 0},
}};

// The identified ports, held until the end of the run.
std::array<std::unique_ptr<ComPort>, 3>& Owned() {
  static std::array<std::unique_ptr<ComPort>, 3> owned;
  return owned;
}

void Status(const QString& Text) { CallHook(Hooks().StatusText, 1, Text); }

// The port is still ours: one whose device went away mid-exchange has been closed, and the
// check ends there rather than waiting out the steps that follow.
bool Held(const DevcRS232& Port) { return ComPort::FromHandle(Port.Handle) != nullptr; }

// The calibrator echoes the command it was sent: "*OPT" comes back first.
bool CalibratorAnswers(const DevcRS232& Port) {
  ComDiscardInput(Port);
  const int n = ComCommandLine(Port, QStringLiteral("*OPT"));
  return n >= 1 && ComTxText(n).startsWith(QLatin1String("*OPT"));
}

// Remote mode, 0 V, 0 A, output off; then the identification.
bool PowerSupplyAnswers(const DevcRS232& Port, ComPort& Com) {
  Com.SetDtr(false);
  ComDiscardInput(Port);
  Com.SetDtr(true);
  static constexpr uint8_t Remote[] = {'S', 'Y', 'S', 'T', ':', 'R', 'E', 'M', '\r', '\n'};
  ComWriteBytes(Port, Remote, sizeof Remote);
  QString ignored;
  for (const char* setting : {"VOLT 0.0", "CURR 0.0", "OUTP OFF"}) {
    ComQuery(Port, QString::fromLatin1(setting), ignored);
    if (!Held(Port)) return false;
  }
  QString ident;
  const bool ok = ComQuery(Port, QStringLiteral("*IDN?"), ident);
  return ok && ident.startsWith(QLatin1String("HEWLETT-PACKARD"));
}

// Any answer that begins with STX and has "OK" at bytes 7 and 8 identifies the chamber, also
// one without the word asked for (STX "01RSD,OK" CR LF).
bool ChamberAnswers() {
  ChamberReadWords(ChamberRegIdent, 1);
  return ComBytesRead >= 9 && ComRxBuf[0] == Stx && ComRxBuf[7] == 'O' && ComRxBuf[8] == 'K';
}

}  // namespace

DevcRS232& InstrumentPort(Instrument Which) {
  switch (Which) {
    case Instrument::Fluke: return FlukePort;
    case Instrument::Power: return PowerPort;
    case Instrument::Chamber: break;
  }
  return ChamberPort;
}

bool SelectInstrument(Instrument Which, const QString& PortName, QWidget* Parent) {
  const auto index = static_cast<size_t>(Which);
  const InstrumentTexts& text = Texts[index];
  DevcRS232& record = InstrumentPort(Which);
  // An identified port whose adapter was pulled since is let go here and opened afresh.
  if (record.Opened && !ComPortVanished(record)) {
    Status(QString::fromUtf8(text.AlreadySet));
    return true;
  }
  record.PortName = PortName;
  auto port = std::make_unique<ComPort>();
  if (!port->Open(PortName)) {
    record.Opened = false;
    record.Handle = ComPort::InvalidHandle;
    Status(QString::fromUtf8(text.NotFound));
    return false;
  }
  record.Handle = port->Handle();

  // The copy is of the settings from before any change of ours, raw mode included.
  const ComSettings kept = port->SettingsAtOpen();
  port->GetSettings(ComDcb);
  ComDcb.BaudRate = 9600;
  ComDcb.ByteSize = 8;
  ComDcb.Parity = 0;
  ComDcb.StopBits = text.StopBits;
  port->SetSettings(ComDcb);
  if (Which == Instrument::Fluke) port->GetSettings(ComDcb);

  bool ok = false;
  {
    // The exchange blocks the window for up to 5.5 s; the message below comes after it.
    const BusyCursor busy;
    switch (Which) {
      case Instrument::Fluke: ok = CalibratorAnswers(record); break;
      case Instrument::Power: ok = PowerSupplyAnswers(record, *port); break;
      case Instrument::Chamber: ok = ChamberAnswers(); break;
    }
  }
  if (ok) {
    record.Opened = true;
    Owned()[index] = std::move(port);
    Status(QString::fromUtf8(text.Success) + PortName);
    return true;
  }
  Status(QString::fromUtf8(text.Failure) + PortName);
  TheUi().Message(Parent, QCoreApplication::applicationName(), QString::fromUtf8(text.Dialog),
                  BlockingUi::Icon::Plain);
  record.Opened = false;
  if (Which == Instrument::Chamber) port->SetSettings(kept);
  port->Close();
  // The descriptor number goes to the next port opened: a handle kept here would let a
  // later exchange (the calibrator's standby goes out unchecked) reach that port.
  record.Handle = ComPort::InvalidHandle;
  return false;
}

void CloseInstrumentPorts() {
  for (auto& port : Owned()) port.reset();
  for (Instrument which : {Instrument::Fluke, Instrument::Power, Instrument::Chamber})
    InstrumentPort(which) = DevcRS232{};
}
