// The load data window with the fake engine: run sheets, single lots with the
// flow factor read under the user's locale, and the lots of a lot status file.
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLocale>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <array>
#include <memory>

#include "load_data.h"
#include "main_window.h"
#include "morvanta_test_support.h"

using namespace morvanta;
using namespace morvanta_test;

namespace {

// Drives the load data window through its edits and buttons and compares what reached the fake
// engine, which boxes were shown and what the heading says. A LoadWindow fixture builds the
// program in a scratch folder and initialises it, so each test starts with an engine ready to take
// lots. Tests then fill fields or queue a lot status file, click, and read back the recorded
// calls. Engine refusals are set through environment variables before the click. The default
// locale is shared by the whole process, so it is put back after each test.
const char kStatusHead[] =
    "Lot status after simulating for \n1440\nminutes:\n\n"
    "Lot\tStart\tPrio\tProcess\tProduct\tWafers\tAttrib\tStep\tToolset\tFlow F.\tRework\n";

// A started program with its engine initialised and the call record emptied, so fake_calls() holds
// only what the test itself causes. The load window belongs to the main form and is fetched from
// it at each use.
struct LoadWindow {
  LoadWindow()
      : folder(QStringLiteral(MORVANTA_FAKE_ENGINE)),
        form(std::make_unique<TForm1>(folder.path())) {
    click(form.get(), "InitButton");
    folder.clear_fake_calls();
  }
  TLoadData *window() const { return form->load_data(); }
  QString text(const char *name) const { return edit(window(), name)->text(); }
  QString label() const { return control<QLabel>(window(), "New_lot")->text(); }
  // Writes a lot status file into OUT and has the user choose it.
  void choose_file(const QByteArray &contents) {
    // The file goes where the window's file choice starts, and it must be closed before the click
    // so that its bytes are on disk when the window reads them.
    const QString path = folder.file(QStringLiteral("OUT/old_1440.lstat"));
    QFile file(path);
    // A failing QVERIFY here returns from this helper only. The calling test runs on with no file
    // queued, which the window then sees as a cancelled choice.
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(contents);
    file.close();
    dialogs.chosen_files.push_back(path);
  }

  // Members are built in this order and destroyed in reverse: the form needs the folder's path at
  // construction, and the recorded dialogs must outlive the form that may still call them.
  ProgramFolder folder;
  RecordingDialogs dialogs;
  std::unique_ptr<TForm1> form;
};

}  // namespace

class LoadDataTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { quiet_offscreen_notices(); }
  // Runs after each test and each data row. Without it a de_DE row would leave its decimal comma
  // in force for the tests that follow.
  void cleanup() { QLocale::setDefault(QLocale::c()); }
  void controls_as_designed();
  void shown_modally_from_main_window();
  void showing_again_resets_heading_only();
  void run_sheet_loading();
  void single_lot_data();
  void single_lot();
  void lot_refused_by_engine();
  void size_kept_after_entry();
  void lot_status_file_data();
  void lot_status_file();
  void lot_status_file_problems();
};

void LoadDataTest::controls_as_designed() {
  LoadWindow w;
  TLoadData *window = w.window();
  QCOMPARE(window->windowTitle(), QStringLiteral("Tavrin Load Data"));
  QCOMPARE(control<QGroupBox>(window, "RunSheetBox")->title(), QStringLiteral("Load Run Sheet"));
  QVERIFY(control(control(window, "RunSheetBox"), "ProcEdit") != nullptr);
  // Field, its label, its initial text and its hint.
  const std::array<std::array<const char *, 4>, 9> fields{{
      {"ProcEdit", "Process", "", ""},
      {"Edit3", "Process", "512", ""},
      {"Edit4", "Product", "1", ""},
      {"Edit8", "Attribute", "0", ""},
      {"Edit5", "No. Wafers", "25", ""},
      {"Edit6", "Priority", "0", ""},
      {"Edit7", "Step", "0", "To fill fab start lot with step no.:"},
      {"Edit2", "Flow fact.", "0.0", ""},
      {"Edit1", "Start time", "0", ""},
  }};
  // The labels are matched to fields by buddy rather than by name, so a label that is present but
  // not tied to its field fails the check.
  const QList<QLabel *> labels = window->findChildren<QLabel *>();
  for (const auto &[name, label, text, hint] : fields) {
    const QLineEdit *field = edit(window, name);
    QCOMPARE(field->text(), QLatin1String(text));
    QCOMPARE(field->toolTip(), QLatin1String(hint));
    const auto buddy = std::find_if(labels.begin(), labels.end(),
                                    [field](const QLabel *l) { return l->buddy() == field; });
    QVERIFY2(buddy != labels.end(), name);
    QCOMPARE((*buddy)->text(), QLatin1String(label));
  }
  // Button, its caption and its hint.
  const std::array<std::array<const char *, 3>, 4> buttons{{
      {"InitDataButton", "Load", ""},
      {"NewLotButton", "Enter", "Enter new lot with lefthand parameters"},
      {"FabLogButton", "Select", ""},
      {"CloseButton", "Close", ""},
  }};
  for (const auto &[name, caption, hint] : buttons) {
    QCOMPARE(control<QPushButton>(window, name)->text(), QLatin1String(caption));
    QCOMPARE(control<QPushButton>(window, name)->toolTip(), QLatin1String(hint));
  }
  const auto *save = control<QCheckBox>(window, "SaveOutBox");
  QCOMPARE(save->text(), QStringLiteral("Save lots to output"));
  QCOMPARE(save->toolTip(), QStringLiteral("Save lot(s) loaded to *.out file, if processed"));
  QVERIFY(!save->isChecked());
  QCOMPARE(w.label(), QStringLiteral("New lot"));
  QVERIFY(std::any_of(labels.begin(), labels.end(), [](const QLabel *l) {
    return l->text() == QStringLiteral("Load lot status from file:");
  }));
}

