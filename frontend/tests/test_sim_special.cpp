// The simulation specialties window with the fake engine: its fields, the
// bottleneck control run's chunks and lot starts, the tool count optimisation
// through complete runs of the main window with its data and log files, stopping
// it, and the window's place in the main window's run.
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QTest>
#include <QTimer>
#include <memory>

#include "int_control.h"
#include "main_window.h"
#include "morvanta_test_support.h"
#include "sim_special.h"

using namespace morvanta;
using namespace morvanta_test;

namespace {

// Three tool sets with 2, 3 and 1 machines, and their optimisation bounds.
const char kToolsetFile[] = "tiny fab\n3\ttool sets\nno\tmach\n0\t2\t0\n1\t3\t0\n2\t1\t0\n";
// The rows differ in how the first count is found: set 0 has start 0, set 1 gives start 3, and set
// 2 has maximum 0. The expected MachineCount calls and the objective in
// three_iteration_optimisation follow from these numbers, so they change together.
const char kOptimisationFile[] =
    "tiny optimisation\n3\nno\tmin\tmax\tstart\tprice\n"
    "0\t1\t4\t0\t1000\t\n1\t2\t5\t3\t2000\t\n2\t0\t0\t0\t3000\t\n";

// One program folder with a main window in it, built anew by each test. The helpers write input
// files, drive the buttons and read back what the run left in OUT.
struct Specialties {
  Specialties()
      : folder(QStringLiteral(MORVANTA_FAKE_ENGINE)),
        form(std::make_unique<TForm1>(folder.path())) {
    form->set_program_end({[] {}, [] {}});
  }
  TSimSpec *window() const { return form->sim_spec(); }
  QLineEdit *field(const char *name) const { return edit(window(), name); }
  // The file closes when the helper returns, so its text is on disk before the caller clicks
  // anything.
  void write_in(const QString &name, const char *text) const {
    QFile file(folder.file(QStringLiteral("IN/") + name));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(text);
  }
  // Initialize with a command line, and open the window.
  void start(const QString &command_line) const {
    edit(form.get(), "Edit1")->setText(command_line);
    click(form.get(), "InitButton");
    click(form.get(), "SimSpecButton");
    // Calls made by Initialize are dropped here, so a test's list begins with the first call its
    // own clicks cause.
    folder.clear_fake_calls();
  }
  // A file that cannot be opened gives an empty list, and blank lines are dropped, so an index
  // counts written lines only.
  QStringList file_lines(const QString &name) const {
    QFile file(folder.file(QStringLiteral("OUT/") + name));
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  }

  // The folder is declared before the form because the form is built from its path. Members are
  // destroyed in reverse order, so the form goes first, while the dialogs and the folder still
  // exist.
  ProgramFolder folder;
  RecordingDialogs dialogs;
  std::unique_ptr<TForm1> form;
};

QColor lamp_colour(const QLineEdit *lamp) {
  return lamp->palette().color(QPalette::Base);
}

}  // namespace

// Qt Test calls initTestCase once before the other slots, and pairs bottleneck_control_data with
// bottleneck_control by name, running the test once for each row.
class SimSpecialTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { quiet_offscreen_notices(); }
  void window_shown_from_main_window();
  void bottleneck_control_data();
  void bottleneck_control();
  void three_iteration_optimisation();
  void missing_optimisation_file();
  void stop_during_optimisation();
};

