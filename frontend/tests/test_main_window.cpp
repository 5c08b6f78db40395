// The main window driven through its controls, with the fake engine: the run
// from Initialize to Reset with the enabled state of every control after each
// step, the Monitor chunking, the messages, the settings file, Close and End
// during a long call, and the failure paths.
#include <QCheckBox>
#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QListView>
#include <QProgressBar>
#include <QScreen>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>
#include <functional>
#include <memory>

#include "about_box.h"
#include "help_viewer.h"
#include "int_control.h"
#include "load_data.h"
#include "main_window.h"
#include "morvanta_test_support.h"
#include "plot_buf_time.h"
#include "plot_buff.h"
#include "plot_wip.h"

using namespace morvanta;
using namespace morvanta_test;

namespace {

// Runs the main window through whole sessions against a fake engine that writes each call into the
// scratch folder. A Harness owns the folder, the recorded dialogs and the form, and its callbacks
// note a requested or forced end. Tests set fields and environment variables, click from
// Initialize over Simulate to Reset, then compare the call record, the texts and a string of
// enabled states. Behaviour during a call is tested with zero timers queued before the click,
// which fire while the engine works. The order of the names here is the order of the digits in
// that string.
const char *const kMainControls[] = {
    "InitButton",      "SimuButton",      "SimSpecButton",  "FinalButton", "ResetButton",
    "LotStatusButton", "FabStatusButton", "InitDataButton", "BatchButton", "CheckPlot"};
// The order fixes the digits of control_window_states(). "11111000000000" is the state after
// Initialize, with the row from NewLotButton to BuffSizeButton enabled; the last digit is
// Get_OutputButton.
const char *const kControlWindowButtons[] = {
    "NewLotButton",  "GetProdButton",    "WipSetButton",   "SetMaintButton",  "BuffSizeButton",
    "FindLotButton", "ChangePrioButton", "StoreLotButton", "RetLotButton",    "SetStopButton",
    "AveUseButton",  "IndUseButton",     "AddMachButton",  "Get_OutputButton"};

// The program with the fake engine in a scratch folder, its boxes answered and
// its end recorded.
struct Harness {
  explicit Harness(const QString &engine = QStringLiteral(MORVANTA_FAKE_ENGINE))
      : folder(engine), form(std::make_unique<TForm1>(folder.path())) {
    // Replaces both ways of ending the program, so a test can see that an end was asked for or
    // forced and still run on. The callbacks hold this, so a Harness must stay where it was built.
    form->set_program_end({[this] { ++end_requests; }, [this] { terminated = true; }});
  }
  TInt_control *ic() const { return form->int_control(); }
  QComboBox *list(const char *name) const { return control<QComboBox>(form.get(), name); }
  QString text(const char *name) const { return edit(form.get(), name)->text(); }
  void set_text(const char *name, const QString &text) const {
    edit(form.get(), name)->setText(text);
  }
  void check(const char *name, bool on) const {
    control<QCheckBox>(form.get(), name)->setChecked(on);
  }
  // "1" for every enabled control, "0" for every disabled one.
  QString main_states() const {
    QString states;
    // Read against kMainControls: "1000000011" before a run means InitButton, BatchButton and
    // CheckPlot, and "0110111100" after Initialize means SimuButton, SimSpecButton, ResetButton,
    // both status buttons and InitDataButton.
    for (const char *name : kMainControls) states += enabled(form.get(), name) ? '1' : '0';
    return states;
  }
  QString control_window_states() const {
    QString states;
    for (const char *name : kControlWindowButtons) states += enabled(ic(), name) ? '1' : '0';
    return states;
  }
  QStringList items(const char *name) const {
    QStringList all;
    for (int i = 0; i < list(name)->count(); ++i) all << list(name)->itemText(i);
    return all;
  }
  QVariant setting(const QString &key) const {
    // Opens the settings file anew at each call, so the test sees what the program has stored
    // there and not a copy held from before.
    return QSettings(folder.file(QStringLiteral("Morvanta.ini")), QSettings::IniFormat).value(key);
  }

  // The order matters: the form is built last, from the folder's path, and destroyed first, while
  // the dialogs and the folder it uses still exist.
  ProgramFolder folder;
  RecordingDialogs dialogs;
  std::unique_ptr<TForm1> form;
  int end_requests = 0;
  bool terminated = false;
};

// Runs work once while the next engine call is in progress (at its idle tick).
void during_next_engine_call(std::function<void()> work) {
  // Call this directly before the click that starts the engine. The timer fires at the next turn
  // of the event loop, so anything that processes events in between would run the work too early.
  // Work may capture the test's locals by reference, because it runs before the click returns.
  qputenv("FAKE_TAVRIN_SimTicks", "2");
  QTimer::singleShot(0, std::move(work));
}

QString sim_line(int minutes, const QString &lot_line = {}) {
  // Builds the entry of one Sim call as the fake engine records it. Without a lot the part after
  // the bar is empty, so 25 minutes give "Sim 25|".
  return QStringLiteral("Sim %1|%2").arg(minutes).arg(lot_line);
}

}  // namespace

class MainWindowTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { quiet_offscreen_notices(); }
  void start_up_reads_settings();
  void run_without_monitor();
  void controls_disabled_while_simulating();
  void monitor_splits_the_interval_data();
  void monitor_splits_the_interval();
  void manual_lot_started_once();
  void status_line_shown_and_sampled();
  void option_values_from_command_line();
  void engine_library_missing();
  void missing_export_named();
  void initialize_failing();
  void simulate_failing_resets_data();
  void simulate_failing_resets();
  void too_long_texts_release_the_engine_once_data();
  void too_long_texts_release_the_engine_once();
  void bad_interval_simulates_nothing();
  void settings_written_at_reset();
  void close_during_long_simulation();
  void close_during_monitored_interval();
  void window_closed_during_long_simulation();
  void missing_lot_start_file_asked_data();
  void missing_lot_start_file_asked();
  void reports_said_in_status_bar();
  void edit_without_editor();
  void long_messages_shown_whole();
  void windows_fit_and_keep_their_places();
  void end_during_long_simulation();
  void engine_message_boxes();
  void final_output_failure_shown();
  void batch_file_buttons();
  void about_and_help();
};