void LoadDataTest::shown_modally_from_main_window() {
  LoadWindow w;
  bool modal_and_shown = false;
  // The timer must be queued before the click, because the click does not return while the modal
  // window is open. The lambda runs inside that nested event loop, and its click on Close is what
  // lets the test go on.
  QTimer::singleShot(0, [&] {
    modal_and_shown = w.window()->isVisible() && w.window()->isModal() &&
                      w.window()->windowTitle() == QStringLiteral("Tavrin Load Data");
    click(w.window(), "CloseButton");
  });
  click(w.form.get(), "InitDataButton");
  QVERIFY(modal_and_shown);
  QVERIFY(!w.window()->isVisible());
}

void LoadDataTest::showing_again_resets_heading_only() {
  LoadWindow w;
  // Closing and showing again puts back the heading and empties ProcEdit, while the lot fields
  // keep what was typed: Edit3 still holds 77 afterwards.
  w.window()->show();
  edit(w.window(), "ProcEdit")->setText(QStringLiteral("9"));
  edit(w.window(), "Edit3")->setText(QStringLiteral("77"));
  click(w.window(), "NewLotButton");
  QCOMPARE(w.label(), QStringLiteral("Lot no \n1\nloaded."));
  click(w.window(), "CloseButton");
  w.window()->show();
  QCOMPARE(w.label(), QStringLiteral("New lot"));
  QCOMPARE(w.text("ProcEdit"), QString());
  QCOMPARE(w.text("Edit3"), QStringLiteral("77"));
}

void LoadDataTest::run_sheet_loading() {
  LoadWindow w;
  edit(w.window(), "ProcEdit")->setText(QStringLiteral("x"));
  click(w.window(), "InitDataButton");
  // Text that is not a number is caught before the engine is asked, so the call record stays
  // empty.
  QCOMPARE(w.dialogs.texts(), QStringList{QStringLiteral("Check input data!")});
  QVERIFY(w.folder.fake_calls().isEmpty());

  edit(w.window(), "ProcEdit")->setText(QStringLiteral("512"));
  click(w.window(), "InitDataButton");
  // Still the one box from the refused text: a run sheet that loads adds no box of its own.
  QCOMPARE(w.dialogs.boxes.size(), std::size_t{1});
  qputenv("FAKE_TAVRIN_LoadRunSheet", "-1");
  click(w.window(), "InitDataButton");
  QCOMPARE(w.dialogs.texts().last(), QStringLiteral("Could not load run sheet!"));
  QCOMPARE(w.dialogs.boxes.back().buttons, QMessageBox::StandardButtons(QMessageBox::Cancel));
  // The fake engine records a call even when it answers with a failure, hence two equal entries
  // for one success and one refusal.
  QCOMPARE(w.folder.fake_calls(),
           (QStringList{QStringLiteral("LoadRunSheet 512"), QStringLiteral("LoadRunSheet 512")}));
}

// The numbers of a call are process, product, attribute, wafers, priority, step, start time,
// snapshot minute, flow factor in tenths and the save flag. The flow factor is sent as an integer:
// 1.5 becomes 15. Halves go to the even neighbour, so 0.25 gives 2.5 and then 2, while 0.75 gives
// 7.5 and then 8.
void LoadDataTest::single_lot_data() {
  QTest::addColumn<QString>("locale");
  QTest::addColumn<QString>("flow");
  QTest::addColumn<bool>("keep_start");
  QTest::addColumn<QString>("call");  // empty when refused with "Check input data!"
  QTest::newRow("point under comma locale") << "de_DE"
                                            << "1.5" << false << "LoadLot 512 1 0 25 0 0 0 0 15 0";
  QTest::newRow("comma under comma locale") << "de_DE"
                                            << "1,5" << true << "LoadLot 512 1 0 25 0 0 0 0 15 1";
  QTest::newRow("comma under point locale") << "en_US"
                                            << "1,5" << false << "";
  QTest::newRow("quarter to even") << "en_US"
                                   << "0.25" << false << "LoadLot 512 1 0 25 0 0 0 0 2 0";
  QTest::newRow("three quarters to even") << "en_US"
                                          << "0.75" << false << "LoadLot 512 1 0 25 0 0 0 0 8 0";
  QTest::newRow("initial text") << "C"
                                << "0.0" << true << "LoadLot 512 1 0 25 0 0 0 0 0 1";
}

