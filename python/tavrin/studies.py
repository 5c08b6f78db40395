"""Studies: many runs of a model (replications), or of several design points (a sweep),
summarised with confidence intervals by the runner. Readers of a study's summary and plan, and
study(), which has the runner run one.
"""

import re
import subprocess
from pathlib import Path

import numpy as np
import pandas as pd

from ._options import DEFAULT_TOTAL_TIME, _last_value, option_tokens, output_base
from ._paths import runner_path
from .errors import RunError
from .readers import ReadError, _lines

# The seven statistics of every measure, in the order a summary's blocks hold them.
STATISTICS = ["n", "mean", "sd", "ci_low", "ci_high", "min", "max"]

SUMMARY_SUFFIX = "_summary.tsv"
PLAN_SUFFIX = "_plan.tsv"
_PLAN_TITLE = "tavrin study plan"

# "job2" heads the block of design point 2, "job2-job1" that of its difference from job 1.
_BLOCK = re.compile(r"job(\d+)(?:-job(\d+))?$")
# "cycle_time_mean", or "toolset_12.usage_percent": a scope, its number, the kind of measure.
_SCOPED = re.compile(r"([a-z_]+)_(\d+)\.([a-z0-9_]+)$")
_FAB_WIDE = re.compile(r"[a-z0-9_]+$")

_SUMMARY_COLUMNS = ["point", "job", "difference", "measure", "scope", "entity", "kind"]


def _blocks(heads, path):
    """The header's blocks as (prefix, job, baseline job or None), each naming its seven
    columns in order."""
    if heads[:1] != ["measure"]:
        raise ReadError(path, 1, f"expected the header 'measure n mean ...', found "
                        f"'{' '.join(heads)}'")
    rest = heads[1:]
    if not rest or len(rest) % len(STATISTICS):
        raise ReadError(path, 1, f"expected blocks of the {len(STATISTICS)} columns "
                        f"{', '.join(STATISTICS)} after 'measure', found {len(rest)} columns")
    blocks = []
    for start in range(0, len(rest), len(STATISTICS)):
        names = rest[start:start + len(STATISTICS)]
        prefix = names[0][:-len(".n")] if names[0].endswith(".n") else ""
        if names != [f"{prefix}.{s}" if prefix else s for s in STATISTICS]:
            raise ReadError(path, 1, f"columns {start + 2} to {start + len(STATISTICS) + 1} "
                            f"('{' '.join(names)}') are not a block of {', '.join(STATISTICS)} "
                            "with one prefix")
        if prefix == "":
            if len(rest) != len(STATISTICS):
                raise ReadError(path, 1, "a block without a prefix must be the only one")
            blocks.append(("", 1, None))
            continue
        m = _BLOCK.match(prefix)
        if not m:
            raise ReadError(path, 1, f"'{prefix}' names neither a design point 'jobN' nor a "
                            "difference 'jobN-jobM'")
        blocks.append((prefix, int(m.group(1)), int(m.group(2)) if m.group(2) else None))
    if len({b[0] for b in blocks}) != len(blocks):
        raise ReadError(path, 1, "a block appears twice")
    return blocks


def _measure_parts(name, path, number):
    """Scope, number and kind of a measure name; the fab-wide measures have no number."""
    if m := _SCOPED.match(name):
        return m.group(1), int(m.group(2)), m.group(3)
    if _FAB_WIDE.match(name):
        return "fab", pd.NA, name
    raise ReadError(path, number, f"'{name}' is not a measure name such as 'lots_out' or "
                    "'toolset_3.usage_percent'")


def _statistic(text, path, number, column):
    if text == "":
        return np.nan
    try:
        return float(text)
    except ValueError:
        raise ReadError(path, number, f"'{text}' in column {column} is not a number") from None


