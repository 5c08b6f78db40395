"""Whole runs through the runner program, each in its own process."""

import os
import re
import subprocess
import tempfile
from concurrent.futures import ThreadPoolExecutor
from pathlib import Path

import pandas as pd

from ._options import option_tokens, output_base
from ._paths import runner_path
from .errors import RunError
from .results import Result, parse_finished, read_frames

ONE_YEAR = 525600


def run(model_dir, minutes=ONE_YEAR, seed=1, options=(), out_dir=None, *, label=""):
    """Simulates the model in model_dir for minutes with the random seed, through the runner.

    options are further engine options (a text or a sequence of tokens), e.g.
    ``"-in_strt lots.strt -use 43200 -trace"``; they come after -t and -set_rand and so win.
    The files go to out_dir (created when missing; the engine's console.log lands there too);
    without it they are read from a temporary folder that is removed afterwards.
    Raises RunError when the runner ends with a non-zero exit status.
    """
    tokens = option_tokens(options)
    model = Path(model_dir).resolve()
    arguments = ["--", "-t", str(minutes), "-set_rand", str(seed), *tokens]
    base = output_base(tokens)
    if out_dir is None:
        with tempfile.TemporaryDirectory(prefix="tavrin-run-") as folder:
            result = _run_in(model, Path(folder), arguments, base)
            result.out_dir = None  # the folder is gone; the frames stay
    else:
        folder = Path(out_dir).resolve()
        folder.mkdir(parents=True, exist_ok=True)
        result = _run_in(model, folder, arguments, base)
    result.label, result.seed, result.options = label, seed, tuple(tokens)
    return result


def _run_in(model, folder, arguments, base):
    command = [str(runner_path()), "--in-dir", str(model), "--out-dir", str(folder), *arguments]
    # The runner's working directory takes the engine's console.log.
    done = subprocess.run(command, cwd=folder, capture_output=True, text=True, errors="replace")
    messages = [line.strip() for line in done.stderr.splitlines() if line.strip()]
    if done.returncode != 0:
        log = folder / "console.log"
        raise RunError(f"tavrin run of {model} ended with exit status {done.returncode}",
                       messages[-5:], done.returncode,
                       log.read_text(errors="replace") if log.is_file() else "")
    return Result(read_frames(folder, base), out_dir=folder, base=base, messages=messages,
                  finished=parse_finished(done.stdout))


class Results(list):
    """The Results of run_many, in the order of its runs."""

    def summary(self):
        """One row per run: label, seed and the figures of Result.summary()."""
        rows = [{"label": r.label, "seed": r.seed, **r.summary().to_dict()} for r in self]
        return pd.DataFrame(rows).infer_objects()


def _folder_name(label, seed):
    name = re.sub(r"[^A-Za-z0-9_.=+-]+", "_", label).strip("_.") or "run"
    return f"{name}-seed{seed}"


def run_many(model_dir, minutes=ONE_YEAR, seeds=(1,), variants=None, options=(), out_dir=None,
             *, jobs=None):
    """Runs every variant with every seed, as separate processes, jobs at a time (default:
    one per processor core), and returns their Results in the order variant by variant, seed
    by seed.

    variants maps a label to the options that make the variant (added after options), e.g.
    ``{"own rules": "", "all CR": "-all_cr"}``; a sequence of option texts is labelled by the
    texts themselves; without variants every seed runs the options alone. With out_dir each
    run writes into its own folder below it, named after label and seed. When a run fails, the
    first failure is raised once all runs have ended.
    """
    if variants is None:
        variants = {"": ()}
    elif not isinstance(variants, dict):
        variants = {v if isinstance(v, str) else " ".join(v): v for v in variants}
    base_tokens = option_tokens(options)
    plan = [(label, seed, base_tokens + option_tokens(extra))
            for label, extra in variants.items() for seed in seeds]
    names = [_folder_name(label, seed) for label, seed, _ in plan]
    if len(set(names)) != len(names):
        raise ValueError("two runs would share an output folder: give the variants labels "
                         "that differ in letters or digits")

    def one(job):
        (label, seed, tokens), name = job
        folder = Path(out_dir) / name if out_dir is not None else None
        return run(model_dir, minutes, seed, tokens, folder, label=label)

    with ThreadPoolExecutor(max_workers=jobs or os.cpu_count() or 1) as pool:
        futures = [pool.submit(one, job) for job in zip(plan, names)]
    failed = [f.exception() for f in futures if f.exception() is not None]
    if failed:
        raise failed[0]
    return Results(f.result() for f in futures)
