/*
 * Plots work in process as one dot per reported time. InitPlot prepares the axes for the run's
 * length and shows the window, SetWip adds a dot and extends the axes for it, and ResetPlot
 * empties the chart and hides the window for the next run.
 */
#include "plot_wip.h"

#include <QChart>
#include <QChartView>
#include <QLegend>
#include <QScatterSeries>
#include <QVBoxLayout>
#include <QValueAxis>

#include "help_viewer.h"

namespace morvanta {

TWipPlot::TWipPlot(QWidget *parent) : QWidget(parent, Qt::Window) {
  setObjectName(QStringLiteral("WipPlot"));
  setWindowTitle(QStringLiteral("Tavrin Actual WIP"));
  chart_ = make_chart(this, QStringLiteral("Wip versus simulation time"),
                      QStringLiteral("Simulation time"), QStringLiteral("WIP"), ChartZoom::kNone);
  chart_.chart->legend()->hide();
  Series1 = new QScatterSeries;
  Series1->setObjectName(QStringLiteral("Series1"));
  Series1->setName(QStringLiteral("Wip"));
  Series1->setMarkerShape(QScatterSeries::MarkerShapeCircle);
  Series1->setMarkerSize(3);
  Series1->setColor(Qt::blue);
  Series1->setBorderColor(Qt::blue);
  // The chart owns the series from here on, and the axes can be attached only after this.
  chart_.chart->addSeries(Series1);
  Series1->attachAxis(chart_.bottom_axis);
  Series1->attachAxis(chart_.left_axis);
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(chart_.view);
  resize(640, 420);
  install_help_key(this, kHelpPlots);
}

void TWipPlot::InitPlot(int total_minutes) {
  start_run(chart_, total_minutes);
  show();
  // Showing a window can take the focus; this asks for it back for the parent's window.
  if (parentWidget() != nullptr) parentWidget()->activateWindow();
}

void TWipPlot::SetWip(int elapsed_minutes, int wip) {
  // Appended without sorting, since separate dots, unlike a connected line, look the same in any
  // order.
  Series1->append(elapsed_minutes, wip);
  extend_axes(chart_, elapsed_minutes, wip);
  repaint();
}

void TWipPlot::ResetPlot() {
  Series1->clear();
  end_run(chart_);
  hide();
}

}  // namespace morvanta
