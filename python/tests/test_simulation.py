import gc
import logging
from pathlib import Path

import pandas as pd
import pytest

import tavrin
from conftest import DEMO, YEAR
from tavrin import Simulation, TavrinError

STARTS = "-in_strt lot_sequence.strt"


def _mapped(path):
    return str(path) in Path("/proc/self/maps").read_text()


def test_two_simulations_alive_at_once_give_what_two_processes_give(tmp_path):
    minutes, options = 200000, "-in_strt lot_sequence.strt -use 10000 -op -trace 2 -out two"
    results = {}
    with Simulation(DEMO, f"{options} -t {minutes} -set_rand 1", tmp_path / "a") as a, \
            Simulation(DEMO, f"{options} -t {minutes} -set_rand 2", tmp_path / "b") as b:
        # Interleaved, in intervals of different lengths.
        while a.minute < minutes or b.minute < minutes:
            a.advance(min(7000, minutes - a.minute)) if a.minute < minutes else None
            b.advance(min(3000, minutes - b.minute)) if b.minute < minutes else None
        for seed, sim in ((1, a), (2, b)):
            results[seed] = sim.final_output()
            pd.testing.assert_frame_equal(sim.lots_delivered, results[seed].lots)
    assert (tmp_path / "a" / "console.log").is_file()
    for seed, result in results.items():
        alone = tavrin.run(DEMO, minutes, seed, options)
        assert result.finished == alone.finished
        for name in tavrin.results.OUTPUT_FILES:
            mine, theirs = getattr(result, name), getattr(alone, name)
            assert (mine is None) == (theirs is None), name
            if mine is not None:
                pd.testing.assert_frame_equal(mine, theirs, obj=name)
    assert not results[1].lots.equals(results[2].lots)


def _until_ready(sim, lot):
    while sim.find_lot(lot) != tavrin.READY and sim.minute < sim.total_time - 1440:
        sim.advance(1440)
    return sim.lots_delivered.set_index("lot").loc[lot, "dur"]


def test_a_priority_change_and_a_machine_taken_down_between_intervals_show_their_effect():
    options = f"{STARTS} -t {YEAR} -set_rand 7"
    with Simulation(DEMO, options) as control, Simulation(DEMO, options) as changed:
        for sim in (control, changed):
            sim.advance(20000)
        waiting = changed.lot_status().query("state == 'at toolset' and prio == 0")
        lot = waiting.sort_values(["step", "lot"])["lot"].iloc[0]
        changed.change_priority(lot, 1)
        changed.set_maintenance(2, 0, 5000)
        for sim in (control, changed):
            sim.advance(1440)  # the machine goes down when it is next idle
            sim.advance(1440)
        assert changed.usage(2, 0) == 0 < control.usage(2, 0)
        assert changed.fab_status().loc[2, "down"] >= 1
        assert changed.lot_status().set_index("lot").loc[lot, "prio"] == 1
        assert _until_ready(changed, lot) < _until_ready(control, lot)


def test_stop_conditions_end_an_interval_early():
    with Simulation(DEMO, f"{STARTS} -t {YEAR} -set_rand 7") as sim:
        sim.stop_at_buffer(2, 5)
        assert sim.advance(20000) < 20000
        assert sim.buffer(2) > 5
        sim.clear_stop()
        assert sim.advance(1000) == 1000

        row = sim.lot_status().query("state == 'at toolset'").sort_values("step").iloc[0]
        sim.stop_at_lot_step(row["lot"], row["step"] + 2)
        assert sim.advance(20000) < 20000
        assert abs(sim.lot_status().set_index("lot").loc[row["lot"], "step"]) == row["step"] + 2
        with pytest.raises(TavrinError, match="has already been proceessed"):
            sim.stop_at_lot_step(row["lot"], row["step"])

        sim.stop_at_process_step(3, 5)
        first = sim.advance(20000)
        assert first < 20000 and sim.advance(20000) < 20000  # it stays in force


def test_a_stored_lot_stays_in_the_wip_until_it_is_retrieved():
    with Simulation(DEMO, f"{STARTS} -t {YEAR} -set_rand 7") as sim:
        sim.advance(5000)
        lot = sim.lot_status().query("state == 'at toolset'")["lot"].iloc[0]
        sim.store_lot(lot)
        while sim.find_lot(lot) != tavrin.STORED:
            sim.advance(10)
        with pytest.raises(TavrinError, match="Lot is already stored!"):
            sim.store_lot(lot)
        with pytest.raises(TavrinError, match="Please retrieve lot before changing priority!"):
            sim.change_priority(lot, 1)
        sim.advance(5000)
        assert sim.find_lot(lot) == tavrin.STORED
        sim.retrieve_lot(lot)
        sim.advance(10)
        assert sim.find_lot(lot) < sim.toolset_count
        with pytest.raises(TavrinError, match="Lot already in process!"):
            sim.retrieve_lot(lot)


