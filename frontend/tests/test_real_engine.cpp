// The desktop program with the real libtavrin.so and the demo fab. The binding
// tests run on whatever the engine exports today; the runs of the whole program
// need every export and say which are missing while the engine is incomplete.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QTest>
#include <algorithm>
#include <map>
#include <memory>

#include "int_control.h"
#include "load_data.h"
#include "lot_status_file.h"
#include "main_window.h"
#include "morvanta_test_support.h"
#include "plot_buff.h"
#include "plot_wip.h"
#include "sim_special.h"

using namespace morvanta;
using namespace tavrin::host;
using namespace morvanta_test;

namespace {

// MORVANTA_SOURCE_DIR has to expand to a string literal, because the subfolder is joined to it at
// compile time.
const QString kDemoFolder = QStringLiteral(MORVANTA_SOURCE_DIR "/examples/demo");
const QString kEngine = QStringLiteral(MORVANTA_REAL_ENGINE);
// Counted in console.log to tell how many engine runs wrote to it, so it must match the engine's
// text to the character.
const char kHeaderLine[] =
    "*********************** Tavrin console log output ***********************";

// The exports the engine lacks, or an empty text.
QString missing_exports() {
  // A load failure also comes back as text, so a caller sees any non-empty result as a reason to
  // stop. The engine is only loaded and resolved here; no run is initialised.
  ProgramFolder folder(kEngine);
  RecordingListener listener;
  EngineLibrary engine(listener);
  std::string error;
  if (!engine.load(folder.path().toStdString(), error)) return QString::fromStdString(error);
  engine.resolve(error);
  // Whether exports are lacking is decided by resolved(), not by the error text alone. The text is
  // copied before unload, which is handed the same string and may change it.
  const QString missing = engine.resolved() ? QString() : QString::fromStdString(error);
  engine.unload(error);
  return missing;
}

// A macro rather than a function, because QFAIL returns only from the function it stands in; here
// that has to be the test itself. The do-while wrapper makes a call with its semicolon a single
// statement.
#define REQUIRE_COMPLETE_ENGINE()                                                \
  do {                                                                           \
    const QString missing = missing_exports();                                   \
    if (!missing.isEmpty())                                                      \
      QFAIL(qPrintable(QStringLiteral("The engine lacks exports: ") + missing)); \
  } while (false)

// The whole program set up as the tests need it: its own folder with the engine and the demo fab,
// recorded dialogs and the main form. Controls are reached by object name, so a renamed control
// breaks the tests at run time, not at compile time.
struct DemoProgram {
  DemoProgram() : folder(kEngine, kDemoFolder), form(std::make_unique<TForm1>(folder.path())) {
    // Remote mode is the starting point; a test that wants error boxes has to clear the check box
    // before Initialize.
    control<QCheckBox>(form.get(), "Remote_c")->setChecked(true);
  }
  void set_text(const char *name, const QString &text) const {
    edit(form.get(), name)->setText(text);
  }
  QString text(const char *name) const { return edit(form.get(), name)->text(); }
  QComboBox *list(const char *name) const { return control<QComboBox>(form.get(), name); }
  QString out(const QString &name) const { return folder.file(QStringLiteral("OUT/") + name); }

  // The order of these members matters. The form is built from the folder's path, so the folder
  // comes first; destruction runs backwards, so the form goes while the folder and the dialogs
  // still exist.
  ProgramFolder folder;
  RecordingDialogs dialogs;
  std::unique_ptr<TForm1> form;
};

// The lots of a lot status file that are still in the fab, in file order.
std::vector<LotToLoad> lots_in_file(const QString &path) {
  std::vector<LotToLoad> lots;
  const auto lines = read_text_lines(path.toStdString());
  // An unreadable file gives the same empty list as a file without lots, so callers check for
  // emptiness before they compare anything.
  if (!lines) return lots;
  // kFirstLotLine counts lines from 1, the vector from 0. A file that ends before that line gives
  // no lots.
  for (std::size_t i = kFirstLotLine - 1; i < lines->size(); ++i) {
    const LotStatusLine line = parse_lot_status_line((*lines)[i], '.');
    if (line.kind == LotStatusLine::Kind::kLot) lots.push_back(line.lot);
  }
  return lots;
}

}  // namespace

