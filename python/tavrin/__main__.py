"""python3 -m tavrin report OUT_DIR [--out report.html]"""

import argparse
import sys

from .readers import ReadError
from .report import ReportError, experiment_summaries, write_report


def main(argv=None):
    parser = argparse.ArgumentParser(prog="python3 -m tavrin",
                                     description="Tavrin from Python: reports of run folders.")
    commands = parser.add_subparsers(dest="command", required=True)
    report = commands.add_parser(
        "report", help="write an HTML report of a run folder",
        description="Writes one self-contained HTML page (pictures embedded) with the figures "
        "of every run whose output files lie in OUT_DIR.")
    report.add_argument("out_dir", metavar="OUT_DIR", help="the folder of the output files")
    report.add_argument("--out", metavar="FILE",
                        help="where to write the page (default: OUT_DIR/report.html)")
    args = parser.parse_args(argv)

    try:
        path = write_report(args.out_dir, args.out)
    except (ReportError, ReadError, OSError) as e:
        print(f"tavrin report: {e}", file=sys.stderr)
        return 1
    for summary in experiment_summaries(args.out_dir):
        print(f"tavrin report: {summary.name} is an experiment summary, not shown yet",
              file=sys.stderr)
    print(path)
    return 0


if __name__ == "__main__":
    sys.exit(main())