void MainWindowTest::start_up_reads_settings() {
  ProgramFolder folder(QStringLiteral(MORVANTA_FAKE_ENGINE));
  // An old console log must be gone once the form is constructed, so an empty one is put there
  // first.
  QFile log(folder.file(QStringLiteral("console.log")));
  QVERIFY(log.open(QIODevice::WriteOnly));
  log.close();
  {
    TForm1 form(folder.path());
    QVERIFY(!QFile::exists(folder.file(QStringLiteral("console.log"))));
    QCOMPARE(edit(&form, "BatchEdit")->text(), QStringLiteral("morvanta.bat"));
    QCOMPARE(edit(&form, "Edit1")->text(),
             QStringLiteral("-in_strt lot_sequence.strt -out tavrindll"));
    QCOMPARE(form.plotted_buffers(), (std::array<int, 3>{-1, -1, -1}));
    QCOMPARE(form.windowTitle(), QStringLiteral("Tavrin Interactive"));
    // No WIP sample counts before a run's statistics start is known.
    QCOMPARE(form.use_percent(), 100);
  }
  {
    // The block ends before the next form is built, because the destructor of QSettings writes the
    // values to disk.
    QSettings ini(folder.file(QStringLiteral("Morvanta.ini")), QSettings::IniFormat);
    ini.setValue(QStringLiteral("BatchFile/File"), QStringLiteral("night.bat"));
    // The comma is deliberate: in an INI file an unquoted comma separates list entries, and the
    // line has to come back as one string.
    ini.setValue(QStringLiteral("CommandLine/Line"), QStringLiteral("-t 5000, -d"));
    ini.setValue(QStringLiteral("PlotBufOcc/Pl1"), QStringLiteral("2"));
    ini.setValue(QStringLiteral("PlotBufOcc/Pl2"), QStringLiteral("x"));
  }
  TForm1 form(folder.path());
  QCOMPARE(edit(&form, "BatchEdit")->text(), QStringLiteral("night.bat"));
  QCOMPARE(edit(&form, "Edit1")->text(), QStringLiteral("-t 5000, -d"));
  // Text that is not a number and a missing entry both become -1, which means no buffer is
  // plotted.
  QCOMPARE(form.plotted_buffers(), (std::array<int, 3>{2, -1, -1}));
}

void MainWindowTest::run_without_monitor() {
  Harness h;
  QCOMPARE(h.main_states(), QStringLiteral("1000000011"));
  h.set_text("Edit1", QStringLiteral("-t 200000"));

  click(h.form.get(), "InitButton");
  const QString in_dir = h.folder.path() + QStringLiteral("/IN");
  const QString out_dir = h.folder.path() + QStringLiteral("/OUT");
  // The directories are passed as full paths, and the 0 at the end is the Remote_c box, unchecked.
  // The number of tool sets can be asked for only after Init.
  QCOMPARE(h.folder.fake_calls(),
           (QStringList{QStringLiteral("load"),
                        QStringLiteral("Init|-t 200000|%1|%2|0").arg(in_dir, out_dir),
                        QStringLiteral("GetToolsetCount")}));
  QVERIFY(h.form->initialised());
  // Initialize opens the run controls and closes InitButton, BatchButton and CheckPlot, so neither
  // the run nor the choice of Monitor can be changed underneath it.
  QCOMPARE(h.main_states(), QStringLiteral("0110111100"));
  QCOMPARE(h.control_window_states(), QStringLiteral("11111000000000"));
  QVERIFY(!enabled(h.form.get(), "Remote_c"));
  QVERIFY(h.ic()->isVisible());
  QVERIFY(!edit(h.ic(), "Buffer_out")->isReadOnly());
  QCOMPARE(h.list("ComboBox1")->currentText(), QStringLiteral("Initialization completed"));
  QCOMPARE(h.text("TotSimTimeEdit"), QStringLiteral("200000"));
  QCOMPARE(h.form->toolset_count(), 3);

  h.folder.clear_fake_calls();
  click(h.form.get(), "SimuButton");
  // Without Monitor the interval is a single call. 50000 of 200000 minutes are 25 percent, which
  // the progress bar and the status panel show.
  QCOMPARE(h.folder.fake_calls(), QStringList{sim_line(50000)});
  QCOMPARE(h.text("ElTimeEdit"), QStringLiteral("50000"));
  QCOMPARE(control<QProgressBar>(h.form.get(), "ProgressBar1")->value(), 25);
  QCOMPARE(h.form->status_panel_text(0), QStringLiteral(" Status: 25% "));
  QCOMPARE(h.form->status_panel_text(1), QStringLiteral(" Wip:  125"));
  QCOMPARE(h.list("ComboBox2")->currentText(), QStringLiteral("lot text at 50000"));
  // After the first interval SimSpecButton and InitDataButton are closed and FinalButton opens.
  // The control window now has its whole row enabled.
  QCOMPARE(h.main_states(), QStringLiteral("0101111000"));
  QCOMPARE(h.control_window_states(), QStringLiteral("11111111111111"));
  QVERIFY(h.ic()->isVisible());

  click(h.form.get(), "SimuButton");
  // The elapsed time adds up over intervals, and the lot texts are kept one below the other.
  QCOMPARE(h.text("ElTimeEdit"), QStringLiteral("100000"));
  QCOMPARE(h.items("ComboBox2"), (QStringList{QStringLiteral("lot text at 50000"),
                                              QStringLiteral("lot text at 100000")}));

  h.folder.clear_fake_calls();
  click(h.form.get(), "FinalButton");
  // The final output ends the simulating: SimuButton and FinalButton are closed, the reports and
  // Reset remain. In the control window only Get_OutputButton goes.
  QCOMPARE(h.main_states(), QStringLiteral("0000111000"));
  QCOMPARE(h.control_window_states(), QStringLiteral("11111111111110"));
  click(h.form.get(), "LotStatusButton");
  click(h.form.get(), "FabStatusButton");
  QCOMPARE(h.folder.fake_calls(),
           (QStringList{QStringLiteral("GetFinalOutput"), QStringLiteral("PrintLotStat"),
                        QStringLiteral("PrintFabStat")}));

  h.folder.clear_fake_calls();
  click(h.form.get(), "ResetButton");
  // UndoInit must come before the library is unloaded, since afterwards there is no code left to
  // release the engine's data.
  QCOMPARE(h.folder.fake_calls(),
           (QStringList{QStringLiteral("UndoInit"), QStringLiteral("unload")}));
  QVERIFY(!h.form->engine().loaded());
  QCOMPARE(h.main_states(), QStringLiteral("1000000011"));
  // The thirteenth digit is AddMachButton, which stays enabled over the reset. The state after the
  // next Initialize therefore differs from the first one in that place.
  QCOMPARE(h.control_window_states(), QStringLiteral("00000000000010"));
  QVERIFY(enabled(h.form.get(), "Remote_c"));
  QVERIFY(!h.ic()->isVisible());
  // The edit line joins the last text with "Reset", while the list below gets "Reset" as an entry
  // of its own.
  QCOMPARE(h.list("ComboBox1")->currentText(), QStringLiteral("Initialization completed Reset"));
  QCOMPARE(h.items("ComboBox1").last(), QStringLiteral("Reset"));
  QCOMPARE(h.list("ComboBox2")->count(), 0);
  QCOMPARE(h.text("ElTimeEdit"), QStringLiteral("0"));
  QCOMPARE(h.text("TotSimTimeEdit"), QStringLiteral("0"));
  QCOMPARE(control<QProgressBar>(h.form.get(), "ProgressBar1")->value(), 0);
  QCOMPARE(h.form->status_panel_text(0), QString());
  QCOMPARE(h.setting(QStringLiteral("CommandLine/Line")).toString(), QStringLiteral("-t 200000"));
  QCOMPARE(h.setting(QStringLiteral("BatchFile/File")).toString(), QStringLiteral("morvanta.bat"));

  // The next run starts in a freshly loaded engine.
  h.folder.clear_fake_calls();
  click(h.form.get(), "InitButton");
  QCOMPARE(h.folder.fake_calls().first(), QStringLiteral("load"));
  QCOMPARE(h.main_states(), QStringLiteral("0110111100"));
  QCOMPARE(h.control_window_states(), QStringLiteral("11111000000010"));
}

