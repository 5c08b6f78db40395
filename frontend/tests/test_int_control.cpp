// The interactive control window with the fake engine: its fields, every
// command reaching the engine with the field values and showing its answer,
// and input that must send nothing.
#include <QLabel>
#include <QTest>
#include <memory>

#include "int_control.h"
#include "main_window.h"
#include "morvanta_test_support.h"
#include "plot_buf_time.h"

using namespace morvanta;
using namespace morvanta_test;

namespace {

// The program after Initialize and one short Simulate, so that every command is enabled.
struct PausedRun {
  PausedRun()
      : folder(QStringLiteral(MORVANTA_FAKE_ENGINE)),
        form(std::make_unique<TForm1>(folder.path())) {
    // The run length has to be in the field before SimuButton is pressed, because that click runs
    // the simulation with it.
    edit(form.get(), "Edit2")->setText(QStringLiteral("10"));
    click(form.get(), "InitButton");
    click(form.get(), "SimuButton");
    // Clearing the log removes the calls made by Initialize and Simulate. A test can then compare
    // the whole log with just the calls of its own command.
    folder.clear_fake_calls();
  }
  TInt_control *ic() const { return form->int_control(); }
  // Fills fields from "name=value" texts.
  void fill(const QStringList &assignments) const {
    for (const QString &assignment : assignments) {
      // The text is split at every '=', so a value must not contain one itself. "IndMacEdit="
      // gives an empty second part and so empties the field, and value(1) also yields an empty
      // text when there is no '=' at all.
      const auto parts = assignment.split(QLatin1Char('='));
      edit(ic(), parts[0].toLatin1().constData())->setText(parts.value(1));
    }
  }

  // The dialogs stand between the folder and the form, so they are already recording when the
  // constructor body presses the buttons.
  ProgramFolder folder;
  RecordingDialogs dialogs;
  std::unique_ptr<TForm1> form;
};

}  // namespace

class IntControlTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { quiet_offscreen_notices(); }
  void initial_texts_data();
  void initial_texts();
  void commands_reach_the_engine_data();
  void commands_reach_the_engine();
  void bad_input_sends_nothing_data();
  void bad_input_sends_nothing();
  void mode_relabels_stop_fields();
  void machine_count_not_available();
  void plotted_buffers_chosen();
  void new_lot_entered_once();
};

void IntControlTest::initial_texts_data() {
  QTest::addColumn<QString>("name");
  QTest::addColumn<QString>("text");
  // Each pair is a field name and its first text. The name also labels the test row, so it has to
  // be unique. Some texts are not numbers: MaintTimeEdit starts as "Time?", and AveOutEdit and
  // IndOutEdit start with their own names.
  const char *const fields[][2] = {{"Edit3", "512"},
                                   {"Edit4", "1"},
                                   {"Edit1", "0"},
                                   {"Edit5", "25"},
                                   {"Edit6", "0"},
                                   {"Edit7", "0"},
                                   {"Edit8", "0.0"},
                                   {"Buf_in", "0"},
                                   {"Buffer_out", "0"},
                                   {"WIP_in", "0"},
                                   {"Lot_in", "1"},
                                   {"Lot_Out", ""},
                                   {"PrioLotInEdit", "1"},
                                   {"PrioInEdit", "0"},
                                   {"StoreLotEdit", "0"},
                                   {"RetLotEdit", "0"},
                                   {"MaintToolEdit", "0"},
                                   {"MaintMachEdit", "0"},
                                   {"MaintTimeEdit", "Time?"},
                                   {"AveToolEdit", "0"},
                                   {"AveOutEdit", "AveOutEdit"},
                                   {"IndToolEdit", "0"},
                                   {"IndMacEdit", "0"},
                                   {"IndOutEdit", "IndOutEdit"},
                                   {"ProdInEdit", "0"},
                                   {"StopLotEdit", "1"},
                                   {"StopStepEdit", "1"},
                                   {"ModeEdit", "0"},
                                   {"mach_no", "0"},
                                   {"no_tools", "1"},
                                   {"pl1edit", "1"},
                                   {"pl2edit", "2"},
                                   {"pl3edit", "3"}};
  for (const auto &field : fields) {
    QTest::newRow(field[0]) << QString::fromLatin1(field[0]) << QString::fromLatin1(field[1]);
  }
}

