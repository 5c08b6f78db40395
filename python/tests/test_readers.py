import pandas as pd
import pytest

import tavrin
from tavrin import readers


def _file(demo_run, ext):
    return demo_run.out_dir / f"demo.{ext}"


@pytest.mark.parametrize("reader, ext, columns", [
    (tavrin.read_out, "out", readers.LOT_COLUMNS),
    (tavrin.read_scp, "scp", readers.LOT_COLUMNS + ["at_step"]),
    (tavrin.read_opo, "opo", ["group", "minutes", "operators"]),
    (tavrin.read_wip, "wip", ["time", "wip"]),
    (tavrin.read_buf, "buf", ["toolset", "time", "buffer"]),
    (tavrin.read_tra, "tra", ["time", "toolset", "available"]),
    (tavrin.read_occ, "occ", ["time", "toolset", "in_use"]),
])
def test_whole_number_tables_of_the_demo_have_named_integer_columns(demo_run, reader, ext, columns):
    df = reader(_file(demo_run, ext))
    assert list(df.columns) == columns
    assert len(df) > 0
    assert all(dtype == "int64" for dtype in df.dtypes)


def test_lot_list_agrees_with_itself_and_with_the_runner(demo_run):
    lots = tavrin.read_out(_file(demo_run, "out"))
    assert (lots["dur"] == lots["stop"] - lots["start"]).all()
    assert lots.attrs["lots_processed"] == len(lots)
    assert set(lots["proc"]) <= set(lots.attrs["theoretical_cycle_time"])
    assert {"start", "end", "seconds"} <= set(lots.attrs)
    measured = lots[lots["stop"] >= 43200]
    assert len(measured) == demo_run.finished["lots_out"]
    assert measured["wafers"].sum() == demo_run.finished["wafers_out"]


@pytest.mark.parametrize("reader, ext, key", [
    (tavrin.read_exo, "exo", "proc"),
    (tavrin.read_prod, "prod", "prod"),
])
def test_cycle_time_exports_put_each_cycle_time_in_its_keys_column(demo_run, reader, ext, key):
    lots = tavrin.read_out(_file(demo_run, "out"))
    df = reader(_file(demo_run, ext))
    keys = df.attrs["keys"]
    assert sorted(keys) == sorted(lots[key].unique())
    assert df.attrs["use_start"] == 43200
    cycle = df[[f"dur_{k}" for k in keys]]
    assert (cycle.notna().sum(axis=1) == 1).all()
    for k in keys:
        mine = df[key] == k
        assert df.loc[mine, f"dur_{k}"].notna().all()
    pd.testing.assert_series_equal(cycle.max(axis=1).astype("int64"), lots["dur"],
                                   check_names=False)


def test_usage_table_has_a_row_per_tool_set_and_a_column_per_machine(demo_run):
    use = tavrin.read_use(_file(demo_run, "use"))
    buffers = tavrin.read_buf(_file(demo_run, "buf"))
    assert list(use["toolset"]) == sorted(buffers["toolset"].unique())
    machines = use.filter(like="machine_")
    assert machines.dtypes.eq("Int64").all()
    # The mean usage is the truncated mean of the machines' own, truncated, figures.
    assert ((use["usage"] - machines.mean(axis=1)).abs() <= 1).all()
    assert use["mean_occupancy"].dtype == "float64"
    assert use.attrs["written"]


def test_scrapped_lots_are_counted_at_the_end(demo_run):
    scrapped = tavrin.read_scp(_file(demo_run, "scp"))
    assert scrapped.attrs["scrapped"] == len(scrapped)
    assert (scrapped["dur"] == scrapped["stop"] - scrapped["start"]).all()


