"""Readers of the engine's output files and snapshot reports, each into a pandas DataFrame.

Every reader takes a path and returns a DataFrame with named, typed columns; what a file says
besides its table (a count, a minute, the summary of the lot list) is kept in ``df.attrs``.
A file that does not have the engine's layout raises ReadError naming the file and the line.
"""

import re

import pandas as pd

__all__ = [
    "ReadError", "read_out", "read_scp", "read_exo", "read_prod", "read_use", "read_opo",
    "read_wip", "read_buf", "read_tra", "read_occ", "read_lot_status", "read_product_status",
    "read_fab_status", "LOT_COLUMNS", "LOCATION_CODES"
]

# The nine values of a finished lot, named as in the files' header lines.
LOT_COLUMNS = ["lot", "proc", "prod", "wafers", "prio", "start", "due", "stop", "dur"]

# Location codes of lots that are not at a tool set, as the snapshot reports name them.
LOCATION_CODES = {"stored": 9990, "ready": 9998, "scrap": 9999}

# The lot list writes each value left-justified in 8 places with no separator.
_OUT_FIELD_WIDTH = 8


class ReadError(ValueError):
    """A file that does not have the layout its reader expects."""

    def __init__(self, path, line, problem):
        self.path = str(path)
        self.line = line
        self.problem = problem
        where = f"{path}, line {line}" if line else str(path)
        super().__init__(f"{where}: {problem}")


def _lines(path):
    """The file's lines without their line ends (LF, CR LF or CR)."""
    with open(path, encoding="utf-8", errors="replace", newline=None) as f:
        text = f.read()
    lines = text.split("\n")
    if lines and lines[-1] == "":
        lines.pop()
    return lines


def _int(token, path, line, column):
    try:
        return int(token)
    except ValueError:
        raise ReadError(path, line, f"'{token}' in column {column} is not a whole number") from None


def _float(token, path, line, column):
    try:
        return float(token)
    except ValueError:
        raise ReadError(path, line, f"'{token}' in column {column} is not a number") from None


def _expect(lines, index, path, test, wanted):
    """Checks a fixed heading line (0-based index) and returns it."""
    if index >= len(lines):
        raise ReadError(path, index + 1, f"file ends before {wanted}")
    if not test(lines[index]):
        raise ReadError(path, index + 1, f"expected {wanted}, found '{lines[index].strip()}'")
    return lines[index]


def _int_fields(tokens, names, path, line):
    if len(tokens) != len(names):
        raise ReadError(path, line, f"expected {len(names)} values ({', '.join(names)}), "
                        f"found {len(tokens)}")
    return [_int(t, path, line, n) for t, n in zip(tokens, names)]


def _frame(rows, columns, dtypes=None):
    df = pd.DataFrame(rows, columns=columns)
    return df.astype(dtypes or {c: "int64" for c in columns})


def _numeric_table(path, first_row, names):
    """A table of whole numbers from the 0-based line first_row on, blank lines skipped.

    The fast reader does the work; when it balks, the lines are read one by one to name the
    first bad line.
    """
    try:
        df = pd.read_csv(path, sep=r"\s+", header=None, skiprows=first_row, dtype="int64",
                         engine="c", skip_blank_lines=True)
        if df.shape[1] == len(names):
            df.columns = names
            return df
    except pd.errors.EmptyDataError:
        return _frame([], names)
    except (ValueError, pd.errors.ParserError):
        pass
    lines = _lines(path)
    rows = [
        _int_fields(text.split(), names, path, number)
        for number, text in enumerate(lines[first_row:], start=first_row + 1)
        if text.strip()
    ]
    return _frame(rows, names)


def _out_lot_values(text, path, number):
    """The nine values of a lot line of the lot list.

    Values of 8 characters or more run into the next one; such a line is cut at the fixed field
    places, which hold only when every field starts where its place starts and the cycle time
    is stop - start.
    """
    tokens = text.split()
    if len(tokens) == len(LOT_COLUMNS):
        return [_int(t, path, number, n) for t, n in zip(tokens, LOT_COLUMNS)]
    w = _OUT_FIELD_WIDTH
    fields = [text[i * w:(i + 1) * w] for i in range(len(LOT_COLUMNS) - 1)]
    fields.append(text[(len(LOT_COLUMNS) - 1) * w:])
    try:
        if all(f and not f[0].isspace() for f in fields):
            values = [int(f) for f in fields]
            if values[8] == values[7] - values[5]:
                return values
    except ValueError:
        pass
    raise ReadError(path, number, f"not a lot line of {len(LOT_COLUMNS)} whole numbers "
                    f"({' '.join(LOT_COLUMNS)}): '{text.strip()}'")


_THEORETICAL = re.compile(r"Process (\d+): theoretical cycle time (-?\d+) minutes$")


