"""The exceptions of the package besides ReadError (readers) and EngineNotFound (_paths)."""


class TavrinError(RuntimeError):
    """The engine or the runner refused or failed; messages holds what it said about it, and
    console_log, for a run that could not start or failed, the text of the engine's log."""

    def __init__(self, text, messages=(), console_log=""):
        self.messages = list(messages)
        self.console_log = console_log
        said = "; ".join(m.strip() for m in self.messages if m.strip())
        super().__init__(f"{text}: {said}" if said else text)


class RunError(TavrinError):
    """A run through the runner ended with a non-zero exit status (returncode)."""

    def __init__(self, text, messages=(), returncode=None, console_log=""):
        super().__init__(text, messages, console_log)
        self.returncode = returncode
