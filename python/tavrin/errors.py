"""The exceptions of the package besides ReadError (readers) and EngineNotFound (_paths)."""


class TavrinError(RuntimeError):
    """The engine or the runner refused or failed; messages holds what it said about it."""

    def __init__(self, text, messages=()):
        self.messages = list(messages)
        said = "; ".join(m.strip() for m in self.messages if m.strip())
        super().__init__(f"{text}: {said}" if said else text)


class RunError(TavrinError):
    """A run through the runner ended with a non-zero exit status; console_log holds the text
    of the engine's log of the run."""

    def __init__(self, text, messages=(), returncode=None, console_log=""):
        super().__init__(text, messages)
        self.returncode = returncode
        self.console_log = console_log
