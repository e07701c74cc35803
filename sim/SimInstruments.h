#pragma once
// Simulated lab instruments on pseudo-terminals: the program opens the slave side as a COM
// port, the instrument reads and answers on the master side. No threads: an instrument
// answers when pumped, and PumpedClock pumps on every turn of the program's busy waits.
//
//   SimInstruments lab;                          // calibrator, power supply, chamber
//   lab.WriteComMap(dir + "/ComPorts.cfg");      // COM1, COM2, COM3
//   PumpedClock clock(virtualClock, [&] { lab.Pump(); });
//   ScopedClock use(clock);
//   lab.Chamber.SetMode(SimAnswerMode::Late);    // fault injection

#include <QString>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/Clock.h"

enum class SimInstrumentKind { Calibrator, PowerSupply, Chamber };

enum class SimAnswerMode {
  Normal,
  Silent,           // hears everything, answers nothing, changes nothing
  WrongInstrument,  // another device answers: the calibrator a SCPI error, the power supply
                    // another maker's identification, the chamber an echo of the frame
  Late,             // the normal answer, LateMs after the request came
  Garbled,          // the normal answer with every fourth byte turned into '?'
  Terse,            // the chamber acknowledges a read without its words: STX "01RSD,OK" CR LF
  GarbledWord,      // the chamber's read answer whole and acknowledged, its last word "????"
  Vanishing,        // the adapter is pulled as a request comes in: the line hangs up
  Holding,          // the chamber's reading stays at register 0x0001 as set, also while it
                    // runs (it does not reach its set point)
  RefusesWrites,    // the chamber answers reads as usual but refuses every write ("NG01")
};

class SimInstrument {
 public:
  explicit SimInstrument(SimInstrumentKind Kind);
  ~SimInstrument();
  SimInstrument(const SimInstrument&) = delete;
  SimInstrument& operator=(const SimInstrument&) = delete;

  bool IsValid() const { return master_ >= 0; }
  SimInstrumentKind Kind() const { return kind_; }
  // The slave side: the device a COM port maps to.
  const QString& PortPath() const { return path_; }
  // The instrument's own descriptor of the slave side (reads the settings the port has).
  int SlaveFd() const { return slave_; }

  void SetMode(SimAnswerMode Mode) { mode_ = Mode; }
  SimAnswerMode Mode() const { return mode_; }
  // Delay of a late answer (default: just past the program's time-out for the instrument).
  void SetLateMs(int Ms) { lateMs_ = Ms; }

  // Bytes on the line as if the instrument had sent them unasked.
  void Send(const std::string& Bytes);
  // The adapter leaves: the master side closes and the port's line hangs up for good.
  void Unplug();
  // Takes what the program sent, answers the requests, sends the answers that are due.
  void Pump();

  // Every byte received, in order, and the requests one by one (line end included).
  const std::string& Received() const { return received_; }
  const std::vector<std::string>& Requests() const { return requests_; }
  void ClearReceived();

  // Calibrator: "OPER" operating, "STBY" standby.
  bool Operating = false;
  // Power supply state.
  bool Remote = false;
  bool OutputOn = true;
  double Volt = 5.0;
  double Curr = 1.0;
  // Chamber registers; reading 0x0001 while running gives the set point 0x0102 (but in
  // Holding mode).
  uint16_t Register(uint16_t Addr) const;
  void SetRegister(uint16_t Addr, uint16_t Value);
  bool Running() const { return Register(0x0101) == 1; }

 private:
  std::string Answer(const std::string& Request);
  std::string CalibratorAnswer(const std::string& Line);
  std::string PowerSupplyAnswer(const std::string& Line);
  std::string ChamberAnswer(const std::string& Frame);
  void Write(const std::string& Bytes);

  struct Pending {
    int64_t DueUs;
    std::string Bytes;
  };

  SimInstrumentKind kind_;
  int master_ = -1;
  int slave_ = -1;
  QString path_;
  SimAnswerMode mode_ = SimAnswerMode::Normal;
  int lateMs_;
  std::string inbox_;
  std::string received_;
  std::vector<std::string> requests_;
  std::vector<Pending> pending_;
  std::map<uint16_t, uint16_t> registers_;
};

// The three instruments of the sweep.
class SimInstruments {
 public:
  SimInstrument Calibrator{SimInstrumentKind::Calibrator};
  SimInstrument PowerSupply{SimInstrumentKind::PowerSupply};
  SimInstrument Chamber{SimInstrumentKind::Chamber};

  bool IsValid() const { return Calibrator.IsValid() && PowerSupply.IsValid() && Chamber.IsValid(); }
  void Pump();
  // Writes a COM map ("COMn <device>" lines) that puts the instruments on these ports.
  bool WriteComMap(const QString& File, int CalibratorCom = 1, int PowerSupplyCom = 2,
                   int ChamberCom = 3) const;
};

// A clock that pumps the simulated instruments on every turn of a busy wait; time comes
// from the clock it wraps.
class PumpedClock final : public Clock {
 public:
  PumpedClock(Clock& Inner, std::function<void()> Pump) : inner_(Inner), pump_(std::move(Pump)) {}
  int64_t NowUs() override { return inner_.NowUs(); }
  void Spin() override;

 private:
  Clock& inner_;
  std::function<void()> pump_;
  bool pumping_ = false;
};