def test_lots_entered_and_loaded_by_hand_join_a_fab_without_lot_starts():
    first_toolset = int((DEMO / "2.proc").read_text().splitlines()[3].split()[1])
    with Simulation(DEMO, f"-t {YEAR} -set_rand 1") as sim:
        assert any("Please start lots manually" in m.text for m in sim.messages)
        sim.advance(10)  # a lot started at minute 0 does not count as delivered
        sim.enter_lot(1, 1, wafers=20)
        sim.advance(10)
        started = [m.text for m in sim.messages if "started manually at" in m.text]
        entered = int(started[0].split()[2])
        loaded = sim.load_lot(2, 2, flow_factor=3.0, keep_start=True, start_time=sim.minute)
        assert sim.find_lot(loaded) == first_toolset and sim.wip() == 2
        with pytest.raises(TavrinError, match="Loading process failed"):
            sim.load_lot(77, 1, flow_factor=3.0)
        sim.advance(20000)
        delivered = sim.lots_delivered.set_index("lot")
        assert delivered.loc[entered, ["proc", "wafers", "start"]].tolist() == [1, 20, 10]
        assert delivered.loc[loaded, ["proc", "start"]].tolist() == [2, 20]


@pytest.mark.parametrize("command, args, words", [
    ("change_priority", (1, 5), "Only priority levels 0, 1, 2 are available!"),
    ("buffer", (99,), "Machines are available from no. 0 to 12"),
    ("set_wip_cap", (0,), "WIP must be larger than 0"),
    ("set_machine_count", (0, 51), "1 to 50 machines maybe chosen"),
    ("set_maintenance", (2, 9, 100), "Machines are available from no. 0 to 3"),
    ("usage", (2, 9), "Machines are available from no. 0 to 3"),
])
def test_a_refused_command_raises_with_the_engines_text(command, args, words):
    with Simulation(DEMO, f"{STARTS} -t {YEAR} -set_rand 1") as sim:
        sim.advance(1000)
        with pytest.raises(TavrinError) as error:
            getattr(sim, command)(*args)
        assert words in str(error.value)
        assert sim.find_lot(10 ** 6) is None
        assert sim.advance(100) == 100  # and the run goes on


@pytest.mark.parametrize("where, options, words, logged", [
    ("demo", "-nonsense", "Unknown option -nonsense", "Unknown option -nonsense"),
    ("demo", "-t", "Command line error", "Usage:"),
    ("missing", "", "not found", "not found"),
])
def test_a_failed_start_raises_and_leaves_nothing_behind(tmp_path, monkeypatch, where, options,
                                                         words, logged):
    monkeypatch.setattr("tempfile.tempdir", str(tmp_path))
    model = DEMO if where == "demo" else tmp_path / where
    with pytest.raises(TavrinError, match="initialisation failed") as error:
        Simulation(model, options)
    assert words in str(error.value)
    assert logged in error.value.console_log
    assert list(tmp_path.iterdir()) == []


def test_closing_unloads_the_private_copy_of_the_engine(tmp_path):
    sim = Simulation(DEMO, f"{STARTS} -t {YEAR}", tmp_path)
    copy = sim._engine.folder
    assert _mapped(copy / "libtavrin.so")
    sim.close()
    sim.close()
    assert sim.closed and not copy.exists() and not _mapped(copy / "libtavrin.so")
    with pytest.raises(TavrinError, match="closed"):
        sim.advance(10)
    forgotten = Simulation(DEMO, f"{STARTS} -t {YEAR}")
    copy, out = forgotten._engine.folder, forgotten.out_dir
    del forgotten
    gc.collect()
    assert not _mapped(copy / "libtavrin.so") and not out.exists()


def test_the_customer_rule_plug_in_is_loaded_beside_the_private_copy():
    with Simulation(DEMO, f"{STARTS} -t {YEAR} -set_rand 1 -all_dispa 101") as sim:
        assert "Customer dispatch Api initialized" in [m.text for m in sim.messages]
        assert sim.advance(5000) == 5000


def test_engine_messages_go_to_logging(caplog):
    caplog.set_level(logging.DEBUG, logger="tavrin.engine")
    with Simulation(DEMO, f"{STARTS} -t 100000 -set_rand 1") as sim:
        sim.advance(5000)
    levels = {r.getMessage().split(": ", 1)[1].strip(): r.levelno for r in caplog.records}
    assert levels["Initialization completed"] == logging.INFO
    assert levels["Simulation started"] == logging.DEBUG
    status = [level for text, level in levels.items() if text.startswith("status = ")]
    assert len(status) == 5 and set(status) == {logging.DEBUG}


def test_an_error_while_taking_a_message_is_raised_after_the_engine_call():
    class Failing(logging.Handler):
        def emit(self, record):
            raise RuntimeError("handler failed")

    handler, logger = Failing(), logging.getLogger("tavrin.engine")
    with Simulation(DEMO, f"{STARTS} -t 100000 -set_rand 1") as sim:
        logger.addHandler(handler)
        logger.setLevel(logging.DEBUG)
        try:
            with pytest.raises(RuntimeError, match="handler failed"):
                sim.advance(1000)
        finally:
            logger.removeHandler(handler)
            logger.setLevel(logging.NOTSET)
        assert sim.minute == 1000 and sim.advance(1000) == 1000