void IntControlTest::initial_texts() {
  QFETCH(QString, name);
  QFETCH(QString, text);
  // Each row builds a new form, so no row can see changes made by another. The folder is given no
  // engine here, which is enough because nothing is initialized.
  ProgramFolder folder;
  TForm1 form(folder.path());
  const TInt_control *ic = form.int_control();
  QCOMPARE(ic->windowTitle(), QStringLiteral("Tavrin Interactive Control"));
  const QLineEdit *field = edit(ic, name.toLatin1().constData());
  // The pointer is checked first, so a misspelt name in the table fails its row and does not crash
  // the whole test program.
  QVERIFY(field != nullptr);
  QCOMPARE(field->text(), text);
  QVERIFY(edit(ic, "Buffer_out")->isReadOnly());
  // The control window is not shown in this test, so isVisible would be false for every child.
  // Only isHidden tells whether the box itself was hidden on purpose.
  QVERIFY(control(ic, "MachCountBox")->isHidden());
  QVERIFY(!control(ic, "MachCountBox")->isEnabled());
  QVERIFY(control(ic, "PlotBox")->isHidden());
}

void IntControlTest::commands_reach_the_engine_data() {
  // The values of a row have to follow the order and types of these columns. Qt Test turns a plain
  // string literal into a QString, but the answer column needs an explicit QByteArray, even when
  // it is empty.
  QTest::addColumn<QString>("button");
  QTest::addColumn<QStringList>("fields");
  QTest::addColumn<QByteArray>("answer");  // FAKE_TAVRIN_<export>=<value>, or empty
  QTest::addColumn<QString>("call");
  QTest::addColumn<QString>("result_field");
  QTest::addColumn<QString>("result");
  QTest::newRow("buffer") << "BuffSizeButton" << QStringList{"Buf_in=1"} << QByteArray()
                          << "GetBufferSize 1"
                          << "Buffer_out"
                          << "4";
  // The window does not check the range of the number. Buffer 5 is passed on, and the engine's -1
  // is shown as it is.
  QTest::newRow("invalid buffer") << "BuffSizeButton" << QStringList{"Buf_in=5"} << QByteArray()
                                  << "GetBufferSize 5"
                                  << "Buffer_out"
                                  << "-1";
  // An empty result field means that the command shows no answer, so only the call is compared.
  QTest::newRow("wip") << "WipSetButton" << QStringList{"WIP_in=40"} << QByteArray()
                       << "ChangeWip 40"
                       << ""
                       << "";
  // FindLot has three special answers that are shown as words: 9990 as "std", 9998 as "rdy" and
  // 9999 as "scr". Other answers appear as plain numbers, as the rows with 7 and -1 show.
  QTest::newRow("stored lot") << "FindLotButton" << QStringList{"Lot_in=3"}
                              << QByteArray("FAKE_TAVRIN_FindLot=9990") << "FindLot 3"
                              << "Lot_Out"
                              << "std";
  QTest::newRow("ready lot") << "FindLotButton" << QStringList{"Lot_in=3"}
                             << QByteArray("FAKE_TAVRIN_FindLot=9998") << "FindLot 3"
                             << "Lot_Out"
                             << "rdy";
  QTest::newRow("scrapped lot") << "FindLotButton" << QStringList{"Lot_in=3"}
                                << QByteArray("FAKE_TAVRIN_FindLot=9999") << "FindLot 3"
                                << "Lot_Out"
                                << "scr";
  QTest::newRow("lot in a tool set") << "FindLotButton" << QStringList{"Lot_in=3"}
                                     << QByteArray("FAKE_TAVRIN_FindLot=7") << "FindLot 3"
                                     << "Lot_Out"
                                     << "7";
  QTest::newRow("unknown lot") << "FindLotButton" << QStringList{"Lot_in=99"} << QByteArray()
                               << "FindLot 99"
                               << "Lot_Out"
                               << "-1";
  // The lot comes first and the new priority second. The two values differ, so swapped arguments
  // would fail the row.
  QTest::newRow("priority") << "ChangePrioButton" << QStringList{"PrioLotInEdit=4", "PrioInEdit=2"}
                            << QByteArray() << "ChangePrio 4 2"
                            << ""
                            << "";
  QTest::newRow("store") << "StoreLotButton" << QStringList{"StoreLotEdit=5"} << QByteArray()
                         << "StoreLot 5"
                         << ""
                         << "";
  QTest::newRow("retrieve") << "RetLotButton" << QStringList{"RetLotEdit=5"} << QByteArray()
                            << "RetrieveLot 5"
                            << ""
                            << "";
  QTest::newRow("downtime") << "SetMaintButton"
                            << QStringList{"MaintToolEdit=1", "MaintMachEdit=0",
                                           "MaintTimeEdit=300"}
                            << QByteArray() << "SetMaintenance 1 0 300"
                            << ""
                            << "";
  QTest::newRow("tool set usage") << "AveUseButton" << QStringList{"AveToolEdit=2"} << QByteArray()
                                  << "GetRecentBufAve 2"
                                  << "AveOutEdit"
                                  << "42";
  // Tool set 1 and machine 2 are passed in that order, and the answer goes to IndOutEdit and not
  // to the AveOutEdit of the row before.
  QTest::newRow("machine usage") << "IndUseButton" << QStringList{"IndToolEdit=1", "IndMacEdit=2"}
                                 << QByteArray() << "GetRecentBufInd 1 2"
                                 << "IndOutEdit"
                                 << "63";
  QTest::newRow("product status") << "GetProdButton" << QStringList{"ProdInEdit=3"} << QByteArray()
                                  << "PrintProductStat 3"
                                  << ""
                                  << "";
  // The mode goes first, then the two stop fields. A negative step is passed on with its sign.
  QTest::newRow("stop") << "SetStopButton"
                        << QStringList{"ModeEdit=3", "StopLotEdit=2", "StopStepEdit=-5"}
                        << QByteArray() << "SetStop 3 2 -5"
                        << ""
                        << "";
}