void MainWindowTest::controls_disabled_while_simulating() {
  Harness h;
  click(h.form.get(), "InitButton");
  QString main_during;
  QString control_window_during;
  // Starts with the value the test does not want, so the check also fails if the work during the
  // call never ran.
  bool control_window_shown = true;
  during_next_engine_call([&] {
    main_during = h.main_states();
    control_window_during = h.control_window_states();
    control_window_shown = h.ic()->isVisible();
    // Neither the menu nor the window's own paths reach the engine during a call.
    h.form->InitButtonClick();
    h.form->Reset();
    h.form->SimuButtonClick();
  });
  click(h.form.get(), "SimuButton");
  QCOMPARE(main_during, QStringLiteral("0000000000"));
  QCOMPARE(control_window_during, QStringLiteral("00000000000000"));
  QVERIFY(!control_window_shown);
  QCOMPARE(h.folder.fake_calls(QStringLiteral("load")).size(), 1);
  QCOMPARE(h.folder.fake_calls(QStringLiteral("Sim")).size(), 1);
  QVERIFY(h.folder.fake_calls(QStringLiteral("UndoInit")).isEmpty());
  QVERIFY(h.folder.fake_calls(QStringLiteral("REENTERED")).isEmpty());
  QVERIFY(h.form->initialised());
}

void MainWindowTest::monitor_splits_the_interval_data() {
  QTest::addColumn<int>("minutes");
  QTest::addColumn<int>("chunks");
  QTest::addColumn<int>("length");
  QTest::addColumn<int>("remainder");
  // Remainder 0 and remainder above 0 both occur, and the chunk lengths run from the whole
  // interval up to a thousandth of it.
  QTest::newRow("9") << 9 << 1 << 9 << 0;
  QTest::newRow("25") << 25 << 2 << 10 << 5;
  QTest::newRow("1234") << 1234 << 24 << 50 << 34;
  QTest::newRow("200000") << 200000 << 1000 << 200 << 0;
}

void MainWindowTest::monitor_splits_the_interval() {
  QFETCH(int, minutes);
  QFETCH(int, chunks);
  QFETCH(int, length);
  QFETCH(int, remainder);
  Harness h;
  h.check("CheckPlot", true);
  h.set_text("Edit1", QStringLiteral("-t 200000"));
  h.set_text("Edit2", QString::number(minutes));
  click(h.form.get(), "InitButton");
  QVERIFY(h.form->buf_plot()->isVisible());
  QVERIFY(h.form->wip_plot()->isVisible());
  QVERIFY(h.form->buf_time_plot()->isVisible());
  h.folder.clear_fake_calls();
  click(h.form.get(), "SimuButton");

  QStringList expected;
  // After each chunk the WIP is read and then the size of each of the three buffers, always in
  // this order. The row with 1234 minutes gives 24 × 5 calls and one more for the 34 minutes left
  // over.
  for (int chunk = 0; chunk < chunks; ++chunk) {
    expected << sim_line(length) << QStringLiteral("GetWip") << QStringLiteral("GetBufferSize 0")
             << QStringLiteral("GetBufferSize 1") << QStringLiteral("GetBufferSize 2");
  }
  // The remainder is simulated without reading any sizes, so the plots get one update per full
  // chunk and none for it.
  if (remainder > 0) expected << sim_line(remainder);
  QCOMPARE(h.folder.fake_calls(), expected);
  // The elapsed time counts the remainder too, although it is not plotted.
  QCOMPARE(h.text("ElTimeEdit"), QString::number(minutes));
  QCOMPARE(h.form->buf_plot()->scale().update_count(), chunks);
  QCOMPARE(h.main_states(), QStringLiteral("0101111000"));
  click(h.form.get(), "FinalButton");
  QCOMPARE(h.main_states(), QStringLiteral("0000111000"));
  click(h.form.get(), "ResetButton");
  QCOMPARE(h.main_states(), QStringLiteral("1000000011"));
  QVERIFY(!h.form->buf_plot()->isVisible());
}

void MainWindowTest::manual_lot_started_once() {
  // Monitor matters here because it turns one interval into several Sim calls. The lot text may go
  // with the first of them only, or 25 minutes would start the same lot three times.
  for (const bool monitor : {false, true}) {
    Harness h;
    h.check("CheckPlot", monitor);
    h.set_text("Edit2", QStringLiteral("25"));
    click(h.form.get(), "InitButton");
    edit(h.ic(), "Edit3")->setText(QStringLiteral("7"));
    edit(h.ic(), "Edit8")->setText(QStringLiteral("1.5"));
    click(h.ic(), "NewLotButton");
    // The lot is only noted at this point; it starts with the next interval. The button stays
    // closed until then, so a second lot cannot replace the waiting one.
    QCOMPARE(h.form->new_lot_line(), QStringLiteral("1 7 1 0 25 1000 0 0 1.5"));
    QVERIFY(!enabled(h.ic(), "NewLotButton"));
    h.folder.clear_fake_calls();
    click(h.form.get(), "SimuButton");
    const QStringList sims = h.folder.fake_calls(QStringLiteral("Sim"));
    const QStringList expected =
        monitor ? QStringList{sim_line(10, QStringLiteral("1 7 1 0 25 1000 0 0 1.5")), sim_line(10),
                              sim_line(5)}
                : QStringList{sim_line(25, QStringLiteral("1 7 1 0 25 1000 0 0 1.5"))};
    QCOMPARE(sims, expected);
    // The interval has used up the lot text, which frees the button for the next lot.
    QVERIFY(h.form->new_lot_line().isEmpty());
    QVERIFY(enabled(h.ic(), "NewLotButton"));
  }
}

