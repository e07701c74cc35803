#pragma once
// A scripted board: answers from queues, and a log of every call with the bytes each raw
// transfer sent.

#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <vector>

#include "links/Board.h"
#include "links/BoardLink.h"

class FakeBoardLink : public BoardLink {
 public:
  // One stream answer: the count byte and the 3-byte slots.
  struct Stream {
    int Count = 0;
    std::vector<std::array<uint8_t, 3>> Slots;
  };
  std::deque<Stream> Streams;          // BridgeReadStream answers; empty: 0 samples
  std::deque<std::vector<uint8_t>> Reads;  // UsbRead answers, in order; empty: the read fails
  std::deque<uint8_t> BlockReads;      // LinkBuffer[0] of each successful ReadBlock
  bool BlockReadOk = true;
  // While not empty, each ReadBlock takes the next: a bridge register's value into
  // BridgeValue (low byte first), or nothing: the read fails and BridgeValue stays.
  std::deque<std::optional<uint32_t>> RegisterReads;
  uint8_t Ready = 0;
  std::array<uint8_t, 3> Conversion{};  // result bytes a conversion leaves (hi mid lo)
  // Called after each poll-level call (stream read, count query); Polls counts them.
  std::function<void(int Polls)> OnPoll;
  int Polls = 0;

  QStringList Log;

  bool BridgeOpen() override { return Note("open"); }
  bool BridgeClose() override { return Note("close"); }
  bool BridgeStartStream(uint8_t Mode) override { return Note(QString("stream %1").arg(Mode)); }
  uint8_t BridgeReadStream() override {
    Log << "read";
    LinkBuffer.fill(0);
    uint8_t C = 0;
    if (!Streams.empty()) {
      const Stream S = Streams.front();
      Streams.pop_front();
      C = static_cast<uint8_t>(S.Count);
      LinkBuffer[0] = C;
      for (size_t K = 0; K < S.Slots.size() && 1 + 3 * K + 2 < 64; ++K)
        for (int B = 0; B < 3; ++B) LinkBuffer[1 + 3 * K + B] = S.Slots[K][B];
    }
    Poll();
    return C;
  }
  uint8_t BridgeWaitReady() override {
    Log << "ready";
    return Ready;
  }
  uint8_t BridgeReadConversion(uint8_t Channel, uint8_t Sdoh) override;
  bool ReadBlock(uint16_t Addr, uint16_t Count) override {
    Log << QString("readblock %1 %2").arg(Addr, 0, 16).arg(Count);
    if (!RegisterReads.empty()) {
      const std::optional<uint32_t> V = RegisterReads.front();
      RegisterReads.pop_front();
      if (!V) return false;
      BridgeValue = {uint8_t(*V), uint8_t(*V >> 8), uint8_t(*V >> 16)};
      return true;
    }
    if (!BlockReadOk) return false;
    if (!BlockReads.empty()) {
      LinkBuffer[0] = BlockReads.front();
      BlockReads.pop_front();
    }
    return true;
  }
  bool WriteBlock(uint16_t Addr, uint16_t Count) override {
    return Note(QString("writeblock %1 %2 %3").arg(Addr, 0, 16).arg(Count).arg(LinkBuffer[5], 2, 16, QChar('0')));
  }
  void WriteField(TRegField& Field, uint8_t Value) override {
    Log << QString("field %1 %2").arg(Field.Addr).arg(Value);
  }
  void SetImageByte(int32_t Addr, uint8_t Value) override { ::SetImageByte(Addr, Value); }
  bool UsbWrite(uint8_t Len) override {
    QStringList Bytes;
    for (int I = 0; I < Len; ++I) Bytes << QString("%1").arg(LinkBuffer[I], 2, 16, QChar('0')).toUpper();
    Log << "w " + Bytes.join(' ');
    return true;
  }
  bool UsbRead(uint8_t Len) override {
    Log << QString("r %1").arg(Len);
    if (Reads.empty()) return false;
    const auto A = Reads.front();
    Reads.pop_front();
    std::copy(A.begin(), A.end(), LinkBuffer.begin());
    if (Len == 1) Poll();  // a count query
    return true;
  }
  void WaitMs(double Ms) override { Log << QString("wait %1").arg(Ms); }
  bool LinkUp() override { return true; }

 private:
  bool Note(const QString& S) {
    Log << S;
    return true;
  }
  void Poll() {
    ++Polls;
    if (OnPoll) OnPoll(Polls);
  }
};
