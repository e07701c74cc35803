#pragma once
// The three register lists of a chip description: bit registers (each bit named),
// byte registers and word registers. Paged: two blocks of 256 records, allocated when the
// first record of a block arrives; records never move, so a reference stays valid.

#include <QString>
#include <array>
#include <cstdint>
#include <memory>

struct TCRREGBitEntry {
  QString Name;  // at most 15 characters; "-" marks a bit that does not exist
  QString Desc;  // at most 250 characters
};

struct TCRREGBit {
  QString Name;  // at most 15 characters
  QString Desc;  // at most 160 characters
  uint16_t Addr = 0;
  std::array<TCRREGBitEntry, 8> Bits{};  // entry 0 is bit 7, entry 7 is bit 0
  uint8_t Value = 0;
};

struct TCRREGByte {
  QString Desc;  // at most 160 characters
  uint16_t Addr = 0;
  uint8_t Value = 0;
};

struct TCRREGWord {
  QString Desc;  // at most 160 characters
  uint16_t AddrH = 0;
  uint16_t AddrL = 0;
  uint16_t Value = 0;
};

inline constexpr int RegListPageSize = 256;
inline constexpr int RegListCapacity = 2 * RegListPageSize;

template <typename Rec>
class TCRREGList {
 public:
  TCRREGList() = default;
  TCRREGList(const TCRREGList&) = delete;
  TCRREGList& operator=(const TCRREGList&) = delete;

  void Clear() {
    Count_ = 0;
    for (auto& Page : Pages_) Page.reset();
  }
  // 0 when stored; non-zero when the list is full (nothing stored).
  int32_t Add(const Rec& R) {
    const int32_t N = Count_;
    const int32_t Page = N / RegListPageSize;
    const int32_t Slot = N % RegListPageSize;
    if (Page >= static_cast<int32_t>(Pages_.size())) return 1;
    if (Slot == 0 || !Pages_[Page]) Pages_[Page] = std::make_unique<std::array<Rec, RegListPageSize>>();
    (*Pages_[Page])[Slot] = R;
    Count_ = N + 1;
    return 0;
  }
  int32_t Count() const { return Count_; }
  // Record Index, or nullptr outside 0..Count-1.
  Rec* Get(int32_t Index) {
    if (Index < 0 || Index >= Count_) return nullptr;
    return &(*Pages_[Index / RegListPageSize])[Index % RegListPageSize];
  }
  const Rec* Get(int32_t Index) const { return const_cast<TCRREGList*>(this)->Get(Index); }
  // Pages allocated (for the paging checks).
  int PagesHeld() const { return (Pages_[0] ? 1 : 0) + (Pages_[1] ? 1 : 0); }

 private:
  std::array<std::unique_ptr<std::array<Rec, RegListPageSize>>, 2> Pages_;
  int32_t Count_ = 0;
};

class TCRREGBitPtr : public TCRREGList<TCRREGBit> {
 public:
  // Addr of record Index; 0 <= Index < Count required (callers check).
  int32_t Key(int32_t Index) const { return Get(Index)->Addr; }
};

class TCRREGBytePtr : public TCRREGList<TCRREGByte> {
 public:
  int32_t Key(int32_t Index) const { return Get(Index)->Addr; }
};

class TCRREGWordPtr : public TCRREGList<TCRREGWord> {
 public:
  // AddrH * 256 + AddrL of record Index.
  int32_t Key(int32_t Index) const {
    const TCRREGWord* R = Get(Index);
    return R->AddrH * 256 + R->AddrL;
  }
};

// Created by TLu_BASE's creation (bit, byte, word), freed by the main window's close.
extern std::unique_ptr<TCRREGBitPtr> RegBitList;
extern std::unique_ptr<TCRREGBytePtr> RegByteList;
extern std::unique_ptr<TCRREGWordPtr> RegWordList;

// Creates the three lists (empty) when they do not exist yet.
void CreateRegLists();
// Frees the three lists.
void FreeRegLists();
