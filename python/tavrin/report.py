"""A results folder as one self-contained HTML page: figures and tables of each run in it,
and of each study whose summary lies in it (a study's output folder, or a sweep's log folder).

Pictures are PNG images embedded as data URIs, and the page loads nothing else, so it reads the
same offline and after mailing it around.
"""

import base64
import html
import io
import re
from pathlib import Path

import numpy as np
import pandas as pd

from matplotlib.figure import Figure

from .results import load_run, run_bases
from .studies import SUMMARY_SUFFIX, plan_of, read_plan, read_summary

MINUTES_PER_DAY = 1440
BUSIEST_TOOLSETS = 5

_STYLE = """
body { font-family: sans-serif; margin: 2em auto; max-width: 1000px; color: #222; }
h1 { font-size: 1.6em; } h2 { border-bottom: 2px solid #ccc; margin-top: 2em; }
figure { margin: 1.5em 0; } figcaption { color: #555; font-size: 0.9em; }
img { max-width: 100%; }
table { border-collapse: collapse; margin: 1em 0; }
th, td { padding: 0.2em 0.8em; text-align: right; border-bottom: 1px solid #ddd; }
th { background: #f2f2f2; } td:first-child, th:first-child { text-align: left; }
.note { background: #fff6d6; border-left: 4px solid #e0b000; padding: 0.5em 1em; }
td.clear { font-weight: bold; color: #b03000; }
table.words td, table.words th { text-align: left; }
details { margin: 1em 0; } summary { cursor: pointer; color: #345; }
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


def _table(rows, heads, css_class=None):
    head = "".join(f"<th>{html.escape(str(h))}</th>" for h in heads)
    body = "".join("<tr>" + "".join(f"<td>{html.escape(str(v))}</td>" for v in row) + "</tr>"
                   for row in rows)
    attribute = f' class="{css_class}"' if css_class else ""
    return f"<table{attribute}><tr>{head}</tr>{body}</table>"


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


# The measures the study figures show, each as (key, axis label, factor from the summary's
# unit). The WIP and the bottleneck usage are chosen per design point (_main_measures).
_MAIN_MEASURES = [
    ("cycle_time_mean", "mean cycle time [days]", 1 / MINUTES_PER_DAY),
    ("lots_out", "lots out", 1),
    ("wip_mean", "mean WIP [lots]", 1),
    ("bottleneck_usage", "bottleneck usage [%]", 1),
]
_SHOWN = ["n", "mean", "ci_low", "ci_high", "min", "max"]


def _number(value):
    """A statistic with about four significant digits, whole numbers without decimals."""
    if not np.isfinite(value):
        return "" if np.isnan(value) else str(value)
    if value == int(value) and abs(value) < 1e15:
        return str(int(value))
    decimals = max(0, min(4, 3 - int(np.floor(np.log10(abs(value))))))
    return f"{value:.{decimals}f}"


def _mean_and_interval(row, factor=1):
    mean = _number(row["mean"] * factor)
    if row["ci_low"] != row["ci_low"]:
        return mean
    return f"{mean} ({_number(row['ci_low'] * factor)} – {_number(row['ci_high'] * factor)})"


def _bottlenecks(summary):
    """Per design point, the tool set with the highest mean usage in that point's block."""
    usage = summary[~summary["difference"] & (summary["kind"] == "usage_percent") &
                    (summary["n"] > 0)]
    return {int(job): int(group.loc[group["mean"].idxmax(), "entity"])
            for job, group in usage.groupby("job")}


def _main_measures(summary):
    """The main measures as rows of the summary, with key = their _MAIN_MEASURES key and
    toolset = the tool set of a bottleneck usage row: per block, cycle time and lots out; the
    traced mean WIP where the runs were traced, the sampled one otherwise; the usage of the
    point's bottleneck, and on a difference row that of the first point's bottleneck."""
    bottleneck = _bottlenecks(summary)
    first = summary.attrs["jobs"][0]
    rows = []
    for point, block in summary.groupby("point", sort=False):
        difference, job = bool(block["difference"].iloc[0]), int(block["job"].iloc[0])
        block = block[block["n"] > 0].set_index("measure")

        def add(key, measure, toolset=None):
            if measure in block.index:
                rows.append({**block.loc[measure].to_dict(), "point": point, "measure": measure,
                             "key": key, "toolset": toolset})

        add("cycle_time_mean", "cycle_time_mean")
        add("lots_out", "lots_out")
        add("wip_mean", "wip_mean" if "wip_mean" in block.index else "wip_mean_sampled")
        toolset = bottleneck.get(first if difference else job)
        if toolset is not None:
            add("bottleneck_usage", f"toolset_{toolset}.usage_percent", toolset)
    return pd.DataFrame(rows, columns=["point", "job", "difference", "key", "measure",
                                       "toolset", *_SHOWN]).astype({"toolset": "Int64"})