void IntControlTest::commands_reach_the_engine() {
  QFETCH(QString, button);
  QFETCH(QStringList, fields);
  QFETCH(QByteArray, answer);
  QFETCH(QString, call);
  QFETCH(QString, result_field);
  QFETCH(QString, result);
  PausedRun run;
  // The variable is set only now, after the engine has been loaded and run. This works because the
  // fake engine looks it up when the command is called.
  if (!answer.isEmpty()) {
    const auto parts = answer.split('=');
    qputenv(parts[0].constData(), parts[1]);
  }
  run.fill(fields);
  // A click on a disabled button does nothing, so checking this first makes the cause plain when a
  // command does not arrive.
  QVERIFY(enabled(run.ic(), button.toLatin1().constData()));
  click(run.ic(), button.toLatin1().constData());
  // The whole log is compared, so a command that was sent twice, or together with a second call,
  // would fail too.
  QCOMPARE(run.folder.fake_calls(), QStringList{call});
  if (!result_field.isEmpty()) {
    QCOMPARE(edit(run.ic(), result_field.toLatin1().constData())->text(), result);
  }
  QVERIFY(run.dialogs.boxes.empty());
}

void IntControlTest::bad_input_sends_nothing_data() {
  QTest::addColumn<QString>("button");
  QTest::addColumn<QStringList>("fields");
  QTest::addColumn<QString>("message");
  QTest::addColumn<bool>("cancel_button");
  const QString check = QStringLiteral("Check input data!");
  // No field is changed here. The bad input is the "Time?" that MaintTimeEdit shows from the
  // start, so pressing the button without entering a time must send nothing.
  QTest::newRow("downtime as first shown") << "SetMaintButton" << QStringList{} << check << true;
  QTest::newRow("tool set usage") << "AveUseButton" << QStringList{"AveToolEdit=x"} << check
                                  << true;
  QTest::newRow("machine usage") << "IndUseButton" << QStringList{"IndMacEdit="} << check << true;
  // Only whole numbers are accepted: "1.5" is refused and not cut down to 1.
  QTest::newRow("product") << "GetProdButton" << QStringList{"ProdInEdit=1.5"} << check << true;
  // From here on the message quotes the text that could not be converted, and the box has no lone
  // Cancel button. The four rows before share one general message and a Cancel button.
  QTest::newRow("buffer") << "BuffSizeButton" << QStringList{"Buf_in=x"}
                          << "'x' is not a valid integer value" << false;
  QTest::newRow("priority") << "ChangePrioButton" << QStringList{"PrioInEdit=high"}
                            << "'high' is not a valid integer value" << false;
  // An empty field counts as bad input as well and is quoted as ''. It is not read as 0.
  QTest::newRow("stop") << "SetStopButton" << QStringList{"StopStepEdit="}
                        << "'' is not a valid integer value" << false;
}

void IntControlTest::bad_input_sends_nothing() {
  QFETCH(QString, button);
  QFETCH(QStringList, fields);
  QFETCH(QString, message);
  QFETCH(bool, cancel_button);
  PausedRun run;
  // The fields that a row does not name keep their first texts. In the priority row the lot is
  // still the valid "1", so "high" alone has to stop the command.
  run.fill(fields);
  click(run.ic(), button.toLatin1().constData());
  QVERIFY(run.folder.fake_calls().isEmpty());
  // The list must hold exactly one text, which rules out a second message for the same click and
  // makes boxes[0] below valid.
  QCOMPARE(run.dialogs.texts(), QStringList{message});
  QCOMPARE(run.dialogs.boxes[0].icon, QMessageBox::Critical);
  // The comparison with Cancel gives a bool, so one line covers both kinds of box: true for the
  // general message and false for the conversion error.
  QCOMPARE(run.dialogs.boxes[0].buttons == QMessageBox::Cancel, cancel_button);
}

