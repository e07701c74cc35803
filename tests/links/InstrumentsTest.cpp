/*
 * Tests the instrument links against three simulated instruments that SimInstruments puts behind
 * COM1 to COM3 through a written port map. A PumpedClock over a VirtualClock makes every wait
 * advance virtual time and pump the simulators, so timeouts are measured in virtual milliseconds
 * without real delay. Protocol tests hand a port they open themselves to a DevcRS232 record and
 * drive the chamber frame, text line and query calls directly. Selection tests go through
 * SelectInstrument, which opens, configures and identifies the port, or releases it on failure,
 * and report through the StatusText hook and ScriptedUi. SetUp installs, and TearDown restores,
 * the clock, map file, hooks and UI, and both close any instrument ports.
 */
#include <termios.h>

#include <gtest/gtest.h>

#include <QComboBox>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "links/InstrumentSelect.h"
#include "links/Instruments.h"
#include "links/LinkHooks.h"
#include "links/TOption.h"
#include "platform/Clock.h"
#include "platform/ComPort.h"
#include "platform/Ui.h"
#include "sim/SimInstruments.h"
#include "tests/common/ScriptedUi.h"
#include "tests/common/WindowControls.h"

namespace {

// Chamber framing is STX before the text and CR LF after it; e.g. Frame("01RSD,OK") is 1 + 8 + 2 =
// 11 bytes.
std::string Frame(const std::string& Text) { return "\x02" + Text + "\r\n"; }

// The calibrator on COM1, the power supply on COM2, the chamber on COM3, all simulated and
// answering on every turn of a virtual clock.
class InstrumentsTest : public ::testing::Test {
 protected:
  // The clock is installed before any port is opened, and the hooks are saved before StatusText is
  // replaced so TearDown can put them back. CloseInstrumentPorts clears any record a previous test
  // left open.
  void SetUp() override {
    ASSERT_TRUE(lab.IsValid());
    ASSERT_TRUE(dir.isValid());
    clock.SetSpinStep(2000);
    SetClock(&pumped);
    ASSERT_TRUE(lab.WriteComMap(dir.filePath("ComPorts.cfg")));
    ComPort::SetMapFile(dir.filePath("ComPorts.cfg"));
    savedHooks = Hooks();
    // Each status text is kept under its panel number; the selection results are read from panel
    // 1.
    Hooks().StatusText = [this](int Panel, const QString& Text) { status[Panel] = Text; };
    SetUi(&ui);
    CloseInstrumentPorts();
  }
  // Ports are closed first, while the UI, hooks, map file and clock are still installed, and then
  // those are removed.
  void TearDown() override {
    CloseInstrumentPorts();
    SetUi(nullptr);
    Hooks() = savedHooks;
    ComPort::SetMapFile(QString());
    SetClock(nullptr);
  }

  // Opens COMn for a protocol test and hands its handle to the record.
  void Attach(DevcRS232& Record, ComPort& Port, int Com) {
    // Only Handle is set on the record; Opened and PortName are left as they are, so these tests
    // reach the protocol without going through SelectInstrument.
    ASSERT_TRUE(Port.Open(QStringLiteral("COM%1").arg(Com)));
    Record.Handle = Port.Handle();
  }
  int64_t Start() { return clock.NowUs(); }
  // Virtual microseconds become milliseconds as a double, e.g. 1,050,000 us gives 1050.0 ms.
  double SinceMs(int64_t StartUs) { return static_cast<double>(clock.NowUs() - StartUs) / 1000.0; }

