/*
 * Simulates three serial instruments, each on its own pseudo-terminal. The program uses the slave
 * side through the path WriteComMap publishes under a COM name, while Pump reads what the program
 * wrote from the master side, cuts it into requests at the instrument's line end, computes answers
 * and writes each one back once its due time has come. A per-instrument answer mode can silence,
 * garble, delay or drop answers, or make the device answer like another one. The calibrator echoes
 * lines, the power supply keeps a small SCPI state, and the chamber keeps a map of 16-bit
 * registers read and written through hex frames. PumpedClock can run such a pump on each spin of
 * its clock.
 */
#include "sim/SimInstruments.h"

#include <fcntl.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <QFile>
#include <QTextStream>
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr char Stx = 0x02;

std::string Upper(std::string S) {
  std::transform(S.begin(), S.end(), S.begin(), [](unsigned char C) { return static_cast<char>(std::toupper(C)); });
  return S;
}

std::string Trimmed(const std::string& S) {
  const auto first = S.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return {};
  const auto last = S.find_last_not_of(" \t\r\n");
  return S.substr(first, last - first + 1);
}

// Every fourth byte becomes '?'; line ends stay, so the answer still ends where it did.
std::string Garble(std::string S) {
  for (size_t i = 3; i < S.size(); i += 4)
    if (S[i] != '\r' && S[i] != '\n') S[i] = '?';
  return S;
}

bool ParseHex4(const std::string& S, size_t At, uint16_t& Out) {
  // Exactly four characters from At, either case: "00fF" gives 0x00FF; any non-hex character
  // fails.
  if (At + 4 > S.size()) return false;
  unsigned v = 0;
  for (size_t i = At; i < At + 4; ++i) {
    const char c = S[i];
    if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
    v = v * 16 + static_cast<unsigned>(std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : std::toupper(c) - 'A' + 10);
  }
  Out = static_cast<uint16_t>(v);
  return true;
}

std::string Hex4(uint16_t V) {
  char text[5];
  // Always four upper-case digits: 0x1A gives "001A"; the fifth byte holds the terminating NUL.
  std::snprintf(text, sizeof text, "%04X", V);
  return text;
}

int Waiting(int Fd) {
  int n = 0;
  // -1 when the query fails; Write waits on this count.
  return ::ioctl(Fd, FIONREAD, &n) == 0 ? n : -1;
}

constexpr const char* PowerSupplyIdent = "HEWLETT-PACKARD,E3631A,0,2.1-5.0-1.0";
constexpr const char* OtherSupplyIdent = "ACME POWER,PS30-3,0,1.00";

}  // namespace

SimInstrument::SimInstrument(SimInstrumentKind Kind) : kind_(Kind) {
  switch (Kind) {
    case SimInstrumentKind::Calibrator: lateMs_ = 6000; break;   // past 0.5 s + the 5 s line
    case SimInstrumentKind::PowerSupply: lateMs_ = 700; break;   // past the 500 ms query
    case SimInstrumentKind::Chamber: lateMs_ = 1500; break;      // past the 1 s frame
  }
  registers_[0x0001] = 250;  // 25.0 °C
  registers_[0x0010] = 0x0001;
  char name[128] = {};
  // On failure both descriptors are -1 and the path stays empty; Pump and Write then do nothing.
  if (::openpty(&master_, &slave_, name, nullptr, nullptr) != 0) {
    master_ = slave_ = -1;
    return;
  }
  path_ = QString::fromLocal8Bit(name);
  ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
  ::fcntl(master_, F_SETFD, FD_CLOEXEC);
  ::fcntl(slave_, F_SETFD, FD_CLOEXEC);
  // Raw until the program sets the port up: no echo, no line editing, CR stays CR.
  termios t{};
  if (::tcgetattr(slave_, &t) == 0) {
    ::cfmakeraw(&t);
    ::tcsetattr(slave_, TCSANOW, &t);
  }
}

SimInstrument::~SimInstrument() {
  if (slave_ >= 0) ::close(slave_);
  if (master_ >= 0) ::close(master_);
}

void SimInstrument::ClearReceived() {
  received_.clear();
  requests_.clear();
}

uint16_t SimInstrument::Register(uint16_t Addr) const {
  const auto it = registers_.find(Addr);
  return it == registers_.end() ? 0 : it->second;
}

void SimInstrument::SetRegister(uint16_t Addr, uint16_t Value) { registers_[Addr] = Value; }

void SimInstrument::Send(const std::string& Bytes) { Write(Bytes); }

void SimInstrument::Unplug() {
  // Waiting answers are dropped, and Pump and Write do nothing from now on.
  if (master_ >= 0) ::close(master_);
  master_ = -1;
  pending_.clear();
}

