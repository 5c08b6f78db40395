// The engine binding against the fake engine: loading from the program folder
// only, exports looked up by name, messages delivered during the calls, one
// call at a time, and a fresh library for every run.
#include <QTest>

#include "engine_library.h"
#include "morvanta_test_support.h"

using morvanta_test::ProgramFolder;
using morvanta_test::RecordingListener;
using tavrin::host::EngineLibrary;

namespace {

// Loads and binds the engine of folder; false with the error on failure.
bool load_and_bind(EngineLibrary &engine, const ProgramFolder &folder, std::string &error) {
  // The && keeps resolve from running when load has failed, so error holds the text of the step
  // that went wrong.
  return engine.load(folder.path().toStdString(), error) && engine.resolve(error);
}

}  // namespace

class EngineBindingTest : public QObject {
  Q_OBJECT

 private slots:
  void missing_library_gives_loader_error();
  void missing_exports_are_named();
  void every_run_gets_a_fresh_library();
  void messages_arrive_during_the_call();
  void no_engine_call_while_one_runs();
  void message_box_answer_reaches_engine();
  void loaded_lot_step_written_back();
};

void EngineBindingTest::missing_library_gives_loader_error() {
  ProgramFolder folder;
  RecordingListener listener;
  // The engine reports to the listener it is given here. The listener is declared first and so
  // outlives the engine, an order that the other tests keep as well.
  EngineLibrary engine(listener);
  std::string error;
  QVERIFY(!engine.load(folder.path().toStdString(), error));
  QVERIFY2(QString::fromStdString(error).contains(QStringLiteral("libtavrin.so")), error.c_str());
  QVERIFY(!engine.loaded());
  // Without a library a call answers -1 and does not crash, and unload with nothing loaded counts
  // as a success.
  QCOMPARE(engine.init("-t 100", "in", "out", true), -1);
  QVERIFY(engine.unload(error));
}

void EngineBindingTest::missing_exports_are_named() {
  ProgramFolder folder(QStringLiteral(MORVANTA_FAKE_ENGINE_WITHOUT_SIM));
  RecordingListener listener;
  EngineLibrary engine(listener);
  std::string error;
  // Loading succeeds even though exports are missing. Only resolve finds the gaps, so callers have
  // to check both steps.
  QVERIFY(engine.load(folder.path().toStdString(), error));
  QVERIFY(!engine.resolve(error));
  const QString text = QString::fromStdString(error);
  // Both missing names have to be in one error text, so resolve must go through all the exports
  // and not stop at the first gap.
  QVERIFY2(text.contains(QStringLiteral("_Tavrin_Sim")), error.c_str());
  QVERIFY2(text.contains(QStringLiteral("_Tavrin_GetWip")), error.c_str());
  QVERIFY2(!text.contains(QStringLiteral("_Tavrin_Init")), error.c_str());
  QVERIFY(!engine.resolved());
  // The exports found answer; a missing one answers -1 without any call.
  QCOMPARE(engine.init("-t 100", "in", "out", true), 0);
  QCOMPARE(engine.sim(10, ""), -1);
  QCOMPARE(engine.get_wip(), -1);
  // The log holds only the load and the Init, which proves that sim and get_wip answered -1
  // without entering the library.
  QCOMPARE(folder.fake_calls(),
           (QStringList{QStringLiteral("load"), QStringLiteral("Init|-t 100|in|out|1")}));
  QVERIFY(engine.unload(error));
  // Unload has to drop the export that was found earlier as well. A pointer that was kept would
  // lead into a library that is no longer loaded.
  QCOMPARE(engine.init("-t 100", "in", "out", true), -1);
}

void EngineBindingTest::every_run_gets_a_fresh_library() {
  ProgramFolder folder(QStringLiteral(MORVANTA_FAKE_ENGINE));
  RecordingListener listener;
  EngineLibrary engine(listener);
  // The same EngineLibrary object serves both runs, so unload has to leave it ready for another
  // load and resolve.
  for (int run = 0; run < 2; ++run) {
    std::string error;
    QVERIFY2(load_and_bind(engine, folder, error), error.c_str());
    QCOMPARE(engine.init("-t 1000", "in", "out", true), 0);
    QCOMPARE(engine.sim(100, ""), 100);
    QCOMPARE(engine.undo_init(), 0);
    QVERIFY2(engine.unload(error), error.c_str());
    QVERIFY(!engine.loaded());
  }
  const QStringList expected_run{QStringLiteral("load"), QStringLiteral("Init|-t 1000|in|out|1"),
                                 QStringLiteral("Sim 100|"), QStringLiteral("UndoInit"),
                                 QStringLiteral("unload")};
  // The load and unload entries in both halves show that the library really was released and
  // loaded again. Calling Init twice in one loaded library would not give this list.
  QCOMPARE(folder.fake_calls(), expected_run + expected_run);
  // The second run's engine started from minute 0 again.
  QCOMPARE(listener.events.filter(QStringLiteral("3025")),
           (QStringList{QStringLiteral("3025 lot text at 100"),
                        QStringLiteral("3025 lot text at 100")}));
}