def test_lot_status_names_where_each_lot_is(snapshots):
    lots, found = snapshots["lots"], snapshots["found"]
    assert lots.attrs["minute"] == snapshots["minute"]
    assert {"at toolset", "stored", "ready", "scrap"} <= set(lots["state"])
    assert list(lots["lot"]) == sorted(lots["lot"])
    # The report and the engine's own answer agree on every lot.
    assert all(found[lot] == code for lot, code in zip(lots["lot"], lots["toolset"]))
    stored = lots.set_index("lot").loc[snapshots["stored"]]
    assert (stored["state"], stored["toolset"]) == ("stored", tavrin.STORED)
    assert lots["flow_factor"].dtype == "float64"


def test_lot_status_words_become_location_codes(tmp_path):
    path = tmp_path / "x_1440.lstat"
    lots = [(1, 4, "7"), (2, -5, "3"), (3, 5, "stored"), (4, 36, "ready"), (5, 9, "scrap")]
    path.write_text(LSTAT_HEAD + "".join(f"{lot}\t60\t0\t3\t3\t12\t1\t{step}\t{where}\t2.5\t0\n"
                                         for lot, step, where in lots))
    df = tavrin.read_lot_status(path)
    assert df.attrs == {"minute": 1440}
    assert list(df["toolset"]) == [7, 3, tavrin.STORED, tavrin.READY, tavrin.SCRAPPED]
    assert list(df["state"]) == ["at toolset", "travelling", "stored", "ready", "scrap"]
    assert list(df["step"]) == [4, -5, 5, 36, 9]


def test_product_status_lists_the_lots_of_its_product(snapshots):
    lots = snapshots["lots"]
    for product, df in snapshots["products"].items():
        assert df.attrs["product"] == product
        mine = lots[lots["product"] == product]
        assert list(df["lot"]) == list(mine["lot"])
        assert list(df["state"]) == list(mine["state"])


def test_fab_status_counts_machines_and_wip(snapshots, demo_run):
    fab = snapshots["fab"]
    assert fab.attrs == {"minute": snapshots["minute"], "wip": snapshots["wip"]}
    assert list(fab["toolset"]) == list(range(snapshots["toolset_count"]))
    assert ((fab["in_use"] + fab["down"]) <= fab["tools"]).all()
    use = tavrin.read_use(_file(demo_run, "use"))
    assert list(fab["tools"]) == list(use.filter(like="machine_").notna().sum(axis=1))


def test_a_product_without_lots_is_an_empty_table(tmp_path):
    path = tmp_path / "x_10.pstat"
    path.write_text("Lot status with product no. 77 after simulating for 10 minutes:\n\n"
                    "Lot\tStart\tPrio\tProcess\tStep\tToolset\tFlow F.\tRework\n"
                    "\nNo lots with product 77 found!")
    df = tavrin.read_product_status(path)
    assert df.empty and df.attrs == {"product": 77, "minute": 10}


def _fields(*values):
    # The lot list's own layout: each value left-justified in 8 places, no separator.
    return "".join(f"{v:<8}" for v in values)


def test_lot_list_values_that_fill_their_places_are_still_read(tmp_path):
    path = tmp_path / "long.out"
    wide = _fields(1, 2, 3, 25, 0, 12345678, 23456789, 34567890, 22222212)
    path.write_text(_fields("lot:", "proc:", "prod.:", "wafers:", "prio:", "start:", "due:",
                            "stop:", "dur:") + "\n" + wide + "\n" + _fields(2, 2, 3, 25, 0, 5, 6,
                                                                             9, 4) + "\n")
    df = tavrin.read_out(path)
    assert df.iloc[0].tolist() == [1, 2, 3, 25, 0, 12345678, 23456789, 34567890, 22222212]
    assert df.iloc[1].tolist() == [2, 2, 3, 25, 0, 5, 6, 9, 4]


LOT_HEAD = _fields("lot:", "proc:", "prod.:", "wafers:", "prio:", "start:", "due:", "stop:",
                   "dur:") + "\n"
LOT_LINE = _fields(1, 2, 3, 25, 0, 100, 900, 700, 600) + "\n"
EXO_HEAD = ("lots\tprocs.\tusage\n2\t2\t0\n"
            "lot:\tproc:\tprod.:\twafers:\tprio:\tstart:\tdue:\tstop:\t7\t3\n")