// Qt Test calls initTestCase first and then the other slots in the order declared. Each test makes
// a program folder of its own, so none depends on files left by another.
class RealEngineTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { quiet_offscreen_notices(); }
  void initialise_and_reset_in_fresh_engines();
  void initialise_failure_reported_in_remote_mode();
  void demo_run_from_initialize_to_reset();
  void lot_status_round_trip();
  void failed_writes_reach_the_person();
  void demo_tool_count_optimisation();
};

// Takes one EngineLibrary object twice through load, resolve, init, undo_init and unload. The
// second round shows that an unloaded engine can be loaded again and starts afresh.
void RealEngineTest::initialise_and_reset_in_fresh_engines() {
  ProgramFolder folder(kEngine, kDemoFolder);
  RecordingListener listener;
  EngineLibrary engine(listener);
  const std::string in_dir = folder.file(QStringLiteral("IN")).toStdString();
  const std::string out_dir = folder.file(QStringLiteral("OUT")).toStdString();
  for (int run = 0; run < 2; ++run) {
    std::string error;
    QVERIFY2(engine.load(folder.path().toStdString(), error), error.c_str());
    engine.resolve(error);
    QCOMPARE(engine.init("-in_strt lot_sequence.strt -t 20000 -out demo", in_dir, out_dir, true),
             0);
    QVERIFY2(listener.events.contains(QStringLiteral("3024 Initialization completed")),
             qPrintable(listener.events.join(QLatin1Char('\n'))));
    QCOMPARE(engine.get_toolset_count(), 13);
    QCOMPARE(engine.undo_init(), 0);
    QVERIFY2(engine.unload(error), error.c_str());
    // Without this the second round could pass on the first round's completion message.
    listener.events.clear();
  }
  QFile log(folder.file(QStringLiteral("console.log")));
  QVERIFY(log.open(QIODevice::ReadOnly));
  // Two headers after two rounds: each round wrote its own, and the second did not overwrite the
  // first one's log.
  QCOMPARE(QString::fromUtf8(log.readAll()).count(QLatin1String(kHeaderLine)), 2);
}

void RealEngineTest::initialise_failure_reported_in_remote_mode() {
  ProgramFolder folder(kEngine);  // an empty IN folder: no tool set file
  RecordingListener listener;
  EngineLibrary engine(listener);
  std::string error;
  QVERIFY2(engine.load(folder.path().toStdString(), error), error.c_str());
  engine.resolve(error);
  QCOMPARE(engine.init("-t 20000", folder.file(QStringLiteral("IN")).toStdString(),
                       folder.file(QStringLiteral("OUT")).toStdString(), true),
           -1);
  // Remote mode: the problem arrives as a status text, never as a box.
  QVERIFY(!listener.events.filter(QStringLiteral("3024")).isEmpty());
  // The filter finds the word anywhere in an event, so a single recorded box would fail the test.
  QVERIFY(listener.events.filter(QStringLiteral("box")).isEmpty());
  // The undo is expected to succeed even though the initialisation before it failed.
  QCOMPARE(engine.undo_init(), 0);
}