def read_out(path):
    """The lot list (.out): one row per finished lot, in the order the lots were recorded.

    attrs: ``theoretical_cycle_time`` {process: minutes, sub run sheets included},
    ``lots_processed``, ``start`` and ``end`` (wall-clock texts), ``seconds`` (computing time).
    """
    lines = _lines(path)
    _expect(lines, 0, path, lambda s: s.split()[:1] == ["lot:"], "the header 'lot: proc: ...'")
    rows, attrs = [], {"theoretical_cycle_time": {}}
    for number, text in enumerate(lines[1:], start=2):
        stripped = text.strip()
        if not stripped:
            continue
        if m := _THEORETICAL.match(stripped):
            attrs["theoretical_cycle_time"][int(m.group(1))] = int(m.group(2))
        elif stripped.startswith("Lots processed:"):
            attrs["lots_processed"] = _int(stripped.split(":", 1)[1].strip(), path, number,
                                           "Lots processed")
        elif stripped.startswith(("Start:", "End:")):
            key, value = stripped.split(":", 1)
            attrs[key.lower()] = value.strip()
        elif stripped.startswith("Simulation time:"):
            attrs["seconds"] = _float(stripped.split(":", 1)[1].split()[0], path, number,
                                      "Simulation time")
        else:
            rows.append(_out_lot_values(text.rstrip(), path, number))
    df = _frame(rows, LOT_COLUMNS)
    df.attrs.update(attrs)
    return df


_SCP_COLUMNS = LOT_COLUMNS + ["at_step"]
_SCRAPPED = re.compile(r"(\d+) lots scrapped\.$")


def read_scp(path):
    """The scrapped lots (.scp): the lot list's columns and the run sheet step they left at.

    attrs: ``scrapped``, the count at the end of the file (absent until final output).
    """
    lines = _lines(path)
    _expect(lines, 0, path, lambda s: s.split("\t")[:1] == ["lot:"] and "at step:" in s,
            "the header 'lot: ... at step:'")
    rows, attrs = [], {}
    for number, text in enumerate(lines[1:], start=2):
        stripped = text.strip()
        if not stripped:
            continue
        if m := _SCRAPPED.match(stripped):
            attrs["scrapped"] = int(m.group(1))
        else:
            rows.append(_int_fields(stripped.split(), _SCP_COLUMNS, path, number))
    df = _frame(rows, _SCP_COLUMNS)
    df.attrs.update(attrs)
    return df


def _cycle_time_export(path, key, first_words):
    """.exo and .prod: the lot columns, then the cycle time in the column of the lot's key.

    Each key value gets a column ``dur_<value>`` (nullable whole numbers, empty for lots of
    other keys). attrs: ``lots_processed``, ``use_start``, ``keys`` (in column order).
    """
    lines = _lines(path)
    _expect(lines, 0, path, lambda s: s.split() == first_words, "'" + "\t".join(first_words) + "'")
    _expect(lines, 1, path, lambda s: True, "the counts line")
    counts = _int_fields(lines[1].split(), ["lots", first_words[1], first_words[2]], path, 2)
    heads = _expect(lines, 2, path, lambda s: s.split("\t")[:2] == ["lot:", "proc:"],
                    "the column heads 'lot: proc: ...'")
    base = ["lot", "proc", "prod", "wafers", "prio", "start", "due", "stop"]
    heads = heads.rstrip().split("\t")
    keys = [_int(k, path, 3, f"{len(base) + i + 1}") for i, k in enumerate(heads[len(base):])]
    if len(keys) != counts[1]:
        raise ReadError(path, 3, f"{len(keys)} {key} columns, but line 2 says {counts[1]}")
    key_index = base.index(key)
    rows = []
    for number, text in enumerate(lines[3:], start=4):
        if not text.strip():
            continue
        fields = text.rstrip("\r").split("\t")
        if len(fields) < len(base) + 1 or any(f.strip() for f in fields[len(base):-1]):
            raise ReadError(path, number, f"expected {len(base)} values, then tabs up to the "
                            f"cycle time in the column of the lot's {key}")
        values = [_int(f, path, number, n) for f, n in zip(fields, base)]
        column = len(fields) - len(base) - 1
        if column >= len(keys) or keys[column] != values[key_index]:
            raise ReadError(path, number, f"cycle time in column {len(fields)}, which is not "
                            f"the column of {key} {values[key_index]}")
        cycle = [pd.NA] * len(keys)
        cycle[column] = _int(fields[-1], path, number, "cycle time")
        rows.append(values + cycle)
    columns = base + [f"dur_{k}" for k in keys]
    df = _frame(rows, columns, {**{c: "int64" for c in base}, **{c: "Int64" for c in columns[8:]}})
    df.attrs.update(lots_processed=counts[0], use_start=counts[2], keys=keys)
    return df