void LoadDataTest::single_lot() {
  QFETCH(QString, locale);
  QFETCH(QString, flow);
  QFETCH(bool, keep_start);
  QFETCH(QString, call);
  LoadWindow w;
  // The locale changes after the window exists, so the comma row passes only if the separator is
  // looked up when the lot is entered, not when the window is built.
  QLocale::setDefault(QLocale(locale));
  edit(w.window(), "Edit2")->setText(flow);
  control<QCheckBox>(w.window(), "SaveOutBox")->setChecked(keep_start);
  click(w.window(), "NewLotButton");
  if (call.isEmpty()) {
    QCOMPARE(w.dialogs.texts(), QStringList{QStringLiteral("Check input data!")});
    QVERIFY(w.folder.fake_calls().isEmpty());
  } else {
    QVERIFY(w.dialogs.boxes.empty());
    QCOMPARE(w.folder.fake_calls(), QStringList{call});
    QCOMPARE(w.label(), QStringLiteral("Lot no \n1\nloaded."));
  }
}

void LoadDataTest::lot_refused_by_engine() {
  LoadWindow w;
  // A negative step is valid input and must reach the engine unchanged; the refusal below comes
  // from the engine's answer, not from the check of the fields. The heading then stays as it was.
  edit(w.window(), "Edit7")->setText(QStringLiteral("-2"));
  edit(w.window(), "Edit1")->setText(QStringLiteral("300"));
  qputenv("FAKE_TAVRIN_LoadLot", "-1");
  click(w.window(), "NewLotButton");
  QCOMPARE(w.folder.fake_calls(), QStringList{QStringLiteral("LoadLot 512 1 0 25 0 -2 300 0 0 0")});
  QCOMPARE(w.dialogs.texts(), QStringList{QStringLiteral("Could not enter lot!")});
  QCOMPARE(w.label(), QStringLiteral("New lot"));
}

// The heading grows to three lines after an entry; the buttons below it must
// not move under the mouse.
void LoadDataTest::size_kept_after_entry() {
  LoadWindow w;
  w.window()->show();
  // Size and positions are taken only once the window is exposed, since the first layout could
  // still change them before that.
  QVERIFY(QTest::qWaitForWindowExposed(w.window()));
  const QSize size = w.window()->size();
  const QPoint enter = control(w.window(), "NewLotButton")->pos();
  click(w.window(), "NewLotButton");
  QCOMPARE(w.label(), QStringLiteral("Lot no \n1\nloaded."));
  // Gives pending layout events time to run. Compared at once, the old geometry might still be in
  // place and hide a move.
  QTest::qWait(50);
  QCOMPARE(w.window()->size(), size);
  QCOMPARE(control(w.window(), "NewLotButton")->pos(), enter);
  const auto *label = control<QLabel>(w.window(), "New_lot");
  // Keeping the size is not enough: the label must also have had room for the longer text from the
  // start, or its last line would be cut.
  QVERIFY(label->height() >= label->sizeHint().height());
  w.window()->close();
}

void LoadDataTest::lot_status_file_data() {
  QTest::addColumn<QString>("locale");
  QTest::addColumn<bool>("keep_start");
  QTest::addColumn<QString>("flow_shown");
  QTest::newRow("point locale") << "C" << false << "1.5";
  QTest::newRow("comma locale, kept start") << "de_DE" << true << "1,5";
}