  VirtualClock clock;
  SimInstruments lab;
  std::unique_ptr<SimInstrument> spare;  // an adapter plugged in later
  // Every turn of a wait; the ones without the busy cursor are counted.
  PumpedClock pumped{clock, [this] {
    // Simulators answer only on these turns, that is while the code under test is waiting, and a
    // spare plugged in later is pumped as well.
    lab.Pump();
    if (spare) spare->Pump();
    // A turn taken while no busy cursor is shown counts as idle, and the failed-selection test
    // requires none during its wait.
    if (ui.BusyDepth == 0) ++idleTurns;
  }};
  int idleTurns = 0;
  QTemporaryDir dir;
  LinkHooks savedHooks;
  ScriptedUi ui;
  // Indexed by the Panel argument of the StatusText hook.
  QString status[3];
};

// --- chamber frames -------------------------------------------------------------------

TEST_F(InstrumentsTest, ChamberFramesGoOutAsTheControllerReadsThem) {
  // Each word goes out as four upper-case hex digits, with a negative one as its 16-bit two's
  // complement: -400 becomes 65536 - 400 = 65136 = 0xFE70. The count is two decimal digits and the
  // register four hex digits, and ComBytesWritten must cover the whole frame.
  ComPort port;
  Attach(ChamberPort, port, 3);
  struct Case {
    std::function<bool()> Call;
    std::string Sent;
  };
  const std::vector<Case> cases{
      {[] { return ChamberWriteWords(0x0102, 2, 250, 500); }, Frame("01WSD,02,0102,00FA,01F4")},
      {[] { return ChamberWriteWords(0x0101, 1, 4); }, Frame("01WSD,01,0101,0004")},
      {[] { return ChamberWriteWords(0x0102, 2, -400, -1); }, Frame("01WSD,02,0102,FE70,FFFF")},
      {[] { return ChamberWriteWords(0x0010, 4, 1, 2, 3, 0xABCD); }, Frame("01WSD,04,0010,0001,0002,0003,ABCD")},
      {[] { return ChamberReadWords(0x0001, 2); }, Frame("01RSD,02,0001")},
      {[] { return ChamberReadWords(0x0010, 99); }, Frame("01RSD,99,0010")},  // the most two digits carry
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Sent.substr(1));
    // Received is cleared so it holds only the frame sent by this case.
    lab.Chamber.ClearReceived();
    EXPECT_TRUE(c.Call());
    EXPECT_EQ(lab.Chamber.Received(), c.Sent);
    EXPECT_EQ(ComBytesWritten, c.Sent.size());
  }
  // A two-word write at 0x0102 sets 0x0102 and 0x0103 in order, so after the -400, -1 case they
  // hold 0xFE70 and 0xFFFF.
  EXPECT_EQ(lab.Chamber.Register(0x0102), 0xFE70);  // the last set-point write
  EXPECT_EQ(lab.Chamber.Register(0x0103), 0xFFFF);
}

// A write takes 1 to 4 words and a read 1 to 99. Outside those ranges the call fails and nothing
// reaches the port.
TEST_F(InstrumentsTest, ChamberFramesOutsideTheirWordCountsAreNotSent) {
  ComPort port;
  Attach(ChamberPort, port, 3);
  EXPECT_FALSE(ChamberWriteWords(0x0101, 0, 4));
  EXPECT_FALSE(ChamberWriteWords(0x0101, 5, 4));
  EXPECT_FALSE(ChamberReadWords(0x0001, 0));
  EXPECT_FALSE(ChamberReadWords(0x0001, 100));  // its count would go out as "00"
  EXPECT_FALSE(ChamberReadWords(0x0001, 255));
  EXPECT_TRUE(lab.Chamber.Received().empty());
}

// The answer text "01RSD,OK,FE71,0123" is 18 bytes, so the framed answer is 21 bytes.
TEST_F(InstrumentsTest, ChamberReadAnswerDecodesItsWords) {
  ComPort port;
  Attach(ChamberPort, port, 3);
  lab.Chamber.SetRegister(0x0001, 0xFE71);  // -39.9 °C
  lab.Chamber.SetRegister(0x0002, 0x0123);
  ASSERT_TRUE(ChamberReadWords(0x0001, 2));
  EXPECT_EQ(ComBytesRead, 21u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(ComRxBuf.data()), 21), Frame("01RSD,OK,FE71,0123"));
  ASSERT_TRUE(ChamberAnswerWord(1).has_value());
  // Answer words are numbered from 1. 0xFE71 is 65137, which read as int16 is 65137 - 65536 =
  // -399.
  EXPECT_EQ(static_cast<int16_t>(*ChamberAnswerWord(1)), -399);
  EXPECT_EQ(ChamberAnswerWord(2), 0x0123);
  EXPECT_FALSE(ChamberAnswerWord(3).has_value());  // past the answer: cleared bytes
  EXPECT_FALSE(ChamberAnswerWord(0).has_value());
}

