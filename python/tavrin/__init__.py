"""Tavrin from Python: the wafer fab simulator's output files as pandas DataFrames, whole runs
through the runner (run, run_many), interval-by-interval control of the engine in this process
(Simulation), studies with confidence intervals (study, read_summary) and an HTML report of a
run or study folder (python3 -m tavrin report FOLDER).

The engine is found through TAVRIN_HOME (the folder of libtavrin.so and the runner) or the
default build of this checkout.
"""

from ._paths import EngineNotFound, engine_dir
from .errors import RunError, TavrinError
from .readers import (ReadError, read_buf, read_exo, read_fab_status, read_lot_status,
                      read_occ, read_opo, read_out, read_prod, read_product_status, read_scp,
                      read_tra, read_use, read_wip)
from .results import Result, load_run
from .runs import Results, run, run_many
from .simulation import READY, SCRAPPED, STORED, Message, Simulation
from .studies import Study, read_plan, read_summary, study

__all__ = [
    "EngineNotFound", "Message", "READY", "ReadError", "Result", "Results", "RunError",
    "SCRAPPED", "STORED", "Simulation", "Study", "TavrinError", "engine_dir", "load_run",
    "read_buf", "read_exo", "read_fab_status", "read_lot_status", "read_occ", "read_opo",
    "read_out", "read_plan", "read_prod", "read_product_status", "read_scp", "read_summary",
    "read_tra", "read_use", "read_wip", "run", "run_many", "study"
]