def read_summary(path):
    """A study's summary (``*_summary.tsv``), tidy: one row per measure and block (the one
    design point of a study of one model; each design point of a sweep, and each point's
    difference from the first).

    Columns: ``point`` (the block's name: "" for a study of one model, "job2" for a design
    point of a sweep, "job2-job1" for its difference from the first point), ``job`` (the design
    point's job number; 1 for one model), ``difference`` (True on the difference rows: job's
    run values minus the first point's, paired by seed), ``measure`` (as the file names it:
    "cycle_time_mean", "toolset_12.usage_percent"), ``scope`` ("fab", "process", "product",
    "toolset", "operator_group"), ``entity`` (the process, product, tool set or group number;
    empty for the fab), ``kind`` ("usage_percent"), then the statistics ``n`` (runs that gave
    the measure), ``mean``, ``sd``, ``ci_low`` and ``ci_high`` (the 95 % interval of the mean),
    ``min`` and ``max`` (NaN where the runner left the value empty: sd and the interval need
    two runs). The rows go block by block, each block's measures in the file's order.

    Group by design point with ``df[~df.difference].groupby("job")``, or compare the points
    with ``df[~df.difference].pivot(index="measure", columns="job", values="mean")``.
    attrs: ``sweep`` (the file has design point blocks), ``jobs`` (their job numbers).
    """
    lines = _lines(path)
    if not lines:
        raise ReadError(path, 1, "file ends before the header 'measure n mean ...'")
    blocks = _blocks(lines[0].split("\t"), path)
    width = 1 + len(blocks) * len(STATISTICS)
    heads = lines[0].split("\t")
    rows, seen = [], set()
    for number, text in enumerate(lines[1:], start=2):
        if not text.strip():
            continue
        fields = text.split("\t")
        if len(fields) != width:
            raise ReadError(path, number, f"expected {width} fields like the header, found "
                            f"{len(fields)}")
        measure = fields[0]
        if measure in seen:
            raise ReadError(path, number, f"measure '{measure}' appears twice")
        seen.add(measure)
        parts = _measure_parts(measure, path, number)
        for b, (prefix, job, baseline) in enumerate(blocks):
            first = 1 + b * len(STATISTICS)
            values = [_statistic(fields[i], path, number, heads[i])
                      for i in range(first, first + len(STATISTICS))]
            if np.isnan(values[0]) or values[0] < 0 or values[0] != int(values[0]):
                raise ReadError(path, number, f"'{fields[first]}' in column {heads[first]} is "
                                "not a count of runs")
            rows.append((b, [prefix, job, baseline is not None, measure, *parts, *values]))
    # Block by block: every measure of the first design point, then of the next.
    rows.sort(key=lambda row: row[0])
    df = pd.DataFrame([row for _, row in rows], columns=_SUMMARY_COLUMNS + STATISTICS)
    df = df.astype({"point": "string", "job": "int64", "difference": "bool",
                    "measure": "string", "scope": "string", "entity": "Int64",
                    "kind": "string", "n": "int64",
                    **{s: "float64" for s in STATISTICS[1:]}})
    df.attrs.update(sweep=blocks[0][0] != "",
                    jobs=[job for _, job, baseline in blocks if baseline is None])
    return df


def _minutes(tokens, option, fallback):
    """An option's minutes as the runner reads them: the leading number of its last value."""
    value = _last_value(tokens[:tokens.index("End")] if "End" in tokens else tokens, option)
    digits = re.match(r"\s*[+-]?\d+", value or "")
    return int(digits.group()) if digits else (0 if value is not None else fallback)


def read_plan(path):
    """A study's plan (``*_plan.tsv``): one row per design point.

    Columns: ``job`` (its job number; 1 for a study of one model), ``in_dir``, ``out_dir`` (the
    runs write into its rep001/, rep002/, ...), ``out_base`` (the runs' output base name),
    ``options`` (the engine options, as one text), ``use_start`` and ``total_time`` (the
    measurement period, -use to -t, in minutes). attrs: ``name``, ``sweep``,
    ``replications``, ``seed`` (replication k runs with seed + k).
    """
    lines = _lines(path)
    if not lines or lines[0] != _PLAN_TITLE:
        raise ReadError(path, 1, f"expected the title '{_PLAN_TITLE}'")
    attrs, rows = {}, []
    for number, text in enumerate(lines[1:], start=2):
        fields = text.split("\t")
        key = fields[0]
        if key in ("name", "sweep", "replications", "seed"):
            if len(fields) != 2:
                raise ReadError(path, number, f"expected '{key}' and one value")
            if key == "name":
                attrs[key] = fields[1]
            else:
                try:
                    attrs[key] = int(fields[1])
                except ValueError:
                    raise ReadError(path, number, f"'{fields[1]}' is not a whole number "
                                    f"({key})") from None
        elif key == "point":
            if len(fields) not in (5, 6):
                raise ReadError(path, number, "expected 'point', job, in_dir, out_dir, "
                                f"out_base and options, found {len(fields)} fields")
            try:
                job = int(fields[1])
            except ValueError:
                raise ReadError(path, number, f"'{fields[1]}' is not a job number") from None
            options = fields[5] if len(fields) == 6 else ""
            tokens = options.split()
            rows.append([job, fields[2], fields[3], fields[4], options,
                         _minutes(tokens, "-use", 0),
                         _minutes(tokens, "-t", DEFAULT_TOTAL_TIME)])
        elif text.strip():
            raise ReadError(path, number, f"unknown line '{key}'")
    for key in ("name", "replications"):
        if key not in attrs:
            raise ReadError(path, None, f"the plan names no {key}")
    if not rows:
        raise ReadError(path, None, "the plan has no design point")
    attrs["sweep"] = bool(attrs.get("sweep", 0))
    attrs.setdefault("seed", 1)
    df = pd.DataFrame(rows, columns=["job", "in_dir", "out_dir", "out_base", "options",
                                     "use_start", "total_time"])
    df = df.astype({"job": "int64", "in_dir": "string", "out_dir": "string",
                    "out_base": "string", "options": "string", "use_start": "int64",
                    "total_time": "int64"})
    df.attrs.update(attrs)
    return df


