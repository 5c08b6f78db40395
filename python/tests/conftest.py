import shutil
import subprocess
from pathlib import Path

import pytest

import tavrin

SOURCE_TOP = Path(__file__).resolve().parents[2]
DEMO = SOURCE_TOP / "examples" / "demo"
# The demo's own options (tavrin --demo), every tool set traced.
DEMO_OPTIONS = ("-in_strt lot_sequence.strt -use 43200 -op -cost -trace -batch_wait 240 "
                "-lot_y 99 -waf_y 99 -out demo")
DEMO_SEED = 4711
YEAR = 525600


@pytest.fixture(scope="session")
def demo_run(tmp_path_factory):
    """A year of the demo fab with every output file, in a folder of its own."""
    return tavrin.run(DEMO, YEAR, DEMO_SEED, DEMO_OPTIONS, tmp_path_factory.mktemp("demo"))


@pytest.fixture(scope="session")
def snapshots(tmp_path_factory):
    """Lot, product and fab status reports of the demo at a minute when lots are waiting,
    travelling, stored, finished and scrapped, with the Simulation's own answers then."""
    out = tmp_path_factory.mktemp("snapshots")
    with tavrin.Simulation(DEMO, f"-in_strt lot_sequence.strt -t {YEAR} -set_rand 3", out) as sim:
        sim.advance(20000)
        stored = sim.lot_status().query("state == 'at toolset'")["lot"].iloc[-1]
        sim.store_lot(stored)
        # The lot goes into storage when its current activity ends.
        while sim.find_lot(stored) != tavrin.STORED and sim.minute < 30000:
            sim.advance(60)
        lots, fab = sim.lot_status(), sim.fab_status()
        found = {lot: sim.find_lot(lot) for lot in lots["lot"]}
        products = {p: sim.product_status(p) for p in sorted(lots["product"].unique())}
        yield dict(lots=lots, fab=fab, found=found, products=products, stored=stored,
                   wip=sim.wip(), minute=sim.minute, out=out, toolset_count=sim.toolset_count)


def chromium():
    path = shutil.which("chromium")
    if path is None:
        pytest.fail("chromium is needed to check the report in a browser (Debian: chromium)")
    return path


def chromium_command(profile, *args):
    """Headless chromium as root on a machine without network: no sandbox, no GPU, a fresh
    profile, nothing fetched in the background."""
    return [chromium(), "--headless", "--no-sandbox", "--disable-gpu", "--no-first-run",
            "--disable-background-networking", "--disable-component-update", "--disable-sync",
            f"--user-data-dir={profile}", "--hide-scrollbars", *args]


# A stretch of the demo fab long enough for its lots to settle (they take about four days).
STUDY_MINUTES = 60000
STUDY_OPTIONS = "-in_strt lot_sequence.strt -use 5000"
REPLICATIONS = 3


@pytest.fixture(scope="session")
def demo_study(tmp_path_factory):
    """Replications of the demo fab, through the runner."""
    return tavrin.study(DEMO, tmp_path_factory.mktemp("study"), STUDY_MINUTES, REPLICATIONS,
                        seed=10, options=STUDY_OPTIONS + " -out demo", jobs=2)


def with_machines(model, toolset, machines, folder):
    """A copy of model whose tool set has another number of machines (column 2 of its line in
    the tool set file, after the title, count and heading lines)."""
    shutil.copytree(model, folder)
    mset = folder / "mach_dat.mset"
    lines = mset.read_text().split("\n")
    fields = lines[3 + toolset].split("\t")
    fields[1] = str(machines)
    lines[3 + toolset] = "\t".join(fields)
    mset.write_text("\n".join(lines))
    return folder


@pytest.fixture(scope="session")
def demo_sweep(tmp_path_factory):
    """A sweep as a user starts it: a batch file of two design points (the demo fab, and the
    demo with a fifth machine in tool set 2, its bottleneck) run by the runner; answers the
    batch file's log folder, where the summary lies."""
    folder = tmp_path_factory.mktemp("sweep")
    more = with_machines(DEMO, 2, 5, folder / "more_machines")
    jobs = [f"set TAVRIN_IN_DIR={model}\nset TAVRIN_OUT_DIR={folder / name}\n"
            f"Tavrin -t {STUDY_MINUTES} {STUDY_OPTIONS} -out fab\n"
            for model, name in ((DEMO, "as_is"), (more, "plus_one"))]
    batch = folder / "machines.bat"
    batch.write_text("rem the demo fab, and with one more machine at its bottleneck\n" +
                     "".join(jobs))
    done = subprocess.run([str(tavrin.engine_dir() / "tavrin"), "--batch", str(batch),
                           "--replications", str(REPLICATIONS), "-j", "2"],
                          cwd=folder, capture_output=True, text=True)
    assert done.returncode == 0, done.stderr
    return folder / "machines.bat_logs"
