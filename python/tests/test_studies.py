from pathlib import Path

import numpy as np
import pandas as pd
import pytest

import tavrin
from conftest import DEMO, REPLICATIONS, STUDY_OPTIONS

DATA = Path(__file__).resolve().parent / "data"
STATISTICS = ["n", "mean", "sd", "ci_low", "ci_high", "min", "max"]
SHORT = 20000


def test_a_summary_of_one_model_has_a_row_per_measure(tmp_path):
    df = tavrin.read_summary(DATA / "study_summary.tsv")
    assert list(df.columns) == ["point", "job", "difference", "measure", "scope", "entity",
                                "kind"] + STATISTICS
    assert df["n"].dtype == "int64" and (df[STATISTICS[1:]].dtypes == "float64").all()
    assert df.attrs == {"sweep": False, "jobs": [1]}
    assert (df["point"] == "").all() and (df["job"] == 1).all() and not df["difference"].any()
    assert list(df["measure"]) == ["lots_out", "cycle_time_mean", "process_3.flow_factor",
                                   "toolset_12.usage_percent", "operator_group_2.operators"]
    assert list(df["scope"]) == ["fab", "fab", "process", "toolset", "operator_group"]
    assert df["entity"].tolist() == [pd.NA, pd.NA, 3, 12, 2]
    assert list(df["kind"])[2:] == ["flow_factor", "usage_percent", "operators"]
    row = df.set_index("measure").loc["cycle_time_mean"]
    assert row[STATISTICS].tolist() == [3, 5012.5, 120.25, 4713.78, 5311.22, 4890, 5130.75]
    # Empty fields are values the runner could not define: one run has no interval.
    flow = df.set_index("measure").loc["process_3.flow_factor"]
    assert flow["n"] == 1 and np.isnan(flow[["sd", "ci_low", "ci_high"]].astype(float)).all()
    assert df.set_index("measure").loc["operator_group_2.operators", "n"] == 0
    # Line ends of another system read alike.
    crlf = tmp_path / "crlf_summary.tsv"
    crlf.write_bytes((DATA / "study_summary.tsv").read_bytes().replace(b"\n", b"\r\n"))
    pd.testing.assert_frame_equal(tavrin.read_summary(crlf), df)


def test_a_sweep_summary_is_tidy_by_design_point_and_difference():
    df = tavrin.read_summary(DATA / "sweep_summary.tsv")
    assert df.attrs == {"sweep": True, "jobs": [1, 2]}
    blocks = df[["point", "job", "difference"]].drop_duplicates()
    assert list(blocks.itertuples(index=False, name=None)) == [
        ("job1", 1, False), ("job2", 2, False), ("job2-job1", 2, True)]
    assert list(df.loc[df["point"] == "job2", "measure"]) == [
        "lots_out", "cycle_time_mean", "toolset_4.usage_percent"]
    means = df[~df["difference"]].pivot(index="measure", columns="job", values="mean")
    assert means.loc["cycle_time_mean"].tolist() == [5000, 4500]
    gain = df[df["difference"]].set_index("measure").loc["cycle_time_mean"]
    assert (gain["mean"], gain["ci_low"], gain["ci_high"]) == (-500, -949.2, -50.8)
    one_run = df[(df["point"] == "job2") & (df["measure"] == "toolset_4.usage_percent")].iloc[0]
    assert one_run["n"] == 1 and np.isnan(one_run["sd"]) and one_run["max"] == 70


HEAD = "measure\t" + "\t".join(STATISTICS) + "\n"
SWEEP_HEAD = "measure\t" + "\t".join(f"{p}.{s}" for p in ("job1", "job2") for s in STATISTICS)


@pytest.mark.parametrize("text, line, words", [
    ("", 1, "file ends before the header"),
    ("design\tmean\n1\t2\n", 1, "expected the header 'measure n mean"),
    ("measure\tn\tmean\tsd\n", 1, "expected blocks of the 7 columns"),
    (HEAD.replace("ci_low\tci_high", "ci_high\tci_low"), 1, "are not a block"),
    (SWEEP_HEAD.replace("job2.", "point2.") + "\n", 1, "'point2' names neither"),
    (HEAD + "lots_out\t2\t40\t1\t31\t49\t39\n", 2, "expected 8 fields like the header, found 7"),
    (HEAD + "lots_out\t2\t4O\t1\t31\t49\t39\t41\n", 2, "'4O' in column mean is not a number"),
    (HEAD + "lots_out\t2.5\t40\t1\t31\t49\t39\t41\n", 2, "not a count of runs"),
    (HEAD + "lots_out\t\t\t\t\t\t\t\n", 2, "'' in column n is not a count of runs"),
    (HEAD + "wip_mean\t0\t\t\t\t\t\t\n\nwip_mean\t0\t\t\t\t\t\t\n", 4, "appears twice"),
    (HEAD + "toolset_x.usage_percent\t0\t\t\t\t\t\t\n", 2, "not a measure name"),
])
def test_a_malformed_summary_is_refused_naming_file_and_line(tmp_path, text, line, words):
    path = tmp_path / "bad_summary.tsv"
    path.write_text(text)
    with pytest.raises(tavrin.ReadError) as error:
        tavrin.read_summary(path)
    assert str(error.value).startswith(f"{path}, line {line}: ")
    assert words in str(error.value)


