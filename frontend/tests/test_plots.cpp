// The monitor windows: gauge layout, colours and scale; the occupancy plot's
// choice of tool sets and its feeding; the WIP plot; and a monitored run of the
// whole program whose windows are saved as pictures for a person to look at.
#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QLabel>
#include <QLineSeries>
#include <QScatterSeries>
#include <QScreen>
#include <QSettings>
#include <QTest>
#include <QValueAxis>
#include <algorithm>

#include "int_control.h"
#include "main_window.h"
#include "morvanta_test_support.h"
#include "plot_buf_time.h"
#include "plot_buff.h"
#include "plot_wip.h"
#include "sim_special.h"

using namespace morvanta;
using namespace morvanta_test;

namespace {

// Tool sets of the demo fab whose buffers fill and empty within the first hours.
constexpr int kDemoPlotted[3] = {0, 1, 2};

QList<QPointF> points(const QXYSeries *series) {
  return series->points();
}

// The bar colours of the gauges, as letters: k black, r red.
QString colours(const TBufPlot &plot) {
  QString letters;
  for (int i = 0; i < plot.gauge_count(); ++i) {
    letters += plot.gauge(i)->fore_color() == QColor(Qt::red) ? 'r' : 'k';
  }
  return letters;
}

}  // namespace

class PlotsTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { quiet_offscreen_notices(); }
  void gauges_laid_out_per_tool_set();
  void gauges_follow_updates();
  void single_tool_set_gauge();
  void plotted_tool_sets_data();
  void plotted_tool_sets();
  void occupancy_plot_feeds_chosen_buffers();
  void plotted_tool_sets_kept_across_runs();
  void only_occupancy_plot_zooms();
  void wip_plot();
  void monitored_run_pictures();
  void monitored_year_plots_come_up();
};

void PlotsTest::gauges_laid_out_per_tool_set() {
  TBufPlot plot;
  QCOMPARE(plot.windowTitle(), QStringLiteral("Tavrin Toolset Buffers"));
  const auto *max_label = control<QLabel>(&plot, "MaxLabel");
  plot.InitGauges(3);
  QVERIFY(plot.isVisible());
  QCOMPARE(max_label->text(), QStringLiteral("1"));
  QCOMPARE(plot.width(), 3 * 16 + 100);
  QCOMPARE(plot.gauge_count(), 3);
  for (int i = 0; i < 3; ++i) {
    const TGaugeBar *gauge =
        control<TGaugeBar>(&plot, qPrintable(QStringLiteral("Autogauge%1").arg(i)));
    QVERIFY(gauge != nullptr);
    QCOMPARE(gauge->geometry(), QRect(i * 16 + 48, 24, 17, 150));
    QCOMPARE(gauge->fore_color(), QColor(Qt::black));
  }
  QStringList numbers;
  for (const QLabel *label : plot.findChildren<QLabel *>()) {
    if (label->y() == 184) numbers << label->text();
  }
  QCOMPARE(numbers, (QStringList{QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("2")}));
  const QLabel *caption = control<QLabel>(&plot, "ToolsetLabel");
  QCOMPARE(caption->text(), QStringLiteral("Toolset"));
  QCOMPARE(caption->pos(), QPoint(148 / 2 - 17, 200));

  plot.ResetGauges();
  QVERIFY(!plot.isVisible());
  QCOMPARE(plot.gauge_count(), 0);
  QVERIFY(control(&plot, "Autogauge0") == nullptr);
  QVERIFY(control(&plot, "ToolsetLabel") == nullptr);
  QCOMPARE(max_label->text(), QStringLiteral("0"));
  QCOMPARE(plot.scale().scale(), 0);
  // The next run's gauges show the scale from their first update on.
  plot.InitGauges(2);
  QCOMPARE(max_label->text(), QStringLiteral("0"));
  QCOMPARE(plot.scale().scale(), 1);
  plot.SetGauges(std::vector<int32_t>{0, 1000});
  QCOMPARE(max_label->text(), QStringLiteral("1000"));
  QVERIFY(max_label->width() >= max_label->sizeHint().width());

  // Two-digit tool set numbers are not cut; they keep their right edge. Those
  // shown keep a digit's width apart, so that they do not run together.
  for (const int count : {9, 12, 130}) {
    plot.InitGauges(count);
    QList<const QLabel *> shown;
    for (const QLabel *label : plot.findChildren<QLabel *>()) {
      if (label->y() != 184) continue;
      QVERIFY2(label->width() >= label->sizeHint().width(), qPrintable(label->text()));
      QCOMPARE(label->geometry().right(), label->text().toInt() * 16 + 48 + 11);
      if (label->isVisibleTo(&plot)) shown << label;
    }
    std::sort(shown.begin(), shown.end(),
              [](const QLabel *a, const QLabel *b) { return a->x() < b->x(); });
    QCOMPARE(shown.front()->text(), QStringLiteral("0"));
    QVERIFY(shown.size() >= count / 10);
    const int gap = plot.fontMetrics().horizontalAdvance(QLatin1Char('0'));
    for (int i = 1; i < shown.size(); ++i) {
      const int left = shown[i]->x() + shown[i]->width() - shown[i]->sizeHint().width();
      QVERIFY2(left - shown[i - 1]->geometry().right() >= gap, qPrintable(shown[i]->text()));
    }
  }
}