void SimSpecialTest::window_shown_from_main_window() {
  Specialties s;
  s.start(QStringLiteral("-t 1000"));
  QVERIFY(s.window()->isVisible());
  QVERIFY(!s.form->int_control()->isVisible());
  QCOMPARE(s.window()->windowTitle(), QStringLiteral("Tavrin Simulation Specialties"));
  const std::pair<const char *, const char *> texts[] = {
      {"IterEdit", "500"},       {"WafCostEdit", "1000"}, {"DeprecEdit", "2628000"},
      {"AnnealEdit", "1000000"}, {"MinPercEdit", "25"},   {"MidPercEdit", "40"},
      {"MaxPercEdit", "65"},     {"ActIterEdit", "0"},    {"ObjEdit", "0"},
      {"WafOutEdit", "0"},       {"ExpEdit", "0"},        {"IterTimeEdit", "0"},
      {"TotalTimeEdit", "0"}};
  for (const auto &[name, text] : texts) QCOMPARE(s.field(name)->text(), QLatin1String(text));
  for (const char *lamp : {"BetterEdit", "RandEdit", "Delete025Edit", "Delete40Edit", "AddEdit"}) {
    QCOMPARE(lamp_colour(s.field(lamp)), QColor(Qt::red));
  }
  // Reset closes the window, so the next Initialize shows the control window again.
  click(s.form.get(), "ResetButton");
  QVERIFY(!s.window()->isVisible());
  click(s.form.get(), "InitButton");
  QVERIFY(s.form->int_control()->isVisible());
}

// An empty sim_answer leaves the fake engine's own answer in place; "0" is forced on every chunk,
// and so on the last one, which decides whether GetFinalOutput is expected.
void SimSpecialTest::bottleneck_control_data() {
  QTest::addColumn<QByteArray>("sim_answer");
  QTest::addColumn<bool>("final_output");
  QTest::newRow("chunks simulate their minutes") << QByteArray() << false;
  QTest::newRow("last chunk completes nothing") << QByteArray("0") << true;
}

void SimSpecialTest::bottleneck_control() {
  QFETCH(QByteArray, sim_answer);
  QFETCH(bool, final_output);
  Specialties s;
  s.start(QStringLiteral("-t 1000"));
  if (!sim_answer.isEmpty()) qputenv("FAKE_TAVRIN_Sim", sim_answer);
  // The chunk length: 1000 minutes from the command line in steps of 100 make the 10 chunks
  // expected below.
  edit(s.form.get(), "Edit2")->setText(QStringLiteral("100"));
  // Threshold 0: the bottleneck buffer is always at or above it.
  edit(s.form->int_control(), "Buf_in")->setText(QStringLiteral("1"));
  edit(s.form->int_control(), "Buffer_out")->setText(QStringLiteral("0"));
  click(s.window(), "BoContButton");

  QStringList expected{QStringLiteral("ChangeWip 100000")};
  // Each chunk asks for the buffer before it simulates. Only even chunks carry a lot start, so
  // chunks 2, 4, 6, 8 and 10 have text after the bar and the odd ones end at it.
  for (int chunk = 1; chunk <= 10; ++chunk) {
    expected << QStringLiteral("GetBufferSize 1")
             << QStringLiteral("Sim 100|") +
                    (chunk % 2 == 0 ? QStringLiteral("1 512 1 0 25 1000 0 0 0.0") : QString());
  }
  if (final_output) expected << QStringLiteral("GetFinalOutput");
  expected << QStringLiteral("PrintLotStat") << QStringLiteral("PrintFabStat")
           << QStringLiteral("UndoInit") << QStringLiteral("unload");
  // The whole list is compared, order included: 1 + 10 x 2 + 4 = 25 calls, or 26 with
  // GetFinalOutput, which has to come before the statistics.
  QCOMPARE(s.folder.fake_calls(), expected);
  QCOMPARE(edit(s.form->int_control(), "Buffer_out")->text(), QStringLiteral("0"));
  QVERIFY(!s.window()->isVisible());
  QVERIFY(!s.form->initialised());

  // Batch jobs write their final output only while that last answer is 0.
  QFile batch(s.folder.file(QStringLiteral("one.bat")));
  QVERIFY(batch.open(QIODevice::WriteOnly));
  batch.write("Tavrin -t 10\n");
  batch.close();
  // The batch job gets the fake engine's own answer in both rows, so the difference in
  // GetFinalOutput below comes from the bottleneck run before it.
  qunsetenv("FAKE_TAVRIN_Sim");
  edit(s.form.get(), "BatchEdit")->setText(QStringLiteral("one.bat"));
  s.folder.clear_fake_calls();
  click(s.form.get(), "BatchButton");
  QCOMPARE(s.folder.fake_calls(QStringLiteral("Sim")).size(), 1);
  QCOMPARE(s.folder.fake_calls(QStringLiteral("GetFinalOutput")).size(), final_output ? 1 : 0);
}

