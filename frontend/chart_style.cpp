#include "chart_style.h"

#include <QChart>
#include <QChartView>
#include <QFont>
#include <QMouseEvent>
#include <QScatterSeries>
#include <QValueAxis>
#include <algorithm>
#include <cmath>

namespace morvanta {

namespace {

// The next round number at or above value (1, 2, 5 times a power of ten), so
// that the axis keeps some room and does not change at every point.
double round_up(double value) {
  if (value <= 1) return 1;
  const double magnitude = std::pow(10.0, std::floor(std::log10(value)));
  for (const double step : {1.0, 2.0, 5.0, 10.0}) {
    if (step * magnitude >= value) return step * magnitude;
  }
  return 10 * magnitude;
}

// Minutes and lots are whole numbers: ticks at a round whole step from 0, about
// five over the range, so that no label shows a rounded fraction.
//
// The axis lays out a label for every tick at each change, so the larger of the
// old and the new step must be in force while the range changes: a year of
// minutes under a step of 1 is half a million labels.
void set_range(QValueAxis *axis, double min, double max) {
  const double interval = round_up((max - min) / 5);
  if (interval >= axis->tickInterval()) {
    axis->setTickInterval(interval);
    axis->setRange(min, max);
  } else {
    axis->setRange(min, max);
    axis->setTickInterval(interval);
  }
}

void widen(QValueAxis *axis, double value) {
  if (value > axis->max()) set_range(axis, axis->min(), round_up(value));
  if (value < axis->min()) set_range(axis, value, axis->max());
}

class ChartView : public QChartView {
 public:
  // parts: the chart's axes and series, for showing all points again.
  ChartView(QWidget *parent, const ChartParts &parts)
      : QChartView(parts.chart, parent), parts_(parts) {}

 protected:
  void mouseReleaseEvent(QMouseEvent *event) override {
    if (rubberBand() != NoRubberBand && event->button() == Qt::RightButton) {
      chart()->zoomReset();
      show_all_points(parts_);
      event->accept();
      return;
    }
    QChartView::mouseReleaseEvent(event);
  }

 private:
  const ChartParts parts_;
};

QValueAxis *make_axis(const char *name, const QString &title) {
  auto *axis = new QValueAxis;
  axis->setObjectName(QLatin1String(name));
  axis->setTitleText(title);
  axis->setLabelFormat(QStringLiteral("%.0f"));
  axis->setTickType(QValueAxis::TicksDynamic);
  axis->setTickAnchor(0);
  // A step that suits the starting range, set before any range is.
  axis->setTickInterval(1);
  axis->setRange(0, 1);
  return axis;
}

}  // namespace

ChartParts make_chart(QWidget *parent, const QString &title, const QString &bottom_title,
                      const QString &left_title, ChartZoom zoom) {
  auto *chart = new QChart;
  chart->setTitle(title);
  QFont font(QStringLiteral("Arial"), 16);
  font.setBold(true);
  chart->setTitleFont(font);
  chart->setTitleBrush(Qt::black);
  chart->setBackgroundBrush(Qt::white);
  chart->setBackgroundRoundness(0);
  auto *bottom = make_axis("BottomAxis", bottom_title);
  auto *left = make_axis("LeftAxis", left_title);
  chart->addAxis(bottom, Qt::AlignBottom);
  chart->addAxis(left, Qt::AlignLeft);
  auto *end_marker = new QScatterSeries;
  end_marker->setObjectName(QStringLiteral("EndMarker"));
  end_marker->setColor(Qt::white);
  end_marker->setBorderColor(Qt::white);
  end_marker->setMarkerSize(3);
  chart->addSeries(end_marker);
  end_marker->attachAxis(bottom);
  end_marker->attachAxis(left);
  ChartParts parts{nullptr, chart, bottom, left, end_marker};
  auto *view = new ChartView(parent, parts);
  view->setObjectName(QStringLiteral("Chart1"));
  view->setRenderHint(QPainter::Antialiasing);
  view->setBackgroundBrush(Qt::white);
  view->setRubberBand(zoom == ChartZoom::kRubberBand ? QChartView::RectangleRubberBand
                                                     : QChartView::NoRubberBand);
  parts.view = view;
  return parts;
}

void start_run(const ChartParts &parts, double total_time) {
  set_range(parts.bottom_axis, 0, total_time);
  set_range(parts.left_axis, 0, 1);
  parts.end_marker->clear();
  parts.end_marker->append(total_time, 0);
}

void end_run(const ChartParts &parts) {
  parts.end_marker->clear();
}

void extend_axes(const ChartParts &parts, double x, double y) {
  // A zoomed view stays as the user chose it, until the right button undoes it.
  if (parts.chart->isZoomed()) return;
  widen(parts.bottom_axis, x);
  widen(parts.left_axis, y);
}

void show_all_points(const ChartParts &parts) {
  const double total_time = parts.end_marker->count() > 0 ? parts.end_marker->at(0).x() : 0;
  set_range(parts.bottom_axis, 0, total_time);
  set_range(parts.left_axis, 0, 1);
  for (QAbstractSeries *series : parts.chart->series()) {
    if (series == parts.end_marker) continue;
    for (const QPointF &point : static_cast<QXYSeries *>(series)->points()) {
      widen(parts.bottom_axis, point.x());
      widen(parts.left_axis, point.y());
    }
  }
}

}  // namespace morvanta
