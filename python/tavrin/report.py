"""A run folder as one self-contained HTML page: figures and tables of each run in it.

Pictures are PNG images embedded as data URIs, and the page loads nothing else, so it reads the
same offline and after mailing it around.
"""

import base64
import html
import io
from pathlib import Path

import numpy as np

from matplotlib.figure import Figure

from .results import load_run, run_bases

MINUTES_PER_DAY = 1440
BUSIEST_TOOLSETS = 5
# Experiment folders hold a summary table per experiment; this report cannot show those yet.
EXPERIMENT_SUMMARY_PATTERN = "*_summary.tsv"

_STYLE = """
body { font-family: sans-serif; margin: 2em auto; max-width: 1000px; color: #222; }
h1 { font-size: 1.6em; } h2 { border-bottom: 2px solid #ccc; margin-top: 2em; }
figure { margin: 1.5em 0; } figcaption { color: #555; font-size: 0.9em; }
img { max-width: 100%; }
table { border-collapse: collapse; margin: 1em 0; }
th, td { padding: 0.2em 0.8em; text-align: right; border-bottom: 1px solid #ddd; }
th { background: #f2f2f2; } td:first-child, th:first-child { text-align: left; }
.note { background: #fff6d6; border-left: 4px solid #e0b000; padding: 0.5em 1em; }
"""


class ReportError(Exception):
    """The folder holds nothing the report can show."""


def _png(fig):
    buffer = io.BytesIO()
    fig.savefig(buffer, format="png", dpi=100, bbox_inches="tight")
    return base64.b64encode(buffer.getvalue()).decode("ascii")


def _figure(fig, alt, caption):
    return (f'<figure><img alt="{html.escape(alt)}" src="data:image/png;base64,{_png(fig)}">'
            f"<figcaption>{html.escape(caption)}</figcaption></figure>")


def _note(text):
    return f'<p class="note">{html.escape(text)}</p>'


def _table(rows, heads):
    head = "".join(f"<th>{html.escape(str(h))}</th>" for h in heads)
    body = "".join("<tr>" + "".join(f"<td>{html.escape(str(v))}</td>" for v in row) + "</tr>"
                   for row in rows)
    return f"<table><tr>{head}</tr>{body}</table>"


def _days(minutes):
    return minutes / MINUTES_PER_DAY


def _mark_warm_up(ax, use_start):
    if use_start > 0:
        ax.axvspan(0, _days(use_start), color="#eeeeee", zorder=0, label="before -use")


def _daily_mean(times, values, end):
    """Day by day, the time-weighted mean of a series that changes at times to values (0
    before the first change) and holds the last value up to minute end."""
    t = np.concatenate(([0], np.asarray(times, dtype="float64"), [end]))
    v = np.concatenate(([0], np.asarray(values, dtype="float64")))
    area = np.concatenate(([0], np.cumsum(v * np.diff(t))))
    days = np.arange(0, end + 1, MINUTES_PER_DAY, dtype="float64")
    return days[:-1] / MINUTES_PER_DAY, np.diff(np.interp(days, t, area)) / MINUTES_PER_DAY


def _key_figures(result):
    s = result.summary()
    rows = []
    labels = {
        "minute": "simulated minutes", "lots_out": "lots out (from -use on)",
        "wafers_out": "wafers out (from -use on)", "wip": "lots in the fab at the end",
        "scrapped": "lots scrapped", "cycle_time_mean": "mean cycle time, days",
        "bottleneck": "bottleneck tool set", "bottleneck_usage": "bottleneck usage, %",
    }
    for key, label in labels.items():
        if key in s:
            value = s[key]
            rows.append((label, f"{_days(value):.2f}" if key == "cycle_time_mean" else value))
    if result.lots is not None:
        theory = result.lots.attrs.get("theoretical_cycle_time", {})
        measured = result.lots[result.lots["stop"] >= result.use_start]
        for proc, group in measured.groupby("proc"):
            mean = group["dur"].mean()
            rows.append((f"process {proc}: lots, mean cycle time in days (x theoretical)",
                         f"{len(group)}, {_days(mean):.2f}" +
                         (f" (x{mean / theory[proc]:.1f})" if theory.get(proc) else "")))
    rows.append(("measurement period starts at minute (-use)", result.use_start))
    return _table(rows, ["", "value"])


