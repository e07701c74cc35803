#include "measurement/EnobChart.h"

#include <algorithm>
#include <cmath>

namespace {

// Decimals that show a tick step exactly: 0 for 1, 2, 5, 10...; 1 for 0.5; 2 for 0.25.
int TickDecimals(double Step) {
  for (int D = 0; D < 6; ++D) {
    const double Scaled = Step * std::pow(10.0, D);
    if (std::fabs(Scaled - std::round(Scaled)) < 1e-6 * Scaled) return D;
  }
  return 6;
}

}  // namespace

// Ticks in nice steps of the shown unit (Factor units per coordinate: milliseconds per
// sample on the time axis, 1 on the value axis), labelled in fixed notation with the
// decimals the step needs: 24-bit codes read whole ("838857"), half steps as "838857.5".
class ScaledTicker final : public QCPAxisTicker {
 public:
  double Factor = 1;

 protected:
  double getTickStep(const QCPRange& Range) override {
    const double F = Factor > 0 ? Factor : 1;
    step_ = QCPAxisTicker::getTickStep(QCPRange(Range.lower * F, Range.upper * F));
    return step_ / F;
  }
  QString getTickLabel(double Tick, const QLocale&, QChar, int) override {
    double V = Tick * (Factor > 0 ? Factor : 1);
    if (std::fabs(V) < step_ * 1e-9) V = 0;  // no "-0" from rounding
    return QString::number(V, 'f', TickDecimals(step_));
  }

 private:
  double step_ = 1;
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
  yAxis->setTicker(QSharedPointer<ScaledTicker>::create());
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
  // Every draw starts from an empty series: what was drawn before may be another capture's.
  QVector<QCPGraphData> Points(N);
  double YMin = 0, YMax = 0;
  for (int32_t I = 0; I < N; ++I) {
    const double Y = ChartValue(Raw[I], Divisor);
    Points[I] = QCPGraphData(I, Y);
    YMin = I == 0 ? Y : std::min(YMin, Y);
    YMax = I == 0 ? Y : std::max(YMax, Y);
  }
  series_->data()->set(Points, true);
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
    const double Pad = YMax > YMin ? 0 : 1;
    yAxis->setRange(YMin - Pad, YMax + Pad);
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
