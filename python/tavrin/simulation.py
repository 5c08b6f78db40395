"""Interval-by-interval control of the engine in this process, through its C interface.

The engine allows one run per load of libtavrin.so, and loading the same file twice gives the
same instance. So every Simulation copies the library (and the dispatch plug-in, which the
engine loads from its own folder) into a private temporary folder and loads that copy: two
Simulations in one process share no state, and closing one unloads its copy.
"""

import ctypes
import logging
import os
import re
import shutil
import tempfile
import weakref
from collections import namedtuple
from ctypes import (POINTER, byref, c_char_p, c_int, c_int32, c_size_t, c_ssize_t, c_ubyte,
                    c_uint, c_void_p)
from pathlib import Path

import pandas as pd

from . import readers
from ._options import option_tokens, output_base, total_time
from ._paths import ENGINE_LIBRARY, PLUGIN_LIBRARY, engine_dir
from .errors import TavrinError
from .results import Result, read_frames

__all__ = ["Simulation", "Message", "STORED", "READY", "SCRAPPED"]

logger = logging.getLogger("tavrin.engine")

# Window messages of the engine (include/tavrin/tavrin.h).
MSG_STATUS = 3024
MSG_LOT = 3025
MSG_IDLE = 3026

# Location codes of lots that are not at a tool set.
STORED = readers.LOCATION_CODES["stored"]
READY = readers.LOCATION_CODES["ready"]
SCRAPPED = readers.LOCATION_CODES["scrap"]

# intptr_t (*)(void *context, unsigned message, uintptr_t wparam, intptr_t lparam)
_WINDOW_PROC = ctypes.CFUNCTYPE(c_ssize_t, c_void_p, c_uint, c_size_t, c_ssize_t)
# int (*)(void *context, const char *title, const char *text, int style)
_MESSAGE_BOX_PROC = ctypes.CFUNCTYPE(c_int, c_void_p, c_char_p, c_char_p, c_int)


class _HostWindow(ctypes.Structure):
    # A null message_box never waits for a person; remote mode sends no boxes anyway.
    _fields_ = [("proc", _WINDOW_PROC), ("message_box", _MESSAGE_BOX_PROC), ("context", c_void_p)]


_libc = ctypes.CDLL(None)
_libc.dlclose.argtypes = [c_void_p]

_P = POINTER(c_int32)
# Export: argument types (all by address); every export answers an int.
_EXPORTS = {
    "_Tavrin_Init": [POINTER(POINTER(_HostWindow)), c_char_p, c_char_p, c_char_p, _P],
    "_Tavrin_UndoInit": [],
    "_Tavrin_Sim": [_P, c_char_p],
    "_Tavrin_GetFinalOutput": [],
    "_Tavrin_PrintLotStat": [],
    "_Tavrin_PrintProductStat": [_P],
    "_Tavrin_PrintFabStat": [],
    "_Tavrin_GetWip": [],
    "_Tavrin_GetOutLotCount": [],
    "_Tavrin_GetOutWafCount": [],
    "_Tavrin_GetLastUse": [_P],
    "_Tavrin_GetRecentBufAve": [_P],
    "_Tavrin_GetRecentBufInd": [_P, _P],
    "_Tavrin_FindLot": [_P],
    "_Tavrin_ChangePrio": [_P, _P],
    "_Tavrin_StoreLot": [_P],
    "_Tavrin_RetrieveLot": [_P],
    "_Tavrin_LoadRunSheet": [_P],
    "_Tavrin_LoadLot": [_P] * 9 + [POINTER(c_ubyte)],
    "_Tavrin_ChangeWip": [_P],
    "_Tavrin_SetMaintenance": [_P, _P, _P],
    "_Tavrin_SetStop": [_P, _P, _P],
    "_Tavrin_MachineCount": [_P, _P],
    "_Tavrin_GetBufferSize": [_P],
    "_Tavrin_GetToolsetCount": [],
    "_Tavrin_GetCost": [_P],
}

Message = namedtuple("Message", "minute kind text")
Message.__doc__ = """An engine message: the minute it was sent at, its kind ("status" for
status texts, notices and problems, "lot" for lot notices) and its text."""

