"""Where the engine and the runner are: TAVRIN_HOME, or the build tree of this checkout."""

import os
from pathlib import Path

ENGINE_LIBRARY = "libtavrin.so"
PLUGIN_LIBRARY = "libbrevandil.so"
RUNNER = "tavrin"

# python/tavrin/_paths.py -> the top of the source tree
_SOURCE_TOP = Path(__file__).resolve().parent.parent.parent


class EngineNotFound(FileNotFoundError):
    """Neither TAVRIN_HOME nor the build tree holds the engine."""


def _holds_engine(folder):
    return (folder / ENGINE_LIBRARY).is_file()


def engine_dir():
    """The folder that holds libtavrin.so and the runner beside it.

    TAVRIN_HOME names that folder (a build's bin folder, or a copy of it; a folder with such a
    bin/ below it also does). Without it, the default build of this checkout is used.
    """
    home = os.environ.get("TAVRIN_HOME")
    if home:
        for folder in (Path(home), Path(home) / "bin"):
            if _holds_engine(folder):
                return folder.resolve()
        raise EngineNotFound(f"TAVRIN_HOME={home} holds no {ENGINE_LIBRARY} (nor does its bin/)")
    built = _SOURCE_TOP / "build" / "default" / "bin"
    if _holds_engine(built):
        return built
    raise EngineNotFound(
        f"{ENGINE_LIBRARY} not found: set TAVRIN_HOME to the folder that holds it, or build "
        f"the engine and runner into {built}")


def runner_path():
    runner = engine_dir() / RUNNER
    if not runner.is_file():
        raise EngineNotFound(f"{runner} not found: build the runner (target tavrin_cli)")
    return runner

