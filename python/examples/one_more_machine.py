"""Which tool set holds the demo fab back, and what does one more machine there buy?

A notebook in plain Python: run it whole,

    PYTHONPATH=python python3 python/examples/one_more_machine.py [OUT_DIR]

or cell by cell (the "# %%" marks) in an editor that knows them. It writes its runs, the
changed model and bottleneck.png into OUT_DIR (default: ./bottleneck_out).
"""

# %% The question, and the runs that answer it
import shutil
import sys
from pathlib import Path

from matplotlib.figure import Figure

import tavrin

DEMO = Path(__file__).resolve().parents[2] / "examples" / "demo"
OUT = Path(sys.argv[1] if len(sys.argv) > 1 else "bottleneck_out").resolve()
# The demo's lot starts for a year, with its warm-up month left out of the figures.
OPTIONS = "-in_strt lot_sequence.strt -use 43200 -batch_wait 240"
SEEDS = (1, 2, 3, 4, 5)  # replications: one seed shows one year's luck, five show the spread

# %% A year of the fab as it is, five times
before = tavrin.run_many(DEMO, seeds=SEEDS, options=OPTIONS, out_dir=OUT / "as_is")
print(before.summary()[["seed", "lots_out", "cycle_time_mean", "bottleneck",
                        "bottleneck_usage"]])

# %% The bottleneck: the tool set whose machines are busiest, on average over the replications
usage = sum(r.toolsets.set_index("toolset")["usage"] for r in before) / len(before)
bottleneck = int(usage.idxmax())
others = usage.drop(bottleneck)
print(f"Bottleneck: tool set {bottleneck}, busy {usage[bottleneck]:.0f} % of the time; "
      f"next: tool set {int(others.idxmax())} at {others.max():.0f} %")


# %% The same fab with one more machine there: a copy of the model, one line changed
def with_one_more_machine(model, toolset, folder):
    """A copy of model in which toolset has one machine more (column 1 of its tool set line)."""
    shutil.rmtree(folder, ignore_errors=True)
    shutil.copytree(model, folder)
    mset = folder / "mach_dat.mset"
    lines = mset.read_text().split("\n")
    # Line 1 title, line 2 the count, line 3 the header, then tool set 0, 1, ...
    fields = lines[3 + toolset].split("\t")
    fields[1] = str(int(fields[1]) + 1)
    lines[3 + toolset] = "\t".join(fields)
    mset.write_text("\n".join(lines))
    return folder, int(fields[1])


model, machines = with_one_more_machine(DEMO, bottleneck, OUT / "model_plus_one")
after = tavrin.run_many(model, seeds=SEEDS, options=OPTIONS, out_dir=OUT / "plus_one")

# %% Cycle time per process, before and after, seed by seed (same seed, same lots)
def cycle_times(results):
    """Mean cycle time in days per process (rows) and seed (columns)."""
    return {r.seed: r.lots[r.lots["stop"] >= r.use_start].groupby("proc")["dur"].mean() / 1440
            for r in results}


ct_before, ct_after = cycle_times(before), cycle_times(after)
processes = sorted(ct_before[SEEDS[0]].index)
rows = []
for proc in processes:
    b = [ct_before[s][proc] for s in SEEDS]
    a = [ct_after[s][proc] for s in SEEDS]
    saved = [x - y for x, y in zip(b, a)]
    rows.append((proc, sum(b) / len(b), sum(a) / len(a), min(saved), max(saved)))
    print(f"process {proc}: {rows[-1][1]:.2f} -> {rows[-1][2]:.2f} days "
          f"(each seed saves {min(saved):.2f} to {max(saved):.2f} days)")
new_usage = sum(r.toolsets.set_index("toolset")["usage"] for r in after) / len(after)
print(f"Tool set {bottleneck} with {machines} machines is busy {new_usage[bottleneck]:.0f} %; "
      f"the busiest tool set now is {int(new_usage.idxmax())} at {new_usage.max():.0f} %")

# %% The picture: cycle time per process, and usage per tool set, before and after
fig = Figure(figsize=(11, 4.2))
left, right = fig.subplots(1, 2, gridspec_kw={"width_ratios": [1, 2]})
x = range(len(processes))
left.bar([i - 0.2 for i in x], [r[1] for r in rows], width=0.4, label="as is")
left.bar([i + 0.2 for i in x], [r[2] for r in rows], width=0.4,
         label=f"one more machine in tool set {bottleneck}")
left.set_xticks(list(x), [f"process {p}" for p in processes])
left.set_ylabel("mean cycle time [days]")
left.set_ylim(0, max(r[1] for r in rows) * 1.3)
left.legend(loc="upper right", fontsize=8)
left.set_title(f"Cycle time, mean of {len(SEEDS)} years")
toolsets = list(usage.index)
right.bar([t - 0.2 for t in toolsets], usage, width=0.4, label="as is")
right.bar([t + 0.2 for t in toolsets], new_usage, width=0.4, label="one more machine")
right.annotate("bottleneck", (bottleneck, usage[bottleneck]), xytext=(0, 8),
               textcoords="offset points", ha="center", fontweight="bold")
right.set_xticks(toolsets)
right.set_xlabel("tool set")
right.set_ylabel("usage [%]")
right.set_ylim(0, 105)
right.set_title("Machine usage per tool set")
fig.tight_layout()
fig.savefig(OUT / "bottleneck.png", dpi=100)
print(f"Picture: {OUT / 'bottleneck.png'}")