def plan_of(summary_path):
    """The plan file that the runner wrote beside a summary file (None when it is not
    there)."""
    summary_path = Path(summary_path)
    name = summary_path.name[:-len(SUMMARY_SUFFIX)]
    plan = summary_path.with_name(name + PLAN_SUFFIX)
    return plan if plan.is_file() else None


class Study:
    """A study the runner made: its folder, summary (read_summary) and plan (read_plan).

    labels maps job numbers to the names of the variants of study(); messages and returncode
    are what the runner said and how it ended (1 when runs failed and were left out).
    """

    def __init__(self, summary_file, *, labels=None, messages=(), returncode=0):
        self.summary_file = Path(summary_file)
        self.folder = self.summary_file.parent
        self.summary = read_summary(self.summary_file)
        plan = plan_of(self.summary_file)
        self.plan = read_plan(plan) if plan else None
        self.labels = dict(labels or {})
        self.messages = list(messages)
        self.returncode = returncode

    def run_folders(self, job=1):
        """The folders of a design point's runs, replication by replication."""
        if self.plan is None:
            raise FileNotFoundError(f"no plan beside {self.summary_file}")
        point = self.plan.set_index("job").loc[job]
        return [Path(point["out_dir"]) / f"rep{k:03d}"
                for k in range(1, self.plan.attrs["replications"] + 1)]

    def report(self, out=None):
        """Writes the HTML report of the study's folder (default: report.html there)."""
        from .report import write_report
        return write_report(self.folder, out)

    def __repr__(self):
        return f"<Study {self.summary_file.name} in {self.folder}>"


def _job_folder(label):
    return re.sub(r"[^A-Za-z0-9_.=+-]+", "_", label).strip("_.") or "variant"


def _run_study(command, cwd, summary_file, labels):
    done = subprocess.run(command, cwd=cwd, capture_output=True, text=True, errors="replace")
    messages = [line.strip() for line in done.stderr.splitlines() if line.strip()]
    if not Path(summary_file).is_file():
        raise RunError(f"tavrin study in {cwd} wrote no summary (exit status "
                       f"{done.returncode})", messages[-5:], done.returncode)
    result = Study(summary_file, labels=labels, messages=messages, returncode=done.returncode)
    if not (result.summary["n"] > 0).any():
        raise RunError(f"tavrin study in {cwd}: no run counted (exit status {done.returncode})",
                       messages[-5:], done.returncode)
    return result


def study(model_dir, out_dir, minutes=200000, replications=5, seed=1, options=(), *,
          variants=None, jobs=None):
    """Has the runner run a study of the model in model_dir and answers its Study.

    Every design point runs replications times, replication k with -set_rand seed + k, jobs
    runs at a time (default: one per processor core). Without variants there is one design
    point, the options, and its runs write into out_dir/rep001, ...; with variants (a label
    -> options mapping, the options added after options, as in run_many) the study is a
    sweep over them: the runner is given the batch file out_dir/study.bat with a job line
    per variant, in the order given (job 1 is the first, against which the differences are
    taken), whose runs write into out_dir/<label>/rep001, ...; the runner writes its logs,
    plan and summary into out_dir. A study whose runs partly failed answers a Study whose
    summary leaves them out (returncode 1); RunError when no run counted or no summary was
    written.
    """
    model = Path(model_dir).resolve()
    folder = Path(out_dir).resolve()
    folder.mkdir(parents=True, exist_ok=True)
    tokens = ["-t", str(minutes), *option_tokens(options)]
    runner = [str(runner_path()), "--replications", str(replications), "--seed", str(seed)]
    if jobs:
        runner += ["-j", str(jobs)]
    if variants is None:
        command = runner + ["--in-dir", str(model), "--out-dir", str(folder), "--", *tokens]
        summary = folder / (Path(output_base(tokens)).name + SUMMARY_SUFFIX)
        return _run_study(command, folder, summary, {1: ""})
    if not isinstance(variants, dict):
        variants = {v if isinstance(v, str) else " ".join(v): v for v in variants}
    names = [_job_folder(label) for label in variants]
    if len(set(names)) != len(names):
        raise ValueError("two variants would share an output folder: give them labels that "
                         "differ in letters or digits")
    lines = [f"rem study of {model.name}: one job line per variant", f"set TAVRIN_IN_DIR={model}"]
    for name, extra in zip(names, variants.values()):
        lines += [f"set TAVRIN_OUT_DIR={folder / name}",
                  "Tavrin " + " ".join(tokens + option_tokens(extra))]
    batch = folder / "study.bat"
    batch.write_text("\n".join(lines) + "\n")
    command = runner + ["--batch", str(batch), "--log-dir", str(folder)]
    labels = dict(enumerate(variants, start=1))
    return _run_study(command, folder, folder / ("study" + SUMMARY_SUFFIX), labels)