def _option_groups(options):
    """The engine options of a text, each with its values: "-t 100 -all_cr" -> ["-t 100",
    "-all_cr"]. A value never begins with a dash and a letter."""
    groups = []
    for token in options.split():
        if re.match(r"-[A-Za-z]", token) or not groups:
            groups.append(token)
        else:
            groups[-1] += " " + token
    return groups


def _point_labels(summary, plan):
    """Per design point a short name ("job 2") and what sets it apart from the others: the
    options (and model folder) that not every point shares."""
    names = {job: f"job {job}" if summary.attrs["sweep"] else "the model"
             for job in summary.attrs["jobs"]}
    apart = {job: "" for job in names}
    if plan is not None and len(plan) > 1:
        groups = {job: _option_groups(options)
                  for job, options in zip(plan["job"], plan["options"])}
        common = set.intersection(*(set(g) for g in groups.values()))
        models = set(plan["in_dir"])
        for job, in_dir in zip(plan["job"], plan["in_dir"]):
            own = [g for g in groups[job] if g not in common]
            if len(models) > 1:
                own.insert(0, f"model {Path(in_dir).name}")
            apart[job] = " ".join(own)
    return names, apart


def _plan_table(plan, apart):
    rows = [(f"job {job}" if plan.attrs["sweep"] else "", apart[job] or "–", in_dir, options)
            for job, in_dir, options in zip(plan["job"], plan["in_dir"], plan["options"])]
    heads = ["design point", "sets it apart", "model folder", "engine options"]
    if not plan.attrs["sweep"]:
        rows, heads = [r[2:] for r in rows], heads[2:]
    return _table(rows, heads, "words")


def _block_names(summary, names):
    """The heading of each block of the summary: its design point, or "job 2 − job 1"."""
    first = names[summary.attrs["jobs"][0]]
    blocks = summary[["point", "job", "difference"]].drop_duplicates("point")
    return {point: f"{names[job]} − {first}" if difference else names[job]
            for point, job, difference in blocks.itertuples(index=False, name=None)}


def _summary_table(summary, main, names):
    """The main measures, a column per block: mean and 95 % interval; a difference whose
    interval leaves out 0 is marked."""
    blocks = _block_names(summary, names)
    points = list(blocks)
    heads = [""] + list(blocks.values())
    body = []
    for key, label, factor in _MAIN_MEASURES:
        cells = [f"<td>{html.escape(label)}</td>"]
        for point in points:
            found = main[(main["point"] == point) & (main["key"] == key)]
            if found.empty:
                cells.append("<td>–</td>")
                continue
            row = found.iloc[0]
            text = _mean_and_interval(row, factor)
            if key == "bottleneck_usage":
                text += f", tool set {row['toolset']}"
            if key == "wip_mean" and row["measure"] == "wip_mean_sampled":
                text += " (sampled)"
            clear = row["difference"] and (row["ci_low"] > 0 or row["ci_high"] < 0)
            cells.append(f'<td{" class=clear" if clear else ""}>{html.escape(text)}</td>')
        body.append("<tr>" + "".join(cells) + "</tr>")
    runs = ["<td>runs counted</td>"]
    for point in points:
        counted = summary[(summary["point"] == point) & (summary["measure"] == "lots_out")]
        runs.append(f"<td>{int(counted['n'].iloc[0]) if len(counted) else 0}</td>")
    body.append("<tr>" + "".join(runs) + "</tr>")
    head = "".join(f"<th>{html.escape(h)}</th>" for h in heads)
    return f"<table><tr>{head}</tr>{''.join(body)}</table>"


