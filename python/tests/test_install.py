import os
import re
import shutil
import subprocess
import sys
from pathlib import Path

import tavrin
from conftest import DEMO

PACKAGE = Path(tavrin.__file__).resolve().parent


def test_an_editable_install_in_a_fresh_virtual_environment_finds_the_engine_by_tavrin_home(
        tmp_path, demo_run):
    # A copy of the package, so that only TAVRIN_HOME can lead it to the engine.
    source = tmp_path / "src"
    shutil.copytree(PACKAGE, source / "tavrin", ignore=shutil.ignore_patterns("__pycache__"))
    shutil.copy(PACKAGE.parent / "pyproject.toml", source)
    venv = tmp_path / "venv"
    subprocess.run([sys.executable, "-m", "venv", "--system-site-packages", venv], check=True)
    python = venv / "bin" / "python"
    install = subprocess.run([python, "-m", "pip", "install", "--no-index", "--no-build-isolation",
                              "--quiet", "--editable", source], capture_output=True, text=True)
    assert install.returncode == 0, install.stderr
    script = f"""
import tavrin
assert tavrin.__file__.startswith({str(source)!r}), tavrin.__file__
result = tavrin.load_run({str(demo_run.out_dir)!r})
print("read:", sorted(n for n in tavrin.results.OUTPUT_FILES if getattr(result, n) is not None))
with tavrin.Simulation({str(DEMO)!r}, "-in_strt lot_sequence.strt -t 20000 -set_rand 1") as sim:
    sim.advance(20000)
    print("lots:", len(sim.final_output().lots))
"""
    env = {k: v for k, v in os.environ.items() if k != "PYTHONPATH"}
    env["TAVRIN_HOME"] = str(tavrin.engine_dir())
    done = subprocess.run([python, "-c", script], capture_output=True, text=True, env=env,
                          cwd=tmp_path)
    assert done.returncode == 0, done.stderr
    # The engine's own notices on standard output come in between.
    assert f"read: {sorted(tavrin.results.OUTPUT_FILES)}" in done.stdout
    assert int(re.search(r"lots: (\d+)", done.stdout).group(1)) > 0


def test_the_example_names_the_bottleneck_and_draws_its_picture(tmp_path):
    example = PACKAGE.parent / "examples" / "one_more_machine.py"
    env = dict(os.environ, PYTHONPATH=str(PACKAGE.parent))
    done = subprocess.run([sys.executable, example, tmp_path], capture_output=True, text=True,
                          env=env, cwd=tmp_path)
    assert done.returncode == 0, done.stderr
    named = int(re.search(r"Bottleneck: tool set (\d+)", done.stdout).group(1))
    runs = [tavrin.load_run(folder) for folder in sorted((tmp_path / "as_is").iterdir())]
    usage = sum(r.toolsets.set_index("toolset")["usage"] for r in runs)
    assert named == usage.idxmax()
    assert (tmp_path / "bottleneck.png").read_bytes()[:4] == b"\x89PNG"
    assert re.search(r"process \d+: [\d.]+ -> [\d.]+ days", done.stdout)