void PlotsTest::gauges_follow_updates() {
  TBufPlot plot;
  plot.InitGauges(3);
  const auto *max_label = control<QLabel>(&plot, "MaxLabel");
  const auto update = [&plot](std::vector<int32_t> values) { plot.SetGauges(values); };

  update({0, 0, 0});
  QCOMPARE(max_label->text(), QStringLiteral("1"));
  QCOMPARE(colours(plot), QStringLiteral("kkk"));

  update({5, 5, 5});  // update 2: scale (1 + 5) / 2 = 3, then pushed to 5 by gauge 0
  QCOMPARE(colours(plot), QStringLiteral("rkk"));
  update({1, 2, 30});
  QCOMPARE(colours(plot), QStringLiteral("kkr"));
  QCOMPARE(plot.gauge(0)->maximum(), 30);
  QCOMPARE(plot.gauge(1)->position(), 2);
  QCOMPARE(plot.gauge(2)->position(), 30);
  // The maximum label shows the scale only on updates 1, 11, 21, ...
  QCOMPARE(max_label->text(), QStringLiteral("1"));
  for (int i = 4; i <= 11; ++i) update({1, 1, 1});
  QCOMPARE(max_label->text(), QString::number(plot.scale().scale()));

  // A new run starts with black bars.
  plot.ResetGauges();
  plot.InitGauges(2);
  QCOMPARE(colours(plot), QStringLiteral("kk"));
  update({4, 4});
  QCOMPARE(colours(plot), QStringLiteral("kk"));
}

void PlotsTest::single_tool_set_gauge() {
  TBufPlot plot;
  plot.InitGauges(1);
  plot.SetGauges(std::vector<int32_t>{5});
  plot.SetGauges(std::vector<int32_t>{9});
  QCOMPARE(colours(plot), QStringLiteral("r"));
  QCOMPARE(plot.gauge(0)->maximum(), 9);
  // More values than gauges are ignored.
  plot.SetGauges(std::vector<int32_t>{1, 50});
  QCOMPARE(plot.gauge_count(), 1);
}