void RealEngineTest::demo_run_from_initialize_to_reset() {
  REQUIRE_COMPLETE_ENGINE();
  DemoProgram p;
  control<QCheckBox>(p.form.get(), "CheckPlot")->setChecked(true);
  p.set_text("Edit1",
             QStringLiteral("-in_strt lot_sequence.strt -t 20000 -set_rand 4711 -out demo"));
  p.set_text("Edit2", QStringLiteral("10000"));
  click(p.form.get(), "InitButton");
  QVERIFY(p.form->initialised());
  QCOMPARE(p.form->toolset_count(), 13);
  QCOMPARE(p.text("TotSimTimeEdit"), QStringLiteral("20000"));
  QVERIFY(p.dialogs.boxes.empty());

  click(p.form.get(), "SimuButton");
  QCOMPARE(p.text("ElTimeEdit"), QStringLiteral("10000"));
  // 10000 of 20000 minutes are simulated, which is 50 percent.
  QCOMPARE(p.form->progress(), 50);
  QCOMPARE(p.form->buf_plot()->gauge_count(), 13);
  // The gauges are updated once per chunk of 50 minutes: 10000 / 50 = 200.
  QCOMPARE(p.form->buf_plot()->scale().update_count(), 200);
  QVERIFY(p.list("ComboBox2")->count() > 0);
  QVERIFY(p.form->wip() > 0);

  click(p.form.get(), "LotStatusButton");
  // The file name is made of the -out name and the elapsed minute, here demo and 10000.
  QVERIFY(QFile::exists(p.out(QStringLiteral("demo_10000.lstat"))));
  click(p.form.get(), "FabStatusButton");
  QVERIFY(QFile::exists(p.out(QStringLiteral("demo_10000.fstat"))));
  click(p.form.get(), "FinalButton");
  QVERIFY(QFileInfo(p.out(QStringLiteral("demo.out"))).size() > 0);
  // After the final output the run cannot be continued; only the buttons that do not simulate are
  // used from here on.
  QVERIFY(!enabled(p.form.get(), "SimuButton"));

  click(p.form.get(), "ResetButton");
  QVERIFY(!p.form->initialised());
  QVERIFY(!p.form->engine().loaded());
  QVERIFY(p.list("ComboBox1")->currentText().endsWith(QStringLiteral(" Reset")));
  QVERIFY(p.dialogs.boxes.empty());
}

