"""python3 -m tavrin report FOLDER [--out report.html]"""

import argparse
import sys

from .readers import ReadError
from .report import ReportError, write_report


def main(argv=None):
    parser = argparse.ArgumentParser(prog="python3 -m tavrin",
                                     description="Tavrin from Python: reports of run and study"
                                     " folders.")
    commands = parser.add_subparsers(dest="command", required=True)
    report = commands.add_parser(
        "report", help="write an HTML report of a run folder or a study folder",
        description="Writes one self-contained HTML page (pictures embedded) with the figures "
        "of every run whose output files lie in FOLDER and of every study whose summary "
        "(*_summary.tsv) lies there: a study's output folder, or a sweep's log folder.")
    report.add_argument("out_dir", metavar="FOLDER",
                        help="the folder of the output files or of the study summary")
    report.add_argument("--out", metavar="FILE",
                        help="where to write the page (default: FOLDER/report.html)")
    args = parser.parse_args(argv)

    try:
        path = write_report(args.out_dir, args.out)
    except (ReportError, ReadError, OSError) as e:
        print(f"tavrin report: {e}", file=sys.stderr)
        return 1
    print(path)
    return 0


if __name__ == "__main__":
    sys.exit(main())