// The controller may acknowledge the identification read without its word: that answer
// identifies the chamber, though as a read it carries no words to believe.
TEST_F(InstrumentsTest, ChamberAcknowledgingWithoutTheWordIsIdentified) {
  // In Terse mode the chamber answers "01RSD,OK" with no words. Selection accepts that as
  // identification, and ComRxBuf holds exactly that 11-byte frame.
  lab.Chamber.SetMode(SimAnswerMode::Terse);
  ASSERT_TRUE(SelectInstrument(Instrument::Chamber, "COM3"));
  EXPECT_EQ(status[1], "Successful Select Chamber In COM3");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(ComRxBuf.data()), ComBytesRead), Frame("01RSD,OK"));
  EXPECT_TRUE(ui.Messages.isEmpty());

  EXPECT_FALSE(ChamberReadWords(ChamberRegTemp, 2));
  EXPECT_FALSE(ChamberAnswerWord(1).has_value());
}

// Stale input of more than one read's worth is all dropped before a frame or a query.
TEST_F(InstrumentsTest, DiscardEmptiesTheWholeInputBeforeAnExchange) {
  ComPort chamber, power;
  Attach(ChamberPort, chamber, 3);
  Attach(PowerPort, power, 2);
  // The register is set before the 1500 junk bytes arrive, so word 1 equal to 0x0123 shows the
  // fresh answer was parsed and not the 'x' bytes.
  lab.Chamber.SetRegister(0x0001, 0x0123);
  lab.Chamber.Send(std::string(1500, 'x'));
  ASSERT_TRUE(ChamberReadWords(0x0001, 1));
  EXPECT_EQ(ChamberAnswerWord(1), 0x0123);

  lab.PowerSupply.Send(std::string(1500, 'y'));
  QString reply;
  ASSERT_TRUE(ComQuery(PowerPort, "*IDN?", reply));
  EXPECT_EQ(reply, "HEWLETT-PACKARD,E3631A,0,2.1-5.0-1.0\r\n");
}

// ChamberRun sends two one-word writes in this order: 0 to 0x0200, then 1 to 0x0101. ChamberStop
// leaves 4 in 0x0101.
TEST_F(InstrumentsTest, ChamberRunResetsThenRunsAndStopStops) {
  ComPort port;
  Attach(ChamberPort, port, 3);
  ASSERT_TRUE(ChamberRun());
  EXPECT_EQ(lab.Chamber.Requests(),
            (std::vector<std::string>{Frame("01WSD,01,0200,0000"), Frame("01WSD,01,0101,0001")}));
  EXPECT_TRUE(lab.Chamber.Running());
  ASSERT_TRUE(ChamberStop());
  EXPECT_EQ(lab.Chamber.Register(0x0101), 4);
}

// With a Silent or Late chamber a write must give up after more than 1000 ms but under 1100 ms.
// Garbled and wrong-instrument answers are refused without their timing being checked, and the
// read after the write must also finish under 1100 ms.
TEST_F(InstrumentsTest, ChamberAnswerThatIsNotAWholeAcknowledgementIsRefused) {
  ComPort port;
  Attach(ChamberPort, port, 3);
  struct Case {
    SimAnswerMode Mode;
    bool TimesOut;
  };
  for (const Case c : {Case{SimAnswerMode::Silent, true}, Case{SimAnswerMode::Late, true},
                       Case{SimAnswerMode::Garbled, false}, Case{SimAnswerMode::WrongInstrument, false}}) {
    SCOPED_TRACE(static_cast<int>(c.Mode));
    lab.Chamber.SetMode(c.Mode);
    int64_t t0 = Start();
    EXPECT_FALSE(ChamberWriteWords(0x0101, 1, 1));
    if (c.TimesOut) {
      EXPECT_GT(SinceMs(t0), 1000.0);
      EXPECT_LT(SinceMs(t0), 1100.0);
    }
    t0 = Start();
    EXPECT_FALSE(ChamberReadWords(0x0001, 2));
    EXPECT_LT(SinceMs(t0), 1100.0);
    ComWaitMs(2000);  // let a late answer come before the next case
  }
}

