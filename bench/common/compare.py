#!/usr/bin/python3
"""Medians and ratios from the logs of bench-peers' measure() (hyperfine + /usr/bin/time -v).
usage: compare.py LOG_DIR [--work NAME=COUNT:UNIT ...] [OURS:REFERENCE ...]

Prints wall median, CPU (user+sys) and peak RSS per logged name (warm-up dropped), a
throughput column for names given --work (e.g. dbf_db3_main_qx=1000000:records), and for
each OURS:REFERENCE pair the wall and CPU ratios reference/ours (above 1: ours faster).
Names may be regular expressions for the pairs' reference side; the fastest match is taken."""
import glob, json, os, re, statistics, sys


def load(log):
    rows = {}
    for j in sorted(glob.glob(os.path.join(log, "*.json"))):
        name = os.path.basename(j)[:-5]
        try:
            r = json.load(open(j))["results"][0]
            runs = open(j[:-5] + ".time").read().split("Command being timed")[2:]
        except (ValueError, OSError):
            continue
        num = lambda pat, s: float(re.search(pat + r"\s*([0-9.]+)", s).group(1))
        if not runs:
            continue
        rows[name] = dict(
            wall=r["median"], wmin=r["min"], wmax=r["max"], runs=len(r["times"]),
            cpu=statistics.median(num(r"User time \(seconds\):", s) +
                                  num(r"System time \(seconds\):", s) for s in runs),
            rss=statistics.median(num(r"Maximum resident set size \(kbytes\):", s)
                                  for s in runs) / 1024,
            bad=any(num(r"Exit status:", s) != 0 for s in runs))
    return rows


def main(argv):
    log, work, pairs = argv[1], {}, []
    args = iter(argv[2:])
    for a in args:
        if a == "--work":
            name, spec = next(args).split("=")
            count, unit = spec.split(":")
            work[name] = (float(count), unit)
        else:
            pairs.append(a.split(":", 1))
    rows = load(log)
    print("%-46s %4s %9s %17s %7s %8s  %s" % ("name", "runs", "wall s", "(min-max)", "CPU s",
                                              "RSS MiB", "throughput"))
    for name, r in rows.items():
        tp = ""
        if name in work:
            count, unit = work[name]
            tp = "%.3g %s/s" % (count / r["wall"], unit)
        print("%-46s %4d %9.4f %17s %7.2f %8.1f  %s%s" % (
            name, r["runs"], r["wall"], "(%.4f-%.4f)" % (r["wmin"], r["wmax"]), r["cpu"],
            r["rss"], tp, "  NONZERO EXIT" if r["bad"] else ""))
    if pairs:
        print("\n%-40s %-46s %9s %9s" % ("ours", "reference", "wall x", "CPU x"))
    for ours, ref in pairs:
        if ours not in rows:
            continue
        refs = [n for n in rows if re.fullmatch(ref, n)]
        if not refs:
            continue
        best = min(refs, key=lambda n: rows[n]["wall"])
        o, p = rows[ours], rows[best]
        print("%-40s %-46s %9.2f %9.2f" % (ours, best, p["wall"] / o["wall"],
                                           p["cpu"] / o["cpu"] if o["cpu"] > 0 else float("nan")))


main(sys.argv)