void PlotsTest::plotted_tool_sets_data() {
  QTest::addColumn<int>("toolset_count");
  QTest::addColumn<QList<int>>("chosen");
  QTest::addColumn<QString>("title");
  QTest::addColumn<QList<bool>>("fed");
  QTest::newRow("none valid") << 3 << QList<int>{-1, -1, -1} << "Lots "
                              << QList<bool>{false, false, false};
  QTest::newRow("all valid") << 3 << QList<int>{0, 1, 2} << "Lots 0: red  1: green  2: blue  "
                             << QList<bool>{true, true, true};
  QTest::newRow("count is not a tool set")
      << 3 << QList<int>{3, 0, -1} << "Lots 0: green  " << QList<bool>{false, true, false};
  QTest::newRow("same tool set thrice")
      << 3 << QList<int>{2, 2, 2} << "Lots 2: red  2: green  2: blue  "
      << QList<bool>{true, true, true};
  QTest::newRow("before any run") << 0 << QList<int>{0, 0, 0} << "Lots "
                                  << QList<bool>{false, false, false};
}

void PlotsTest::plotted_tool_sets() {
  QFETCH(int, toolset_count);
  QFETCH(QList<int>, chosen);
  QFETCH(QString, title);
  QFETCH(QList<bool>, fed);
  TBufTimePlot plot([toolset_count] { return toolset_count; });
  plot.InitPlot(1000);
  plot.SetPl(chosen[0], chosen[1], chosen[2]);
  QCOMPARE(plot.chart().left_axis->titleText(), title);
  QCOMPARE((QList<bool>{plot.fed(0), plot.fed(1), plot.fed(2)}), fed);
  const auto selected = plot.GetPl();
  QCOMPARE((QList<int>{selected[0], selected[1], selected[2]}), chosen);
  // Only the fed series take a point, the one of their own tool set.
  plot.SetBuf(10, std::vector<int32_t>{7, 8, 9});
  for (int i = 0; i < 3; ++i) {
    const QList<QPointF> expected =
        fed[i] ? QList<QPointF>{QPointF(10, 7 + chosen[i])} : QList<QPointF>{};
    QCOMPARE(points(plot.series(i)), expected);
  }
}

// The choice goes through Reset into "Morvanta.ini" and comes back at the next
// program start; a missing section plots nothing and is written back as -1.
void PlotsTest::plotted_tool_sets_kept_across_runs() {
  ProgramFolder folder(QStringLiteral(MORVANTA_FAKE_ENGINE));
  RecordingDialogs dialogs;
  const auto ini_values = [&folder] {
    QSettings ini(folder.file(QStringLiteral("Morvanta.ini")), QSettings::IniFormat);
    QStringList values;
    for (const char *key : {"PlotBufOcc/Pl1", "PlotBufOcc/Pl2", "PlotBufOcc/Pl3"}) {
      values << ini.value(QLatin1String(key)).toString();
    }
    return values;
  };
  const auto left_title = [](const TForm1 &form) {
    return form.buf_time_plot()->chart().left_axis->titleText();
  };
  {
    TForm1 form(folder.path());
    control<QCheckBox>(&form, "CheckPlot")->setChecked(true);
    click(&form, "InitButton");
    QCOMPARE(left_title(form), QStringLiteral("Lots "));
    click(&form, "ResetButton");
    QCOMPARE(ini_values(), (QStringList{"-1", "-1", "-1"}));

    click(&form, "InitButton");
    edit(form.int_control(), "pl1edit")->setText(QStringLiteral("2"));
    edit(form.int_control(), "pl2edit")->clear();
    edit(form.int_control(), "pl3edit")->setText(QStringLiteral("0"));
    click(form.int_control(), "plokButton");
    click(&form, "ResetButton");
    QCOMPARE(ini_values(), (QStringList{"2", "-1", "0"}));
  }
  TForm1 form(folder.path());
  control<QCheckBox>(&form, "CheckPlot")->setChecked(true);
  click(&form, "InitButton");
  QCOMPARE(left_title(form), QStringLiteral("Lots 2: red  0: blue  "));
  QCOMPARE(form.buf_time_plot()->GetPl(), (std::array<int, 3>{2, -1, 0}));
  QVERIFY(dialogs.boxes.empty());

  click(&form, "ResetButton");

  // A first run that fails before its plots are set up keeps the saved choice.
  TForm1 failing(folder.path());
  control<QCheckBox>(&failing, "CheckPlot")->setChecked(true);
  control<QCheckBox>(&failing, "Remote_c")->setChecked(true);
  qputenv("FAKE_TAVRIN_Init", "-1");
  click(&failing, "InitButton");
  qunsetenv("FAKE_TAVRIN_Init");
  QVERIFY(!failing.initialised());
  QCOMPARE(ini_values(), (QStringList{"2", "-1", "0"}));
}

