"""The output files of one run, read into DataFrames, and what a run said."""

import re
from pathlib import Path

import pandas as pd

from . import readers
from ._options import DEFAULT_BASE

# Result attribute: (file extension, reader). The engine names every file base + "." + extension.
OUTPUT_FILES = {
    "lots": ("out", readers.read_out),
    "scrapped": ("scp", readers.read_scp),
    "by_process": ("exo", readers.read_exo),
    "by_product": ("prod", readers.read_prod),
    "toolsets": ("use", readers.read_use),
    "operators": ("opo", readers.read_opo),
    "wip": ("wip", readers.read_wip),
    "buffers": ("buf", readers.read_buf),
    "available": ("tra", readers.read_tra),
    "in_use": ("occ", readers.read_occ),
}
_EXTENSIONS = {ext for ext, _ in OUTPUT_FILES.values()}

def run_bases(folder):
    """The base names of the runs whose output files lie in folder, sorted."""
    return sorted({p.name[:-len(p.suffix)] for p in Path(folder).iterdir()
                   if p.is_file() and p.suffix[1:] in _EXTENSIONS})


class Result:
    """The output of one run: a DataFrame per output file (None when the run wrote none).

    lots (.out), scrapped (.scp), by_process (.exo), by_product (.prod), toolsets (.use),
    operators (.opo), wip (.wip), buffers (.buf), available (.tra), in_use (.occ).
    messages are what the engine and the runner said; finished holds the counts at the end:
    minute, lots_out and wafers_out (delivered from the -use minute on) and wip.
    """

    def __init__(self, frames, *, out_dir=None, base=DEFAULT_BASE, messages=(), finished=None,
                 label="", seed=None, options=()):
        for name in OUTPUT_FILES:
            setattr(self, name, frames.get(name))
        self.out_dir = Path(out_dir) if out_dir is not None else None
        self.base = base
        self.messages = list(messages)
        self.finished = dict(finished or {})
        self.label = label
        self.seed = seed
        self.options = tuple(options)

    @property
    def use_start(self):
        """The first minute of the measurement period (-use)."""
        for frame in (self.by_process, self.by_product):
            if frame is not None:
                return frame.attrs["use_start"]
        return 0

    def summary(self):
        """The run's key figures as a Series: the end counts, lots scrapped, the mean cycle
        time of the lots delivered in the measurement period (all and per process), and the
        bottleneck (the tool set with the highest mean usage) with its usage."""
        figures = dict(self.finished)
        if self.scrapped is not None:
            figures["scrapped"] = len(self.scrapped)
        if self.lots is not None:
            measured = self.lots[self.lots["stop"] >= self.use_start]
            # A folder read afterwards has no end counts; the lot list has the same ones.
            figures.setdefault("lots_out", len(measured))
            figures.setdefault("wafers_out", int(measured["wafers"].sum()))
            figures["cycle_time_mean"] = measured["dur"].mean()
            for proc, group in measured.groupby("proc"):
                figures[f"cycle_time_{proc}"] = group["dur"].mean()
        if self.toolsets is not None and len(self.toolsets):
            top = self.toolsets.loc[self.toolsets["usage"].idxmax()]
            figures["bottleneck"] = int(top["toolset"])
            figures["bottleneck_usage"] = int(top["usage"])
        return pd.Series(figures, name=self.label or self.base, dtype=object)

    def __repr__(self):
        present = [name for name in OUTPUT_FILES if getattr(self, name) is not None]
        return f"<Result {self.base} in {self.out_dir}: {', '.join(present)}>"


def read_frames(folder, base):
    """Every output file of base in folder that exists, read by its reader."""
    frames = {}
    for name, (ext, reader) in OUTPUT_FILES.items():
        path = Path(folder) / f"{base}.{ext}"
        if path.is_file():
            frames[name] = reader(path)
    return frames


def load_run(out_dir, base=None):
    """Reads a finished run's output files from out_dir into a Result.

    base is the output base name (-out); without it the folder must hold the files of one run.
    """
    if base is None:
        bases = run_bases(out_dir)
        if len(bases) != 1:
            found = ", ".join(bases) if bases else "none"
            raise ValueError(f"{out_dir} holds the files of {len(bases)} runs ({found}): "
                             "name the one to read with base=")
        base = bases[0]
    frames = read_frames(out_dir, base)
    if not frames:
        raise FileNotFoundError(f"{out_dir} holds no output files of {base}")
    return Result(frames, out_dir=out_dir, base=base)


_FINISHED = re.compile(
    r"Finished: minute (\d+), (\d+) lots out, (\d+) wafers out, (\d+) lots in the fab")


def parse_finished(text):
    """The counts of the runner's closing line, or None when the text has none."""
    m = _FINISHED.search(text)
    if not m:
        return None
    return dict(zip(("minute", "lots_out", "wafers_out", "wip"), (int(g) for g in m.groups())))
