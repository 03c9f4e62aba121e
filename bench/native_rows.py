#!/usr/bin/env python3
"""Turns the native benchmark's JSON (Google Benchmark, with repetitions)
into rows of the ratio table and of the medians table.

    native_rows.py RESULTS.json RATIOS.md MEDIANS.md
"""
import json
import sys

# (figure, subject, baseline): each a benchmark name without its argument.
FIGURES = [
    ("one-pass engine read (ScanReadString), last key", "BM_OnePassRead", "BM_LineByLineRead",
     "line-by-line IniReadString"),
    ("one-pass format dispatch (ReadProfileString), last key", "BM_OnePassDispatch", "BM_GivenDispatch",
     "given three-pass dispatch"),
    ("one-pass format dispatch (ReadProfileString), last key", "BM_OnePassDispatch", "BM_ReadFloor",
     "fopen + fread floor"),
]
SIZES = [(1000, "1,000 lines"), (100000, "100,000 lines")]


def medians(path):
    with open(path) as source:
        data = json.load(source)
    found = {}
    for run in data["benchmarks"]:
        if run.get("aggregate_name") == "median":
            found[run["run_name"]] = (run["real_time"], run["repetitions"])
    return found


def main():
    results, ratios, table = sys.argv[1:4]
    found = medians(results)
    with open(ratios, "a") as ratio_out, open(table, "a") as median_out:
        for figure, subject, baseline, baseline_name in FIGURES:
            for size, label in SIZES:
                s = found.get(f"{subject}/{size}")
                b = found.get(f"{baseline}/{size}")
                name = f"{figure}, {label} / {baseline_name} (native)"
                if s is None or b is None or b[0] <= 0:
                    ratio_out.write(f"| {name} | not measured | none | - |\n")
                    continue
                ratio_out.write(f"| {name} | {s[0] / b[0]:.3f} | none | - |\n")
                median_out.write(f"| {name} | {subject} | {s[0]:.2f} | {baseline} | {b[0]:.2f} | {s[1]} |\n")


if __name__ == "__main__":
    main()