void PlotsTest::occupancy_plot_feeds_chosen_buffers() {
  TBufTimePlot plot([] { return 3; });
  QCOMPARE(plot.windowTitle(), QStringLiteral("Tavrin Actual Buffer Occupancy"));
  QCOMPARE(plot.chart().chart->title(), QStringLiteral("Lots in buffer versus simulation time"));
  QCOMPARE(plot.chart().bottom_axis->titleText(), QStringLiteral("Simulation time"));
  const QColor expected_colours[] = {QColor(255, 0, 0), QColor(0, 128, 0), QColor(0, 0, 255)};
  for (int i = 0; i < 3; ++i) {
    QCOMPARE(plot.series(i)->name(), QStringLiteral("Buffer%1").arg(i + 1));
    QCOMPARE(plot.series(i)->color(), expected_colours[i]);
    QVERIFY(!plot.series(i)->pointsVisible());
  }

  plot.InitPlot(1000);
  QVERIFY(plot.isVisible());
  QCOMPARE(plot.GetPl(), (std::array<int, 3>{0, 0, 0}));
  QCOMPARE(points(plot.chart().end_marker), QList<QPointF>{QPointF(1000, 0)});
  QCOMPARE(plot.chart().end_marker->color(), QColor(Qt::white));
  // Not fed before the tool sets are chosen.
  plot.SetBuf(5, std::vector<int32_t>{1, 1, 1});
  QVERIFY(points(plot.series(0)).isEmpty());

  plot.SetPl(2, -1, 0);
  plot.SetBuf(10, std::vector<int32_t>{4, 5, 6});
  plot.SetBuf(2000, std::vector<int32_t>{50, 0, 0});
  QCOMPARE(points(plot.series(0)), (QList<QPointF>{QPointF(10, 6), QPointF(2000, 0)}));
  QVERIFY(points(plot.series(1)).isEmpty());
  QCOMPARE(points(plot.series(2)), (QList<QPointF>{QPointF(10, 4), QPointF(2000, 50)}));
  // The axes grow to show every point.
  QVERIFY(plot.chart().bottom_axis->max() >= 2000);
  QVERIFY(plot.chart().left_axis->max() >= 50);

  plot.ResetPlot();
  QVERIFY(!plot.isVisible());
  for (int i = 0; i < 3; ++i) QVERIFY(points(plot.series(i)).isEmpty());
  QVERIFY(points(plot.chart().end_marker).isEmpty());
  // Reset keeps the choice, which the main window writes back.
  QCOMPARE(plot.GetPl(), (std::array<int, 3>{2, -1, 0}));
}

