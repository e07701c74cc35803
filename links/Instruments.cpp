#include "links/Instruments.h"

#include <time.h>

#include <QByteArray>
#include <algorithm>
#include <cstring>

#include "platform/Clock.h"
#include "platform/ComPort.h"
#include "platform/Logging.h"

DevcRS232 FlukePort;
DevcRS232 PowerPort;
DevcRS232 ChamberPort;
TComBuf ComTxBuf{};
TComBuf ComRxBuf{};
uint32_t ComBytesWritten = 0;
uint32_t ComBytesRead = 0;
uint32_t ComErrors = 0;
TComStat ComStat;

namespace {

// One turn of a busy wait: a short real pause, so that bytes get time to cross a
// pseudo-terminal even while a virtual clock races ahead, then one turn of the clock.
void WaitTurn() {
  const timespec slice{0, 100'000};
  ::nanosleep(&slice, nullptr);
  TheClock().Spin();
}

bool Passed(int64_t StartUs, int Ms) {
  return TheClock().NowUs() - StartUs > static_cast<int64_t>(Ms) * 1000;
}

// A port whose device went away (adapter unplugged: a hang-up or an I/O error) is closed at
// once and every instrument record that held it is let go, so that the next selection opens
// it afresh. True when it did.
bool DropIfVanished(intptr_t Handle) {
  ComPort* port = ComPort::FromHandle(Handle);
  if (!port || !port->Lost()) return false;
  qCDebug(LogCom) << port->Name() << "went away (the line hung up or failed): closed";
  port->Close();
  for (DevcRS232* record : {&FlukePort, &PowerPort, &ChamberPort})
    if (record->Handle == Handle) {
      record->Handle = ComPort::InvalidHandle;
      record->Opened = false;
    }
  return true;
}

// A port that was open when an exchange began (Handle) and has gone since: the exchange
// ends at once instead of waiting out its time-out.
bool Gone(intptr_t Handle) { return Handle != ComPort::InvalidHandle && !ComPort::FromHandle(Handle); }

// Reads what the last status query found waiting, at most one read's worth, into Buf.
int ReadWaiting(const DevcRS232& Port, TComBuf& Buf) {
  ComBytesRead = 0;
  const intptr_t handle = Port.Handle;
  ComPort* port = ComPort::FromHandle(handle);
  if (!port || ComStat.InQue == 0) return 0;
  const int want = static_cast<int>(std::min<uint32_t>(ComStat.InQue, ComReadMax));
  const int n = port->Read(Buf.data(), want, 0);
  if (n < 0) DropIfVanished(handle);
  ComBytesRead = n > 0 ? static_cast<uint32_t>(n) : 0;
  return static_cast<int>(ComBytesRead);
}

void PutHex4(size_t At, uint16_t Value) {
  static constexpr char Digits[] = "0123456789ABCDEF";
  for (int i = 0; i < 4; ++i) ComTxBuf[At + i] = static_cast<uint8_t>(Digits[(Value >> (12 - 4 * i)) & 0xF]);
}

void PutText(size_t At, const char* Text) {
  std::memcpy(ComTxBuf.data() + At, Text, std::strlen(Text));
}

// The head every chamber frame shares: STX, "01", the command, count and address.
void PutChamberHead(const char* Command, uint8_t Count, uint16_t Addr) {
  ComTxBuf[0] = Stx;
  PutText(1, "01");
  PutText(3, Command);
  ComTxBuf[6] = ',';
  ComTxBuf[7] = static_cast<uint8_t>('0' + (Count / 10) % 10);
  ComTxBuf[8] = static_cast<uint8_t>('0' + Count % 10);
  ComTxBuf[9] = ',';
  PutHex4(10, Addr);
}

// Polls the chamber's port status until AtLeast bytes wait or the time-out passed. True
// when the last status query succeeded (a failed query is repeated once at once).
bool PollChamber(uint32_t AtLeast) {
  const intptr_t handle = ChamberPort.Handle;
  const int64_t start = TheClock().NowUs();
  for (;;) {
    bool ok = ComStatus(ChamberPort);
    if (!ok && !Gone(handle)) ok = ComStatus(ChamberPort);
    if (Gone(handle)) return false;
    if ((ok && ComStat.InQue >= AtLeast) || Passed(start, ChamberTimeoutMs)) return ok;
    WaitTurn();
  }
}

bool ChamberAcknowledged() {
  return ComBytesRead >= 9 && ComRxBuf[0] == Stx && ComRxBuf[7] == 'O' && ComRxBuf[8] == 'K';
}

// The chamber frame in ComTxBuf as text, without STX and line end, for the log.
QString ChamberFrameText(int FrameLen) {
  return QString::fromLatin1(reinterpret_cast<const char*>(ComTxBuf.data()) + 1, std::max(FrameLen - 3, 0));
}

// Sends the frame built in ComTxBuf and takes the answer into a cleared ComRxBuf.
bool ChamberExchange(int FrameLen, uint32_t AnswerLen) {
  const intptr_t handle = ChamberPort.Handle;
  // Whatever waits now answers an earlier frame (one that came after its time-out): it is
  // not this frame's answer.
  ComDiscardInput(ChamberPort);
  ComWriteBytes(ChamberPort, ComTxBuf.data(), FrameLen);
  if (Gone(handle) || !PollChamber(AnswerLen) || ComStat.InQue == 0) {
    qCDebug(LogCom) << "chamber frame" << ChamberFrameText(FrameLen) << "not answered within"
                    << ChamberTimeoutMs << "ms";
    ComBytesRead = 0;
    return false;
  }
  ComRxBuf.fill(0);
  ReadWaiting(ChamberPort, ComRxBuf);
  return ComBytesRead > 0;
}

// What the last read put into ComRxBuf, as the log shows it.
QByteArray AnswerText() {
  return QByteArray(reinterpret_cast<const char*>(ComRxBuf.data()), static_cast<qsizetype>(ComBytesRead));
}

int HexDigit(uint8_t C) {
  if (C >= '0' && C <= '9') return C - '0';
  if (C >= 'A' && C <= 'F') return C - 'A' + 10;
  if (C >= 'a' && C <= 'f') return C - 'a' + 10;
  return -1;
}

}  // namespace

bool ComStatus(const DevcRS232& Port) {
  const intptr_t handle = Port.Handle;
  ComPort* port = ComPort::FromHandle(handle);
  const int waiting = port ? port->BytesWaiting() : -1;
  if (waiting < 0) {
    ComStat.InQue = 0;
    DropIfVanished(handle);
    return false;
  }
  ComErrors = 0;
  ComStat.InQue = static_cast<uint32_t>(waiting);
  return true;
}

void ComDiscardInput(const DevcRS232& Port, TComBuf& Buf) {
  if (!ComStatus(Port) || ComStat.InQue == 0) return;
  ReadWaiting(Port, Buf);
  // One read takes 512 bytes at most: what is left would pass for the next answer.
  if (ComPort* port = ComPort::FromHandle(Port.Handle)) port->FlushInput();
}

bool ComWriteBytes(const DevcRS232& Port, const uint8_t* Data, int Len) {
  ComBytesWritten = 0;
  const intptr_t handle = Port.Handle;
  ComPort* port = ComPort::FromHandle(handle);
  if (!port) return false;
  if (Len <= 0) return Len == 0;
  const int n = port->Write(Data, Len, ChamberTimeoutMs);
  ComBytesWritten = n > 0 ? static_cast<uint32_t>(n) : 0;
  if (n != Len) DropIfVanished(handle);
  return n == Len;
}

bool ComPortVanished(const DevcRS232& Port) { return DropIfVanished(Port.Handle); }

void ComWaitMs(double Ms) {
  const int64_t start = TheClock().NowUs();
  const double spanUs = Ms * 1000.0;
  while (static_cast<double>(TheClock().NowUs() - start) <= spanUs) WaitTurn();
}

void ComWaitOnPort(const DevcRS232& Port, double Ms) {
  const intptr_t handle = Port.Handle;
  const int64_t start = TheClock().NowUs();
  const double spanUs = Ms * 1000.0;
  while (static_cast<double>(TheClock().NowUs() - start) <= spanUs && !Gone(handle)) {
    WaitTurn();
    DropIfVanished(handle);
  }
}

bool ChamberWriteWords(uint16_t Addr, uint8_t Count, int32_t W1, int32_t W2, int32_t W3, int32_t W4) {
  if (Count < 1 || Count > 4) return false;  // the frame carries 1 to 4 words
  const int32_t words[4] = {W1, W2, W3, W4};
  PutChamberHead("WSD", Count, Addr);
  for (int k = 0; k < Count; ++k) {
    ComTxBuf[14 + 5 * k] = ',';
    PutHex4(15 + 5 * k, static_cast<uint16_t>(words[k] & 0xFFFF));
  }
  ComTxBuf[14 + 5 * Count] = '\r';
  ComTxBuf[15 + 5 * Count] = '\n';
  // The acknowledgement is 11 bytes: STX "01WSD,OK" CR LF.
  const int frameLen = 16 + 5 * Count;
  if (!ChamberExchange(frameLen, 11)) return false;
  if (ChamberAcknowledged()) return true;
  qCDebug(LogCom) << "chamber frame" << ChamberFrameText(frameLen) << "not acknowledged:" << AnswerText();
  return false;
}

bool ChamberReadWords(uint16_t Addr, uint8_t Count) {
  if (Count < 1 || Count > ChamberReadMax) return false;
  PutChamberHead("RSD", Count, Addr);
  ComTxBuf[14] = '\r';
  ComTxBuf[15] = '\n';
  const uint32_t answerLen = 5u * Count + 11u;
  // A short or unacknowledged answer would decode as words it never carried.
  if (!ChamberExchange(16, answerLen)) return false;
  if (ComBytesRead >= answerLen && ChamberAcknowledged()) return true;
  qCDebug(LogCom) << "chamber frame" << ChamberFrameText(16) << "answered" << ComBytesRead << "of" << answerLen
                  << "bytes:" << AnswerText();
  return false;
}

std::optional<uint16_t> ChamberAnswerWord(int K) {
  if (K < 1 || 10 + 5 * (K - 1) + 4 > ComReadMax) return std::nullopt;
  const size_t at = static_cast<size_t>(10 + 5 * (K - 1));
  uint16_t word = 0;
  for (size_t i = 0; i < 4; ++i) {
    const int d = HexDigit(ComRxBuf[at + i]);
    if (d < 0) return std::nullopt;
    word = static_cast<uint16_t>((word << 4) | d);
  }
  return word;
}

bool ChamberRun() {
  ChamberWriteWords(ChamberRegRunReset, 1, 0);
  return ChamberWriteWords(ChamberRegCommand, 1, ChamberCmdRun);
}

bool ChamberStop() { return ChamberWriteWords(ChamberRegCommand, 1, ChamberCmdStop); }

bool ComWriteText(const DevcRS232& Port, const QString& S) {
  const QByteArray bytes = S.toLatin1();
  bool whole = false;
  // A longer text is refused rather than cut: a cut command could set another value.
  if (bytes.size() <= TextMax) {
    std::memcpy(ComTxBuf.data(), bytes.constData(), static_cast<size_t>(bytes.size()));
    whole = ComWriteBytes(Port, ComTxBuf.data(), static_cast<int>(bytes.size()));
  } else {
    ComBytesWritten = 0;
  }
  ComWaitOnPort(Port, TextWaitMs);
  return whole;
}

int ComReadLine(const DevcRS232& Port) {
  const intptr_t handle = Port.Handle;
  const int64_t start = TheClock().NowUs();
  TComBuf line{};
  int len = 0;
  for (;;) {
    if (ComStatus(Port) && ComStat.InQue > 0) {
      const int n = ReadWaiting(Port, ComTxBuf);
      for (int i = 0; i < n; ++i) {
        if (ComTxBuf[static_cast<size_t>(i)] == '\r') {
          std::copy_n(line.begin(), len, ComTxBuf.begin());
          ComTxBuf[static_cast<size_t>(len)] = 0;
          return len;
        }
        // A line past 512 characters keeps its first 512; the rest waits for the CR.
        if (len < ComReadMax) line[static_cast<size_t>(len++)] = ComTxBuf[static_cast<size_t>(i)];
      }
    }
    if (Gone(handle) || Passed(start, LineTimeoutMs)) {
      qCDebug(LogCom) << "no line ending in CR within" << LineTimeoutMs << "ms;" << len << "characters came";
      return 0;
    }
    WaitTurn();
  }
}

QString ComTxText(int Len) {
  const int n = std::clamp(Len, 0, ComReadMax);
  return QString::fromLatin1(reinterpret_cast<const char*>(ComTxBuf.data()), n);
}

int ComCommandLine(const DevcRS232& Port, const QString& Cmd, bool* Sent) {
  // The port as it was: one whose device goes away meanwhile is let go (Port's handle -1),
  // and no line will come from it.
  const DevcRS232 asSent = Port;
  const bool command = ComWriteText(Port, Cmd);
  const bool end = ComWriteText(Port, QStringLiteral("\r"));
  if (Sent) *Sent = command && end;
  ComWaitOnPort(asSent, QueryWaitMs);
  ComTxBuf.fill(0);
  return Gone(asSent.Handle) ? 0 : ComReadLine(Port);
}

bool ComQuery(const DevcRS232& Port, const QString& Cmd, QString& Reply, bool* Sent) {
  if (Sent) *Sent = false;
  const QByteArray cmd = Cmd.toLatin1();
  if (cmd.size() > QueryMax) return false;
  const intptr_t handle = Port.Handle;
  ComDiscardInput(Port);
  const auto n = static_cast<size_t>(cmd.size());
  std::memcpy(ComTxBuf.data(), cmd.constData(), n);
  ComTxBuf[n] = '\r';
  ComTxBuf[n + 1] = '\n';
  const bool whole = ComWriteBytes(Port, ComTxBuf.data(), static_cast<int>(n + 2));
  if (Sent) *Sent = whole;
  ComWaitOnPort(Port, QueryWaitMs);
  if (Gone(handle)) return false;
  const int got = ComStatus(Port) && ComStat.InQue > 0 ? ReadWaiting(Port, ComRxBuf) : 0;
  if (got <= 0) {
    qCDebug(LogCom) << "no reply to" << Cmd << "within" << QueryWaitMs << "ms";
    return false;
  }
  Reply = QString::fromLatin1(reinterpret_cast<const char*>(ComRxBuf.data()), got);
  return true;
}
