/*
 * Tests the simulated calibrator, power supply and chamber as seen through ComPort. Each test
 * writes a port map into a temporary folder and points ComPort at it, naming COM4, COM5 and COM6
 * (checked for each instrument in the first test), and clears the map on teardown. A request is
 * written on the port, the instrument is pumped until it has recorded that request, and then
 * whatever waits on the port is read without blocking. A virtual clock is installed for the whole
 * fixture, so late answers appear only when the test advances it.
 */
#include <unistd.h>

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <string>
#include <vector>

#include "platform/Clock.h"
#include "platform/ComPort.h"
#include "sim/SimInstruments.h"

namespace {

// Chamber frames are STX, the text, then CR LF.
std::string Frame(const std::string& Text) { return "\x02" + Text + "\r\n"; }

class SimInstrumentsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(lab.IsValid());
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(lab.WriteComMap(dir.filePath("ComPorts.cfg"), 4, 5, 6));
    ComPort::SetMapFile(dir.filePath("ComPorts.cfg"));
  }
  void TearDown() override { ComPort::SetMapFile(QString()); }

  // Sends Request on the instrument's port and pumps until the instrument has taken it.
  static void Ask(ComPort& Port, SimInstrument& Sim, const std::string& Request) {
    const size_t before = Sim.Requests().size();
    ASSERT_EQ(Port.Write(Request.data(), static_cast<int>(Request.size())), static_cast<int>(Request.size()));
    for (int tries = 0; tries < 1000 && Sim.Requests().size() == before; ++tries) {
      ::usleep(200);
      Sim.Pump();
    }
    ASSERT_EQ(Sim.Requests().size(), before + 1);
  }
  // What waits on the port now (the instrument hands an answer over whole).
  static std::string Waiting(ComPort& Port) {
    char buf[600];
    const int n = Port.Read(buf, sizeof buf, 0);
    return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
  }

  // Members are built in declaration order, so the clock exists before ScopedClock installs it and
  // before the instruments are made.
  VirtualClock clock;
  ScopedClock useClock{clock};
  SimInstruments lab;
  QTemporaryDir dir;
};

TEST_F(SimInstrumentsTest, ComMapPutsEachInstrumentOnItsPort) {
  EXPECT_EQ(ComPort::DevicePath("COM4"), lab.Calibrator.PortPath());
  EXPECT_EQ(ComPort::DevicePath("COM5"), lab.PowerSupply.PortPath());
  EXPECT_EQ(ComPort::DevicePath("COM6"), lab.Chamber.PortPath());
  ComPort port;
  EXPECT_TRUE(port.Open("COM6"));
}

TEST_F(SimInstrumentsTest, EachInstrumentAnswersAsItsModeSays) {
  struct Case {
    SimInstrument* Sim;
    const char* Com;
    SimAnswerMode Mode;
    std::string Request, Answer;
  };
  // Chamber register 0x0001 holds 0x00FA, which the read frames below must return.
  lab.Chamber.SetRegister(0x0001, 0x00FA);
  const std::string read = Frame("01RSD,01,0001");
  const std::string ident = "HEWLETT-PACKARD,E3631A,0,2.1-5.0-1.0\r\n";
  // The refused write of FED4 to 0x0102 is not stored; the later accepted write stores FE70,
  // checked after the loop. The power supply's VOLT command has no answer but sets Volt.
  const std::vector<Case> cases{
      {&lab.Chamber, "COM6", SimAnswerMode::Normal, read, Frame("01RSD,OK,00FA")},
      {&lab.Chamber, "COM6", SimAnswerMode::Garbled, read, "\x02" "01?SD,?K,0?FA\r\n"},
      {&lab.Chamber, "COM6", SimAnswerMode::GarbledWord, Frame("01RSD,02,0001"), Frame("01RSD,OK,00FA,????")},
      {&lab.Chamber, "COM6", SimAnswerMode::RefusesWrites, Frame("01WSD,01,0102,FED4"), Frame("01WSD,NG01")},
      {&lab.Chamber, "COM6", SimAnswerMode::RefusesWrites, read, Frame("01RSD,OK,00FA")},
      {&lab.Chamber, "COM6", SimAnswerMode::WrongInstrument, read, read},
      {&lab.Chamber, "COM6", SimAnswerMode::Silent, read, ""},
      {&lab.Chamber, "COM6", SimAnswerMode::Normal, Frame("01RSD,0X,0001"), Frame("01RSD,NG01")},
      {&lab.Chamber, "COM6", SimAnswerMode::Normal, Frame("01WSD,01,0102,FE70"), Frame("01WSD,OK")},
      {&lab.Calibrator, "COM4", SimAnswerMode::Normal, "*OPT\r", "*OPT\r\nSC600\r\n"},
      {&lab.Calibrator, "COM4", SimAnswerMode::Garbled, "STBY\r", "STB?\r\n"},
      {&lab.Calibrator, "COM4", SimAnswerMode::WrongInstrument, "*OPT\r", "-113,\"Undefined header\"\r\n"},
      {&lab.PowerSupply, "COM5", SimAnswerMode::Normal, "*IDN?\r\n", ident},
      {&lab.PowerSupply, "COM5", SimAnswerMode::WrongInstrument, "*IDN?\r\n", "ACME POWER,PS30-3,0,1.00\r\n"},
      {&lab.PowerSupply, "COM5", SimAnswerMode::Normal, "VOLT 2.5\r\n", ""},
  };
  // The mode stays on the instrument from one case to the next, so each case sets its own before
  // asking.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Request);
    ComPort port;
    ASSERT_TRUE(port.Open(c.Com));
    c.Sim->SetMode(c.Mode);
    Ask(port, *c.Sim, c.Request);
    EXPECT_EQ(Waiting(port), c.Answer);
  }
  EXPECT_EQ(lab.Chamber.Register(0x0102), 0xFE70);
  EXPECT_DOUBLE_EQ(lab.PowerSupply.Volt, 2.5);
}

TEST_F(SimInstrumentsTest, LateAnswerWaitsForItsTime) {
  ComPort port;
  ASSERT_TRUE(port.Open("COM6"));
  lab.Chamber.SetMode(SimAnswerMode::Late);
  lab.Chamber.SetLateMs(1500);
  Ask(port, lab.Chamber, Frame("01WSD,01,0101,0004"));
  // At 1,499,000 µs the 1500 ms delay has not passed, so nothing waits; 1000 µs more reaches it
  // exactly.
  clock.Advance(1'499'000);
  lab.Chamber.Pump();
  EXPECT_EQ(Waiting(port), "");
  clock.Advance(1000);
  lab.Chamber.Pump();
  EXPECT_EQ(Waiting(port), Frame("01WSD,OK"));
  EXPECT_EQ(lab.Chamber.Register(0x0101), 4);
}

// WaitMs(5) must move the clock past 5000 µs and call the pump function six times.
TEST_F(SimInstrumentsTest, PumpedClockPumpsOnEveryTurn) {
  int pumps = 0;
  PumpedClock pumped(clock, [&pumps] { ++pumps; });
  const int64_t t0 = pumped.NowUs();
  pumped.WaitMs(5);
  EXPECT_GT(pumped.NowUs() - t0, 5000);
  EXPECT_EQ(pumps, 6);
}

}  // namespace
