#!/usr/bin/env python3
"""Sets the reads with the reader gate beside the reads without it: each
program measured its reads against its own floor in its run; the row here is
the ratio of the two ratios, the median over the rounds of runs by turns.

    gate_rows.py RATIOS.md WITH1.md WITHOUT1.md [WITH2.md WITHOUT2.md ...]
"""
import re
import sys

TARGET = 1.15  # the readers take a range lock on every read: at most 15 % over a read without
ROW = re.compile(r"^\| ReadProfileString .*?, last key, (?P<size>[\d,]+ lines) / .*? \| (?P<ratio>[\d.]+) \|")


def floor_ratios(path):
    found = {}
    with open(path) as source:
        for line in source:
            match = ROW.match(line)
            if match:
                found[match["size"]] = float(match["ratio"])
    return found


def main():
    ratios, runs = sys.argv[1], sys.argv[2:]
    pairs = [(floor_ratios(runs[i]), floor_ratios(runs[i + 1])) for i in range(0, len(runs) - 1, 2)]
    with open(ratios, "a") as out:
        for size in pairs[0][0]:
            name = (f"read with the reader gate / read without it, each over its floor, {size}"
                    f" (median of {len(pairs)} runs of each by turns)")
            relatives = sorted(gated[size] / ungated[size] for gated, ungated in pairs
                               if size in gated and ungated.get(size, 0) > 0)
            if not relatives:
                out.write(f"| {name} | not measured | {TARGET:.2f} | no |\n")
                continue
            relative = relatives[len(relatives) // 2]
            out.write(f"| {name} | {relative:.3f} | {TARGET:.2f} | {'yes' if relative <= TARGET else 'no'} |\n")


if __name__ == "__main__":
    main()