void SimInstrument::Write(const std::string& Bytes) {
  if (master_ < 0 || Bytes.empty()) return;
  // The count before writing lets the wait below look only for these bytes. A full terminal is
  // retried up to 1000 times, 100 µs apart.
  const int before = Waiting(slave_);
  size_t done = 0;
  for (int tries = 0; done < Bytes.size() && tries < 1000; ++tries) {
    const ssize_t n = ::write(master_, Bytes.data() + done, Bytes.size() - done);
    if (n > 0) done += static_cast<size_t>(n);
    else ::usleep(100);
  }
  // Bytes cross the pseudo-terminal through the kernel's work queue: hand over only once
  // the port shows them, so the program's next status query sees the whole answer.
  const int want = (before < 0 ? 0 : before) + static_cast<int>(done);
  // The wait is capped at 4000 × 50 µs; if the program reads some bytes meanwhile, the count can
  // stay below want and the wait ends at the cap.
  for (int tries = 0; tries < 4000 && Waiting(slave_) >= 0 && Waiting(slave_) < want; ++tries) ::usleep(50);
}

void SimInstrument::Pump() {
  if (master_ < 0) return;
  char buf[512];
  for (;;) {
    const ssize_t n = ::read(master_, buf, sizeof buf);
    // A drained non-blocking read returns -1, which ends the loop.
    if (n <= 0) break;
    received_.append(buf, static_cast<size_t>(n));
    // received_ keeps everything until ClearReceived; inbox_ only what is not yet cut into
    // requests.
    inbox_.append(buf, static_cast<size_t>(n));
  }
  // The calibrator's lines end in CR; the power supply's and the chamber's frames in LF.
  const char end = kind_ == SimInstrumentKind::Calibrator ? '\r' : '\n';
  for (size_t cut; (cut = inbox_.find(end)) != std::string::npos;) {
    // The request keeps its line end, which the handlers trim or, for the chamber, count in the
    // frame length.
    std::string request = inbox_.substr(0, cut + 1);
    inbox_.erase(0, cut + 1);
    requests_.push_back(request);
    // The instrument leaves at its first complete request; requests still in the inbox are never
    // handled.
    if (mode_ == SimAnswerMode::Vanishing) {
      Unplug();
      return;
    }
    std::string answer = Answer(request);
    if (answer.empty()) continue;
    const int64_t now = TheClock().NowUs();
    // Late answers fall due lateMs_ later; others are due now and go out in the loop below during
    // this same Pump.
    pending_.push_back({mode_ == SimAnswerMode::Late ? now + int64_t{lateMs_} * 1000 : now, std::move(answer)});
  }
  const int64_t now = TheClock().NowUs();
  for (auto it = pending_.begin(); it != pending_.end();) {
    if (it->DueUs <= now) {
      Write(it->Bytes);
      it = pending_.erase(it);
    } else {
      ++it;
    }
  }
}

std::string SimInstrument::Answer(const std::string& Request) {
  // A silent instrument still records every request.
  if (mode_ == SimAnswerMode::Silent) return {};
  std::string answer;
  switch (kind_) {
    case SimInstrumentKind::Calibrator: answer = CalibratorAnswer(Request); break;
    case SimInstrumentKind::PowerSupply: answer = PowerSupplyAnswer(Request); break;
    case SimInstrumentKind::Chamber: answer = ChamberAnswer(Request); break;
  }
  // Garbling is applied after the answer is built, so it hits all three kinds.
  return mode_ == SimAnswerMode::Garbled ? Garble(answer) : answer;
}

// The calibrator echoes each line; "*OPT" is followed by the option list.
std::string SimInstrument::CalibratorAnswer(const std::string& Line) {
  const std::string line = Trimmed(Line);
  if (line.empty()) return {};
  // In this mode every non-empty line gets an error line instead of its echo.
  if (mode_ == SimAnswerMode::WrongInstrument) return "-113,\"Undefined header\"\r\n";
  const std::string cmd = Upper(line);
  // The echo keeps the program's case while commands are compared upper-cased: " oper\r" answers
  // "oper\r\n" and sets Operating.
  std::string answer = line + "\r\n";
  if (cmd == "*OPT") answer += "SC600\r\n";
  if (cmd == "STBY") Operating = false;
  if (cmd == "OPER") Operating = true;
  return answer;
}

// SCPI: commands change the state silently, queries answer one line.
std::string SimInstrument::PowerSupplyAnswer(const std::string& Line) {
  const std::string cmd = Upper(Trimmed(Line));
  if (cmd == "SYST:REM") Remote = true;
  else if (cmd.rfind("VOLT ", 0) == 0) Volt = std::atof(cmd.c_str() + 5);
  else if (cmd.rfind("CURR ", 0) == 0) Curr = std::atof(cmd.c_str() + 5);
  else if (cmd == "OUTP ON") OutputOn = true;
  else if (cmd == "OUTP OFF") OutputOn = false;
  else if (cmd == "*IDN?")
    return std::string(mode_ == SimAnswerMode::WrongInstrument ? OtherSupplyIdent : PowerSupplyIdent) + "\r\n";
  return {};
}

