// TBufTimePlot, "Tavrin Actual Buffer Occupancy": the buffer length of up to
// three chosen tool sets over simulation time, one coloured line each.
#pragma once

#include <QWidget>
#include <array>
#include <cstdint>
#include <functional>
#include <span>

#include "chart_style.h"

class QLineSeries;

namespace morvanta {

class TBufTimePlot : public QWidget {
  Q_OBJECT

 public:
  // toolset_count: the number of tool sets of the current run (0 before any).
  TBufTimePlot(std::function<int()> toolset_count, QWidget *parent = nullptr);

  void InitPlot(int total_minutes);
  void SetPl(int toolset1, int toolset2, int toolset3);
  std::array<int, 3> GetPl() const { return selected_; }
  void SetBuf(int elapsed_minutes, std::span<const int32_t> values);
  void ResetPlot();

  const ChartParts &chart() const { return chart_; }
  QLineSeries *series(int index) const { return series_.at(static_cast<std::size_t>(index)); }
  bool fed(int index) const { return fed_.at(static_cast<std::size_t>(index)); }

 private:
  std::function<int()> toolset_count_;
  ChartParts chart_;
  std::array<QLineSeries *, 3> series_{};
  std::array<int, 3> selected_{};
  std::array<bool, 3> fed_{};
};

}  // namespace morvanta