// Drags a rectangle over the middle of the chart, then clicks the right button.
void PlotsTest::only_occupancy_plot_zooms() {
  TBufTimePlot occupancy([] { return 3; });
  TWipPlot wip;
  for (const ChartParts &chart : {occupancy.chart(), wip.chart()}) {
    chart.view->parentWidget()->show();
    chart.view->resize(640, 420);
    start_run(chart, 1000);
  }
  occupancy.SetPl(0, 1, 2);
  occupancy.SetBuf(500, std::vector<int32_t>{4, 5, 6});
  wip.SetWip(500, 6);
  const auto drag = [](const ChartParts &chart) {
    QWidget *area = chart.view->viewport();
    const QPoint from = area->rect().center() - QPoint(60, 40);
    const QPoint to = area->rect().center() + QPoint(60, 40);
    QTest::mousePress(area, Qt::LeftButton, {}, from);
    QTest::mouseMove(area, to);
    QTest::mouseRelease(area, Qt::LeftButton, {}, to);
  };

  drag(wip.chart());
  QVERIFY(!wip.chart().chart->isZoomed());
  QCOMPARE(wip.chart().bottom_axis->max(), 1000.0);

  drag(occupancy.chart());
  QVERIFY(occupancy.chart().chart->isZoomed());
  const double zoomed_max = occupancy.chart().bottom_axis->max();
  QVERIFY(zoomed_max < 1000);
  // New points leave the chosen view alone; the right button shows them all.
  occupancy.SetBuf(3000, std::vector<int32_t>{40, 0, 0});
  QCOMPARE(occupancy.chart().bottom_axis->max(), zoomed_max);
  QTest::mouseClick(occupancy.chart().view->viewport(), Qt::RightButton);
  QVERIFY(!occupancy.chart().chart->isZoomed());
  QCOMPARE(occupancy.chart().bottom_axis->min(), 0.0);
  QCOMPARE(occupancy.chart().bottom_axis->max(), 5000.0);
  QCOMPARE(occupancy.chart().left_axis->max(), 50.0);
  QCOMPARE(occupancy.chart().left_axis->tickInterval(), 10.0);
}

void PlotsTest::wip_plot() {
  TWipPlot plot;
  QCOMPARE(plot.windowTitle(), QStringLiteral("Tavrin Actual WIP"));
  QCOMPARE(plot.chart().chart->title(), QStringLiteral("Wip versus simulation time"));
  QVERIFY(plot.chart().chart->titleFont().bold());
  QCOMPARE(plot.chart().chart->titleFont().pointSize(), 16);
  QCOMPARE(plot.chart().left_axis->titleText(), QStringLiteral("WIP"));
  QCOMPARE(plot.series()->name(), QStringLiteral("Wip"));
  QCOMPARE(plot.series()->markerShape(), QScatterSeries::MarkerShapeCircle);
  QCOMPARE(plot.series()->markerSize(), 3.0);
  QCOMPARE(plot.series()->color(), QColor(Qt::blue));

  plot.InitPlot(5000);
  QVERIFY(plot.isVisible());
  QCOMPARE(plot.chart().bottom_axis->max(), 5000.0);
  QCOMPARE(plot.chart().left_axis->max(), 1.0);
  QCOMPARE(points(plot.chart().end_marker), QList<QPointF>{QPointF(5000, 0)});
  plot.SetWip(100, 7);
  plot.SetWip(200, 12);
  QCOMPARE(points(plot.series()), (QList<QPointF>{QPointF(100, 7), QPointF(200, 12)}));
  // The axes grow to round numbers, their ticks at whole numbers.
  QCOMPARE(plot.chart().left_axis->max(), 20.0);
  QCOMPARE(plot.chart().left_axis->tickInterval(), 5.0);
  QCOMPARE(plot.chart().bottom_axis->max(), 5000.0);
  QCOMPARE(plot.chart().bottom_axis->tickInterval(), 1000.0);
  plot.ResetPlot();
  QVERIFY(!plot.isVisible());
  QVERIFY(points(plot.series()).isEmpty());
}

