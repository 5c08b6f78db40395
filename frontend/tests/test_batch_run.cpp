// Batch runs of the main window with the fake engine: every job a complete run
// in a freshly loaded engine, the directories of the set lines, a failing job,
// the end of the batch, and the command line taken from a batch file.
#include <QComboBox>
#include <QTest>
#include <QTimer>

#include <memory>

#include "int_control.h"
#include "main_window.h"
#include "morvanta_test_support.h"

using namespace morvanta;
using namespace morvanta_test;

namespace {

// The members are built in declaration order and destroyed in reverse. The folder therefore exists
// when the form is given its path, and the recording dialogs are in place from before the form is
// built until after it is gone.
struct BatchProgram {
  explicit BatchProgram(const QString &engine = QStringLiteral(MORVANTA_FAKE_ENGINE))
      : folder(engine), form(std::make_unique<TForm1>(folder.path())) {
    // Both callbacks capture this, so the object has to stay at its address while the form lives.
    // They turn the end of the program into a count and a flag that the tests can read.
    form->set_program_end({[this] { ++end_requests; }, [this] { terminated = true; }});
  }
  // Writes the batch file "jobs.bat" into the program folder and names it in BatchEdit.
  void write_batch(const QByteArray &text) const {
    QFile file(folder.file(QStringLiteral("jobs.bat")));
    // A failed QVERIFY returns from this helper only. The calling test runs on, so its own checks
    // have to notice that the file is absent.
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(text);
    file.close();
    edit(form.get(), "BatchEdit")->setText(QStringLiteral("jobs.bat"));
  }
  QString text(const char *name) const { return edit(form.get(), name)->text(); }

  ProgramFolder folder;
  RecordingDialogs dialogs;
  std::unique_ptr<TForm1> form;
  int end_requests = 0;
  bool terminated = false;
};

// The leading space separates this option from the text before it. A job line that was cut at '>'
// already ends in a space, so two spaces then stand in front of -in_strt.
const QString kStart = QStringLiteral(" -in_strt lot_sequence.strt");

}  // namespace

class BatchRunTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { quiet_offscreen_notices(); }
  void three_jobs_one_failing();
  void failed_initialisation_ends_the_program();
  void no_job_line();
  void missing_engine_stops_the_batch();
  void batch_file_chosen_when_missing();
  void close_ends_the_batch();
  void command_line_from_batch_file();
};