// The late acknowledgement of the write arrives after the write has given up and waits in the
// input queue as 11 bytes, one whole framed answer. The next read must drop it first, so
// ComRxBuf[3] is the 'R' of "01RSD" and not the 'W' of "01WSD".
TEST_F(InstrumentsTest, LateAcknowledgementIsNotTakenAsTheNextFramesAnswer) {
  ComPort port;
  Attach(ChamberPort, port, 3);
  lab.Chamber.SetMode(SimAnswerMode::Late);
  EXPECT_FALSE(ChamberWriteWords(0x0102, 2, 250, 500));
  ComWaitMs(1000);  // the caller's pause before it tries again: the late answer comes in
  ASSERT_TRUE(ComStatus(ChamberPort));
  EXPECT_EQ(ComStat.InQue, 11u);
  lab.Chamber.SetMode(SimAnswerMode::Normal);
  lab.Chamber.SetRegister(0x0001, 0x00FA);
  ASSERT_TRUE(ChamberReadWords(0x0001, 2));
  EXPECT_EQ(ComRxBuf[3], 'R');
  EXPECT_EQ(ChamberAnswerWord(1), 0x00FA);
}

TEST_F(InstrumentsTest, ChamberOperationsOnAClosedPortRunToTheirTimeOut) {
  // With Handle -1 nothing is sent or received, so both calls wait out their time limits and
  // together take more than 2000 ms.
  ChamberPort.Handle = -1;
  const int64_t t0 = Start();
  EXPECT_FALSE(ChamberStop());
  EXPECT_FALSE(ChamberReadWords(0x0010, 1));
  EXPECT_GT(SinceMs(t0), 2000.0);
}

// --- text instruments -----------------------------------------------------------------

TEST_F(InstrumentsTest, ReadLineTakesOneLineUpToItsCr) {
  // ComReadLine returns the number of characters before the first CR and leaves them in ComTxBuf,
  // where ComTxText reads them back. The length is capped at 512, and each line must come within
  // 100 ms.
  ComPort port;
  Attach(FlukePort, port, 1);
  struct Case {
    std::string Input;
    int Length;
    std::string Line;
  };
  const std::string longLine(600, 'x');
  const std::vector<Case> cases{
      {"STBY\rSC600\r\n", 4, "STBY"},
      {"\r", 0, ""},
      {"*OP\r", 3, "*OP"},
      {longLine + "\r", 512, std::string(512, 'x')},  // keeps its first 512 characters
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Input.substr(0, 8));
    ComDiscardInput(FlukePort);
    lab.Calibrator.Send(c.Input);
    // ComTxBuf is zeroed first so the bytes of an earlier, longer line cannot make ComTxText
    // match.
    ComTxBuf.fill(0);
    const int64_t t0 = Start();
    EXPECT_EQ(ComReadLine(FlukePort), c.Length);
    EXPECT_EQ(ComTxText(c.Length).toStdString(), c.Line);
    EXPECT_LT(SinceMs(t0), 100.0);
  }
  // No CR within 5 s.
  lab.Calibrator.Send("STBY");
  const int64_t t0 = Start();
  // Without a CR the read returns 0 only after its time limit, just over 5000 ms.
  EXPECT_EQ(ComReadLine(FlukePort), 0);
  EXPECT_GT(SinceMs(t0), 5000.0);
  EXPECT_LT(SinceMs(t0), 5100.0);
}

TEST_F(InstrumentsTest, WriteTextSendsItUnchangedThenWaits) {
  ComPort port;
  Attach(FlukePort, port, 1);
  int64_t t0 = Start();
  // ComWriteText waits after sending, so the two calls together take over 40 ms but under 50 ms.
  // The text goes out exactly as given; the CR comes only from the second call.
  ComWriteText(FlukePort, "OPER");
  ComWriteText(FlukePort, "\r");
  EXPECT_GT(SinceMs(t0), 40.0);
  EXPECT_LT(SinceMs(t0), 50.0);
  ComWaitMs(10);
  EXPECT_EQ(lab.Calibrator.Received(), "OPER\r");
  EXPECT_TRUE(lab.Calibrator.Operating);

  lab.Calibrator.ClearReceived();
  t0 = Start();
  // An empty text and a 256-character text both send nothing, yet the two calls still take their
  // wait.
  ComWriteText(FlukePort, "");
  ComWriteText(FlukePort, QString(256, 'V'));  // longer than a text may be: not cut, refused
  EXPECT_GT(SinceMs(t0), 40.0);
  ComWaitMs(10);
  EXPECT_EQ(lab.Calibrator.Received(), "");
}

