#pragma once
// Collects the program's log lines while it lives, under the logging rules given (empty:
// the program's defaults), as "category: message". The rules in force before are put back.

#include <QLoggingCategory>
#include <QString>
#include <QStringList>
#include <QtGlobal>

class LogCapture {
 public:
  explicit LogCapture(const QString& Rules) {
    Sink() = &lines_;
    QLoggingCategory::setFilterRules(Rules);
    previous_ = qInstallMessageHandler(&Collect);
  }
  ~LogCapture() {
    qInstallMessageHandler(previous_);
    QLoggingCategory::setFilterRules(QString());
    Sink() = nullptr;
  }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  const QStringList& Lines() const { return lines_; }

 private:
  static QStringList*& Sink() {
    static QStringList* sink = nullptr;
    return sink;
  }
  static void Collect(QtMsgType, const QMessageLogContext& Context, const QString& Message) {
    if (Sink()) Sink()->append(QString::fromLatin1(Context.category ? Context.category : "") + ": " + Message);
  }

  QStringList lines_;
  QtMessageHandler previous_ = nullptr;
};