void LoadDataTest::lot_status_file() {
  QFETCH(QString, locale);
  QFETCH(bool, keep_start);
  QFETCH(QString, flow_shown);
  LoadWindow w;
  QLocale::setDefault(QLocale(locale));
  control<QCheckBox>(w.window(), "SaveOutBox")->setChecked(keep_start);
  // Lots 1 and 3 are loaded. Lots 2 and 4 are marked ready and scrap and are passed over without a
  // box, while a stored lot with step -3 still counts as one to load. The file uses a decimal
  // point in both rows, whatever the locale.
  w.choose_file(QByteArray(kStatusHead) +
                "1\t300\t1\t3\t2\t25\t0\t4\t7\t2.5\t0\n"
                "2\t400\t0\t3\t2\t25\t0\t-20\tready\t1\t0\n"
                "3\t500\t2\t5\t1\t20\t1\t-3\tstored\t1.5\t0\n"
                "4\t600\t0\t5\t1\t25\t0\t-9\tscrap\t1\t0\n");
  click(w.window(), "FabLogButton");

  const QString keep = keep_start ? QStringLiteral("1") : QStringLiteral("0");
  // The first line gives process 3, product 2, attribute 0, 25 wafers, priority 1, step 4 and
  // start 300, then 1440 from the head of the file and 2.5 as 25 tenths.
  QCOMPARE(w.folder.fake_calls(),
           (QStringList{QStringLiteral("LoadLot 3 2 0 25 1 4 300 1440 25 ") + keep,
                        QStringLiteral("LoadLot 5 1 1 20 2 -3 500 1440 15 ") + keep}));
  // These are the numbers of the lots as loaded, not those in the file, where the second one is
  // lot 3.
  QCOMPARE(w.label(), QStringLiteral("Lot(s) no. 1 to 2 loaded."));
  // The fields show the last lot loaded.
  const std::pair<const char *, QString> shown[] = {
      {"Edit3", "5"},  {"Edit4", "1"}, {"Edit5", "20"},  {"Edit6", "2"},
      {"Edit7", "-3"}, {"Edit8", "1"}, {"Edit1", "500"}, {"Edit2", flow_shown}};
  for (const auto &[name, text] : shown) QCOMPARE(w.text(name), text);
  QVERIFY(w.dialogs.boxes.empty());
  const FileChoice &choice = w.dialogs.file_choices.at(0);
  QCOMPARE(choice.default_suffix, QStringLiteral("lstat"));
  QCOMPARE(choice.selected_file, QStringLiteral("tavrin_0.lstat"));
  QCOMPARE(choice.directory, w.folder.path() + QStringLiteral("/OUT"));
}

void LoadDataTest::lot_status_file_problems() {
  const QByteArray good = "1\t300\t1\t3\t2\t25\t0\t4\t7\t2.5\t0\n";
  {  // A broken line stops the reading; the lots before it stay loaded.
    LoadWindow w;
    w.choose_file(QByteArray(kStatusHead) + good + "2\t400\t0\n" + good);
    click(w.window(), "FabLogButton");
    QCOMPARE(w.folder.fake_calls().size(), 1);
    QCOMPARE(w.dialogs.boxes.size(), std::size_t{1});
    QVERIFY2(w.dialogs.boxes[0].text.startsWith(QStringLiteral("Line 7:")),
             qPrintable(w.dialogs.boxes[0].text));
  }
  {  // The snapshot minute is not a number: nothing is loaded.
    LoadWindow w;
    // The head still has its five lines, so the minute is the reason for stopping and not the
    // length of the file. The message quotes the word without its blanks.
    w.choose_file(QByteArray("Lot status after simulating for \n late \nminutes:\n\nheads\n") +
                  good);
    click(w.window(), "FabLogButton");
    QVERIFY(w.folder.fake_calls().isEmpty());
    QCOMPARE(w.dialogs.texts(), QStringList{QStringLiteral("'late' is not a valid integer value")});
  }
  {  // Fewer than six lines: nothing loaded, nothing shown.
    LoadWindow w;
    // Cuts the head before its column titles, which leaves four lines.
    w.choose_file(QByteArray(kStatusHead).left(QByteArray(kStatusHead).lastIndexOf("Lot\t")));
    click(w.window(), "FabLogButton");
    QVERIFY(w.folder.fake_calls().isEmpty());
    QVERIFY(w.dialogs.boxes.empty());
  }
  {  // Lots the engine refuses are reported one by one and the next line is taken.
    LoadWindow w;
    // An answer of 0 counts as a refusal too, not just -1. The same lot twice gives two calls and
    // two boxes, because a refusal does not stop the reading.
    qputenv("FAKE_TAVRIN_LoadLot", "0");
    w.choose_file(QByteArray(kStatusHead) + good + good);
    click(w.window(), "FabLogButton");
    QCOMPARE(w.folder.fake_calls().size(), 2);
    QCOMPARE(w.dialogs.texts(), (QStringList{QStringLiteral("Could not enter lot!"),
                                             QStringLiteral("Could not enter lot!")}));
  }
  {  // The user cancels the file choice.
    // With no file queued in the recorded dialogs the choice comes back empty. It was asked once
    // and had no further effect.
    LoadWindow w;
    click(w.window(), "FabLogButton");
    QCOMPARE(w.dialogs.file_choices.size(), std::size_t{1});
    QVERIFY(w.folder.fake_calls().isEmpty());
    QVERIFY(w.dialogs.boxes.empty());
  }
}

// Widgets need an application object, which this main creates. The moc output is included below
// because the Q_OBJECT class is declared in this source file.
QTEST_MAIN(LoadDataTest)
#include "test_load_data.moc"