// ComQuery drops waiting input, sends the text followed by CR LF, and returns the whole reply
// including its CR LF; the query takes just over 500 ms.
TEST_F(InstrumentsTest, QueryReturnsTheWholeReplyOrLeavesItUntouched) {
  ComPort port;
  Attach(PowerPort, port, 2);
  lab.PowerSupply.Send("stale\r\n");  // waiting input is not the reply
  QString reply = "before";
  int64_t t0 = Start();
  ASSERT_TRUE(ComQuery(PowerPort, "*IDN?", reply));
  EXPECT_EQ(reply, "HEWLETT-PACKARD,E3631A,0,2.1-5.0-1.0\r\n");
  EXPECT_GT(SinceMs(t0), 500.0);
  EXPECT_LT(SinceMs(t0), 520.0);

  reply = "before";
  // A command that gets no reply makes ComQuery return false and leaves reply as it was, though
  // the command still reached the instrument.
  EXPECT_FALSE(ComQuery(PowerPort, "VOLT 1.5", reply));  // a setting has no reply
  EXPECT_EQ(reply, "before");
  EXPECT_DOUBLE_EQ(lab.PowerSupply.Volt, 1.5);

  t0 = Start();
  // A 512-character text fails in under 10 ms without being sent, which is why Requests lists only
  // two lines.
  EXPECT_FALSE(ComQuery(PowerPort, QString(512, 'V'), reply));
  EXPECT_LT(SinceMs(t0), 10.0);
  ComWaitMs(10);
  EXPECT_EQ(lab.PowerSupply.Requests(), (std::vector<std::string>{"*IDN?\r\n", "VOLT 1.5\r\n"}));
}

// --- port selection -------------------------------------------------------------------

struct SelectCase {
  Instrument Which;
  QString Port;
  QString Success;
  // Of the three ports, only the power supply's must be set to two stop bits.
  bool TwoStopBits;
};

