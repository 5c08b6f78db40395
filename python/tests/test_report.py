import html
import json
import os
import re
import shutil
import subprocess
import sys

from pathlib import Path

import pytest

import tavrin
from conftest import DEMO, chromium_command

DATA = Path(__file__).resolve().parent / "data"

# The figures of a run whose files are all there, by their alternative texts.
FIGURES = ["cycle time distribution per process", "cycle time of finished lots over time",
           "WIP over time", "buffer lengths of the most loaded tool sets",
           "usage per tool set with the bottleneck marked", "operators needed per group"]

# Added to a copy of the page for the browser check only: after loading, the page notes how
# many images it has and the alternative texts of those the browser could not show.
IMAGE_CHECK = """<script>
window.addEventListener("load", () => {
  const images = Array.from(document.images);
  document.body.dataset.images = images.length;
  document.body.dataset.broken = JSON.stringify(
      images.filter(i => !(i.complete && i.naturalWidth > 0)).map(i => i.alt));
});
</script>"""


def report(*args):
    package = os.path.dirname(os.path.dirname(tavrin.__file__))
    env = dict(os.environ, PYTHONPATH=os.pathsep.join(filter(None, [package,
                                                                    os.environ.get("PYTHONPATH")])))
    return subprocess.run([sys.executable, "-m", "tavrin", "report", *map(str, args)],
                          capture_output=True, text=True, env=env)


def images_in_browser(page, tmp_path):
    """The number of images chromium finds in page and the alternative texts of the broken
    ones."""
    checked = tmp_path / f"checked-{page.name}"
    checked.write_text(page.read_text().replace("</body>", IMAGE_CHECK + "</body>"))
    done = subprocess.run(chromium_command(tmp_path / "profile-dom", "--virtual-time-budget=10000",
                                           "--dump-dom", checked.as_uri()),
                          capture_output=True, text=True, timeout=120)
    body = re.search(r"<body([^>]*)>", done.stdout)
    assert body, f"chromium gave no page: {done.stderr[-2000:]}"
    found = dict(re.findall(r'data-(images|broken)="([^"]*)"', body.group(1)))
    assert found, "the check did not run in the page"
    return int(found["images"]), json.loads(html.unescape(found["broken"]))


def screenshot(page, tmp_path, height):
    """A picture of the page as chromium shows it, beside the page, for a person to look at."""
    shot = page.with_suffix(".png")
    subprocess.run(chromium_command(tmp_path / "profile-shot", f"--window-size=1100,{height}",
                                    f"--screenshot={shot}", page.as_uri()),
                   capture_output=True, timeout=120)
    assert shot.read_bytes()[:8] == b"\x89PNG\r\n\x1a\n"
    return shot


@pytest.fixture(scope="module")
def demo_report(demo_run, tmp_path_factory):
    page = tmp_path_factory.mktemp("report") / "demo report.html"
    done = report(demo_run.out_dir, "--out", page)
    assert done.returncode == 0, done.stderr
    assert done.stdout.strip() == str(page)
    return page


def test_the_report_of_the_demo_has_every_figure_and_loads_nothing(demo_report):
    page = demo_report.read_text()
    assert re.findall(r'<img alt="([^"]*)"', page) == FIGURES
    sources = re.findall(r'(?:src|href)="([^"]*)"', page)
    assert sources and all(s.startswith("data:image/png;base64,") for s in sources)
    assert "http:" not in page and "https:" not in page and "<link" not in page
    assert 'class="note"' not in page  # every file was there


def test_a_browser_shows_every_picture_of_the_report(demo_report, tmp_path):
    assert images_in_browser(demo_report, tmp_path) == (len(FIGURES), [])
    print(f"screenshot of the report: {screenshot(demo_report, tmp_path, 5600)}")


def test_the_browser_check_finds_a_broken_picture(demo_report, tmp_path):
    broken = tmp_path / "broken.html"
    page = demo_report.read_text()
    first = page.index("data:image/png;base64,") + len("data:image/png;base64,")
    broken.write_text(page[:first] + "bm90IGEgcGljdHVyZQ==" + page[page.index('"', first):])
    assert images_in_browser(broken, tmp_path) == (len(FIGURES), [FIGURES[0]])


def test_a_run_without_traces_or_operators_says_what_is_missing(tmp_path):
    tavrin.run(DEMO, 100000, 1, "-in_strt lot_sequence.strt", tmp_path)
    done = report(tmp_path)
    assert done.returncode == 0, done.stderr
    page = (tmp_path / "report.html").read_text()
    assert re.findall(r'<img alt="([^"]*)"', page) == [FIGURES[0], FIGURES[1], FIGURES[4]]
    for words in ("No WIP series", "No buffer series", "No operator demand"):
        assert words in page