void BatchRunTest::three_jobs_one_failing() {
  BatchProgram p;
  QByteArray text = "rem three jobs\r\n";
  for (int i = 0; i < 10; ++i) text += "rem filler\r\n";
  // Job names count only with a capital T: the lower-case line leaves no trace in the expected
  // calls. Set lines act on the jobs after them and stay in force, so the first job gets no
  // directories, the second gets model_a, and the third gets model_a and results.
  text +=
      "Tavrin -t 100 -out one > one.txt\r\n"
      "set TAVRIN_IN_DIR=model_a\r\n"
      "tavrin -t 5 -out ignored\r\n"
      "Tavrin.exe -t 200 -fake_sim_fails -out two\r\n"
      "set TAVRIN_OUT_DIR=results\r\n"
      "Tavrin\r\n";
  p.write_batch(text);
  QStringList job_numbers;
  bool control_window_shown = false;
  qputenv("FAKE_TAVRIN_SimTicks", "1");
  // The watcher runs only if events are handled inside the click, because it is started just
  // before the click and stopped right after it. A batch that blocked the event loop would leave
  // job_numbers empty and fail the comparison below.
  QTimer watcher;
  connect(&watcher, &QTimer::timeout, [&] {
    // Each text of BatchJobDisp is noted once, at its first appearance. The later comparison thus
    // checks the order of the numbers and also that no other text was seen.
    if (!job_numbers.contains(p.text("BatchJobDisp"))) job_numbers << p.text("BatchJobDisp");
    control_window_shown = control_window_shown || p.form->int_control()->isVisible();
  });
  watcher.start(0);
  click(p.form.get(), "BatchButton");
  watcher.stop();

  // The fields after Init are the command line, the input directory, the output directory and a
  // flag. Every job has its own load and unload. The failing second job skips GetFinalOutput but
  // is still undone and unloaded, and the third job starts all the same. That one has no -t and is
  // simulated for 200000.
  const QStringList expected{
      QStringLiteral("load"),
      QStringLiteral("Init|-t 100 -out one ") + kStart + QStringLiteral("|||0"),
      QStringLiteral("GetToolsetCount"), QStringLiteral("Sim 100|"),
      QStringLiteral("GetFinalOutput"), QStringLiteral("UndoInit"), QStringLiteral("unload"),
      QStringLiteral("load"),
      QStringLiteral("Init|-t 200 -fake_sim_fails -out two") + kStart + QStringLiteral("|model_a||0"),
      QStringLiteral("GetToolsetCount"), QStringLiteral("Sim 200|"), QStringLiteral("UndoInit"),
      QStringLiteral("unload"),
      QStringLiteral("load"),
      QStringLiteral("Init|-in_strt lot_sequence.strt|model_a|results|0"),
      QStringLiteral("GetToolsetCount"), QStringLiteral("Sim 200000|"),
      QStringLiteral("GetFinalOutput"), QStringLiteral("UndoInit"), QStringLiteral("unload")};
  QCOMPARE(p.folder.fake_calls(), expected);
  QCOMPARE(job_numbers, (QStringList{QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")}));
  QVERIFY(!control_window_shown);
  QVERIFY(!p.form->batch_mode());
  QVERIFY(!p.form->initialised());
  QVERIFY(enabled(p.form.get(), "BatchButton"));
  QVERIFY(enabled(p.form.get(), "InitButton"));
  // The field keeps the command line of the last job. Its options were empty, so the start option
  // stands alone, without its leading space.
  QCOMPARE(p.text("Edit1"), QStringLiteral("-in_strt lot_sequence.strt"));
  QVERIFY(p.dialogs.boxes.empty());
  QCOMPARE(p.end_requests, 0);
}

void BatchRunTest::failed_initialisation_ends_the_program() {
  BatchProgram p;
  p.write_batch("Tavrin -t 100 -fake_init_fails\nTavrin -t 100\n");
  click(p.form.get(), "BatchButton");
  // A single Init shows that the second job was not tried. This differs from a failing simulation,
  // after which the batch goes on.
  QCOMPARE(p.folder.fake_calls(QStringLiteral("Init")).size(), 1);
  QCOMPARE(p.end_requests, 1);
  QVERIFY(!p.form->batch_mode());
  QCOMPARE(control<QComboBox>(p.form.get(), "ComboBox1")->currentText(),
           QStringLiteral("Initalization failed! Reset"));
}

void BatchRunTest::no_job_line() {
  BatchProgram p;
  // Neither line counts as a job: the first is written in lower case and the second only sets a
  // directory. The engine is not even loaded, so the list of calls stays empty.
  p.write_batch("tavrin -t 100\nset TAVRIN_IN_DIR=x\n");
  click(p.form.get(), "BatchButton");
  QVERIFY(p.folder.fake_calls().isEmpty());
  QCOMPARE(p.dialogs.texts(),
           QStringList{QStringLiteral("Could not find an executable Tavrin*.exe\r in batch file "
                                      "jobs.bat!")});
  // Indexing is possible here because the comparison before it returns from the test unless
  // exactly one box was shown.
  QCOMPARE(p.dialogs.boxes[0].buttons, QMessageBox::StandardButtons(QMessageBox::Cancel));
  QVERIFY(!p.form->batch_mode());
}

void BatchRunTest::missing_engine_stops_the_batch() {
  BatchProgram p{QString()};
  p.write_batch("Tavrin -t 100\nTavrin -t 200\n");
  click(p.form.get(), "BatchButton");
  QCOMPARE(p.dialogs.boxes.size(), std::size_t{1});
  QVERIFY(p.dialogs.boxes[0].text.contains(QStringLiteral("libtavrin.so")));
  // The command line of the first job is still in the field, so the batch stopped there and did
  // not go on to -t 200.
  QCOMPARE(p.text("Edit1"), QStringLiteral("-t 100") + kStart);
  QVERIFY(!p.form->batch_mode());
}

void BatchRunTest::batch_file_chosen_when_missing() {
  BatchProgram p;
  p.write_batch("Tavrin -t 50\n");
  const QString chosen = p.folder.file(QStringLiteral("jobs.bat"));
  edit(p.form.get(), "BatchEdit")->setText(QStringLiteral("/no/such/folder/missing.bat"));
  // The answer to the file dialog has to be queued before the click, because the dialog opens
  // while the click is being handled.
  p.dialogs.chosen_files.push_back(chosen);
  click(p.form.get(), "BatchButton");
  QCOMPARE(p.dialogs.file_choices.size(), std::size_t{1});
  // The chosen path replaces the missing one in the field, and the same click goes on to run the
  // job, as the Sim 50 call below shows.
  QCOMPARE(p.text("BatchEdit"), chosen);
  QCOMPARE(p.folder.fake_calls(QStringLiteral("Sim")), QStringList{QStringLiteral("Sim 50|")});
}

void BatchRunTest::close_ends_the_batch() {
  BatchProgram p;
  // The form has to be visible at the start, or the last check of this test would hold without the
  // form having been closed.
  p.form->show();
  p.write_batch("Tavrin -t 100\nTavrin -t 200\n");
  qputenv("FAKE_TAVRIN_SimTicks", "1");
  // The timer can fire only once the batch handles events, so TermButton is pressed while the
  // click on BatchButton is still being handled.
  QTimer::singleShot(0, [&] { click(p.form.get(), "TermButton"); });
  click(p.form.get(), "BatchButton");
  // The first job is completed, its reset ends the program, and no second job starts.
  QCOMPARE(p.folder.fake_calls(QStringLiteral("Init")).size(), 1);
  QCOMPARE(p.folder.fake_calls(QStringLiteral("GetFinalOutput")).size(), 1);
  QVERIFY(!p.form->isVisible());
}

void BatchRunTest::command_line_from_batch_file() {
  BatchProgram p;
  // Initializing first gives the later check its meaning: taking a new command line has to drop
  // the initialised state.
  click(p.form.get(), "InitButton");
  p.write_batch("Tavrin -t 100 -out first\nset TAVRIN_IN_DIR=x\nTavrin -t 300 -in_strt mine.strt > log\n");
  click(p.form.get(), "cnbutton");
  // The last job line wins, so -t 300 is taken and not -t 100. The text is cut before '>', which
  // leaves the space at its end, and lot_sequence.strt is not added to a line that names its own
  // -in_strt.
  QCOMPARE(p.text("Edit1"), QStringLiteral("-t 300 -in_strt mine.strt "));
  QVERIFY(!p.form->initialised());
  QCOMPARE(p.folder.fake_calls(QStringLiteral("Sim")), QStringList{});
  QVERIFY(!p.form->batch_mode());
}

QTEST_MAIN(BatchRunTest)
#include "test_batch_run.moc"