void EngineBindingTest::messages_arrive_during_the_call() {
  ProgramFolder folder(QStringLiteral(MORVANTA_FAKE_ENGINE));
  RecordingListener listener;
  EngineLibrary engine(listener);
  std::string error;
  QVERIFY2(load_and_bind(engine, folder, error), error.c_str());
  QCOMPARE(engine.init("-t 200000", "in", "out", false), 0);
  QCOMPARE(engine.sim(4000, "1 512 1 0 25 1000 0 0 0.0"), 4000);
  // The list starts with the message sent during init, because the events are not cleared between
  // the calls. One percent of 200000 is 2000, so simulating 4000 gives the two status lines for 1%
  // and 2%, each followed by a 3026, and then the lot text.
  QCOMPARE(listener.events,
           (QStringList{QStringLiteral("3024 Initialization completed"),
                        QStringLiteral("3024  status = 1%   wip = 101;  "), QStringLiteral("3026"),
                        QStringLiteral("3024  status = 2%   wip = 102;  "), QStringLiteral("3026"),
                        QStringLiteral("3025 lot text at 4000")}));
  QCOMPARE(folder.fake_calls(QStringLiteral("Sim")),
           QStringList{QStringLiteral("Sim 4000|1 512 1 0 25 1000 0 0 0.0")});
}

void EngineBindingTest::no_engine_call_while_one_runs() {
  ProgramFolder folder(QStringLiteral(MORVANTA_FAKE_ENGINE));
  RecordingListener listener;
  EngineLibrary engine(listener);
  std::string error;
  QVERIFY2(load_and_bind(engine, folder, error), error.c_str());
  QCOMPARE(engine.init("-t 200000", "in", "out", true), 0);
  // Both variables start with the opposite of the expected result. If the tick never came, answer
  // would stay 0 and released would stay true, and the checks below would fail.
  int answer = 0;
  bool released = true;
  // This runs while sim is still on the call stack. Calling find_lot from here would re-enter the
  // engine, and unloading would remove the code that sim has to return to, so both have to be
  // refused.
  listener.on_tick = [&] {
    QVERIFY(engine.busy());
    answer = engine.find_lot(1);
    std::string unload_error;
    released = engine.unload(unload_error);
  };
  qputenv("FAKE_TAVRIN_SimTicks", "1");
  QCOMPARE(engine.sim(10, ""), 10);
  QCOMPARE(answer, -1);
  QVERIFY(!released);
  // Two requests were turned down but the count is 1: the refused find_lot is counted and the
  // refused unload is not.
  QCOMPARE(engine.refused_calls(), 1);
  QVERIFY(!engine.busy());
  QVERIFY(folder.fake_calls(QStringLiteral("FindLot")).isEmpty());
  QVERIFY(folder.fake_calls(QStringLiteral("REENTERED")).isEmpty());
  // After the call the engine takes commands again.
  QCOMPARE(engine.find_lot(1), -1);
  // The answer -1 alone cannot tell a refused call from a lot that was not found. The log entry
  // shows that this second call did reach the engine.
  QCOMPARE(folder.fake_calls(QStringLiteral("FindLot")), QStringList{QStringLiteral("FindLot 1")});
}

void EngineBindingTest::message_box_answer_reaches_engine() {
  ProgramFolder folder(QStringLiteral(MORVANTA_FAKE_ENGINE));
  RecordingListener listener;
  // The answer has to be set before init, because the box is raised while init is running.
  listener.box_answer = TAVRIN_IDCANCEL;
  EngineLibrary engine(listener);
  std::string error;
  QVERIFY2(load_and_bind(engine, folder, error), error.c_str());
  qputenv("FAKE_TAVRIN_InitBox", "1");
  QCOMPARE(engine.init("-t 100", "in", "out", false), 0);
  QVERIFY(listener.events.contains(QStringLiteral("box Tavrin Error|Fake problem|%1")
                                       .arg(TAVRIN_MB_OKCANCEL | TAVRIN_MB_ICONERROR)));
  // The fake engine logs the answer it got back, so this checks the way from the listener into the
  // engine. Init still returns 0 after the cancel.
  QCOMPARE(folder.fake_calls(QStringLiteral("Box")), QStringList{QStringLiteral("Box answered 2")});
}

void EngineBindingTest::loaded_lot_step_written_back() {
  ProgramFolder folder(QStringLiteral(MORVANTA_FAKE_ENGINE));
  RecordingListener listener;
  EngineLibrary engine(listener);
  std::string error;
  QVERIFY2(load_and_bind(engine, folder, error), error.c_str());
  tavrin::host::LotToLoad lot;
  lot.process = 512;
  lot.product = 1;
  lot.attribute = 2;
  lot.wafers = 25;
  lot.prio = 1;
  // The step goes in as -3 and has to come back as 3 in the same structure. The log below still
  // shows -3, the value at the time of the call.
  lot.step = -3;
  lot.start_time = 4000;
  lot.time_offset = 5000;
  lot.flow_tenths = 15;
  lot.keep_start = true;
  QCOMPARE(engine.load_lot(lot), 1);
  QCOMPARE(lot.step, 3);
  // The ten numbers follow the order of the assignments above, with keep_start passed as 1. A
  // swapped argument would show up here because most of the values differ.
  QCOMPARE(folder.fake_calls(QStringLiteral("LoadLot")),
           QStringList{QStringLiteral("LoadLot 512 1 2 25 1 -3 4000 5000 15 1")});
}

// No application object is created, so nothing in these tests may depend on widgets or on a
// running event loop.
QTEST_APPLESS_MAIN(EngineBindingTest)
#include "test_engine_binding.moc"
