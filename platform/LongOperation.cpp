#include "platform/LongOperation.h"

#include <QCoreApplication>
#include <QTimer>
#include <algorithm>
#include <vector>

namespace {

std::vector<LongOperation*>& RunningList() {
  static std::vector<LongOperation*> list;
  return list;
}

std::function<void()>& PendingThen() {
  static std::function<void()> then;
  return then;
}

// Posted, so that the operation that just ended unwinds before Then runs.
void PostPendingThen() {
  if (!PendingThen()) return;
  QTimer::singleShot(0, QCoreApplication::instance(), [] {
    if (!RunningList().empty()) return;  // another one started meanwhile: wait for it
    auto then = std::move(PendingThen());
    PendingThen() = nullptr;
    if (then) then();
  });
}

}  // namespace

LongOperation::LongOperation(std::function<void()> Stop) : stop_(std::move(Stop)) {
  RunningList().push_back(this);
}

LongOperation::~LongOperation() {
  auto& list = RunningList();
  list.erase(std::remove(list.begin(), list.end(), this), list.end());
  if (list.empty()) PostPendingThen();
}

int LongOperation::Running() { return static_cast<int>(RunningList().size()); }

void LongOperation::StopAll() {
  // A stop may end its operation (or another) at once: work on a copy and skip the ended.
  const std::vector<LongOperation*> snapshot = RunningList();
  for (LongOperation* op : snapshot) {
    const auto& list = RunningList();
    if (std::find(list.begin(), list.end(), op) == list.end()) continue;
    if (op->stop_) {
      auto stop = op->stop_;
      stop();
    }
  }
}

void LongOperation::WhenNoneRunning(std::function<void()> Then) {
  PendingThen() = std::move(Then);
  if (RunningList().empty()) PostPendingThen();
}