void SimSpecialTest::three_iteration_optimisation() {
  Specialties s;
  s.write_in(QStringLiteral("mach_dat.mset"), kToolsetFile);
  s.write_in(QStringLiteral("mach_dat.opti"), kOptimisationFile);
  qputenv("FAKE_TAVRIN_GetOutWafCount", "500");
  // Together with the window's default costs this fixes the first objective: 1000 x 500 = 500000,
  // and 900 / 2628000 of 2000, 6000 and 3000 is about 0.68, 2.05 and 1.03, rounded to 1, 2 and 1,
  // which leaves 499996.
  s.start(QStringLiteral("-t 1000 -use 100 -out study"));
  s.field("IterEdit")->setText(QStringLiteral("3"));
  control<QCheckBox>(s.window(), "AnConstCheckBox")->setChecked(true);
  // A fixed seed, set before the study starts, keeps its random choices the same from one test run
  // to the next.
  s.window()->set_seed(7);
  click(s.window(), "SimAnnealButton");

  // Every run: the counts, the whole time, the queries; a new engine from the second on.
  const QStringList calls = s.folder.fake_calls();
  // Three runs need only two loads here, because the first uses the engine that Initialize loaded
  // before the calls were cleared.
  QCOMPARE(calls.count(QStringLiteral("load")), 2);
  QCOMPARE(s.folder.fake_calls(QStringLiteral("Sim")),
           (QStringList{QStringLiteral("Sim 1000|"), QStringLiteral("Sim 1000|"),
                        QStringLiteral("Sim 1000|")}));
  // The start counts: 2 from the tool set file, 3 as given, 1 from the file for a 0 maximum.
  QCOMPARE(calls.mid(0, 3),
           (QStringList{QStringLiteral("MachineCount 0 2"), QStringLiteral("MachineCount 1 3"),
                        QStringLiteral("MachineCount 2 1")}));
  // The last machines were idle (usage 0): the next run removes one where it may.
  QVERIFY(calls.contains(QStringLiteral("MachineCount 0 1")));
  // 2 - 1 = 1 and 3 - 1 = 2 are exactly the minimums of sets 0 and 1, so both may lose a machine.
  QVERIFY(calls.contains(QStringLiteral("MachineCount 1 2")));

  const QStringList data = s.file_lines(QStringLiteral("study_opt.data"));
  // Title, header and one line per iteration. A failed comparison leaves the test, so the indexes
  // up to 4 below exist.
  QCOMPARE(data.size(), 5);
  QCOMPARE(data[0], QStringLiteral("Tool count optimization"));
  QCOMPARE(data[1], QStringLiteral("Iter. objective  wafers meanWIP  stdWIP  accept   0   1   2"));
  // Revenue 1000 x 500 wafers, minus (1000 - 100) / 2628000 of 2 x 1000, 3 x 2000 and
  // 1 x 3000, each term rounded: 1 + 2 + 1.
  QVERIFY2(data[2].startsWith(QStringLiteral("    1    499996     500")), qPrintable(data[2]));
  QVERIFY2(data[2].endsWith(QStringLiteral("       1   2   3   1")), qPrintable(data[2]));
  // The later rows are checked by their iteration number only; their objectives and counts are
  // left open.
  QVERIFY2(data[3].startsWith(QStringLiteral("    2")), qPrintable(data[3]));
  QVERIFY2(data[4].startsWith(QStringLiteral("    3")), qPrintable(data[4]));

  const QStringList log = s.file_lines(QStringLiteral("study_opt.log"));
  QVERIFY(!log.isEmpty() && log[0].startsWith(QStringLiteral("Input data of optimization at ")));
  QVERIFY(log.contains(QStringLiteral("No. of iterations:   3")));
  QVERIFY(log.contains(QStringLiteral("Iterations done:     3")));
  QVERIFY(log.contains(QStringLiteral("Tavrin command line: -t 1000 -use 100 -out study")));
  // The whole line is compared, spelling included, so it must match the program's text letter for
  // letter.
  QVERIFY(log.contains(QStringLiteral("Constant annealing tmeperature.")));

  QCOMPARE(s.field("ActIterEdit")->text(), QStringLiteral("3"));
  QCOMPARE(s.field("WafOutEdit")->text(), QStringLiteral("500"));
  // With the constant temperature box ticked, the field still shows its starting value after three
  // iterations.
  QCOMPARE(s.field("AnnealEdit")->text(), QStringLiteral("1000000"));
  QCOMPARE(control<QLabel>(s.window(), "Delete025Label")->text(), QStringLiteral("Del 25"));
  QVERIFY(!s.window()->isVisible());
  QVERIFY(s.form->int_control()->isVisible());
  QVERIFY(!s.form->initialised());
  QVERIFY(s.dialogs.boxes.empty());
}

