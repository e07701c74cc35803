#include "measurement/EnobChart.h"

#include <algorithm>
#include <cmath>

// Ticks in nice steps of milliseconds on an axis whose coordinates are sample numbers.
class ScaledTicker final : public QCPAxisTicker {
 public:
  double Factor = 1;  // milliseconds per sample

 protected:
  double getTickStep(const QCPRange& Range) override {
    if (Factor <= 0) return QCPAxisTicker::getTickStep(Range);
    return QCPAxisTicker::getTickStep(QCPRange(Range.lower * Factor, Range.upper * Factor)) / Factor;
  }
  QString getTickLabel(double Tick, const QLocale& Locale, QChar FormatChar, int Precision) override {
    return QCPAxisTicker::getTickLabel(Tick * Factor, Locale, FormatChar, Precision);
  }
};

EnobChart::EnobChart(QWidget* Parent) : QCustomPlot(Parent) {
  setObjectName("Chart1");
  setLocale(QLocale::c());
  setBackground(Qt::white);
  setNoAntialiasingOnDrag(true);
  plotLayout()->insertRow(0);
  title_ = new QCPTextElement(this, QString(), QFont(font().family(), 10));
  plotLayout()->addElement(0, 0, title_);
  series_ = addGraph();
  series_->setName("Series1");
  series_->setPen(QPen(Qt::red));
  series_->setAdaptiveSampling(true);
  series_->removeFromLegend();
  legend->setVisible(false);
  ticker_ = QSharedPointer<ScaledTicker>::create();
  xAxis->setTicker(ticker_);
  xAxis->setRange(0, 1);
  replotTimer_.setSingleShot(true);
  connect(&replotTimer_, &QTimer::timeout, this, [this] { Repaint(false); });
  sinceReplot_.start();
}

QString EnobChart::Title() const { return title_->text(); }

void EnobChart::Draw(int32_t N, double ElapsedMs, const double* Raw, int32_t Divisor, bool Live) {
  N = std::max<int32_t>(N, 0);
  title_->setText(QStringLiteral("Time Domain"));
  xAxis->setLabel(QStringLiteral("Time  ms"));
  yAxis->setLabel(QStringLiteral("Degree"));
  auto Data = series_->data();
  const bool Append = Live && N >= drawn_ && Divisor == drawnDivisor_;
  if (!Append) {
    Data->clear();
    drawn_ = 0;
  }
  if (N > drawn_) {
    QVector<QCPGraphData> Points(N - drawn_);
    for (int32_t I = drawn_; I < N; ++I) {
      const double Y = ChartValue(Raw[I], Divisor);
      Points[I - drawn_] = QCPGraphData(I, Y);
      if (I == 0) {
        yMin_ = yMax_ = Y;
      } else {
        yMin_ = std::min(yMin_, Y);
        yMax_ = std::max(yMax_, Y);
      }
    }
    Data->add(Points, true);
    drawn_ = N;
  }
  drawnDivisor_ = Divisor;
  // Key i sits at i × Elapsed / N ms: the axis spans N samples for Elapsed milliseconds.
  msPerSample_ = N > 0 ? ElapsedMs / N : 0;
  ticker_->Factor = msPerSample_ > 0 ? msPerSample_ : 1;
  if (N > 0 && ElapsedMs > 0) {
    xAxis->setRange(0, N);
  } else {
    ticker_->Factor = 1;
    xAxis->setRange(0, std::max(ElapsedMs, 1.0));
  }
  if (N > 0) {
    const double Pad = yMax_ > yMin_ ? 0 : 1;
    yAxis->setRange(yMin_ - Pad, yMax_ + Pad);
  }
  Repaint(Live);
}

void EnobChart::Repaint(bool Throttled) {
  if (!isVisible()) {
    dirty_ = true;
    return;
  }
  if (Throttled && sinceReplot_.elapsed() < ReplotIntervalMs) {
    if (!replotTimer_.isActive()) replotTimer_.start(ReplotIntervalMs - int(sinceReplot_.elapsed()));
    return;
  }
  replotTimer_.stop();
  dirty_ = false;
  sinceReplot_.restart();
  replot(QCustomPlot::rpQueuedReplot);
}

void EnobChart::showEvent(QShowEvent* Event) {
  QCustomPlot::showEvent(Event);
  if (dirty_) Repaint(false);
}
