"""Engine options as the package passes them on: a list of tokens."""

import re

DEFAULT_BASE = "tavrin"
DEFAULT_TOTAL_TIME = 200000

# The package hands the engine its directories itself.
_DIRECTORY_OPTIONS = ("-in_dir", "-out_dir")


def option_tokens(options):
    """Options given as one text or as a sequence, as a list of tokens.

    The engine splits its command line at white space with no quoting, so a token with a blank
    in it could not reach it whole.
    """
    tokens = options.split() if isinstance(options, str) else [str(o) for o in options]
    for token in tokens:
        if not token or any(c.isspace() for c in token):
            raise ValueError(f"engine option {token!r}: options cannot be empty or hold blanks")
        if token in _DIRECTORY_OPTIONS:
            raise ValueError(f"{token}: pass the model and output folders as arguments instead")
    return tokens


def _last_value(tokens, name):
    value = None
    for i, token in enumerate(tokens[:-1]):
        if token == name:
            value = tokens[i + 1]
    return value


def output_base(tokens):
    """The base name the engine gives the output files: the last -out value without its
    extension (cut in the last path part only), or "tavrin"."""
    base = _last_value(tokens, "-out") or DEFAULT_BASE
    head, sep, last = base.rpartition("/")
    if "." in last:
        last = last[:last.rindex(".")]
    return head + sep + last


def total_time(tokens):
    """The -t total time in minutes the options ask for (the engine's default without -t)."""
    value = _last_value(tokens, "-t")
    # The engine reads a number from the leading digits of its token.
    digits = re.match(r"[+-]?\d+", value or "")
    return int(digits.group()) if digits else DEFAULT_TOTAL_TIME