def _cycle_time_distribution(lots, theory, use_start):
    measured = lots[lots["stop"] >= use_start]
    procs = sorted(measured["proc"].unique())
    fig = Figure(figsize=(9, 2.6 * len(procs)))
    axes = fig.subplots(len(procs), 1, squeeze=False)[:, 0]
    for ax, proc in zip(axes, procs):
        days = _days(measured.loc[measured["proc"] == proc, "dur"])
        ax.hist(days, bins=40, color="#4c78a8")
        ax.axvline(days.mean(), color="#d62728", label=f"mean {days.mean():.2f} days")
        if theory.get(proc):
            ax.axvline(_days(theory[proc]), color="#2ca02c", linestyle="--",
                       label=f"theoretical {_days(theory[proc]):.2f} days")
        ax.set_title(f"process {proc} ({len(days)} lots)")
        ax.set_ylabel("lots")
        ax.legend(loc="upper right")
    axes[-1].set_xlabel("cycle time [days]")
    fig.tight_layout()
    return _figure(fig, "cycle time distribution per process",
                   "Cycle times of the lots delivered in the measurement period, per process.")


def _cycle_time_over_time(lots, use_start):
    fig = Figure(figsize=(9, 4))
    ax = fig.subplots()
    _mark_warm_up(ax, use_start)
    for proc, group in lots.groupby("proc"):
        group = group.sort_values("stop")
        points = ax.scatter(_days(group["stop"]), _days(group["dur"]), s=4, alpha=0.35)
        window = max(1, min(50, len(group) // 10))
        ax.plot(_days(group["stop"]), _days(group["dur"]).rolling(window, min_periods=1).mean(),
                color=points.get_facecolor()[0][:3], label=f"process {proc}")
    ax.set_xlabel("time the lot left [days]")
    ax.set_ylabel("cycle time [days]")
    ax.legend(loc="upper left")
    return _figure(fig, "cycle time of finished lots over time",
                   "Cycle time of each finished lot at the time it left (dots), with a moving "
                   "mean per process (lines).")


def _wip_over_time(wip, use_start, end):
    fig = Figure(figsize=(9, 3.2))
    ax = fig.subplots()
    _mark_warm_up(ax, use_start)
    times = list(_days(wip["time"])) + [_days(end)]
    values = list(wip["wip"]) + [wip["wip"].iloc[-1] if len(wip) else 0]
    ax.step(times, values, where="post", color="#4c78a8")
    ax.set_xlabel("time [days]")
    ax.set_ylabel("lots in the fab")
    return _figure(fig, "WIP over time", "Lots in the fab (work in process) over time.")


def _busiest_buffers(buffers, toolsets, use_start, end):
    busiest = list(toolsets.sort_values("usage", ascending=False, kind="stable")["toolset"]
                   [:BUSIEST_TOOLSETS])
    traced = [t for t in busiest if t in set(buffers["toolset"])]
    parts = []
    if traced:
        fig = Figure(figsize=(9, 1.9 * len(traced)))
        axes = fig.subplots(len(traced), 1, sharex=True, squeeze=False)[:, 0]
        usage = dict(zip(toolsets["toolset"], toolsets["usage"]))
        for ax, t in zip(axes, traced):
            series = buffers[buffers["toolset"] == t]
            _mark_warm_up(ax, use_start)
            ax.step(list(_days(series["time"])) + [_days(end)],
                    list(series["buffer"]) + [series["buffer"].iloc[-1]], where="post",
                    color="#f4b6b6", linewidth=0.6, label="at every change")
            ax.plot(*_daily_mean(series["time"], series["buffer"], end), color="#c0392b",
                    label="daily mean")
            ax.set_ylabel("lots")
            ax.set_title(f"tool set {t} (usage {usage[t]} %)", fontsize=10, loc="left")
        axes[0].legend(loc="upper right", fontsize=8)
        axes[-1].set_xlabel("time [days]")
        fig.tight_layout()
        parts.append(_figure(fig, "buffer lengths of the most loaded tool sets",
                             "Lots waiting in the buffers of the most used tool sets, at every "
                             "change and as a daily mean."))
    untraced = [t for t in busiest if t not in traced]
    if untraced:
        parts.append(_note("No buffer series of tool sets " + ", ".join(map(str, untraced)) +
                           " (among the five most used): run with -trace to trace every tool "
                           "set."))
    return "".join(parts)


def _usage_bars(toolsets):
    fig = Figure(figsize=(9, 3.8))
    ax = fig.subplots()
    bottleneck = toolsets["usage"].idxmax()
    colors = ["#d62728" if i == bottleneck else "#4c78a8" for i in toolsets.index]
    ax.bar(toolsets["toolset"], toolsets["usage"], color=colors)
    machines = [c for c in toolsets.columns if c.startswith("machine_")]
    for c in machines:
        ax.scatter(toolsets["toolset"], toolsets[c].astype("float64"), s=8, color="#333333",
                   zorder=3, label="one machine" if c == machines[0] else None)
    top = toolsets.loc[bottleneck]
    ax.annotate("bottleneck", (top["toolset"], top["usage"]), xytext=(0, 12),
                textcoords="offset points", ha="center", color="#d62728", fontweight="bold")
    ax.set_xticks(toolsets["toolset"])
    ax.set_ylim(0, max(105, toolsets["usage"].max() + 15))
    ax.set_xlabel("tool set")
    ax.set_ylabel("usage [%]")
    if machines:
        ax.legend(loc="upper right")
    return _figure(fig, "usage per tool set with the bottleneck marked",
                   f"Mean machine usage per tool set in the measurement period (bars; dots: "
                   f"each machine). The bottleneck is tool set {int(top['toolset'])}.")


def _operator_bars(operators):
    fig = Figure(figsize=(9, 3))
    ax = fig.subplots()
    labels = ["no group" if g == -1 else f"group {g}" for g in operators["group"]]
    bars = ax.bar(labels, operators["operators"], color="#72b7b2")
    ax.bar_label(bars)
    ax.set_ylabel("operators needed")
    ax.set_ylim(0, operators["operators"].max() * 1.2 + 1)
    return _figure(fig, "operators needed per group",
                   "Operators needed per operator group for the work booked in the "
                   "measurement period.")


def _run_section(folder, base):
    result = load_run(folder, base)
    end = result.lots.attrs.get("end", "") if result.lots is not None else ""
    parts = [f"<h2>Run {html.escape(base)}</h2>"]
    if end:
        parts.append(f"<p>Output written {html.escape(end)}.</p>")
    parts.append(_key_figures(result))
    use_start = result.use_start
    last = [0]
    for frame, column in ((result.lots, "stop"), (result.wip, "time"), (result.buffers, "time")):
        if frame is not None and len(frame):
            last.append(int(frame[column].max()))
    end_minute = result.finished.get("minute", max(last))

    if result.lots is not None and len(result.lots):
        theory = result.lots.attrs.get("theoretical_cycle_time", {})
        if (result.lots["stop"] >= use_start).any():
            parts.append(_cycle_time_distribution(result.lots, theory, use_start))
        parts.append(_cycle_time_over_time(result.lots, use_start))
    else:
        parts.append(_note("No finished lots (no lot list, or it is empty)."))
    if result.wip is not None and len(result.wip):
        parts.append(_wip_over_time(result.wip, use_start, end_minute))
    else:
        parts.append(_note("No WIP series: run with -trace to record it."))
    if result.toolsets is not None and len(result.toolsets):
        if result.buffers is not None:
            parts.append(_busiest_buffers(result.buffers, result.toolsets, use_start, end_minute))
        else:
            parts.append(_note("No buffer series: run with -trace to record them."))
        parts.append(_usage_bars(result.toolsets))
    else:
        parts.append(_note("No usage table."))
    if result.operators is not None and len(result.operators):
        parts.append(_operator_bars(result.operators))
    else:
        parts.append(_note("No operator demand: run with -op to count it."))
    return "\n".join(parts)


def _experiment_section(path):
    """Experiment summaries are not shown yet: the page says so."""
    return _note(f"{path.name} is an experiment summary; this report cannot show experiments "
                 "yet.")


def experiment_summaries(folder):
    """The experiment summary files in folder."""
    return sorted(Path(folder).glob(EXPERIMENT_SUMMARY_PATTERN))


def build_report(folder):
    """The HTML page of the runs in folder; ReportError when it holds none."""
    folder = Path(folder)
    if not folder.is_dir():
        raise ReportError(f"{folder} is not a folder")
    bases = run_bases(folder)
    experiments = experiment_summaries(folder)
    if not bases:
        if experiments:
            raise ReportError(f"{folder} holds an experiment summary ({experiments[0].name}), "
                              "which this report cannot show yet, and no run's output files")
        raise ReportError(f"{folder} holds no output files of a run")
    title = f"Tavrin report: {folder.resolve().name}"
    sections = [_experiment_section(p) for p in experiments]
    sections += [_run_section(folder, base) for base in bases]
    return (f'<!DOCTYPE html>\n<html lang="en"><head><meta charset="utf-8">'
            f"<title>{html.escape(title)}</title><style>{_STYLE}</style></head><body>"
            f"<h1>{html.escape(title)}</h1><p>Output folder {html.escape(str(folder.resolve()))}"
            f"</p>\n" + "\n".join(sections) + "\n</body></html>\n")


def write_report(folder, out=None):
    """Writes the report of folder to out (default: report.html in folder); answers the path."""
    page = build_report(folder)
    out = Path(out) if out is not None else Path(folder) / "report.html"
    out.write_text(page, encoding="utf-8")
    return out