def _full_table(summary, names):
    blocks = _block_names(summary, names)
    points = list(blocks)
    heads = ["measure"]
    for name in blocks.values():
        heads += [f"{name}: n", "mean (95 % interval)"]
    rows = []
    for measure, group in summary.groupby("measure", sort=False):
        group = group.set_index("point")
        row = [measure]
        for point in points:
            r = group.loc[point]
            row += [int(r["n"]), _mean_and_interval(r) if r["n"] > 0 else "–"]
        rows.append(row)
    return ("<details><summary>Every measure (times in minutes)</summary>" +
            _table(rows, heads) + "</details>")


def _errors(values, low, high):
    """Error bar lengths below and above; none where the interval is not defined."""
    below = np.where(np.isnan(low), 0, values - low)
    above = np.where(np.isnan(high), 0, high - values)
    return np.vstack([below, above])


def _means_figure(main, names):
    points = main[~main["difference"]]
    jobs = sorted(points["job"].unique())
    fig = Figure(figsize=(9, 6))
    axes = fig.subplots(2, 2).ravel()
    for ax, (key, label, factor) in zip(axes, _MAIN_MEASURES):
        rows = points[points["key"] == key].set_index("job").reindex(jobs)
        ticks = np.arange(len(jobs))
        given = rows["mean"].notna().to_numpy()
        if not given.any():
            ax.text(0.5, 0.5, "not measured", transform=ax.transAxes, ha="center",
                    color="#777777")
        rows, x = rows[given], ticks[given]
        mean = rows["mean"].to_numpy(dtype="float64") * factor
        low, high = (rows[c].to_numpy(dtype="float64") * factor for c in ("ci_low", "ci_high"))
        ax.errorbar(x, mean, yerr=_errors(mean, low, high), fmt="o", color="#4c78a8",
                    capsize=6, label="mean, 95 % interval")
        ax.vlines(x - 0.15, rows["min"].to_numpy(dtype="float64") * factor,
                  rows["max"].to_numpy(dtype="float64") * factor, color="#aaaaaa", linewidth=3,
                  label="lowest to highest run")
        if key == "bottleneck_usage":
            for xi, toolset, m in zip(x, rows["toolset"], mean):
                ax.annotate(f"tool set {int(toolset)}", (xi, m), xytext=(8, 0),
                            textcoords="offset points", va="center", fontsize=8)
        ax.set_xticks(ticks, [names[j] for j in jobs])
        ax.set_xlim(-0.6, len(jobs) - 0.4)
        ax.set_title(label, fontsize=10)
    axes[0].legend(loc="best", fontsize=8)
    fig.tight_layout()
    return _figure(fig, "means of the design points with their 95 % intervals",
                   "Mean over the runs of each design point, with the 95 % confidence interval "
                   "of the mean (blue bars) and the range from the lowest to the highest run "
                   "(grey, to its left); the bottleneck is each point's most used tool set.")


def _operating_curve(main, plan, names):
    """Mean cycle time against throughput and against bottleneck usage, one dot per design
    point, in the order of the load."""
    points = main[~main["difference"]]
    table = {key: points[points["key"] == key].set_index("job") for key, _, _ in _MAIN_MEASURES}
    jobs = sorted(set(table["cycle_time_mean"].index) & set(table["lots_out"].index) &
                  set(table["bottleneck_usage"].index))
    if len(jobs) < 2:
        return _note("An operating curve needs at least two design points with finished lots "
                     "(a sweep): this study has " + str(len(jobs)) + ".")
    per_day = None
    if plan is not None:
        period = plan.set_index("job").reindex(jobs)
        days = (period["total_time"] - period["use_start"]).to_numpy(dtype="float64")
        if (days > 0).all():
            per_day = MINUTES_PER_DAY / days
    ct = table["cycle_time_mean"].reindex(jobs)
    y = ct["mean"].to_numpy(dtype="float64") / MINUTES_PER_DAY
    yerr = _errors(y, ct["ci_low"].to_numpy(dtype="float64") / MINUTES_PER_DAY,
                   ct["ci_high"].to_numpy(dtype="float64") / MINUTES_PER_DAY)
    fig = Figure(figsize=(9, 3.8))
    axes = fig.subplots(1, 2, sharey=True)
    throughput_label = ("throughput [lots per day]" if per_day is not None
                        else "lots out in the measurement period")
    for ax, key, label in ((axes[0], "lots_out", throughput_label),
                           (axes[1], "bottleneck_usage", "bottleneck usage [%]")):
        rows = table[key].reindex(jobs)
        scale = per_day if key == "lots_out" and per_day is not None else 1
        x = rows["mean"].to_numpy(dtype="float64") * scale
        xerr = _errors(x, rows["ci_low"].to_numpy(dtype="float64") * scale,
                       rows["ci_high"].to_numpy(dtype="float64") * scale)
        order = np.argsort(x, kind="stable")
        ax.plot(x[order], y[order], color="#4c78a8", alpha=0.6)
        ax.errorbar(x, y, xerr=xerr, yerr=yerr, fmt="o", color="#4c78a8", capsize=4)
        for xi, yi, job in zip(x, y, jobs):
            ax.annotate(names[job], (xi, yi), xytext=(6, 6), textcoords="offset points",
                        fontsize=8)
        ax.set_xlabel(label)
    axes[0].set_ylabel("mean cycle time [days]")
    fig.tight_layout()
    return _figure(fig, "operating curve: mean cycle time against throughput and bottleneck "
                   "usage", "Operating curve: the mean cycle time of each design point against "
                   "its throughput (left) and against the usage of its bottleneck (right), "
                   "with the 95 % intervals of both.")