// STX "01" WSD|RSD "," count "," address {"," word} CR LF; the answer STX "01" cmd "," then
// "OK" (with the words read) or "NG01".
std::string SimInstrument::ChamberAnswer(const std::string& Frame) {
  if (mode_ == SimAnswerMode::WrongInstrument) return Frame;  // a device that echoes
  // The command is taken before any check, so a refusal names what the frame claimed; a frame too
  // short for that is refused as RSD.
  const std::string cmd = Frame.size() >= 6 ? Frame.substr(3, 3) : std::string("RSD");
  const std::string refused = std::string(1, Stx) + "01" + cmd + ",NG01\r\n";
  uint16_t addr = 0;
  // The shortest frame is STX, "01", three command letters, a comma, two count digits, a comma,
  // four hex address digits and CR LF: 16 bytes.
  if (Frame.size() < 16 || Frame[0] != Stx || Frame.compare(1, 2, "01") != 0 || Frame[6] != ',' ||
      !std::isdigit(static_cast<unsigned char>(Frame[7])) || !std::isdigit(static_cast<unsigned char>(Frame[8])) ||
      Frame[9] != ',' || !ParseHex4(Frame, 10, addr))
    return refused;
  const int count = (Frame[7] - '0') * 10 + (Frame[8] - '0');
  if (count < 1) return refused;
  const std::string head = std::string(1, Stx) + "01" + cmd + ",OK";
  if (cmd == "WSD") {
    // Each word adds ",XXXX", so a two-word write is 16 + 10 = 26 bytes.
    if (mode_ == SimAnswerMode::RefusesWrites || Frame.size() != static_cast<size_t>(16 + 5 * count)) return refused;
    std::vector<uint16_t> words;
    for (int k = 0; k < count; ++k) {
      uint16_t w = 0;
      if (Frame[static_cast<size_t>(14 + 5 * k)] != ',' || !ParseHex4(Frame, static_cast<size_t>(15 + 5 * k), w))
        return refused;
      words.push_back(w);
    }
    // Registers change only after every word parsed, so one bad word leaves all of them as they
    // were; addresses wrap at 16 bits.
    for (int k = 0; k < count; ++k) SetRegister(static_cast<uint16_t>(addr + k), words[static_cast<size_t>(k)]);
    return head + "\r\n";
  }
  // A read frame carries no words, so any length but 16 is refused.
  if (cmd == "RSD" && Frame.size() == 16) {
    if (mode_ == SimAnswerMode::Terse) return head + "\r\n";
    std::string answer = head;
    for (int k = 0; k < count; ++k) {
      const auto reg = static_cast<uint16_t>(addr + k);
      // While Running() holds and the mode is not Holding, register 0x0001 reads the value of
      // 0x0102 instead of its own.
      const bool Tracks = reg == 0x0001 && Running() && mode_ != SimAnswerMode::Holding;
      answer += "," + Hex4(Tracks ? Register(0x0102) : Register(reg));
    }
    // count is at least 1, so the last four characters are always a word.
    if (mode_ == SimAnswerMode::GarbledWord) answer.replace(answer.size() - 4, 4, "????");
    return answer + "\r\n";
  }
  return refused;
}

void SimInstruments::Pump() {
  Calibrator.Pump();
  PowerSupply.Pump();
  Chamber.Pump();
}

bool SimInstruments::WriteComMap(const QString& File, int CalibratorCom, int PowerSupplyCom, int ChamberCom) const {
  QFile f(File);
  // Each instrument gets one line "COM<n> <path>".
  if (!IsValid() || !f.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text)) return false;
  QTextStream out(&f);
  out << "# simulated instruments\n";
  out << "COM" << CalibratorCom << ' ' << Calibrator.PortPath() << '\n';
  out << "COM" << PowerSupplyCom << ' ' << PowerSupply.PortPath() << '\n';
  out << "COM" << ChamberCom << ' ' << Chamber.PortPath() << '\n';
  out.flush();
  // Write errors surface only after the flush, hence the check here.
  return f.error() == QFileDevice::NoError;
}

void PumpedClock::Spin() {
  inner_.Spin();
  // The flag keeps a pump that itself spins the clock from re-entering; the nested Spin only runs
  // the inner clock.
  if (!pump_ || pumping_) return;
  pumping_ = true;
  pump_();
  pumping_ = false;
}