TEST_F(InstrumentsTest, SelectIdentifiesTheInstrumentAndKeepsItsPort) {
  // sims is indexed by the Instrument value, so its order must match the enum: Fluke, Power,
  // Chamber.
  const SimInstrument* sims[] = {&lab.Calibrator, &lab.PowerSupply, &lab.Chamber};
  for (const SelectCase& c : {SelectCase{Instrument::Fluke, "COM1", "Successful Select Fluke In COM1", false},
                              SelectCase{Instrument::Power, "COM2", "Successful Select Power Supply In COM2", true},
                              SelectCase{Instrument::Chamber, "COM3", "Successful Select Chamber In COM3", false}}) {
    SCOPED_TRACE(c.Port.toStdString());
    DevcRS232& record = InstrumentPort(c.Which);
    ASSERT_TRUE(SelectInstrument(c.Which, c.Port));
    EXPECT_EQ(status[1], c.Success);
    EXPECT_TRUE(record.Opened);
    EXPECT_EQ(record.PortName, c.Port);
    // The record's handle must map back to a live ComPort, and the far end of the line must show
    // 9600 baud, 8 data bits and no parity.
    EXPECT_NE(ComPort::FromHandle(record.Handle), nullptr);
    termios t{};
    ASSERT_EQ(::tcgetattr(sims[static_cast<int>(c.Which)]->SlaveFd(), &t), 0);
    EXPECT_EQ(::cfgetospeed(&t), B9600);
    EXPECT_EQ(t.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    EXPECT_EQ(t.c_cflag & PARENB, 0u);
    EXPECT_EQ((t.c_cflag & CSTOPB) != 0, c.TwoStopBits);
  }
  // Identification differs per instrument: "*OPT" with CR for FlukePort, remote mode with output
  // zeroed and off before "*IDN?" for the supply, and a one-word read of 0x0010 for the chamber.
  EXPECT_EQ(lab.Calibrator.Requests().front(), "*OPT\r");
  EXPECT_EQ(lab.PowerSupply.Requests(), (std::vector<std::string>{"SYST:REM\r\n", "VOLT 0.0\r\n", "CURR 0.0\r\n",
                                                                  "OUTP OFF\r\n", "*IDN?\r\n"}));
  EXPECT_EQ(lab.Chamber.Requests(), std::vector<std::string>{Frame("01RSD,01,0010")});

  // Once identified, a click only says so, whatever port the list shows now.
  const intptr_t handle = FlukePort.Handle;
  lab.Calibrator.ClearReceived();
  EXPECT_TRUE(SelectInstrument(Instrument::Fluke, "COM2"));
  EXPECT_EQ(status[1], "Fluke 已經設定");
  EXPECT_EQ(FlukePort.Handle, handle);
  EXPECT_EQ(FlukePort.PortName, "COM1");
  EXPECT_TRUE(lab.Calibrator.Received().empty());
  EXPECT_TRUE(ui.Messages.isEmpty());
}

TEST_F(InstrumentsTest, SelectRefusesAnInstrumentThatDoesNotAnswerAsExpected) {
  struct Case {
    Instrument Which;
    SimInstrument* Sim;
    SimAnswerMode Mode;
    QString Port, Failure, Dialog;
    double MinMs, MaxMs;
  };
  // One dialog text per instrument, shared by all cases of that instrument.
  const QString fluke = "此通道連接的不是Fluke5500A!!", power = "此通道連接的不是Power Supply!!",
                chamber = "此通道連接的不是溫控廂!!";
  // Each case bounds the failure in virtual time. A silent FlukePort waits 5540 to 5600 ms while a
  // garbled answer is refused in 540 to 600 ms. The supply takes 2000 to 2050 ms in every mode,
  // and the chamber refuses garbled or wrong answers within 50 ms.
  const std::vector<Case> cases{
      {Instrument::Fluke, &lab.Calibrator, SimAnswerMode::Silent, "COM1", "Fail Select Fluke COM1", fluke, 5540, 5600},
      {Instrument::Fluke, &lab.Calibrator, SimAnswerMode::Garbled, "COM1", "Fail Select Fluke COM1", fluke, 540, 600},
      {Instrument::Fluke, &lab.Calibrator, SimAnswerMode::WrongInstrument, "COM1", "Fail Select Fluke COM1", fluke, 0, 600},
      {Instrument::Power, &lab.PowerSupply, SimAnswerMode::Silent, "COM2", "Fail Select Power Supply COM2", power, 2000, 2050},
      {Instrument::Power, &lab.PowerSupply, SimAnswerMode::Garbled, "COM2", "Fail Select Power Supply COM2", power, 2000, 2050},
      {Instrument::Power, &lab.PowerSupply, SimAnswerMode::WrongInstrument, "COM2", "Fail Select Power Supply COM2", power, 2000, 2050},
      {Instrument::Chamber, &lab.Chamber, SimAnswerMode::Late, "COM3", "Fail Select Chamber COM3", chamber, 1000, 1050},
      {Instrument::Chamber, &lab.Chamber, SimAnswerMode::Garbled, "COM3", "Fail Select Chamber COM3", chamber, 0, 50},
      {Instrument::Chamber, &lab.Chamber, SimAnswerMode::WrongInstrument, "COM3", "Fail Select Chamber COM3", chamber, 0, 50},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE((c.Failure + " " + QString::number(static_cast<int>(c.Mode))).toStdString());
    c.Sim->SetMode(c.Mode);
    ui.Messages.clear();
    const int64_t t0 = Start();
    // Reset here so only turns taken during this selection count.
    idleTurns = 0;
    const int busyBefore = ui.BusyShown;
    EXPECT_FALSE(SelectInstrument(c.Which, c.Port));
    EXPECT_GE(SinceMs(t0), c.MinMs);
    EXPECT_LE(SinceMs(t0), c.MaxMs);
    // The busy cursor for the whole wait, gone before the message asks for a click.
    EXPECT_EQ(ui.BusyShown, busyBefore + 1);
    EXPECT_EQ(idleTurns, 0);
    EXPECT_EQ(ui.BusyDepth, 0);
    EXPECT_EQ(status[1], c.Failure);
    ASSERT_EQ(ui.Messages.size(), 1);
    EXPECT_EQ(ui.Messages[0].Text, c.Dialog);
    EXPECT_EQ(ui.Messages[0].Kind, BlockingUi::Icon::Plain);
    EXPECT_FALSE(ui.Messages[0].UnderBusyCursor);
    const DevcRS232& record = InstrumentPort(c.Which);
    EXPECT_FALSE(record.Opened);
    EXPECT_EQ(record.Handle, -1);  // closed, and no stale descriptor number kept
    ComPort again;                 // the port was let go
    EXPECT_TRUE(again.Open(c.Port));
    c.Sim->SetMode(SimAnswerMode::Normal);
    ComWaitMs(1000);  // a late answer comes before the next case
  }
  // A supply of another maker was still put into remote mode with its output off at 0 V, 0 A.
  EXPECT_TRUE(lab.PowerSupply.Remote);
  EXPECT_FALSE(lab.PowerSupply.OutputOn);
  EXPECT_DOUBLE_EQ(lab.PowerSupply.Volt, 0.0);
  EXPECT_DOUBLE_EQ(lab.PowerSupply.Curr, 0.0);
  // The next click tries again.
  EXPECT_TRUE(SelectInstrument(Instrument::Fluke, "COM1"));
}

// The copy is taken before the port is touched: the line discipline the port had before the
// selection made it raw comes back too.
TEST_F(InstrumentsTest, FailedChamberSelectionGivesThePortItsSettingsBack) {
  // Before selection, the far end is given 19200 baud, two stop bits, canonical mode with echo and
  // CR-to-NL mapping. After a silent chamber fails selection, each of these must be back.
  termios t{};
  ASSERT_EQ(::tcgetattr(lab.Chamber.SlaveFd(), &t), 0);
  ::cfsetispeed(&t, B19200);
  ::cfsetospeed(&t, B19200);
  t.c_cflag |= CSTOPB;
  t.c_lflag |= ICANON | ECHO;
  t.c_iflag |= ICRNL;
  ASSERT_EQ(::tcsetattr(lab.Chamber.SlaveFd(), TCSANOW, &t), 0);
  lab.Chamber.SetMode(SimAnswerMode::Silent);
  EXPECT_FALSE(SelectInstrument(Instrument::Chamber, "COM3"));
  ASSERT_EQ(::tcgetattr(lab.Chamber.SlaveFd(), &t), 0);
  EXPECT_EQ(::cfgetospeed(&t), B19200);
  EXPECT_NE(t.c_cflag & CSTOPB, 0u);
  EXPECT_EQ(t.c_lflag & (ICANON | ECHO), static_cast<tcflag_t>(ICANON | ECHO));
  EXPECT_NE(t.c_iflag & ICRNL, 0u);
}

// The adapter is pulled mid-exchange: the wait ends at once, the port is closed and let go,
// and the next selection opens the port afresh.
TEST_F(InstrumentsTest, APortThatVanishesMidExchangeEndsTheWaitAndIsLetGo) {
  // Vanishing mode removes the port mid-exchange. Each selection must fail within 50 ms, well
  // before its usual timeout, and leave the record closed with handle -1.
  struct Case {
    Instrument Which;
    SimInstrument* Sim;
    QString Port, Failure;
    double MaxMs;
  };
  const std::vector<Case> cases{
      {Instrument::Fluke, &lab.Calibrator, "COM1", "Fail Select Fluke COM1", 50},
      {Instrument::Power, &lab.PowerSupply, "COM2", "Fail Select Power Supply COM2", 50},
      {Instrument::Chamber, &lab.Chamber, "COM3", "Fail Select Chamber COM3", 50},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Failure.toStdString());
    c.Sim->SetMode(SimAnswerMode::Vanishing);
    const int64_t t0 = Start();
    EXPECT_FALSE(SelectInstrument(c.Which, c.Port));
    EXPECT_LT(SinceMs(t0), c.MaxMs);
    EXPECT_EQ(status[1], c.Failure);
    EXPECT_FALSE(InstrumentPort(c.Which).Opened);
    EXPECT_EQ(InstrumentPort(c.Which).Handle, -1);
  }

  // An identified chamber whose adapter goes during a sweep's read: the read ends at once and
  // the port is let go, so the next click selects afresh instead of saying it is set.
  const auto plugSpare = [this] {
    // A new chamber simulator replaces any earlier spare, and COM3 in the map is pointed at its
    // port; an ASSERT failing here only leaves the lambda.
    spare = std::make_unique<SimInstrument>(SimInstrumentKind::Chamber);
    QFile cfg(dir.filePath("ComPorts.cfg"));
    ASSERT_TRUE(cfg.open(QIODevice::WriteOnly | QIODevice::Truncate));
    cfg.write(("COM3 " + spare->PortPath() + "\n").toUtf8());
  };
  plugSpare();
  ASSERT_TRUE(SelectInstrument(Instrument::Chamber, "COM3"));
  // Kept to show afterwards that ComPort::FromHandle no longer finds the port.
  const intptr_t held = ChamberPort.Handle;
  spare->Unplug();
  const int64_t t0 = Start();
  EXPECT_FALSE(ChamberReadWords(ChamberRegTemp, 2));
  EXPECT_LT(SinceMs(t0), 50.0);
  EXPECT_FALSE(ChamberPort.Opened);
  EXPECT_EQ(ChamberPort.Handle, -1);
  EXPECT_EQ(ComPort::FromHandle(held), nullptr);

  // Plugged in again; then pulled while nothing is exchanged: the next click still finds out.
  for (int round = 0; round < 2; ++round) {
    // After each unplug, with no exchange in between, the next selection must report success
    // again, not just say the chamber is set. So the lost port is noticed when selection runs.
    SCOPED_TRACE(round);
    plugSpare();
    EXPECT_TRUE(SelectInstrument(Instrument::Chamber, "COM3"));
    EXPECT_EQ(status[1], "Successful Select Chamber In COM3");
    spare->Unplug();
  }
}

