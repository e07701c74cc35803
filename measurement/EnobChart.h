#pragma once
// The ENOB window's time-domain chart: the first n samples spread evenly over the capture's
// duration. Points are keyed by sample number and the time axis is labelled through a
// scaled ticker. Each draw rebuilds the series; live repaints are limited to one per
// ReplotIntervalMs.

#include <QElapsedTimer>
#include <QTimer>
#include <cstdint>
#include <qcustomplot.h>

class QCPTextElement;

// Sample i drawn at its scaled value: floor(raw), then divided with truncation toward zero.
inline double ChartValue(double Raw, int32_t Divisor) {
  const int64_t F = static_cast<int64_t>(std::floor(Raw));
  return static_cast<double>(Divisor > 0 ? F / Divisor : F);
}

class EnobChart final : public QCustomPlot {
  Q_OBJECT
 public:
  static constexpr int ReplotIntervalMs = 40;

  explicit EnobChart(QWidget* Parent = nullptr);

  // Draws the first N values of Raw over ElapsedMs. Live: the repaint is throttled.
  void Draw(int32_t N, double ElapsedMs, const double* Raw, int32_t Divisor, bool Live);

  QCPGraph* Series1() const { return series_; }
  QString Title() const;
  // The label of the time axis at a key (sample number), as the axis shows it.
  double TimeAt(double Key) const { return Key * msPerSample_; }
  int32_t DrawnCount() const { return series_->dataCount(); }

 protected:
  void showEvent(QShowEvent* Event) override;

 private:
  void Repaint(bool Throttled);

  QCPGraph* series_ = nullptr;
  QCPTextElement* title_ = nullptr;
  QSharedPointer<class ScaledTicker> ticker_;
  QTimer replotTimer_;
  QElapsedTimer sinceReplot_;
  bool dirty_ = false;
  double msPerSample_ = 0;
};
