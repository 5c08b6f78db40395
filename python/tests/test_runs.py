import os

import pandas as pd
import pytest

import tavrin
from conftest import DEMO, YEAR

SHORT = 60000
STARTS = "-in_strt lot_sequence.strt -use 10000"


def test_a_run_holds_every_file_it_wrote_and_what_the_runner_said(demo_run):
    present = [name for name in tavrin.results.OUTPUT_FILES if getattr(demo_run, name) is None]
    assert present == []
    assert demo_run.finished["minute"] == YEAR
    assert "Initialization completed" in demo_run.messages
    assert (demo_run.out_dir / "console.log").is_file()
    summary = demo_run.summary()
    assert summary["lots_out"] == demo_run.finished["lots_out"]
    assert summary["bottleneck"] == demo_run.toolsets.loc[demo_run.toolsets["usage"].idxmax(),
                                                          "toolset"]
    # A folder read afterwards gives the same tables.
    again = tavrin.load_run(demo_run.out_dir)
    pd.testing.assert_frame_equal(again.by_product, demo_run.by_product)


def test_a_run_without_an_output_folder_keeps_its_tables_and_leaves_no_folder(tmp_path,
                                                                               monkeypatch):
    monkeypatch.setattr("tempfile.tempdir", str(tmp_path))
    result = tavrin.run(DEMO, SHORT, 5, STARTS + " -out name.txt")
    assert result.out_dir is None and result.base == "name"
    assert len(result.lots) > 0 and result.wip is None
    assert os.listdir(tmp_path) == []


def test_a_failed_run_raises_with_the_engines_reason(tmp_path):
    with pytest.raises(tavrin.RunError) as error:
        tavrin.run(DEMO, SHORT, 1, STARTS + " -nonsense", tmp_path)
    assert error.value.returncode == 1
    assert "Unknown option -nonsense" in error.value.console_log
    assert "initialisation failed" in str(error.value)


@pytest.mark.parametrize("options", ["-t 100 -out_dir x", ["-t", ""], ["-t", "1 2"]])
def test_options_the_package_cannot_pass_on_are_refused(options, tmp_path):
    with pytest.raises(ValueError):
        tavrin.run(DEMO, SHORT, 1, options, tmp_path)


def test_run_many_runs_every_variant_with_every_seed_as_separate_runs_would(tmp_path):
    variants = {"own rules": "", "all CR": "-all_cr"}
    results = tavrin.run_many(DEMO, SHORT, seeds=(1, 2), variants=variants, options=STARTS,
                              out_dir=tmp_path, jobs=2)
    assert [(r.label, r.seed) for r in results] == [("own rules", 1), ("own rules", 2),
                                                     ("all CR", 1), ("all CR", 2)]
    assert sorted(os.listdir(tmp_path)) == ["all_CR-seed1", "all_CR-seed2", "own_rules-seed1",
                                            "own_rules-seed2"]
    alone = tavrin.run(DEMO, SHORT, 2, STARTS + " -all_cr")
    pd.testing.assert_frame_equal(results[3].lots, alone.lots)
    assert not results[0].lots.equals(results[1].lots)
    table = results.summary()
    assert list(table[["label", "seed"]].itertuples(index=False, name=None)) == [
        (r.label, r.seed) for r in results]
    assert table["lots_out"].tolist() == [r.finished["lots_out"] for r in results]


def test_run_many_refuses_variants_that_would_share_a_folder():
    with pytest.raises(ValueError, match="share an output folder"):
        tavrin.run_many(DEMO, SHORT, variants={"a b": "", "a_b": "-all_cr"})