STUDY_FIGURES = ["means of the design points with their 95 % intervals",
                 "operating curve: mean cycle time against throughput and bottleneck usage"]


def _study_report(folder, tmp_path):
    page = tmp_path / f"{folder.name}.html"
    done = report(folder, "--out", page)
    assert done.returncode == 0, done.stderr
    return page


def _cells(page, label):
    """The cells of the summary table's row of a measure."""
    row = re.search(rf"<tr><td>{re.escape(label)}</td>(.*?)</tr>", page)
    return re.findall(r"<td[^>]*>([^<]*)</td>", row.group(1))


def test_the_report_of_a_sweep_shows_its_design_points_in_a_browser(demo_sweep, tmp_path):
    page = _study_report(demo_sweep, tmp_path)
    text = page.read_text()
    assert re.findall(r'<img alt="([^"]*)"', text) == STUDY_FIGURES
    assert "http:" not in text and "https:" not in text and "<link" not in text
    assert "<h2>Sweep machines</h2>" in text and "model more_machines" in text
    summary = tavrin.read_summary(demo_sweep / "machines_summary.tsv")
    means = summary.set_index(["point", "measure"])
    cycle = _cells(text, "mean cycle time [days]")
    # A column per design point and one for the difference, each a mean and its interval.
    assert len(cycle) == 3 and all(re.fullmatch(r"-?[\d.]+ \(-?[\d.]+ – -?[\d.]+\)", c)
                                   for c in cycle)
    assert float(cycle[0].split()[0]) == pytest.approx(
        means.loc[("job1", "cycle_time_mean"), "mean"] / 1440, rel=1e-3)
    # The fifth machine moves the bottleneck away from tool set 2.
    usage = _cells(text, "bottleneck usage [%]")
    assert usage[0].endswith("tool set 2") and not usage[1].endswith("tool set 2")
    assert images_in_browser(page, tmp_path) == (len(STUDY_FIGURES), [])
    print(f"screenshot of the sweep's report: {screenshot(page, tmp_path, 2400)}")


def test_the_report_of_one_model_has_no_operating_curve(demo_study, tmp_path):
    page = _study_report(demo_study.folder, tmp_path)
    text = page.read_text()
    assert re.findall(r'<img alt="([^"]*)"', text) == STUDY_FIGURES[:1]
    assert "An operating curve needs at least two design points" in text
    assert len(_cells(text, "lots out")) == 1
    assert images_in_browser(page, tmp_path) == (1, [])


def test_a_folder_with_a_run_and_a_study_shows_both(demo_run, tmp_path):
    for f in demo_run.out_dir.glob("demo.*"):
        shutil.copy(f, tmp_path)
    shutil.copy(DATA / "study_summary.tsv", tmp_path)
    done = report(tmp_path)
    assert done.returncode == 0, done.stderr
    page = (tmp_path / "report.html").read_text()
    assert "No plan file beside study_summary.tsv" in page
    assert re.findall(r'<img alt="([^"]*)"', page) == STUDY_FIGURES[:1] + FIGURES


def test_design_points_are_named_by_what_sets_them_apart(tmp_path):
    shutil.copy(DATA / "sweep_summary.tsv", tmp_path / "cmp_summary.tsv")
    (tmp_path / "cmp_plan.tsv").write_text(
        "tavrin study plan\nname\tcmp\nsweep\t1\nreplications\t2\nseed\t1\n"
        "point\t1\t/m\t/o\ta\t-t 30000 -use 2000 -out a\n"
        "point\t2\t/m\t/o\tb\t-t 30000 -use 2000 -all_cr -out b\n")
    done = report(tmp_path)
    assert done.returncode == 0, done.stderr
    page = (tmp_path / "report.html").read_text()
    apart = re.findall(r"<tr><td>job (\d)</td><td>([^<]*)</td>", page)
    assert apart == [("1", "-out a"), ("2", "-all_cr -out b")]
    # The difference the fixture gives an interval that leaves out 0 is marked, the other not.
    assert _cells(page, "mean cycle time [days]")[2].startswith("-0.3472 (")
    assert re.search(r"<td class=clear>-0.3472 ", page)
    assert not re.search(r"<td class=clear>4 ", page)


@pytest.mark.parametrize("contents, words", [
    ({}, "holds no output files of a run and no study summary"),
    ({"x.out": "not a lot list\n"}, "x.out, line 1"),
    ({"x_summary.tsv": "design\tmean\n1\t2\n"}, "x_summary.tsv, line 1: expected the header"),
])
def test_a_folder_without_a_readable_run_is_refused(tmp_path, contents, words):
    for name, text in contents.items():
        (tmp_path / name).write_text(text)
    done = report(tmp_path)
    assert done.returncode == 1 and words in done.stderr
    assert not (tmp_path / "report.html").exists()