def test_a_summary_cut_short_is_refused_at_its_last_line():
    path = DATA / "cut_summary.tsv"
    with pytest.raises(tavrin.ReadError, match=f"^{path}, line 3: expected 8 fields"):
        tavrin.read_summary(path)


PLAN = ("tavrin study plan\nname\tcmp\nsweep\t1\nreplications\t3\nseed\t10\n"
        "point\t1\t/m\t/o/a\ttavrin\t-t 30000 -use 2000x -in_strt s.strt\n"
        "point\t2\t/m2\t/o/b\tcr\t-t 20000 -t 9000 -all_cr -out cr End -t 5\n")


def test_a_plan_names_its_design_points_and_their_measurement_period(tmp_path):
    path = tmp_path / "cmp_plan.tsv"
    path.write_text(PLAN)
    plan = tavrin.read_plan(path)
    assert plan.attrs == {"name": "cmp", "sweep": True, "replications": 3, "seed": 10}
    assert plan["job"].tolist() == [1, 2] and plan["out_base"].tolist() == ["tavrin", "cr"]
    # As the runner reads them: the last value before End, from its leading digits.
    assert plan[["use_start", "total_time"]].values.tolist() == [[2000, 30000], [0, 9000]]


@pytest.mark.parametrize("text, line, words", [
    ("tavrin plan\n", 1, "expected the title"),
    (PLAN.replace("seed\t10", "seed\tten"), 5, "'ten' is not a whole number"),
    (PLAN.replace("\t/o/a\ttavrin", ""), 6, "found 4 fields"),
    (PLAN + "pointe\t3\n", 8, "unknown line 'pointe'"),
    ("\n".join(l for l in PLAN.split("\n") if not l.startswith("point")), None, "no design point"),
])
def test_a_malformed_plan_is_refused(tmp_path, text, line, words):
    path = tmp_path / "bad_plan.tsv"
    path.write_text(text)
    with pytest.raises(tavrin.ReadError) as error:
        tavrin.read_plan(path)
    assert error.value.line == line and words in str(error.value)


def _lots_out(folder, base, use_start):
    """The lots a run delivered after the start of its measurement period."""
    lots = tavrin.load_run(folder, base).lots
    return int((lots["stop"] > use_start).sum())


def test_a_study_summary_agrees_with_the_runs_it_summarises(demo_study):
    assert demo_study.returncode == 0
    plan = demo_study.plan
    assert plan.attrs == {"name": "demo", "sweep": False, "replications": REPLICATIONS,
                          "seed": 10}
    assert (plan["use_start"].item(), plan["out_base"].item()) == (5000, "demo")
    folders = demo_study.run_folders()
    assert [f.name for f in folders] == ["rep001", "rep002", "rep003"]
    runs = [_lots_out(f, "demo", 5000) for f in folders]
    row = demo_study.summary.set_index("measure").loc["lots_out"]
    assert row["n"] == REPLICATIONS
    assert row["mean"] == pytest.approx(np.mean(runs))
    assert (row["min"], row["max"]) == (min(runs), max(runs))
    assert row["ci_low"] < row["mean"] < row["ci_high"]
    # Replication k ran with seed 10 + k.
    assert "-set_rand 12" in (demo_study.folder / "rep002.log").read_text()


def test_a_study_of_variants_is_a_sweep_with_differences_paired_by_seed(tmp_path):
    result = tavrin.study(DEMO, tmp_path, SHORT, replications=2, options=STUDY_OPTIONS,
                          variants={"own rules": "", "all CR": "-all_cr"}, jobs=2)
    assert result.labels == {1: "own rules", 2: "all CR"}
    assert result.summary.attrs == {"sweep": True, "jobs": [1, 2]}
    assert result.plan["options"].str.contains("-all_cr").tolist() == [False, True]
    assert result.run_folders(2) == [tmp_path / "all_CR" / "rep001", tmp_path / "all_CR" / "rep002"]
    runs = {job: [_lots_out(f, "tavrin", 5000) for f in result.run_folders(job)]
            for job in (1, 2)}
    lots = result.summary[result.summary["measure"] == "lots_out"].set_index("point")
    assert lots.loc["job2-job1", "mean"] == pytest.approx(
        np.mean(np.subtract(runs[2], runs[1])))
    assert lots.loc["job2-job1", "min"] == min(np.subtract(runs[2], runs[1]))


def test_a_study_in_which_no_run_counts_raises_with_the_runners_words(tmp_path):
    with pytest.raises(tavrin.RunError, match="no run counted") as error:
        tavrin.study(DEMO, tmp_path, SHORT, replications=2, options="-nonsense")
    assert error.value.returncode == 1
    assert any("left out of the statistics" in m for m in error.value.messages)
