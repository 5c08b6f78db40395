#include "chart_style.h"

#include <QChart>
#include <QChartView>
#include <QFont>
#include <QScatterSeries>
#include <QValueAxis>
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

}  // namespace

ChartParts make_chart(QWidget *parent, const QString &title, const QString &bottom_title,
                      const QString &left_title) {
  auto *chart = new QChart;
  chart->setTitle(title);
  QFont font(QStringLiteral("Arial"), 16);
  font.setBold(true);
  chart->setTitleFont(font);
  chart->setTitleBrush(Qt::black);
  chart->setBackgroundBrush(Qt::white);
  auto *bottom = new QValueAxis;
  bottom->setObjectName(QStringLiteral("BottomAxis"));
  bottom->setTitleText(bottom_title);
  bottom->setLabelFormat(QStringLiteral("%.0f"));
  auto *left = new QValueAxis;
  left->setObjectName(QStringLiteral("LeftAxis"));
  left->setTitleText(left_title);
  left->setLabelFormat(QStringLiteral("%.0f"));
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
  auto *view = new QChartView(chart, parent);
  view->setObjectName(QStringLiteral("Chart1"));
  view->setRenderHint(QPainter::Antialiasing);
  view->setRubberBand(QChartView::NoRubberBand);
  return {view, chart, bottom, left, end_marker};
}

void start_run(const ChartParts &parts, double total_time) {
  parts.bottom_axis->setRange(0, total_time);
  parts.left_axis->setRange(0, 1);
  parts.end_marker->clear();
  parts.end_marker->append(total_time, 0);
}

void end_run(const ChartParts &parts) {
  parts.end_marker->clear();
}

void extend_axes(const ChartParts &parts, double x, double y) {
  if (x > parts.bottom_axis->max()) parts.bottom_axis->setMax(round_up(x));
  if (x < parts.bottom_axis->min()) parts.bottom_axis->setMin(x);
  if (y > parts.left_axis->max()) parts.left_axis->setMax(round_up(y));
  if (y < parts.left_axis->min()) parts.left_axis->setMin(y);
}

}  // namespace morvanta