// Without the bounds file the study ends before any Sim call. The window stays open and the engine
// initialised, unlike after a finished study, which closes the one and releases the other.
void SimSpecialTest::missing_optimisation_file() {
  Specialties s;
  s.start(QStringLiteral("-t 1000"));
  click(s.window(), "SimAnnealButton");
  QCOMPARE(s.dialogs.texts(),
           QStringList{QStringLiteral("File ") + s.folder.file(QStringLiteral("IN/mach_dat.opti")) +
                       QStringLiteral(" not found!")});
  QVERIFY(s.folder.fake_calls(QStringLiteral("Sim")).isEmpty());
  QVERIFY(s.window()->isVisible());
  QVERIFY(s.form->initialised());
}

void SimSpecialTest::stop_during_optimisation() {
  Specialties s;
  s.write_in(QStringLiteral("mach_dat.mset"), kToolsetFile);
  s.write_in(QStringLiteral("mach_dat.opti"), kOptimisationFile);
  s.start(QStringLiteral("-t 1000 -out study"));
  s.field("IterEdit")->setText(QStringLiteral("10"));
  QString button_text;
  qputenv("FAKE_TAVRIN_SimTicks", "1");
  // The timer must be queued before the click on SimAnnealButton, which returns only when the
  // study is over; the lambda runs from the events handled meanwhile. The button text is taken
  // inside it, while the study is still going.
  QTimer::singleShot(0, [&] {
    click(s.window(), "EndButton");
    button_text = control<QPushButton>(s.window(), "EndButton")->text();
  });
  click(s.window(), "SimAnnealButton");
  // This also proves that the stop came during the study: had the timer not fired by now, the text
  // would be empty.
  QCOMPARE(button_text, QStringLiteral("Closed"));
  // The first run was under way; the study stopped after it.
  QCOMPARE(s.folder.fake_calls(QStringLiteral("Sim")).size(), 1);
  // The interrupted run is not counted, so one Sim call goes with 0 iterations done.
  QCOMPARE(s.file_lines(QStringLiteral("study_opt.log")).filter(QStringLiteral("Iterations done")),
           QStringList{QStringLiteral("Iterations done:     0")});
  QVERIFY(!s.window()->isVisible());
}

// The class is declared in this source file, so its moc output has to be included here for its
// slots to be found.
QTEST_MAIN(SimSpecialTest)
#include "test_sim_special.moc"