TEST_F(InstrumentsTest, SelectWithoutAFreePortShowsNotFound) {
  // Held open for the whole test so that COM2 is busy for the power supply case.
  ComPort busy;  // e.g. the board's own port
  ASSERT_TRUE(busy.Open("COM2"));
  struct Case {
    Instrument Which;
    QString Port, Text;
  };
  for (const Case& c : {Case{Instrument::Fluke, "", "Fluke Uart  not  found"},
                        Case{Instrument::Power, "COM2", "Power Supply Uart  not  found"},
                        Case{Instrument::Chamber, "COM99", "Chamber Uart  not  found"}}) {
    SCOPED_TRACE(c.Text.toStdString());
    const int64_t t0 = Start();
    // An empty name, a busy port and the unmapped COM99 each fail in under 1 ms with a "not found"
    // status and no dialog.
    EXPECT_FALSE(SelectInstrument(c.Which, c.Port));
    EXPECT_EQ(status[1], c.Text);
    EXPECT_FALSE(InstrumentPort(c.Which).Opened);
    EXPECT_EQ(InstrumentPort(c.Which).Handle, -1);
    EXPECT_LT(SinceMs(t0), 1.0);
  }
  EXPECT_TRUE(ui.Messages.isEmpty());
}

TEST_F(InstrumentsTest, OptionWindowButtonsSelectThePortOfTheirList) {
  // OptionControls reaches the TOption window's lists and buttons. Indexes 0, 1 and 2 pick COM1,
  // COM2 and COM3, as the statuses show, and each click selects the port its own list shows.
  TOption option(dir.path() + "/");
  const OptionControls controls(&option);
  controls.FlukeCOM->setCurrentIndex(0);
  controls.PowerCOM->setCurrentIndex(1);
  controls.ChamberCOM->setCurrentIndex(2);
  controls.FlukeSelect->click();
  EXPECT_EQ(status[1], "Successful Select Fluke In COM1");
  controls.PowerSelect->click();
  EXPECT_EQ(status[1], "Successful Select Power Supply In COM2");
  controls.ChamberSelect->click();
  EXPECT_EQ(status[1], "Successful Select Chamber In COM3");
  EXPECT_TRUE(FlukePort.Opened && PowerPort.Opened && ChamberPort.Opened);
}

}  // namespace
