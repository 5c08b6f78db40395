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

enum class ChartZoom { kNone, kRubberBand };

// A flat chart named "Chart1" on a white ground, with a bold black title and
// titled axes whose labels are whole numbers. With kRubberBand a rectangle
// drawn with the left mouse button zooms in and the right button shows every
// point again; there is no panning.
ChartParts make_chart(QWidget *parent, const QString &title, const QString &bottom_title,
                      const QString &left_title, ChartZoom zoom);

// Sets both axes to start at 0 and end at the total time and 1, and puts the
// white end marker at (total time, 0).
void start_run(const ChartParts &parts, double total_time);
// Removes the end marker.
void end_run(const ChartParts &parts);

// Widens the axes when a point lies beyond them; a zoomed chart keeps its view.
void extend_axes(const ChartParts &parts, double x, double y);

// The axes that start_run and extend_axes would give for the points the chart
// holds now.
void show_all_points(const ChartParts &parts);

}  // namespace morvanta