# Texts sent at every percent of the run and at every call, kept out of the INFO log.
_ROUTINE = re.compile(r"\s*status = \d+%|Simulation started|Returned from simulation after")
_DELIVERED_LOT = re.compile(r"-?\d+( -?\d+){8}$")


class _Inbox:
    """Takes the engine's messages, from inside its calls (the window procedure)."""

    def __init__(self):
        self.messages = []
        self.delivered = []  # the nine numbers of every lot the engine reported delivered
        self.call = None  # messages of the export being called
        self.fault = None  # an exception raised while taking a message
        self.minute = lambda: 0

    def window_proc(self, context, message, wparam, lparam):
        # Runs inside an engine call: it only copies the text (valid only during this call)
        # and files it; nothing may unwind through the engine.
        try:
            if message in (MSG_STATUS, MSG_LOT) and lparam:
                self.take(message, ctypes.string_at(lparam).decode("utf-8", "replace"))
        except BaseException as e:  # kept, and raised once the engine call has returned
            self.fault = self.fault or e
        return 0

    def take(self, message, text):
        minute = self.minute()
        if message == MSG_LOT and _DELIVERED_LOT.match(text.strip()):
            self.delivered.append([int(v) for v in text.split()])
            logger.debug("minute %d: lot delivered: %s", minute, text)
            return
        entry = Message(minute, "status" if message == MSG_STATUS else "lot", text.strip("\n"))
        self.messages.append(entry)
        if self.call is not None:
            self.call.append(entry.text)
        level = logging.DEBUG if _ROUTINE.match(text) else logging.INFO
        logger.log(level, "minute %d: %s", minute, entry.text)


class _EngineLoad:
    """A private copy of the engine library, loaded, and what must outlive its calls."""

    def __init__(self, source, inbox):
        self.folder = Path(tempfile.mkdtemp(prefix="tavrin-engine-"))
        try:
            for name in (ENGINE_LIBRARY, PLUGIN_LIBRARY):
                if (source / name).is_file():
                    # A copy is a file of its own, so the loader does not hand back a library
                    # loaded already (a link would be the same file).
                    shutil.copyfile(source / name, self.folder / name)
            self.lib = ctypes.CDLL(str(self.folder / ENGINE_LIBRARY),
                                   mode=os.RTLD_NOW | os.RTLD_LOCAL)
        except BaseException:
            shutil.rmtree(self.folder, ignore_errors=True)
            raise
        self.init_called = False
        try:
            self.exports = {}
            for name, argtypes in _EXPORTS.items():
                export = self.exports[name] = self.lib[name]
                export.argtypes, export.restype = argtypes, c_int
            self.sim_time = c_int32.in_dll(self.lib, "sim_time")
        except BaseException:
            self.close()
            raise
        # The engine keeps the handle (not a copy of the struct) and calls the procedure until
        # UndoInit: both live as long as this object.
        self.callback = _WINDOW_PROC(inbox.window_proc)
        self.window = _HostWindow(proc=self.callback)
        self.handle = POINTER(_HostWindow)(self.window)

    def close(self):
        if self.lib is None:
            return
        if self.init_called:
            self.exports["_Tavrin_UndoInit"]()
        handle = self.lib._handle
        self.lib, self.exports, self.sim_time = None, {}, None
        _libc.dlclose(handle)
        shutil.rmtree(self.folder, ignore_errors=True)


def _release(engine, own_out_dir):
    engine.close()
    if own_out_dir is not None:
        shutil.rmtree(own_out_dir, ignore_errors=True)


def _ints(*values):
    return [byref(c_int32(v)) for v in values]