def read_exo(path):
    """Cycle times by process (.exo): columns lot ... stop, then ``dur_<process>``."""
    return _cycle_time_export(path, "proc", ["lots", "procs.", "usage"])


def read_prod(path):
    """Cycle times by product (.prod): columns lot ... stop, then ``dur_<product>``."""
    return _cycle_time_export(path, "prod", ["lots", "prods.", "usage"])


_USE_TITLE = "Buffer and machine usage"


def read_use(path):
    """Buffer and machine usage per tool set (.use).

    Columns: toolset, mean_wait (minutes), mean_occupancy (lots in the buffer), usage (percent
    of the measurement period, mean over the machines), then machine_0, machine_1, ... (each
    machine's percent; empty for tool sets with fewer machines). attrs: ``written``, the
    wall-clock text of the title line.
    """
    lines = _lines(path)
    title = _expect(lines, 0, path, lambda s: s.startswith(_USE_TITLE), f"'{_USE_TITLE} ...'")
    _expect(lines, 2, path, lambda s: s.split()[:1] == ["toolset"], "the heading 'toolset ...'")
    _expect(lines, 3, path, lambda s: s.split()[:1] == ["number"], "the heading 'number ...'")
    rows = []
    for number, text in enumerate(lines[4:], start=5):
        tokens = text.split()
        if not tokens:
            continue
        if len(tokens) < 4:
            raise ReadError(path, number, "expected tool set, mean wait, mean occupancy, "
                            f"usage and the machines' usage, found {len(tokens)} values")
        rows.append([
            _int(tokens[0], path, number, "toolset"),
            _int(tokens[1], path, number, "mean wait"),
            _float(tokens[2], path, number, "mean occupancy"),
            _int(tokens[3], path, number, "usage"),
        ] + [_int(t, path, number, f"machine {i}") for i, t in enumerate(tokens[4:])])
    machines = max((len(r) - 4 for r in rows), default=0)
    columns = ["toolset", "mean_wait", "mean_occupancy", "usage"]
    machine_columns = [f"machine_{m}" for m in range(machines)]
    dtypes = {"toolset": "int64", "mean_wait": "int64", "mean_occupancy": "float64",
              "usage": "int64", **{c: "Int64" for c in machine_columns}}
    df = _frame([r + [pd.NA] * (len(columns) + machines - len(r)) for r in rows],
                columns + machine_columns, dtypes)
    df.attrs["written"] = title[len(_USE_TITLE):].strip()
    return df


_OPERATORS = re.compile(
    r"operator\s+(-?\d+)\s+minutes:\s+(-?\d+)\s+number of operators:\s+(-?\d+)$")


def read_opo(path):
    """Operator demand (.opo): group (-1: no group), minutes booked, operators needed."""
    rows = []
    for number, text in enumerate(_lines(path), start=1):
        if not text.strip():
            continue
        m = _OPERATORS.match(text.strip())
        if not m:
            raise ReadError(path, number, "expected 'operator G  minutes: M  number of "
                            f"operators: N', found '{text.strip()}'")
        rows.append([int(g) for g in m.groups()])
    return _frame(rows, ["group", "minutes", "operators"])


def _series_with_heading(path, heads, names):
    lines = _lines(path)
    _expect(lines, 0, path, lambda s: s.split() == heads, "the heading '" + "\t".join(heads) + "'")
    return _numeric_table(path, 1, names)


def read_wip(path):
    """The WIP series (.wip, trace mode): the minute and the lots in the fab at every change."""
    return _series_with_heading(path, ["time", "wip"], ["time", "wip"])


def read_buf(path):
    """The buffer series (.buf, trace mode): tool set, minute, buffer length at every change."""
    return _series_with_heading(path, ["toolset", "time", "buffer"], ["toolset", "time", "buffer"])


def _machine_series(path, what, column):
    lines = _lines(path)
    _expect(lines, 0, path, lambda s: s.startswith("Tavrin tool set") and s.rstrip().endswith(what),
            f"the heading 'Tavrin tool set...: {what}'")
    return _numeric_table(path, 1, ["time", "toolset", column])


def read_tra(path):
    """Machines available (.tra, trace mode): minute, tool set, count at every change."""
    return _machine_series(path, "machines available", "available")


def read_occ(path):
    """Machines in use (.occ, trace mode): minute, tool set, count at every change."""
    return _machine_series(path, "machines in use", "in_use")


