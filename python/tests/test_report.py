import html
import json
import os
import re
import shutil
import subprocess
import sys

import pytest

import tavrin
from conftest import DEMO, chromium_command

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
    shot = demo_report.with_suffix(".png")
    subprocess.run(chromium_command(tmp_path / "profile-shot", "--window-size=1100,5600",
                                    f"--screenshot={shot}", demo_report.as_uri()),
                   capture_output=True, timeout=120)
    assert shot.read_bytes()[:8] == b"\x89PNG\r\n\x1a\n"
    print(f"screenshot of the report: {shot}")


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


def test_experiment_summaries_are_noticed_and_not_shown_yet(demo_run, tmp_path):
    (tmp_path / "study_summary.tsv").write_text("design\tmean\n1\t2\n")
    done = report(tmp_path)
    assert done.returncode == 1
    assert "study_summary.tsv" in done.stderr and "cannot show yet" in done.stderr

    for f in demo_run.out_dir.glob("demo.*"):
        shutil.copy(f, tmp_path)
    done = report(tmp_path)
    assert done.returncode == 0 and "study_summary.tsv" in done.stderr
    page = (tmp_path / "report.html").read_text()
    assert "study_summary.tsv is an experiment summary" in page
    assert len(re.findall("<img ", page)) == len(FIGURES)


@pytest.mark.parametrize("contents, words", [
    ({}, "holds no output files of a run"),
    ({"x.out": "not a lot list\n"}, "x.out, line 1"),
])
def test_a_folder_without_a_readable_run_is_refused(tmp_path, contents, words):
    for name, text in contents.items():
        (tmp_path / name).write_text(text)
    done = report(tmp_path)
    assert done.returncode == 1 and words in done.stderr
    assert not (tmp_path / "report.html").exists()