void RealEngineTest::lot_status_round_trip() {
  REQUIRE_COMPLETE_ENGINE();
  DemoProgram p;
  // The old run: its lot status at minute 1440.
  // The engineering lot 1 is stored on the way, so that the file lists a stored lot.
  p.set_text("Edit1",
             QStringLiteral("-in_strt lot_sequence.strt -t 20000 -set_rand 4711 -out old"));
  p.set_text("Edit2", QStringLiteral("1000"));
  click(p.form.get(), "InitButton");
  click(p.form.get(), "SimuButton");
  // Storing has to happen between the two intervals: the lot must already be in the fab, and the
  // snapshot is taken only after the second one, at 1000 + 440 = 1440.
  edit(p.form->int_control(), "StoreLotEdit")->setText(QStringLiteral("1"));
  click(p.form->int_control(), "StoreLotButton");
  p.set_text("Edit2", QStringLiteral("440"));
  click(p.form.get(), "SimuButton");
  click(p.form.get(), "LotStatusButton");
  click(p.form.get(), "ResetButton");
  const std::vector<LotToLoad> old_lots = lots_in_file(p.out(QStringLiteral("old_1440.lstat")));
  QVERIFY(!old_lots.empty());
  const auto lines = read_text_lines(p.out(QStringLiteral("old_1440.lstat")).toStdString());
  // The optional can be read without a check, since old_lots was not empty and so the same file
  // was readable. The tab after the 1 keeps lots 10, 11 and so on from matching.
  QVERIFY(std::any_of(lines->begin(), lines->end(), [](const std::string &line) {
    return line.starts_with("1\t") && line.find("\tstored\t") != std::string::npos;
  }));

  // The new run starts no lots of its own; it takes the old run's lots.
  p.set_text("Edit1", QStringLiteral("-t 20000 -set_rand 4711 -out new"));
  click(p.form.get(), "InitButton");
  TLoadData *load = p.form->load_data();
  control<QCheckBox>(load, "SaveOutBox")->setChecked(true);
  // The answer to the file dialog is queued before the click that asks for it.
  p.dialogs.chosen_files.push_back(p.out(QStringLiteral("old_1440.lstat")));
  load->FabLogButtonClick();
  QCOMPARE(control<QLabel>(load, "New_lot")->text(),
           QStringLiteral("Lot(s) no. 1 to %1 loaded.").arg(old_lots.size()));
  click(p.form.get(), "LotStatusButton");
  const std::vector<LotToLoad> new_lots = lots_in_file(p.out(QStringLiteral("new_0.lstat")));
  QCOMPARE(new_lots.size(), old_lots.size());
  // Lots are compared by position, so loading has to keep the order of the file.
  for (std::size_t i = 0; i < old_lots.size(); ++i) {
    QCOMPARE(new_lots[i].process, old_lots[i].process);
    QCOMPARE(new_lots[i].product, old_lots[i].product);
    QCOMPARE(new_lots[i].wafers, old_lots[i].wafers);
    QCOMPARE(new_lots[i].prio, old_lots[i].prio);
    // The old file may give a step with a minus sign; the new run is expected to list the same
    // step without it.
    QCOMPARE(new_lots[i].step, std::abs(old_lots[i].step));
    QCOMPARE(new_lots[i].flow_tenths, old_lots[i].flow_tenths);
  }

  // Run the new fab until the loaded lots are out: their start times are the old
  // ones, counted from the snapshot minute.
  p.set_text("Edit2", QStringLiteral("19000"));
  click(p.form.get(), "SimuButton");
  click(p.form.get(), "FinalButton");
  const auto out_lines = read_text_lines(p.out(QStringLiteral("new.out")).toStdString());
  QVERIFY(out_lines.has_value());
  std::map<int, int> start_of_lot;
  for (const std::string &line : *out_lines) {
    const QStringList fields =
        QString::fromStdString(line).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    bool number = false;
    const int lot = fields.value(0).toInt(&number);
    // Only rows that begin with a number and have at least nine fields count as lots. Blank lines
    // and headings fail the conversion and are passed over.
    if (number && fields.size() >= 9) start_of_lot[lot] = fields[5].toInt();
  }
  QVERIFY(!start_of_lot.empty());
  for (const auto &[lot, start] : start_of_lot) {
    // Guards the index in the next check, as a failed QVERIFY leaves the test.
    QVERIFY(lot >= 1 && lot <= static_cast<int>(old_lots.size()));
    // Loaded lots are numbered from 1 in file order, so lot 1 is old_lots[0]. A lot started at
    // minute 500 of the old run is expected at 500 - 1440 = -940.
    QCOMPARE(start, old_lots[static_cast<std::size_t>(lot - 1)].start_time - 1440);
  }
  click(p.form.get(), "ResetButton");
}