class Simulation:
    """A run of the model in model_dir that Python advances interval by interval.

    options are the engine options (a text or a sequence of tokens), e.g.
    ``"-in_strt lot_sequence.strt -t 525600 -set_rand 7"``. Output files, snapshot reports and
    the engine's console.log go to out_dir (created when missing); without it to a temporary
    folder removed at close. The engine runs in remote mode: its problems arrive as messages,
    never as dialogs. Messages go to the logger "tavrin.engine" (status lines at DEBUG, the
    rest at INFO) and to the list messages; a refused or failed engine call raises
    TavrinError with what the engine said. Use it in a with block, or call close(). One thread
    at a time.
    """

    def __init__(self, model_dir, options=(), out_dir=None):
        tokens = option_tokens(options)
        self.model_dir = Path(model_dir).resolve()
        self.total_time = total_time(tokens)
        self.base = output_base(tokens)
        self._own_out_dir = own_out_dir = None
        if out_dir is None:
            own_out_dir = self.out_dir = Path(tempfile.mkdtemp(prefix="tavrin-sim-"))
            self._own_out_dir = own_out_dir
        else:
            self.out_dir = Path(out_dir).resolve()
            self.out_dir.mkdir(parents=True, exist_ok=True)
        self._inbox = _Inbox()
        self._pending_lot = ""
        try:
            self._engine = _EngineLoad(engine_dir(), self._inbox)
        except BaseException:
            if own_out_dir is not None:
                shutil.rmtree(own_out_dir, ignore_errors=True)
            raise
        engine = self._engine  # not self: the finalizer must not keep the Simulation alive
        self._inbox.minute = lambda: engine.sim_time.value if engine.sim_time else 0
        self._finalizer = weakref.finalize(self, _release, self._engine, own_out_dir)
        try:
            self._init(" ".join(tokens))
        except BaseException:
            self.close()
            raise
        self.toolset_count = self._call("_Tavrin_GetToolsetCount")[0]

    def _init(self, command_line):
        remote = c_int32(1)
        self._engine.init_called = True
        previous = os.getcwd()
        # The engine opens console.log in the working directory at Init and keeps it open
        # for the run: this run's log lands in its output folder.
        os.chdir(self.out_dir)
        try:
            result, said = self._call("_Tavrin_Init", byref(self._engine.handle),
                                      command_line.encode(), str(self.model_dir).encode(),
                                      str(self.out_dir).encode(), byref(remote))
        finally:
            os.chdir(previous)
        if result != 0:
            self._engine.close()  # closes the log too, so that it is complete
            log = self.console_log
            raise TavrinError("initialisation failed", said,
                              log.read_text(errors="replace") if log.is_file() else "")

    def _call(self, name, *args):
        """Calls an export; answers its result and the texts the engine sent meanwhile."""
        if self._engine.lib is None:
            raise TavrinError("the simulation is closed")
        inbox = self._inbox
        inbox.call = []
        try:
            result = self._engine.exports[name](*args)
        finally:
            said, inbox.call = inbox.call, None
        if inbox.fault is not None:
            fault, inbox.fault = inbox.fault, None
            raise fault
        return result, said

    def _command(self, name, *args, what):
        """Calls a command or query that answers -1 when refused."""
        result, said = self._call(name, *args)
        if result == -1:
            raise TavrinError(what, said)
        return result

    # Life cycle

    def close(self):
        """Ends the run and unloads the engine (output files and reports stay in a given
        out_dir). Safe to call again."""
        self._finalizer()

    @property
    def closed(self):
        return not self._finalizer.alive

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    @property
    def console_log(self):
        """The path of the engine's log of this run."""
        return self.out_dir / "console.log"

    @property
    def messages(self):
        """Every Message the engine sent, delivered lots aside (see lots_delivered)."""
        return self._inbox.messages

    # Simulating

    @property
    def minute(self):
        """The current simulated minute."""
        if self._engine.lib is None:
            raise TavrinError("the simulation is closed")
        return self._engine.sim_time.value

    def advance(self, minutes):
        """Simulates the next minutes (at most up to the -t total time) and answers the minutes
        done: fewer when a stop condition ended the interval."""
        m = c_int32(minutes)
        lot_line, self._pending_lot = self._pending_lot, ""
        return self._command("_Tavrin_Sim", byref(m), lot_line.encode(),
                             what=f"simulation failed at minute {self.minute}")

    def run_to_end(self):
        """Simulates up to the -t total time; answers the minutes done."""
        left = self.total_time - self.minute
        return self.advance(left) if left > 0 else 0

    def enter_lot(self, process, product, wafers=25, prio=0, attribute=0, step=0, flow_factor=0.0):
        """Has a new lot start in the first minute of the next advance, at run sheet step
        step; the engine announces its number, or why it started none (a regular lot due
        then goes first). A flow factor below 1 takes the priority class's."""
        self._pending_lot = (f"1 {process} {product} {attribute} {wafers} 1000 {prio} {step} "
                             f"{flow_factor}")

    # Queries

    def wip(self):
        """The lots in the fab now (stored lots included)."""
        return self._call("_Tavrin_GetWip")[0]

    def lots_out(self):
        """The lots delivered in the measurement period (from the -use minute on)."""
        return self._call("_Tavrin_GetOutLotCount")[0]

    def wafers_out(self):
        """The wafers of those lots."""
        return self._call("_Tavrin_GetOutWafCount")[0]

    def buffer(self, toolset):
        """The lots waiting in the buffer of toolset."""
        return self._command("_Tavrin_GetBufferSize", *_ints(toolset),
                             what=f"no buffer length of tool set {toolset}")

    def buffers(self):
        """The buffer lengths of all tool sets, as a Series indexed by tool set."""
        return pd.Series([self.buffer(t) for t in range(self.toolset_count)], name="buffer",
                         index=pd.RangeIndex(self.toolset_count, name="toolset"))

    def usage(self, toolset, machine=None):
        """The percent of the last interval that the machines of toolset (or one machine of
        it) were busy."""
        if machine is None:
            return self._command("_Tavrin_GetRecentBufAve", *_ints(toolset),
                                 what=f"no usage of tool set {toolset}")
        return self._command("_Tavrin_GetRecentBufInd", *_ints(toolset, machine),
                             what=f"no usage of machine {machine} of tool set {toolset}")

    def last_machine_usage(self, toolset):
        """The usage of the last machine of toolset over the measurement period so far,
        counted against the whole period (so it grows as the run goes on)."""
        return self._command("_Tavrin_GetLastUse", *_ints(toolset),
                             what=f"no usage of tool set {toolset}")

    def cost(self, lot=0):
        """The cost events counted from the -use minute on (with -cost and operators): of the
        whole fab (lot 0) or charged to one lot."""
        return self._command("_Tavrin_GetCost", *_ints(lot), what=f"no cost of lot {lot}")

    def find_lot(self, lot):
        """Where lot is: the tool set of its current step (while travelling, the one it goes
        to), STORED, READY or SCRAPPED; None for a lot the engine does not know."""
        result = self._call("_Tavrin_FindLot", *_ints(lot))[0]
        return None if result == -1 else result

    @property
    def lots_delivered(self):
        """Every lot the engine reported delivered so far, with the columns of the lot list
        (read_out)."""
        return pd.DataFrame(self._inbox.delivered, columns=readers.LOT_COLUMNS, dtype="int64")

    # Snapshot reports, written to out_dir and read back

    def _report_path(self, extension):
        return self.out_dir / f"{self.base}_{self.minute}.{extension}"

    def lot_status(self):
        """The status of every lot started in the run (read_lot_status), from the report the
        engine writes as BASE_MINUTE.lstat."""
        self._command("_Tavrin_PrintLotStat", what="the lot status report failed")
        return readers.read_lot_status(self._report_path("lstat"))

    def product_status(self, product):
        """The status of the lots of one product (read_product_status); empty when the product
        has no lot."""
        result, said = self._call("_Tavrin_PrintProductStat", *_ints(product))
        path = self._report_path("pstat")
        if result == -1 and not path.is_file():
            raise TavrinError("the product status report failed", said)
        return readers.read_product_status(path)

    def fab_status(self):
        """The state of every tool set (read_fab_status), from BASE_MINUTE.fstat."""
        self._command("_Tavrin_PrintFabStat", what="the fab status report failed")
        return readers.read_fab_status(self._report_path("fstat"))

    # Lot commands: a lot being processed or transported takes the change when it next moves.

    def change_priority(self, lot, prio):
        """Gives lot priority class prio (0 normal, 1 highest, 2 high)."""
        self._command("_Tavrin_ChangePrio", *_ints(lot, prio),
                      what=f"priority of lot {lot} not changed")

    def store_lot(self, lot):
        """Takes lot into the central storage when its current activity ends."""
        self._command("_Tavrin_StoreLot", *_ints(lot), what=f"lot {lot} not stored")

    def retrieve_lot(self, lot):
        """Brings a stored lot back into the flow at its current step."""
        self._command("_Tavrin_RetrieveLot", *_ints(lot), what=f"lot {lot} not retrieved")

    def load_run_sheet(self, process):
        """Loads the run sheet of process (P.proc) unless it is loaded already."""
        self._command("_Tavrin_LoadRunSheet", *_ints(process),
                      what=f"run sheet of process {process} not loaded")

    def load_lot(self, process, product, *, flow_factor, wafers=25, prio=0, step=0, attribute=0,
                 start_time=0, time_offset=0, keep_start=False):
        """Puts a new lot into the buffer of the tool set of run sheet step step at once and
        answers its number. Its due minute is its start plus the raw process time times
        flow_factor, taken as given. With keep_start it keeps its age (start minute start_time
        - time_offset) and is recorded as delivered when it leaves; without, it counts as
        started at minute 0 and is not."""
        flag = c_ubyte(1 if keep_start else 0)
        return self._command(
            "_Tavrin_LoadLot",
            *_ints(process, product, attribute, wafers, prio, step, start_time, time_offset,
                   round(flow_factor * 10)), byref(flag),
            what=f"lot of process {process} not loaded")

    # Fab commands

    def set_wip_cap(self, lots):
        """No regular lot is released while lots lots are in the fab."""
        self._command("_Tavrin_ChangeWip", *_ints(lots), what=f"WIP cap {lots} refused")

    def set_maintenance(self, toolset, machine, minutes):
        """Takes a machine out of service for minutes, from its next idle moment."""
        self._command("_Tavrin_SetMaintenance", *_ints(toolset, machine, minutes),
                      what=f"machine {machine} of tool set {toolset} not taken down")

    def set_machine_count(self, toolset, count):
        """Gives toolset count machines (1 to 50); meant for right after the start."""
        self._command("_Tavrin_MachineCount", *_ints(toolset, count),
                      what=f"tool set {toolset} keeps its machine count")

    # Stop conditions: each replaces the one before; a condition met ends advance early.

    def stop_at_lot_step(self, lot, step):
        """Stop once, when lot reaches run sheet step step (also a lot not started yet)."""
        self._command("_Tavrin_SetStop", *_ints(1, lot, step),
                      what=f"no stop for lot {lot} at step {step}")

    def stop_at_process_step(self, process, step):
        """Stop whenever a lot of process reaches step step."""
        # The engine answers -1 also when it has set this condition.
        self._call("_Tavrin_SetStop", *_ints(2, process, step))

    def stop_at_buffer(self, toolset, threshold):
        """Stop when the buffer of toolset grows past threshold (threshold > 0), or falls below
        -threshold (threshold < 0), from one check to the next."""
        if threshold == 0:
            raise ValueError("a buffer stop needs a threshold other than 0")
        # The engine answers -1 also when it has set this condition.
        self._call("_Tavrin_SetStop", *_ints(3, toolset, threshold))

    def clear_stop(self):
        """No stop condition."""
        self._call("_Tavrin_SetStop", *_ints(0, 0, 0))

    # Results

    def final_output(self):
        """Writes the output files into out_dir and answers them read into a Result. Call it
        once, after the last advance (a second call appends to the lot list again)."""
        self._command("_Tavrin_GetFinalOutput", what="final output incomplete")
        finished = dict(minute=self.minute, lots_out=self.lots_out(),
                        wafers_out=self.wafers_out(), wip=self.wip())
        # A temporary out_dir goes at close; the frames stay.
        return Result(read_frames(self.out_dir, self.base),
                      out_dir=None if self._own_out_dir else self.out_dir,
                      base=self.base, messages=[m.text for m in self.messages],
                      finished=finished)

    def __repr__(self):
        state = "closed" if self.closed else f"minute {self.minute}"
        return f"<Simulation of {self.model_dir}, {state}>"
