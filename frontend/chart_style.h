// What the two monitor charts share: their look, and axes that grow so that
// every point added stays in view.
#pragma once

#include <QString>

class QChart;
class QChartView;
class QScatterSeries;
class QValueAxis;
class QWidget;

namespace morvanta {

struct ChartParts {
  QChartView *view;
  QChart *chart;
  QValueAxis *bottom_axis;
  QValueAxis *left_axis;
  // One white point at (total time, 0) that marks the full time span of the run.
  QScatterSeries *end_marker;
};

// A 2D chart named "Chart1" with a bold black title and titled axes.
ChartParts make_chart(QWidget *parent, const QString &title, const QString &bottom_title,
                      const QString &left_title);

// Sets both axes to start at 0 and end at the total time and 1, and puts the
// white end marker at (total time, 0).
void start_run(const ChartParts &parts, double total_time);
// Removes the end marker.
void end_run(const ChartParts &parts);

// Widens the axes when a point lies beyond them.
void extend_axes(const ChartParts &parts, double x, double y);

}  // namespace morvanta