void MainWindowTest::status_line_shown_and_sampled() {
  Harness h;
  qputenv("FAKE_TAVRIN_StatusWip", "120");
  h.set_text("Edit1", QStringLiteral("-use 50000 -t 200000"));
  h.set_text("Edit2", QStringLiteral("14000"));
  click(h.form.get(), "InitButton");
  // The start of the statistics as a share of the total time: 50000 of 200000 minutes are 25
  // percent.
  QCOMPARE(h.form->use_percent(), 25);
  click(h.form.get(), "SimuButton");
  // The percent text is padded to four characters, which explains the blanks at the end. 14000 of
  // 200000 minutes are 7 percent.
  QCOMPARE(QGuiApplication::applicationDisplayName(), QStringLiteral("Morvanta 7%  "));
  QCOMPARE(h.form->status_panel_text(0), QStringLiteral(" Status: 7%  "));
  QCOMPARE(h.form->status_panel_text(1), QStringLiteral(" Wip:  120"));
  QCOMPARE(h.form->progress(), 7);
  QCOMPARE(h.form->wip(), 120);
  // 7 percent lies before the start at 25, so no sample is taken and the mean is still 0.
  QCOMPARE(h.form->wip_statistics().mean(), 0.0);
  // Up to 30 %: samples of 26 % to 30 %.
  h.set_text("Edit2", QStringLiteral("46000"));
  click(h.form.get(), "SimuButton");
  QCOMPARE(h.form->progress(), 30);
  // 14000 + 46000 minutes are 30 percent. With the WIP fixed at 120 every sample is equal, so the
  // mean is 120 and the variance 0.
  QCOMPARE(h.form->wip_statistics().mean(), 120.0);
  QCOMPARE(h.form->wip_statistics().variance(), 0.0);
  // A plain text resets the title and goes to the status list.
  click(h.form.get(), "ResetButton");
  QCOMPARE(h.list("ComboBox1")->currentText(), QStringLiteral("Initialization completed Reset"));
  click(h.form.get(), "InitButton");
  QCOMPARE(QGuiApplication::applicationDisplayName(), QStringLiteral("Morvanta"));
}

void MainWindowTest::option_values_from_command_line() {
  struct Case {
    QString line;
    QString total;
    int use_percent;
    QStringList boxes;
  };
  const Case cases[] = {
      {QStringLiteral("-trace 3 -t 8000"), QStringLiteral("8000"), 0, {}},
      {QStringLiteral("-d"), QStringLiteral("200000"), 0, {}},
      {QStringLiteral("-t abc -use 100"),
       QStringLiteral("200000"),
       0,
       {QStringLiteral("Could not initialize parameter to -t flag.")}},
      {QStringLiteral("-t 1000 -use"),
       QStringLiteral("1000"),
       0,
       {QStringLiteral("Could not initialize parameter to -use flag.")}},
  };
  for (const Case &c : cases) {
    // A new program for each line, so boxes and values of one case cannot be counted in the next.
    Harness h;
    h.set_text("Edit1", c.line);
    click(h.form.get(), "InitButton");
    QCOMPARE(h.text("TotSimTimeEdit"), c.total);
    QCOMPARE(h.form->use_percent(), c.use_percent);
    QCOMPARE(h.dialogs.texts(), c.boxes);
    for (const auto &box : h.dialogs.boxes) {
      QCOMPARE(box.buttons, QMessageBox::StandardButtons(QMessageBox::Cancel));
      QCOMPARE(box.icon, QMessageBox::Critical);
    }
  }
}

void MainWindowTest::engine_library_missing() {
  // An empty engine path gives a folder without the library. The braces keep this line from being
  // read as a function declaration.
  Harness h(QString{});
  click(h.form.get(), "InitButton");
  QCOMPARE(h.dialogs.boxes.size(), std::size_t{1});
  QVERIFY2(h.dialogs.boxes[0].text.contains(QStringLiteral("libtavrin.so")),
           qPrintable(h.dialogs.boxes[0].text));
  QCOMPARE(h.main_states(), QStringLiteral("1000000011"));
  QVERIFY(!h.form->engine().loaded());
  // Nothing was loaded, so no reset takes place and no settings are written, unlike after an Init
  // that fails.
  QVERIFY(!QFile::exists(h.folder.file(QStringLiteral("Morvanta.ini"))));
}

void MainWindowTest::missing_export_named() {
  Harness h(QStringLiteral(MORVANTA_FAKE_ENGINE_WITHOUT_SIM));
  click(h.form.get(), "InitButton");
  QCOMPARE(h.dialogs.boxes.size(), std::size_t{1});
  QCOMPARE(h.dialogs.boxes[0].title, QStringLiteral("Error in Morvanta"));
  QVERIFY2(h.dialogs.boxes[0].text.contains(QStringLiteral("_Tavrin_Sim")),
           qPrintable(h.dialogs.boxes[0].text));
  // The library loads, lacks one function and is let go again before Init is tried. The name in
  // the message carries the leading underscore of the export.
  QCOMPARE(h.folder.fake_calls(), (QStringList{QStringLiteral("load"), QStringLiteral("unload")}));
  QCOMPARE(h.main_states(), QStringLiteral("1000000011"));
}

void MainWindowTest::initialize_failing() {
  Harness h;
  qputenv("FAKE_TAVRIN_Init", "-1");
  h.check("Remote_c", true);
  click(h.form.get(), "InitButton");
  // The 1 at the end of the Init call is the checked Remote_c box.
  QVERIFY(h.folder.fake_calls(QStringLiteral("Init|")).value(0).endsWith(QStringLiteral("|1")));
  QCOMPARE(h.list("ComboBox1")->currentText(), QStringLiteral("Initalization failed! Reset"));
  // The engine's own text arrives first even though its answer is -1. The program judges by the
  // answer and adds the failure and the reset below it.
  QCOMPARE(h.items("ComboBox1"),
           (QStringList{QStringLiteral("Initialization completed"),
                        QStringLiteral("Initalization failed!"), QStringLiteral("Reset")}));
  // A failed Init is undone like a successful one, so a new Initialize begins with a newly loaded
  // library.
  QCOMPARE(h.folder.fake_calls().mid(h.folder.fake_calls().size() - 2),
           (QStringList{QStringLiteral("UndoInit"), QStringLiteral("unload")}));
  QVERIFY(!h.form->initialised());
  QCOMPARE(h.main_states(), QStringLiteral("1000000011"));
  QVERIFY(!h.ic()->isVisible());
  QVERIFY(h.dialogs.boxes.empty());
  // Reset writes the settings even though the run never started.
  QCOMPARE(h.setting(QStringLiteral("CommandLine/Line")).toString(),
           QStringLiteral("-in_strt lot_sequence.strt -out tavrindll"));
  QCOMPARE(h.end_requests, 0);
}

void MainWindowTest::simulate_failing_resets_data() {
  QTest::addColumn<bool>("monitor");
  QTest::addColumn<QByteArray>("failing_call");
  QTest::addColumn<QStringList>("calls");
  QTest::newRow("without Monitor") << false << QByteArray("1") << QStringList{sim_line(25)};
  // The remaining chunks and the remainder are not run.
  QTest::newRow("with Monitor") << true << QByteArray("2")
                                << QStringList{sim_line(10), sim_line(10)};
}

void MainWindowTest::simulate_failing_resets() {
  QFETCH(bool, monitor);
  QFETCH(QByteArray, failing_call);
  QFETCH(QStringList, calls);
  Harness h;
  // The value is the number of the Sim call that fails, counted from 1, which lets a Monitor
  // interval break off in the middle.
  qputenv("FAKE_TAVRIN_SimFailAt", failing_call);
  h.check("CheckPlot", monitor);
  h.set_text("Edit2", QStringLiteral("25"));
  click(h.form.get(), "InitButton");
  click(h.form.get(), "SimuButton");
  QCOMPARE(h.folder.fake_calls(QStringLiteral("Sim")), calls);
  // A failed interval resets the program by itself: the engine is unloaded, the elapsed time goes
  // back to 0 and the plots and the control window are hidden.
  QVERIFY(h.folder.fake_calls().endsWith(QStringLiteral("unload")));
  QVERIFY(!h.form->initialised());
  QCOMPARE(h.main_states(), QStringLiteral("1000000011"));
  QCOMPARE(h.text("ElTimeEdit"), QStringLiteral("0"));
  QVERIFY(!h.form->buf_plot()->isVisible());
  QVERIFY(!h.ic()->isVisible());
}

