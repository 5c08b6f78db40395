// TWipPlot, "Tavrin Actual WIP": the work in process over simulation time.
#pragma once

#include <QWidget>

#include "chart_style.h"

class QScatterSeries;

namespace morvanta {

class TWipPlot : public QWidget {
  Q_OBJECT

 public:
  explicit TWipPlot(QWidget *parent = nullptr);

  void InitPlot(int total_minutes);
  void SetWip(int elapsed_minutes, int wip);
  void ResetPlot();

  const ChartParts &chart() const { return chart_; }
  QScatterSeries *series() const { return Series1; }

 private:
  ChartParts chart_;
  QScatterSeries *Series1;
};

}  // namespace morvanta