def _lot_row(fields, names, path, number):
    """A lot line of a lot or product status report.

    The toolset column holds a tool set, or a word for a lot that is stored, ready or scrapped;
    the word becomes its location code, and ``state`` says where the lot is.
    """
    if len(fields) != len(names):
        raise ReadError(path, number, f"expected {len(names)} values ({', '.join(names)}), "
                        f"found {len(fields)}")
    row = {}
    for name, field in zip(names, fields):
        if name == "flow_factor":
            row[name] = _float(field, path, number, "Flow F.")
        elif name == "toolset" and field in LOCATION_CODES:
            row[name] = LOCATION_CODES[field]
            row["state"] = field
        else:
            row[name] = _int(field, path, number, name)
    if "state" not in row:
        row["state"] = "travelling" if row["step"] < 0 else "at toolset"
    return row


def _lot_table(lines, first, names, path):
    rows = [
        _lot_row(text.strip().split("\t"), names, path, number)
        for number, text in enumerate(lines[first:], start=first + 1)
        if text.strip()
    ]
    columns = names[:names.index("toolset") + 1] + ["state"] + names[names.index("toolset") + 1:]
    dtypes = {c: "int64" for c in columns}
    dtypes.update(state="string", flow_factor="float64")
    return pd.DataFrame(rows, columns=columns).astype(dtypes)


_LOT_STATUS_COLUMNS = ["lot", "start", "prio", "process", "product", "wafers", "attrib", "step",
                       "toolset", "flow_factor", "rework"]


def read_lot_status(path):
    """A lot status report (.lstat): every lot started in the run, in lot number order.

    toolset is the tool set of the lot's step, or 9990 / 9998 / 9999 for a lot stored, ready
    or scrapped; state is "at toolset", "travelling" (on its way to step -step), "stored",
    "ready" or "scrap". attrs: ``minute``, the minute of the report.
    """
    lines = _lines(path)
    _expect(lines, 0, path, lambda s: s.startswith("Lot status after simulating for"),
            "'Lot status after simulating for'")
    minute = _int(_expect(lines, 1, path, lambda s: True, "the minute").strip(), path, 2, "minute")
    _expect(lines, 4, path, lambda s: s.split("\t")[:2] == ["Lot", "Start"],
            "the column heads 'Lot Start Prio ...'")
    df = _lot_table(lines, 5, _LOT_STATUS_COLUMNS, path)
    df.attrs["minute"] = minute
    return df


_PRODUCT_TITLE = re.compile(
    r"Lot status with product no\. (-?\d+) after simulating for (-?\d+) minutes:$")
_PRODUCT_STATUS_COLUMNS = ["lot", "start", "prio", "process", "step", "toolset", "flow_factor",
                           "rework"]


def read_product_status(path):
    """A product status report (.pstat): the lots of one product, as in read_lot_status.

    attrs: ``product`` and ``minute``. A report that found no lot is an empty table.
    """
    lines = _lines(path)
    title = _expect(lines, 0, path, lambda s: _PRODUCT_TITLE.match(s.strip()),
                    "'Lot status with product no. P after simulating for M minutes:'")
    product, minute = (int(g) for g in _PRODUCT_TITLE.match(title.strip()).groups())
    _expect(lines, 2, path, lambda s: s.split("\t")[:2] == ["Lot", "Start"],
            "the column heads 'Lot Start Prio ...'")
    body = lines[3:]
    if body and body[-1].strip().startswith("No lots with product"):
        body = body[:-1]
    df = _lot_table(lines[:3] + body, 3, _PRODUCT_STATUS_COLUMNS, path)
    df.attrs.update(product=product, minute=minute)
    return df


_FAB_TITLE = re.compile(r"Factory status after (-?\d+) minutes:$")
_FAB_WIP = re.compile(r"WIP is (-?\d+) lots\.$")
_FAB_COLUMNS = ["toolset", "tools", "in_use", "down", "buffer", "setups"]


def read_fab_status(path):
    """A fab status report (.fstat): per tool set its machines, machines in use and down,
    buffer length and setups since the start. attrs: ``minute`` and ``wip``."""
    lines = _lines(path)
    title = _expect(lines, 0, path, lambda s: _FAB_TITLE.match(s.strip()),
                    "'Factory status after M minutes:'")
    wip = _expect(lines, 2, path, lambda s: _FAB_WIP.match(s.strip()), "'WIP is N lots.'")
    _expect(lines, 4, path, lambda s: s.split()[:1] == ["toolset"],
            "the column heads 'toolset ...'")
    rows = [
        _int_fields(text.split(), _FAB_COLUMNS, path, number)
        for number, text in enumerate(lines[5:], start=6)
        if text.strip()
    ]
    df = _frame(rows, _FAB_COLUMNS)
    df.attrs.update(minute=int(_FAB_TITLE.match(title.strip()).group(1)),
                    wip=int(_FAB_WIP.match(wip.strip()).group(1)))
    return df