void MainWindowTest::too_long_texts_release_the_engine_once_data() {
  QTest::addColumn<bool>("long_command_line");
  QTest::addColumn<QString>("message");
  QTest::newRow("command line")
      << true << "Command line text longer than 255 characters, cannot initialize!";
  QTest::newRow("directory")
      << false << "In- or Out-file path longer than 255 characters, cannot initialize!";
}

void MainWindowTest::too_long_texts_release_the_engine_once() {
  QFETCH(bool, long_command_line);
  QFETCH(QString, message);
  ProgramFolder folder;
  // A program folder whose path is too long for the engine's directory texts.
  QString program_dir = folder.path();
  if (!long_command_line) {
    // The length is split over two folders because a single name may not exceed 255 characters on
    // common file systems. Together they are 262 characters on top of the scratch path.
    program_dir += QLatin1Char('/') + QString(200, QLatin1Char('d')) + QLatin1Char('/') +
                   QString(60, QLatin1Char('e'));
    QVERIFY(QDir().mkpath(program_dir));
  }
  // The folder was made without an engine, so a link puts one where the form will look for it,
  // which in the second row is the deep folder.
  QVERIFY(QFile::link(QStringLiteral(MORVANTA_FAKE_ENGINE),
                      program_dir + QStringLiteral("/libtavrin.so")));
  RecordingDialogs dialogs;
  TForm1 form(program_dir);
  // 256 characters are just one above the limit, which checks the boundary itself.
  if (long_command_line) edit(&form, "Edit1")->setText(QString(256, QLatin1Char('x')));
  click(&form, "InitButton");
  QCOMPARE(dialogs.texts(), QStringList{message});
  QCOMPARE(dialogs.boxes[0].title, QStringLiteral("Error in Morvanta"));
  QCOMPARE(dialogs.boxes[0].icon, QMessageBox::Critical);
  QVERIFY(!form.engine().loaded());
  // The lengths are tested with the library already loaded, so the refusal has to unload it. Init
  // does not appear because it was not reached.
  QCOMPARE(folder.fake_calls(), (QStringList{QStringLiteral("load"), QStringLiteral("unload")}));
  // The released library is forgotten: a later reset has nothing to release twice.
  form.Reset();
  QCOMPARE(dialogs.boxes.size(), std::size_t{1});
}

void MainWindowTest::bad_interval_simulates_nothing() {
  Harness h;
  click(h.form.get(), "InitButton");
  // A float reader would accept 5e3 as 5000. Minutes are read as an integer, so it is refused.
  h.set_text("Edit2", QStringLiteral("5e3"));
  click(h.form.get(), "SimuButton");
  QCOMPARE(h.dialogs.texts(), QStringList{QStringLiteral("'5e3' is not a valid integer value")});
  QVERIFY(h.folder.fake_calls(QStringLiteral("Sim")).isEmpty());
  // A typing error costs nothing: the run stays initialised and the control window comes back,
  // ready for another try.
  QCOMPARE(h.main_states(), QStringLiteral("0110111100"));
  QVERIFY(h.ic()->isVisible());
}

void MainWindowTest::settings_written_at_reset() {
  Harness h;
  h.check("CheckPlot", true);
  h.set_text("BatchEdit", QStringLiteral("week.bat"));
  h.set_text("Edit1", QStringLiteral("-t 9000"));
  click(h.form.get(), "InitButton");
  // The fields for the plotted buffers can be seen because CheckPlot was set before Initialize.
  QVERIFY(control(h.ic(), "PlotBox")->isVisible());
  edit(h.ic(), "pl1edit")->setText(QStringLiteral("2"));
  // An empty field means no plot and is stored as -1, while 0 in the third field is a tool set
  // like the others.
  edit(h.ic(), "pl2edit")->clear();
  edit(h.ic(), "pl3edit")->setText(QStringLiteral("0"));
  click(h.ic(), "plokButton");
  click(h.form.get(), "ResetButton");
  QCOMPARE(h.setting(QStringLiteral("BatchFile/File")).toString(), QStringLiteral("week.bat"));
  QCOMPARE(h.setting(QStringLiteral("CommandLine/Line")).toString(), QStringLiteral("-t 9000"));
  QCOMPARE(h.setting(QStringLiteral("PlotBufOcc/Pl1")).toInt(), 2);
  QCOMPARE(h.setting(QStringLiteral("PlotBufOcc/Pl2")).toInt(), -1);
  QCOMPARE(h.setting(QStringLiteral("PlotBufOcc/Pl3")).toInt(), 0);
  QCOMPARE(h.form->plotted_buffers(), (std::array<int, 3>{2, -1, 0}));

  // The preset and recent buttons.
  click(h.form.get(), "pbutton");
  click(h.form.get(), "pcbutton");
  QCOMPARE(h.text("BatchEdit"), QStringLiteral("morvanta.bat"));
  QCOMPARE(h.text("Edit1"), QStringLiteral("-in_strt lot_sequence.strt -out tavrindll -d -p1"));
  click(h.form.get(), "rbutton");
  click(h.form.get(), "rcbutton");
  QCOMPARE(h.text("BatchEdit"), QStringLiteral("week.bat"));
  QCOMPARE(h.text("Edit1"), QStringLiteral("-t 9000"));

  // The next start of the program reads them back.
  TForm1 restarted(h.folder.path());
  QCOMPARE(restarted.plotted_buffers(), (std::array<int, 3>{2, -1, 0}));
}