def _study_section(path):
    summary = read_summary(path)
    plan_file = plan_of(path)
    plan = read_plan(plan_file) if plan_file else None
    names, apart = _point_labels(summary, plan)
    main = _main_measures(summary)
    name = path.name[:-len(SUMMARY_SUFFIX)]
    kind = "Sweep" if summary.attrs["sweep"] else "Study"
    parts = [f"<h2>{kind} {html.escape(name)}</h2>"]
    if plan is not None:
        seed = plan.attrs["seed"]
        replications = plan.attrs["replications"]
        parts.append(f"<p>{len(plan)} design point{'s' if len(plan) > 1 else ''}, each run "
                     f"{replications} times with -set_rand {seed + 1} … {seed + replications} "
                     f"(summary {html.escape(path.name)}).</p>")
        parts.append(_plan_table(plan, apart))
    else:
        parts.append(_note(f"No plan file beside {path.name}: the design points are named by "
                           "job number only and the throughput is given in lots out."))
    if main.empty:
        parts.append(_note("No run of this study delivered lots: there is nothing to show."))
        return "\n".join(parts)
    parts.append("<p>Mean over the runs and, in brackets, the 95 % confidence interval of the "
                 "mean." + (" A difference whose interval leaves out 0 is marked in bold: the "
                            "design points differ there." if summary.attrs["sweep"] else "") +
                 "</p>")
    parts.append(_summary_table(summary, main, names))
    parts.append(_full_table(summary, names))
    parts.append(_means_figure(main, names))
    parts.append(_operating_curve(main, plan, names))
    return "\n".join(parts)


def study_summaries(folder):
    """The study summary files in folder."""
    return sorted(Path(folder).glob("*" + SUMMARY_SUFFIX))


def build_report(folder):
    """The HTML page of the studies and runs in folder; ReportError when it holds none."""
    folder = Path(folder)
    if not folder.is_dir():
        raise ReportError(f"{folder} is not a folder")
    bases = run_bases(folder)
    studies = study_summaries(folder)
    if not bases and not studies:
        raise ReportError(f"{folder} holds no output files of a run and no study summary "
                          f"(*{SUMMARY_SUFFIX})")
    title = f"Tavrin report: {folder.resolve().name}"
    kind = "Study folder" if studies else "Output folder"
    sections = [_study_section(p) for p in studies]
    sections += [_run_section(folder, base) for base in bases]
    return (f'<!DOCTYPE html>\n<html lang="en"><head><meta charset="utf-8">'
            f"<title>{html.escape(title)}</title><style>{_STYLE}</style></head><body>"
            f"<h1>{html.escape(title)}</h1><p>{kind} {html.escape(str(folder.resolve()))}"
            f"</p>\n" + "\n".join(sections) + "\n</body></html>\n")


def write_report(folder, out=None):
    """Writes the report of folder to out (default: report.html in folder); answers the path."""
    page = build_report(folder)
    out = Path(out) if out is not None else Path(folder) / "report.html"
    out.write_text(page, encoding="utf-8")
    return out