// A monitored run of the demo fab with the real engine, as a person follows it;
// the windows are saved as pictures in MORVANTA_SCREENSHOT_DIR.
void PlotsTest::monitored_run_pictures() {
  ProgramFolder folder(QStringLiteral(MORVANTA_REAL_ENGINE),
                       QStringLiteral(MORVANTA_SOURCE_DIR "/examples/demo"));
  {
    QSettings ini(folder.file(QStringLiteral("Morvanta.ini")), QSettings::IniFormat);
    ini.setValue(QStringLiteral("PlotBufOcc/Pl1"), kDemoPlotted[0]);
    ini.setValue(QStringLiteral("PlotBufOcc/Pl2"), kDemoPlotted[1]);
    ini.setValue(QStringLiteral("PlotBufOcc/Pl3"), kDemoPlotted[2]);
    ini.setValue(QStringLiteral("CommandLine/Line"),
                 QStringLiteral("-in_strt lot_sequence.strt -t 20000 -set_rand 4711 -out demo"));
  }
  RecordingDialogs dialogs;
  TForm1 form(folder.path());
  form.show();
  // As a person starts the program: it is on the screen before Initialize.
  QVERIFY(QTest::qWaitForWindowExposed(&form));
  QTest::qWait(300);
  control<QCheckBox>(&form, "Remote_c")->setChecked(true);
  control<QCheckBox>(&form, "CheckPlot")->setChecked(true);
  edit(&form, "Edit2")->setText(QStringLiteral("5000"));
  click(&form, "InitButton");
  QVERIFY(form.initialised());
  QVERIFY(control(form.int_control(), "PlotBox")->isVisible());

  // Two intervals of 5000 minutes, each in 100 chunks of 50.
  const TBufPlot &gauges = *form.buf_plot();
  QCOMPARE(gauges.gauge_count(), form.toolset_count());
  const auto gauge_positions = [&gauges] {
    QList<int> positions;
    for (int i = 0; i < gauges.gauge_count(); ++i) positions << gauges.gauge(i)->position();
    return positions;
  };
  click(&form, "SimuButton");
  const QList<int> first_positions = gauge_positions();
  click(&form, "SimuButton");
  QCOMPARE(edit(&form, "ElTimeEdit")->text(), QStringLiteral("10000"));
  QCOMPARE(gauges.scale().update_count(), 200);
  QVERIFY2(gauge_positions() != first_positions, "the gauges did not move");
  QVERIFY(*std::max_element(first_positions.begin(), first_positions.end()) > 0);

  // The WIP grows from the empty fab.
  const QList<QPointF> wip = points(form.wip_plot()->series());
  QCOMPARE(wip.size(), 200);
  QCOMPARE(wip.front().x(), 50.0);
  QVERIFY2(wip.back().y() > wip.front().y(), "the WIP did not grow");
  // Three occupancy lines, each with buffers that filled up at some time.
  for (int i = 0; i < 3; ++i) {
    const QList<QPointF> line = points(form.buf_time_plot()->series(i));
    QCOMPARE(line.size(), 200);
    QVERIFY2(std::any_of(line.begin(), line.end(), [](const QPointF &p) { return p.y() > 0; }),
             qPrintable(QStringLiteral("buffer %1 stayed empty").arg(kDemoPlotted[i])));
  }
  QVERIFY(dialogs.boxes.empty());

  // Each platform in a folder of its own: the offscreen and X runs go side by side.
  const QDir pictures(QStringLiteral(MORVANTA_SCREENSHOT_DIR "/") +
                      QGuiApplication::platformName());
  QVERIFY(pictures.mkpath(QStringLiteral(".")));
  // On a real screen, the whole screen as the windows are first placed on it:
  // none covers the main window.
  if (QGuiApplication::platformName() == QLatin1String("xcb")) {
    // The window manager frames and places the windows on its own time (later
    // on a busy machine): the places are checked once it is done, within 5 s.
    for (const QWidget *window :
         {static_cast<QWidget *>(form.int_control()), static_cast<QWidget *>(form.buf_plot()),
          static_cast<QWidget *>(form.wip_plot()), static_cast<QWidget *>(form.buf_time_plot())}) {
      QVERIFY2(window->isVisible(), qPrintable(window->windowTitle()));
      const auto where = [](const QRect &r) {
        return QStringLiteral("%1x%2+%3+%4").arg(r.width()).arg(r.height()).arg(r.x()).arg(r.y());
      };
      QTRY_VERIFY2_WITH_TIMEOUT(
          !window->frameGeometry().intersects(form.frameGeometry()),
          qPrintable(window->windowTitle() + QLatin1Char(' ') + where(window->frameGeometry()) +
                     QStringLiteral(" over main window ") + where(form.frameGeometry())),
          5000);
      QTRY_VERIFY2_WITH_TIMEOUT(
          form.screen()->availableGeometry().contains(window->frameGeometry()),
          qPrintable(window->windowTitle() + QLatin1Char(' ') + where(window->frameGeometry()) +
                     QStringLiteral(" outside the screen's ") +
                     where(form.screen()->availableGeometry())),
          5000);
    }
    const QString path = pictures.filePath(QStringLiteral("screen.png"));
    QVERIFY(form.screen()->grabWindow(0).save(path));
    qInfo("Picture of the screen: %s", qPrintable(path));
  }
  form.sim_spec()->show();
  const std::pair<QWidget *, const char *> windows[] = {
      {&form, "main_window.png"},
      {form.int_control(), "interactive_control.png"},
      {form.buf_plot(), "buffer_gauges.png"},
      {form.wip_plot(), "wip_plot.png"},
      {form.buf_time_plot(), "buffer_occupancy_plot.png"},
      {form.sim_spec(), "simulation_specialties.png"}};
  for (const auto &[window, name] : windows) {
    const QString path = pictures.filePath(QLatin1String(name));
    QFile::remove(path);
    QVERIFY(window->grab().save(path));
    QVERIFY(QFileInfo(path).size() > 0);
    qInfo("Picture of %s: %s", qPrintable(window->windowTitle()), qPrintable(path));
  }
  form.sim_spec()->close();
  click(&form, "ResetButton");
}