// Output files that do not reach the disk: the engine's text naming each file
// arrives in the status list in remote mode and in an error box otherwise.
void RealEngineTest::failed_writes_reach_the_person() {
  REQUIRE_COMPLETE_ENGINE();
  for (const bool remote : {true, false}) {
    DemoProgram p;
    control<QCheckBox>(p.form.get(), "Remote_c")->setChecked(remote);
    p.set_text("Edit1",
               QStringLiteral("-in_strt lot_sequence.strt -t 20000 -set_rand 4711 -out demo"));
    p.set_text("Edit2", QStringLiteral("1000"));
    for (const char *name : {"demo.use", "demo_1000.lstat"}) {
      // Linux lets /dev/full be opened but fails writes to it for lack of space. The links must be
      // in place before Initialize, so that the engine opens them instead of creating ordinary
      // files.
      QVERIFY(QFile::link(QStringLiteral("/dev/full"), p.out(QLatin1String(name))));
    }
    click(p.form.get(), "InitButton");
    click(p.form.get(), "SimuButton");
    click(p.form.get(), "LotStatusButton");
    click(p.form.get(), "FinalButton");

    QStringList shown;
    if (remote) {
      for (int i = 0; i < p.list("ComboBox1")->count(); ++i) {
        shown << p.list("ComboBox1")->itemText(i);
      }
      QVERIFY(p.dialogs.boxes.empty());
    } else {
      for (const auto &box : p.dialogs.boxes) {
        QCOMPARE(box.title, QStringLiteral("Tavrin Error"));
        QCOMPARE(box.icon, QMessageBox::Critical);
        shown << box.text;
      }
    }
    for (const char *name : {"demo_1000.lstat", "demo.use"}) {
      const QString ending = QLatin1String(name) + QStringLiteral(": No space left on device");
      // Exactly one message per file: a failure is neither lost nor reported twice. Only a part of
      // the text is matched, so words before the file name do not matter.
      QVERIFY2(shown.filter(ending).size() == 1, qPrintable(shown.join(QLatin1Char('\n'))));
    }
    // The closing status is the same in both modes, even where the details went to boxes.
    QCOMPARE(p.list("ComboBox1")->currentText(), QStringLiteral("Final output incomplete!"));
    click(p.form.get(), "ResetButton");
  }
}

// A few runs of the demo fab's tool count optimisation, as a person starts them.
void RealEngineTest::demo_tool_count_optimisation() {
  REQUIRE_COMPLETE_ENGINE();
  DemoProgram p;
  p.set_text("Edit1", QStringLiteral("-in_strt lot_sequence.strt -t 60000 -use 10000 "
                                     "-set_rand 4711 -out study"));
  click(p.form.get(), "InitButton");
  QVERIFY(p.form->initialised());
  click(p.form.get(), "SimSpecButton");
  TSimSpec *window = p.form->sim_spec();
  QVERIFY(window->isVisible());
  edit(window, "IterEdit")->setText(QStringLiteral("3"));
  // A fixed seed makes the tool counts tried the same on every run of the test.
  window->set_seed(11);
  click(window, "SimAnnealButton");

  const auto data = read_text_lines(p.out(QStringLiteral("study_opt.data")).toStdString());
  QVERIFY(data.has_value());
  // Two heading lines and one line for each of the three iterations.
  QCOMPARE(data->size(), std::size_t{5});
  QCOMPARE(QString::fromStdString((*data)[0]), QStringLiteral("Tool count optimization"));
  // Every run delivered wafers and tried 13 counts within the demo's bounds.
  for (std::size_t i = 2; i < data->size(); ++i) {
    const QStringList fields =
        QString::fromStdString((*data)[i]).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    // Six leading columns, then one tool count for each of the 13 tool sets.
    QCOMPARE(fields.size(), 6 + 13);
    // Run numbers start at 1 on the third line, so index 2 holds run 1 and index 4 run 3.
    QCOMPARE(fields[0].toInt(), static_cast<int>(i) - 1);
    QVERIFY2(fields[2].toInt() > 0, qPrintable(fields.join(QLatin1Char(' '))));
  }
  QVERIFY(QFile::exists(p.out(QStringLiteral("study_opt.log"))));
  QCOMPARE(edit(window, "ActIterEdit")->text(), QStringLiteral("3"));
  // These checks follow the click without waiting, so they rely on the button's handler returning
  // only after the last run. By then the window has closed, the run is reset and the engine is
  // unloaded.
  QVERIFY(!window->isVisible());
  QVERIFY(!p.form->initialised());
  QVERIFY(!p.form->engine().loaded());
  QVERIFY(p.dialogs.boxes.empty());
}

// Supplies the main function with the application object that the widgets need. The moc output is
// included below because the Q_OBJECT class is defined in a source file, not a header.
QTEST_MAIN(RealEngineTest)
#include "test_real_engine.moc"