void IntControlTest::mode_relabels_stop_fields() {
  ProgramFolder folder;
  // The dialogs are declared before the form, so they can record the errors raised by the changes
  // to the mode field.
  RecordingDialogs dialogs;
  TForm1 form(folder.path());
  const TInt_control *ic = form.int_control();
  const auto labels = [ic] {
    return control<QLabel>(ic, "Label30")->text() + QLatin1Char('/') +
           control<QLabel>(ic, "Label31")->text();
  };
  QLineEdit *mode = edit(ic, "ModeEdit");
  // Each change: the labels shown after it, and the conversion error it raises.
  struct Step {
    const char *typed;
    const char *shown;
    const char *error;
  };
  // The order matters. Mode 2 sets "Proc/Step" just before the two bad texts, so these rows show
  // that a failed conversion leaves the last labels in place. The final 1 shows that the field
  // works again afterwards. Mode 7 gives the same labels as 3.
  const Step steps[] = {{"3", "Tool/Size", nullptr},
                        {"7", "Tool/Size", nullptr},
                        {"2", "Proc/Step", nullptr},
                        {"", "Proc/Step", "'' is not a valid integer value"},
                        {"x1", "Proc/Step", "'x1' is not a valid integer value"},
                        {"1", "Lot/Step", nullptr}};
  for (const Step &step : steps) {
    // Without this the boxes of earlier steps would still be in the list, and a step that raises
    // no error could not be told apart.
    dialogs.boxes.clear();
    mode->setText(QLatin1String(step.typed));
    // The labels are read straight after setText, so they have to change during that call, with no
    // button press and no event loop.
    QCOMPARE(labels(), QLatin1String(step.shown));
    // A null error stands for no box at all, so valid modes are checked for staying silent.
    QCOMPARE(dialogs.texts(),
             step.error != nullptr ? QStringList{QLatin1String(step.error)} : QStringList{});
  }
}

void IntControlTest::machine_count_not_available() {
  PausedRun run;
  run.fill({QStringLiteral("mach_no=1"), QStringLiteral("no_tools=4")});
  qputenv("FAKE_TAVRIN_MachineCount", "-2");
  // The handler is called directly and not by a click, because the MachCountBox is hidden and
  // disabled when the window is created.
  run.ic()->AddMachButtonClick();
  QCOMPARE(run.dialogs.texts(), QStringList{QStringLiteral("Function not available!")});
  QCOMPARE(run.dialogs.boxes[0].icon, QMessageBox::Warning);
  QCOMPARE(run.dialogs.boxes[0].buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
  // With the answer 0 the second call must stay silent, so the count of boxes remains at the one
  // that came from -2. The variable takes effect without loading the engine again.
  qputenv("FAKE_TAVRIN_MachineCount", "0");
  run.ic()->AddMachButtonClick();
  QCOMPARE(run.dialogs.boxes.size(), std::size_t{1});
  // Both calls carry the same field values, 1 from mach_no and 4 from no_tools, so the refused
  // first call has not changed the fields.
  QCOMPARE(run.folder.fake_calls(),
           (QStringList{QStringLiteral("MachineCount 1 4"), QStringLiteral("MachineCount 1 4")}));
}

void IntControlTest::plotted_buffers_chosen() {
  PausedRun run;
  // This button empties all three plot fields, which replaces their first texts 1, 2 and 3.
  click(run.ic(), "plnonButton");
  for (const char *name : {"pl1edit", "pl2edit", "pl3edit"}) {
    QCOMPARE(edit(run.ic(), name)->text(), QString());
  }
  // The first field is left empty on purpose, so that one of the three places has no buffer.
  run.fill({QStringLiteral("pl2edit=2"), QStringLiteral("pl3edit=1")});
  click(run.ic(), "plokButton");
  const TBufTimePlot *plot = run.form->buf_time_plot();
  // An empty field becomes -1. The others keep their places and are not sorted: pl2edit gives 2 in
  // the second place and pl3edit gives 1 in the third.
  QCOMPARE(plot->GetPl(), (std::array<int, 3>{-1, 2, 1}));
  // The place holding -1 must not receive data, while the other two must.
  QVERIFY(!plot->fed(0));
  QVERIFY(plot->fed(1));
  QVERIFY(plot->fed(2));
}

void IntControlTest::new_lot_entered_once() {
  PausedRun run;
  click(run.ic(), "NewLotButton");
  // The process is changed between the two clicks so that the result can tell them apart: 512
  // comes from the first click, and 600 would come from the second.
  edit(run.ic(), "Edit3")->setText(QStringLiteral("600"));
  click(run.ic(), "NewLotButton");
  // The line made by the first click is kept, and the second click neither replaces it nor adds
  // another. The 512, 1, 0 and 25 in it match the first texts of Edit3, Edit4, Edit1 and Edit5.
  QCOMPARE(run.form->new_lot_line(), QStringLiteral("1 512 1 0 25 1000 0 0 0.0"));
}

// These tests create widgets, so they need the application object that this macro sets up before
// it runs them.
QTEST_MAIN(IntControlTest)
#include "test_int_control.moc"