void MainWindowTest::close_during_long_simulation() {
  Harness h;
  h.form->show();
  click(h.form.get(), "InitButton");
  QString text_during;
  during_next_engine_call([&] {
    click(h.form.get(), "TermButton");
    text_during = control<QPushButton>(h.form.get(), "TermButton")->text();
  });
  // Starts at -1, a count that cannot occur, so a lambda that never ran is not mistaken for one
  // that saw no request.
  int requests_during = -1;
  bool visible_during = false;
  QString message_during;
  // Nested so that the look at the window comes a turn of the event loop after the click on
  // TermButton, when its message is already in place but the engine is still computing.
  QTimer::singleShot(0, [&] {
    QTimer::singleShot(0, [&] {
      requests_during = h.end_requests;
      visible_during = h.form->isVisible();
      message_during = h.form->status_message();
    });
  });
  click(h.form.get(), "SimuButton");
  QCOMPARE(text_during, QStringLiteral("Done"));
  QVERIFY(h.form->close_after_run());
  // While the engine computes, the window stays and says that it will close;
  // the end is asked for once the call has returned.
  QCOMPARE(requests_during, 0);
  QVERIFY(visible_during);
  QCOMPARE(message_during, QStringLiteral("Morvanta closes when the running interval ends."));
  QCOMPARE(h.text("ElTimeEdit"), QStringLiteral("50000"));
  // The request is not made inside the click but through the event loop, so it arrives only once
  // the events are processed.
  QCOMPARE(h.end_requests, 0);
  QTRY_COMPARE(h.end_requests, 1);
  QVERIFY(!h.terminated);
  // A reset that comes next ends the program through End.
  click(h.form.get(), "ResetButton");
  // With the end already asked for, a reset hides the window and starts the watchdog, which ends
  // the process if it does not finish in time.
  QVERIFY(!h.form->isVisible());
  QVERIFY(control<QTimer>(h.form.get(), "EndWatchdog") != nullptr);
  QVERIFY(h.form->findChild<QTimer *>(QStringLiteral("EndWatchdog"))->isActive());
}

// The window manager's close button during a call is held like Close.
void MainWindowTest::window_closed_during_long_simulation() {
  Harness h;
  h.form->show();
  click(h.form.get(), "InitButton");
  // Starts with the outcome that would fail the test, so a skipped lambda shows up.
  bool closed_during = true;
  bool visible_during = false;
  QString message_during;
  during_next_engine_call([&] {
    // close() returns false when the window refuses the close event, so the result tells directly
    // that closing was put off.
    closed_during = h.form->close();
    visible_during = h.form->isVisible();
    message_during = h.form->status_message();
  });
  click(h.form.get(), "SimuButton");
  QVERIFY(!closed_during);
  QVERIFY(visible_during);
  QCOMPARE(message_during, QStringLiteral("Morvanta closes when the running interval ends."));
  QCOMPARE(h.text("ElTimeEdit"), QStringLiteral("50000"));
  QTRY_COMPARE(h.end_requests, 1);
}

// With Monitor the interval is many calls: the whole interval is simulated and
// the end asked for after the last of them.
void MainWindowTest::close_during_monitored_interval() {
  Harness h;
  h.form->show();
  h.check("CheckPlot", true);
  h.set_text("Edit2", QStringLiteral("1000"));
  click(h.form.get(), "InitButton");
  during_next_engine_call([&] { click(h.form.get(), "TermButton"); });
  click(h.form.get(), "SimuButton");
  QCOMPARE(h.text("ElTimeEdit"), QStringLiteral("1000"));
  // 1000 minutes are 20 chunks of 50. All 20 run although the close was asked for during the first
  // one.
  QCOMPARE(h.folder.fake_calls(QStringLiteral("Sim ")).size(), 20);
  QVERIFY(h.form->isVisible());
  QTRY_COMPARE(h.end_requests, 1);
  // Asked for with no call running, the end is not held back.
  Harness idle;
  click(idle.form.get(), "TermButton");
  // Here no event loop is needed: the request is made within the click.
  QCOMPARE(idle.end_requests, 1);
}

// End differs from Close: the window goes at once, in the middle of the call, and the running
// interval is not waited for.
void MainWindowTest::end_during_long_simulation() {
  Harness h;
  h.form->show();
  click(h.form.get(), "InitButton");
  bool closed_during = false;
  during_next_engine_call([&] {
    click(h.form.get(), "EndButton");
    closed_during = !h.form->isVisible();
  });
  click(h.form.get(), "SimuButton");
  QVERIFY(closed_during);
  QVERIFY(!h.terminated);
  // Still running after the time limit: the process is ended.
  QTRY_VERIFY_WITH_TIMEOUT(h.terminated, kEndTimeLimitMs + 2000);
}

void MainWindowTest::engine_message_boxes() {
  Harness h;
  qputenv("FAKE_TAVRIN_InitBox", "1");
  // The user's answer has to travel back into the engine. Cancel is recorded there as 2, the
  // number its side uses for it.
  h.dialogs.box_answer = QMessageBox::Cancel;
  click(h.form.get(), "InitButton");
  QCOMPARE(h.dialogs.boxes.size(), std::size_t{1});
  const auto &box = h.dialogs.boxes[0];
  QCOMPARE(box.title, QStringLiteral("Tavrin Error"));
  QCOMPARE(box.text, QStringLiteral("Fake problem"));
  QCOMPARE(box.icon, QMessageBox::Critical);
  QCOMPARE(box.buttons, QMessageBox::Ok | QMessageBox::Cancel);
  QCOMPARE(h.folder.fake_calls(QStringLiteral("Box")),
           QStringList{QStringLiteral("Box answered 2")});
}

// Beside the engine's own texts about each file, a failed final output leaves
// its answer in the status list, where it stays in view.
void MainWindowTest::final_output_failure_shown() {
  Harness h;
  click(h.form.get(), "InitButton");
  click(h.form.get(), "SimuButton");
  click(h.form.get(), "FinalButton");
  // The text must be absent after a good final output, otherwise finding it later would prove
  // nothing.
  QVERIFY(!h.items("ComboBox1").contains(QStringLiteral("Final output incomplete!")));
  // FinalButton closes after use, so a second final output needs a reset and a new run.
  click(h.form.get(), "ResetButton");

  qputenv("FAKE_TAVRIN_GetFinalOutput", "-1");
  click(h.form.get(), "InitButton");
  click(h.form.get(), "SimuButton");
  click(h.form.get(), "FinalButton");
  QCOMPARE(h.list("ComboBox1")->currentText(), QStringLiteral("Final output incomplete!"));
  QVERIFY(h.dialogs.boxes.empty());
}

void MainWindowTest::missing_lot_start_file_asked_data() {
  QTest::addColumn<QString>("command_line");
  QTest::addColumn<bool>("remote");
  QTest::addColumn<QString>("missing");  // the file asked about, or empty
  QTest::newRow("present") << "-in_strt lot_sequence.strt" << false << "";
  QTest::newRow("missing") << "-t 100 -in_strt lot_sequenz.strt" << false << "IN/lot_sequenz.strt";
  // A repeated option overrides the earlier one, so the question is about the second name although
  // the first file exists.
  QTest::newRow("last option counts")
      << "-in_strt lot_sequence.strt -in_strt other.strt" << false << "IN/other.strt";
  QTest::newRow("own input folder")
      << "-in_dir OUT -in_strt lot_sequence.strt" << false << "OUT/lot_sequence.strt";
  // A missing input folder raises no question about a file inside it.
  QTest::newRow("input folder missing") << "-in_dir nowhere -in_strt a.strt" << false << "";
  QTest::newRow("no lot start file") << "-in_strt singlelot" << false << "";
  QTest::newRow("none named") << "-t 100" << false << "";
  // With Remote_c checked nobody may be there to answer, so nothing is asked even though the file
  // is missing.
  QTest::newRow("remote") << "-in_strt lot_sequenz.strt" << true << "";
}

