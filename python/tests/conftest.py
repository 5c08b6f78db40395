import shutil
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