// A year's run monitored from a program that is on the screen and laid out: its
// plots come up with a few labels per axis, however long the run. (An axis that
// takes the range before its step lays out a label per minute, for hours.)
void PlotsTest::monitored_year_plots_come_up() {
  ProgramFolder folder(QStringLiteral(MORVANTA_REAL_ENGINE),
                       QStringLiteral(MORVANTA_SOURCE_DIR "/examples/demo"));
  {
    QSettings ini(folder.file(QStringLiteral("Morvanta.ini")), QSettings::IniFormat);
    ini.setValue(QStringLiteral("CommandLine/Line"),
                 QStringLiteral("-in_strt lot_sequence.strt -t 525600 -set_rand 4711 -out demo"));
  }
  RecordingDialogs dialogs;
  TForm1 form(folder.path());
  form.show();
  QVERIFY(QTest::qWaitForWindowExposed(&form));
  control<QCheckBox>(&form, "Remote_c")->setChecked(true);
  control<QCheckBox>(&form, "CheckPlot")->setChecked(true);
  QTest::qWait(50);

  // Far beyond a normal start, far below the time the label per minute takes.
  constexpr qint64 kLimitMs = 30000;
  QElapsedTimer clock;
  clock.start();
  click(&form, "InitButton");
  QVERIFY(form.initialised());
  for (QWidget *plot :
       {static_cast<QWidget *>(form.wip_plot()), static_cast<QWidget *>(form.buf_time_plot())}) {
    QVERIFY(QTest::qWaitForWindowExposed(plot));
    QVERIFY(!plot->grab().isNull());
  }
  QTest::qWait(50);
  QVERIFY2(clock.elapsed() < kLimitMs,
           qPrintable(QStringLiteral("the plots took %1 ms").arg(clock.elapsed())));
  for (const ChartParts &chart : {form.wip_plot()->chart(), form.buf_time_plot()->chart()}) {
    QCOMPARE(chart.bottom_axis->max(), 525600.0);
    QCOMPARE(chart.bottom_axis->tickInterval(), 200000.0);
  }

  // One monitored chunk of the year, and back to the start.
  edit(&form, "Edit2")->setText(QStringLiteral("50"));
  click(&form, "SimuButton");
  QCOMPARE(edit(&form, "ElTimeEdit")->text(), QStringLiteral("50"));
  QVERIFY(form.wip_plot()->series()->count() > 0);
  click(&form, "ResetButton");
  QVERIFY(dialogs.boxes.empty());
}

QTEST_MAIN(PlotsTest)
#include "test_plots.moc"