// Without message boxes off, a lot start file that is not there would end the
// program at the first interval: Initialize asks first, and No starts nothing.
void MainWindowTest::missing_lot_start_file_asked() {
  QFETCH(QString, command_line);
  QFETCH(bool, remote);
  QFETCH(QString, missing);
  for (const auto answer : {QMessageBox::No, QMessageBox::Yes}) {
    Harness h;
    h.set_text("Edit1", command_line);
    h.check("Remote_c", remote);
    h.dialogs.box_answer = answer;
    click(h.form.get(), "InitButton");
    if (missing.isEmpty()) {
      QVERIFY(h.dialogs.boxes.empty());
      QVERIFY(h.form->initialised());
      // Without a question the answer plays no part, so a second round would only repeat the
      // first.
      return;
    }
    QCOMPARE(h.dialogs.boxes.size(), std::size_t{1});
    const auto &box = h.dialogs.boxes[0];
    QCOMPARE(box.icon, QMessageBox::Warning);
    QCOMPARE(box.buttons, QMessageBox::Yes | QMessageBox::No);
    QCOMPARE(box.text, QStringLiteral("Lot start file %1 does not exist; the run will end the "
                                      "program at its first interval. Initialize anyway?")
                           .arg(h.folder.file(missing)));
    QCOMPARE(h.form->initialised(), answer == QMessageBox::Yes);
    // No must stop before the engine is touched: no Init, nothing loaded, and InitButton open for
    // another try. Yes goes on as if the file were there.
    QCOMPARE(h.folder.fake_calls(QStringLiteral("Init")).size(),
             answer == QMessageBox::Yes ? 1 : 0);
    QCOMPARE(h.form->engine().loaded(), answer == QMessageBox::Yes);
    QCOMPARE(enabled(h.form.get(), "InitButton"), answer == QMessageBox::No);
  }
}

// The reports and the other silent commands say what they did.
void MainWindowTest::reports_said_in_status_bar() {
  Harness h;
  // The extension of the -out name is dropped in report names, so demo.x gives demo_50000.fstat.
  h.set_text("Edit1", QStringLiteral("-in_strt lot_sequence.strt -out demo.x"));
  click(h.form.get(), "InitButton");
  click(h.form.get(), "SimuButton");
  // The default interval. Report names carry the simulated minute, so this test simulates before
  // it writes any.
  const QString minute = QStringLiteral("50000");
  click(h.form.get(), "FabStatusButton");
  QCOMPARE(h.form->status_message(),
           QStringLiteral("Fab status written to OUT/demo_%1.fstat").arg(minute));
  click(h.form.get(), "LotStatusButton");
  QCOMPARE(h.form->status_message(),
           QStringLiteral("Lot status written to OUT/demo_%1.lstat").arg(minute));
  edit(h.ic(), "ProdInEdit")->setText(QStringLiteral("3"));
  click(h.ic(), "GetProdButton");
  QCOMPARE(h.form->status_message(),
           QStringLiteral("Product status of product 3 written to OUT/demo_%1.pstat").arg(minute));
  edit(h.ic(), "MaintToolEdit")->setText(QStringLiteral("2"));
  edit(h.ic(), "MaintMachEdit")->setText(QStringLiteral("1"));
  edit(h.ic(), "MaintTimeEdit")->setText(QStringLiteral("600"));
  click(h.ic(), "SetMaintButton");
  QCOMPARE(
      h.form->status_message(),
      QStringLiteral("Machine 1 of tool set 2 goes down for 600 minutes at its next idle moment"));

  // A refused command or a report the engine could not write says nothing more.
  h.form->show_status_message(QString());
  qputenv("FAKE_TAVRIN_PrintFabStat", "-1");
  qputenv("FAKE_TAVRIN_SetMaintenance", "-1");
  click(h.form.get(), "FabStatusButton");
  click(h.ic(), "SetMaintButton");
  QCOMPARE(h.form->status_message(), QString());

  // Later steps of this test need the fab status to work again, and the variables hold for the
  // whole process.
  qunsetenv("FAKE_TAVRIN_PrintFabStat");
  qunsetenv("FAKE_TAVRIN_SetMaintenance");

  edit(h.form->load_data(), "ProcEdit")->setText(QStringLiteral("7"));
  // Called directly because the main window's InitDataButton is closed after the first interval.
  h.form->load_data()->InitDataButtonClick();
  QCOMPARE(h.form->status_message(), QStringLiteral("Run sheet of process 7 loaded"));

  // An output folder outside the program's folder is named in full.
  QTemporaryDir elsewhere;
  click(h.form.get(), "ResetButton");
  h.set_text("Edit1",
             QStringLiteral("-out_dir %1 -in_strt lot_sequence.strt").arg(elsewhere.path()));
  click(h.form.get(), "InitButton");
  click(h.form.get(), "FabStatusButton");
  QCOMPARE(h.form->status_message(),
           QStringLiteral("Fab status written to ") +
               QDir(QFileInfo(elsewhere.path()).canonicalFilePath()).filePath("tavrin_0.fstat"));
}

void MainWindowTest::edit_without_editor() {
  Harness h;
  QFile batch(h.folder.file(QStringLiteral("jobs.bat")));
  QVERIFY(batch.open(QIODevice::WriteOnly));
  batch.close();
  h.set_text("BatchEdit", QStringLiteral("jobs.bat"));
  click(h.form.get(), "EditButton");
  QCOMPARE(h.form->status_message(), QStringLiteral("Batch file jobs.bat opened in the editor"));
  QVERIFY(h.dialogs.boxes.empty());

  // The same file is tried again with no editor registered, so the only difference is the
  // desktop's answer.
  h.dialogs.editor_registered = false;
  click(h.form.get(), "EditButton");
  QCOMPARE(h.dialogs.boxes.size(), std::size_t{1});
  QCOMPARE(h.dialogs.boxes[0].icon, QMessageBox::Warning);
  QCOMPARE(h.dialogs.boxes[0].text,
           QStringLiteral("No editor for text files is registered on this desktop; cannot open "
                          "%1. Edit it with an editor of your choice.")
               .arg(h.folder.file(QStringLiteral("jobs.bat"))));
}

void MainWindowTest::long_messages_shown_whole() {
  Harness h;
  click(h.form.get(), "InitButton");
  const QString long_text = QStringLiteral("Lot 17 of process 512 waits for tool set 3, ") +
                            QString(200, QLatin1Char('x'));
  for (const char *name : {"ComboBox1", "ComboBox2"}) {
    QComboBox *list = h.list(name);
    list->addItem(long_text);
    list->setEditText(long_text);
    // The edit line is too narrow for such a text, so the tooltip carries it in full and must
    // follow each change of the text.
    QCOMPARE(list->lineEdit()->toolTip(), long_text);
    auto *view = qobject_cast<QListView *>(list->view());
    QVERIFY(view != nullptr);
    // In the open list the text is wrapped instead. Eliding has to be off as well, or long entries
    // could still end in dots.
    QVERIFY(view->wordWrap());
    QCOMPARE(view->textElideMode(), Qt::ElideNone);
  }
}

