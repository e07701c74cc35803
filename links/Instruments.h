#pragma once
// The lab instruments on COM ports: the temperature chamber's ASCII register frames and
// the command lines of the calibrator and the power supply. Every operation writes, then
// busy-waits on the program clock (no window messages) until its answer is there or its
// time-out has passed. None looks at a record's Opened flag: the callers decide.

#include <QString>
#include <array>
#include <cstdint>
#include <optional>

#include "links/Board.h"

// The instruments' port records: open once identified by the options window, for the
// rest of the run.
extern DevcRS232 FlukePort;    // calibrator
extern DevcRS232 PowerPort;    // power supply
extern DevcRS232 ChamberPort;  // temperature chamber

inline constexpr int ComBufSize = 513;
// The most one read takes; further bytes stay in the port's input queue.
inline constexpr int ComReadMax = 512;
using TComBuf = std::array<uint8_t, ComBufSize>;

// Frames and command lines are built here; ComReadLine leaves its line at the start.
extern TComBuf ComTxBuf;
// Chamber answers and query replies.
extern TComBuf ComRxBuf;

// The port status of the last status query.
struct TComStat {
  uint32_t InQue = 0;  // received bytes waiting
};
extern uint32_t ComBytesWritten;
extern uint32_t ComBytesRead;
extern uint32_t ComErrors;
extern TComStat ComStat;

// Chamber registers (16-bit words).
inline constexpr uint16_t ChamberRegTemp = 0x0001;      // measured, 0.1 °C, signed; read with 0x0002
inline constexpr uint16_t ChamberRegIdent = 0x0010;     // read to identify the chamber
inline constexpr uint16_t ChamberRegCommand = 0x0101;   // 1 run, 4 stop
inline constexpr uint16_t ChamberRegSetPoint = 0x0102;  // temperature ×10, humidity ×10
inline constexpr uint16_t ChamberRegSlope = 0x0106;     // temperature slope ×10, humidity slope ×10
inline constexpr uint16_t ChamberRegRunReset = 0x0200;  // written 0 before every run command
inline constexpr uint16_t ChamberCmdRun = 1;
inline constexpr uint16_t ChamberCmdStop = 4;

inline constexpr uint8_t Stx = 0x02;
// Time-outs in milliseconds.
inline constexpr int ChamberTimeoutMs = 1000;
inline constexpr int LineTimeoutMs = 5000;
inline constexpr int QueryWaitMs = 500;  // also the wait before a command's answer line
inline constexpr int TextWaitMs = 20;
// The longest text ComWriteText sends, the longest command ComQuery sends.
inline constexpr int TextMax = 255;
inline constexpr int QueryMax = 511;

// Writes Count (1..4) consecutive registers from Addr; words go as 16-bit two's complement.
// True when the controller acknowledges (STX at byte 0, "OK" at bytes 7 and 8).
bool ChamberWriteWords(uint16_t Addr, uint8_t Count, int32_t W1, int32_t W2 = 0, int32_t W3 = 0,
                       int32_t W4 = 0);
// The most words one read frame asks for: its count goes as two decimal digits.
inline constexpr uint8_t ChamberReadMax = 99;
// Asks for Count (1..99) registers from Addr; waits up to 1 s for the 5·Count + 11 answer
// bytes and leaves what came in ComRxBuf (ComBytesRead of them). True when a whole answer
// came: 5·Count + 11 bytes, STX at byte 0, "OK" at bytes 7 and 8.
bool ChamberReadWords(uint16_t Addr, uint8_t Count);
// Word K (1-based) of the read answer in ComRxBuf: its four hex digits at 10 + 5(K-1).
// Nothing when they are not four hex digits.
std::optional<uint16_t> ChamberAnswerWord(int K);
// Register 0x0200 := 0, then 0x0101 := 1; the run command's acknowledgement.
bool ChamberRun();
// Register 0x0101 := 4.
bool ChamberStop();

// Sends S unchanged (nothing appended), then waits 20 ms. A text over 255 characters is
// not sent (the wait still runs). True when S went out whole.
bool ComWriteText(const DevcRS232& Port, const QString& S);
// Collects one line ending in CR within 5 s and leaves it at the start of ComTxBuf.
// Returns its length; 0 on time-out. A line keeps its first 512 characters.
int ComReadLine(const DevcRS232& Port);
// The first Len characters of ComTxBuf (the line ComReadLine left there).
QString ComTxText(int Len);
// The calibrator's exchange: Cmd and then CR (ComWriteText each), a 500 ms wait, and the
// line that answers (ComReadLine into a cleared ComTxBuf). Returns the line's length; 0
// when none came. Sent, when given: both writes went out whole.
int ComCommandLine(const DevcRS232& Port, const QString& Cmd, bool* Sent = nullptr);
// Discards waiting input, sends Cmd + CR LF, waits 500 ms, Reply := every byte that came
// (line end included). False, Reply untouched, when nothing came; a Cmd over 511
// characters is not sent and returns False at once. Sent, when given: Cmd + CR LF went
// out whole (an instrument may take a command it does not answer).
bool ComQuery(const DevcRS232& Port, const QString& Cmd, QString& Reply, bool* Sent = nullptr);

// The port status query: ComStat and ComErrors. False for a port that is not open.
// A port whose device went away (a hang-up or an I/O error on the line) is closed here and
// its instrument record let go (Opened False, Handle -1); an operation that meets such a
// port ends at once instead of waiting out its time-out.
bool ComStatus(const DevcRS232& Port);
// Reads what is waiting (at most 512 bytes) into Buf and drops the rest of the input.
void ComDiscardInput(const DevcRS232& Port, TComBuf& Buf = ComRxBuf);
// True when Port's device went away; it has then been closed and let go as above.
bool ComPortVanished(const DevcRS232& Port);
// Writes Len bytes of Data on the port; ComBytesWritten := bytes written.
bool ComWriteBytes(const DevcRS232& Port, const uint8_t* Data, int Len);
// The busy wait of the instrument exchanges: more than Ms milliseconds on the program clock.
void ComWaitMs(double Ms);
// The same wait after a request on Port; it ends at once when the port's device goes away.
void ComWaitOnPort(const DevcRS232& Port, double Ms);