USE_HEAD = ("Buffer and machine usage   Mon Dec 14 16:09:24 2026\n\n"
            "toolset  mean    mean     average   per machine\n"
            "number   wait  occupancy  usage[%]  usage[%]\n")
LSTAT_HEAD = ("Lot status after simulating for \n1440\nminutes:\n\n"
              "Lot\tStart\tPrio\tProcess\tProduct\tWafers\tAttrib\tStep\tToolset\tFlow F.\t"
              "Rework\n")


@pytest.mark.parametrize("reader, text, line, words", [
    (tavrin.read_out, "lot proc\n" + LOT_LINE, 1, "header"),
    (tavrin.read_out, LOT_HEAD + LOT_LINE + LOT_LINE.replace("25 ", "2x "), 3, "'2x'"),
    # A value too wide for its place shifts the line: it cannot be split safely.
    (tavrin.read_out, LOT_HEAD + _fields(1, 2, 3, 25, 0, 123456789, 6, 9, 4) + "\n", 2,
     "not a lot line"),
    (tavrin.read_scp, "lot:\tproc:\tprod.:\twafers:\tprio:\tstart:\tdue:\tstop:\tdur:\tat step:\n"
     "1\t2\t3\t25\t0\t100\t900\t700\t600\n", 2, "expected 10 values"),
    (tavrin.read_exo, EXO_HEAD + "1\t7\t1\t25\t0\t1\t2\t3\t2\n4\t3\t1\t25\t0\t1\t2\t3\t2\n", 5,
     "not the column of proc 3"),
    (tavrin.read_exo, EXO_HEAD.replace("\t3\n", "\n") + "1\t7\t1\t25\t0\t1\t2\t3\t2\n", 3,
     "line 2 says 2"),
    (tavrin.read_use, USE_HEAD + "  0  12  0.5  50  50\n  1  3  x.4  50  50\n", 6,
     "'x.4' in column mean occupancy"),
    (tavrin.read_opo, "operator 1  minutes: 10  number of operators: 1\noperator 2 minutes\n", 2,
     "expected 'operator G"),
    (tavrin.read_wip, "time\twip\n1\t1\n2\t2\n3\t2.5\n", 4, "'2.5' in column wip"),
    (tavrin.read_buf, "toolset\ttime\tbuffer\n2\t743\t1\n2\t744\n", 3, "expected 3 values"),
    (tavrin.read_tra, "Tavrin tool set no. 2: machines in use\n\n0\t2\t4\n", 1,
     "machines available"),
    (tavrin.read_lot_status, LSTAT_HEAD + "1\t60\t0\t3\t3\t12\t1\t4\t9\tsix\t0\n", 6,
     "'six' in column Flow F."),
    (tavrin.read_lot_status, LSTAT_HEAD.replace("1440", "soon"), 2, "'soon'"),
    (tavrin.read_fab_status, "Factory status after 10 minutes:\n\nWIP is lots.\n", 3,
     "'WIP is N lots.'"),
])
def test_a_malformed_file_is_refused_naming_file_and_line(tmp_path, reader, text, line, words):
    path = tmp_path / "bad.file"
    path.write_text(text)
    with pytest.raises(tavrin.ReadError) as error:
        reader(path)
    assert (error.value.path, error.value.line) == (str(path), line)
    assert str(error.value).startswith(f"{path}, line {line}: ")
    assert words in str(error.value)


def test_cr_lf_line_ends_read_like_line_feeds(demo_run, tmp_path):
    for ext, reader in (("out", tavrin.read_out), ("wip", tavrin.read_wip)):
        original = _file(demo_run, ext)
        copy = tmp_path / f"crlf.{ext}"
        copy.write_bytes(original.read_bytes().replace(b"\n", b"\r\n"))
        pd.testing.assert_frame_equal(reader(copy), reader(original))