// The control window fits the screen beside the main window, and every window
// comes back where the user left it at the next program start.
void MainWindowTest::windows_fit_and_keep_their_places() {
  Harness h;
  h.form->show();
  QVERIFY(QTest::qWaitForWindowExposed(h.form.get()));
  // Some displays report the final frame a moment after the window is exposed, and the control
  // window is placed beside that frame.
  QTest::qWait(200);
  click(h.form.get(), "InitButton");
  QVERIFY(h.ic()->isVisible());
  const QRect screen = h.form->screen()->availableGeometry();
  QVERIFY(screen.contains(h.ic()->frameGeometry()));
  QVERIFY(!h.ic()->frameGeometry().intersects(h.form->frameGeometry()));
  // Scrolled rather than cut: every group can be reached.
  QVERIFY(control(h.ic(), "ControlScroll") != nullptr);

  // Counted from the corner of the available area, which need not be at 0, 0 on a screen with a
  // panel or beside another one.
  const QPoint chosen = screen.topLeft() + QPoint(40, 30);
  h.ic()->move(chosen);
  // On a real display the window manager moves the window a moment later.
  QTRY_COMPARE(h.ic()->pos(), chosen);
  click(h.form.get(), "ResetButton");
  // The control window's place is looked up after Reset and the main window's after closing, so
  // both have to happen before the settings are read.
  h.form->close();
  QVERIFY(h.setting(QStringLiteral("Windows/Int_control")).isValid());
  QVERIFY(h.setting(QStringLiteral("Windows/Form1")).isValid());

  TForm1 again(h.folder.path());
  // The second form has no Harness, so it gets empty callbacks in place of those that would act on
  // the end of the program.
  again.set_program_end({[] {}, [] {}});
  again.show();
  QVERIFY(QTest::qWaitForWindowExposed(&again));
  click(&again, "InitButton");
  QTRY_COMPARE(again.int_control()->pos(), chosen);
  click(&again, "ResetButton");
}

void MainWindowTest::batch_file_buttons() {
  Harness h;
  // A batch file in the program folder, named without its folder.
  QFile batch(h.folder.file(QStringLiteral("jobs.bat")));
  QVERIFY(batch.open(QIODevice::WriteOnly));
  batch.close();
  // Moves the working folder away, so the bare name can be found only if it is looked up in the
  // program's folder.
  QDir::setCurrent(QDir::tempPath());
  h.set_text("BatchEdit", QStringLiteral("jobs.bat"));
  click(h.form.get(), "EditButton");
  QCOMPARE(h.dialogs.edited_files, QStringList{h.folder.file(QStringLiteral("jobs.bat"))});
  QVERIFY(h.dialogs.file_choices.empty());

  // A missing file lets the user choose one, which is then edited.
  const QString chosen = h.folder.file(QStringLiteral("other.bat"));
  // One queued answer serves one file choice. The next click on a missing name finds the queue
  // empty, which counts as cancelling.
  h.dialogs.chosen_files.push_back(chosen);
  h.set_text("BatchEdit", QStringLiteral("missing.bat"));
  click(h.form.get(), "EditButton");
  QCOMPARE(h.dialogs.file_choices.size(), std::size_t{1});
  QCOMPARE(h.dialogs.file_choices[0].caption, QStringLiteral("Open new batch file"));
  QCOMPARE(h.dialogs.file_choices[0].default_suffix, QStringLiteral("bat"));
  QCOMPARE(h.text("BatchEdit"), chosen);
  // other.bat is never created. The recorded dialogs only note what would be edited, so it is the
  // chosen name that counts here.
  QCOMPARE(h.dialogs.edited_files.last(), chosen);

  // Cancelled: nothing changes.
  h.set_text("BatchEdit", QStringLiteral("missing.bat"));
  click(h.form.get(), "EditButton");
  QCOMPARE(h.text("BatchEdit"), QStringLiteral("missing.bat"));
  QCOMPARE(h.dialogs.edited_files.size(), 2);

  // A name too long for the editor's command.
  const QString long_name = h.folder.file(QString(250, QLatin1Char('b')));
  QFile long_file(long_name);
  QVERIFY(long_file.open(QIODevice::WriteOnly));
  long_file.close();
  h.set_text("BatchEdit", long_name);
  click(h.form.get(), "EditButton");
  QCOMPARE(h.list("ComboBox1")->currentText(),
           QStringLiteral("Input string is too long. Cannot open batch file"));
  // Still jobs.bat and other.bat: neither the cancelled choice nor the long name reached the
  // editor.
  QCOMPARE(h.dialogs.edited_files.size(), 2);

  h.dialogs.chosen_files.push_back(chosen);
  click(h.form.get(), "nbutton");
  QCOMPARE(h.text("BatchEdit"), chosen);
  QCOMPARE(h.dialogs.file_choices.back().directory, h.folder.path() + QLatin1Char('/'));
}

void MainWindowTest::about_and_help() {
  Harness h;
  QString caption;
  QStringList labels;
  // The about box is modal, so the timer is queued before the trigger. It reads the box and then
  // clicks OKButton, which lets trigger() return.
  QTimer::singleShot(0, [&] {
    caption = h.form->about_box()->windowTitle();
    for (const QLabel *label : h.form->about_box()->findChildren<QLabel *>())
      labels << label->text();
    click(h.form->about_box(), "OKButton");
  });
  h.form->findChild<QAction *>(QStringLiteral("About1"))->trigger();
  QCOMPARE(caption, QStringLiteral("About"));
  QCOMPARE(labels, (QStringList{QStringLiteral("Tavrin Interactive"),
                                QStringLiteral("Tavrin Interactive   Version 3.1")}));

  h.form->findChild<QAction *>(QStringLiteral("Help1"))->trigger();
  auto *viewer = h.form->findChild<THelpViewer *>();
  QVERIFY(viewer != nullptr && viewer->isVisible());
  QCOMPARE(viewer->browser()->source().fragment(), QStringLiteral("context100"));
  const QString html = viewer->browser()->toHtml();
  // Each help number has to exist as an anchor in the loaded text, or opening help from that
  // window would not find its place.
  for (const int context : {kHelpContents, kHelpMainWindow, kHelpLoadData, kHelpIntControl,
                            kHelpSimSpecial, kHelpPlots}) {
    QVERIFY2(html.contains(QStringLiteral("name=\"context%1\"").arg(context)),
             qPrintable(QString::number(context)));
  }
  // Bottleneck control reads fields of a window that is closed while it runs.
  const QString text = viewer->browser()->toPlainText().simplified();
  QVERIFY(text.contains(QStringLiteral(
      "Its tool set and threshold come from the Buffer fields of the interactive control window: "
      "the bottleneck tool set from No., the threshold from Lots")));
  QVERIFY(text.contains(QStringLiteral("That window is closed while this one is open")));
}

// Creates the application object the widgets need. The moc output below has to be included here
// because the test class is declared in this source file.
QTEST_MAIN(MainWindowTest)
#include "test_main_window.moc"
