/*
 * Draws the buffer lengths of three chosen tool sets as lines on one chart, from the start of a
 * run to its reset. InitPlot opens the run with no line fed, SetPl chooses the tool sets and
 * decides which lines are fed, and SetBuf then adds one point to each fed line. SetPl has to come
 * after InitPlot, which clears the flags; until then SetBuf adds nothing.
 */
#include "plot_buf_time.h"

#include <QChart>
#include <QChartView>
#include <QLegend>
#include <QLineSeries>
#include <QVBoxLayout>
#include <QValueAxis>

#include "help_viewer.h"

namespace morvanta {

namespace {

struct SeriesLook {
  const char *name;
  const char *title;
  QColor color;
  const char *color_word;
};

const SeriesLook kLooks[3] = {
    {"Series1", "Buffer1", QColor(255, 0, 0), ": red  "},
    {"Series2", "Buffer2", QColor(0, 128, 0), ": green  "},
    {"Series3", "Buffer3", QColor(0, 0, 255), ": blue  "},
};

// Inserts a point so that the x values stay in ascending order.
void insert_ascending(QLineSeries *series, const QPointF &point) {
  // Searching from the end makes the usual newest point cheap. Equal times keep their order of
  // arrival: 20 put into 10, 20, 30 lands at index 2, behind the old 20.
  int index = static_cast<int>(series->count());
  while (index > 0 && series->at(index - 1).x() > point.x()) --index;
  series->insert(index, point);
}

}  // namespace

TBufTimePlot::TBufTimePlot(std::function<int()> toolset_count, QWidget *parent)
    : QWidget(parent, Qt::Window), toolset_count_(std::move(toolset_count)) {
  setObjectName(QStringLiteral("BufTimePlot"));
  setWindowTitle(QStringLiteral("Tavrin Actual Buffer Occupancy"));
  chart_ =
      make_chart(this, QStringLiteral("Lots in buffer versus simulation time"),
                 QStringLiteral("Simulation time"), QStringLiteral("Lots"), ChartZoom::kRubberBand);
  chart_.chart->legend()->hide();
  for (std::size_t i = 0; i < series_.size(); ++i) {
    auto *series = new QLineSeries;
    series->setObjectName(QLatin1String(kLooks[i].name));
    series->setName(QLatin1String(kLooks[i].title));
    series->setColor(kLooks[i].color);
    series->setPointsVisible(false);
    // Qt attaches an axis only to a series already in the chart. The chart also takes ownership
    // here, so series_ holds plain pointers.
    chart_.chart->addSeries(series);
    series->attachAxis(chart_.bottom_axis);
    series->attachAxis(chart_.left_axis);
    series_[i] = series;
  }
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(chart_.view);
  resize(640, 420);
  install_help_key(this, kHelpPlots);
}

void TBufTimePlot::InitPlot(int total_minutes) {
  selected_ = {0, 0, 0};
  start_run(chart_, total_minutes);
  show();
  if (parentWidget() != nullptr) parentWidget()->activateWindow();
  fed_ = {false, false, false};
}

void TBufTimePlot::SetPl(int toolset1, int toolset2, int toolset3) {
  const int count = toolset_count_();
  QString title = QStringLiteral("Lots ");
  const int toolsets[3] = {toolset1, toolset2, toolset3};
  for (std::size_t i = 0; i < 3; ++i) {
    selected_[i] = toolsets[i];
    // A number out of range is still stored for GetPl, but its line stays unfed. With 12 tool
    // sets, SetPl(3, -1, 12) feeds the first line only.
    fed_[i] = toolsets[i] >= 0 && toolsets[i] < count;
    if (fed_[i]) title += QString::number(toolsets[i]) + QLatin1String(kLooks[i].color_word);
  }
  chart_.left_axis->setTitleText(title);
}

void TBufTimePlot::SetBuf(int elapsed_minutes, std::span<const int32_t> values) {
  for (std::size_t i = 0; i < 3; ++i) {
    const auto toolset = static_cast<std::size_t>(selected_[i]);
    // The flag also covers negative selections, which the cast has turned into huge indexes.
    if (!fed_[i] || toolset >= values.size()) continue;
    insert_ascending(series_[i], QPointF(elapsed_minutes, values[toolset]));
    extend_axes(chart_, elapsed_minutes, values[toolset]);
  }
  repaint();
}

void TBufTimePlot::ResetPlot() {
  for (QLineSeries *series : series_) series->clear();
  end_run(chart_);
  hide();
}

}  // namespace morvanta
