#!/usr/bin/env python3
"""Sets the reads with the reader gate beside the reads without it: each
program measured its reads against its own floor in its run; the row here is
the ratio of the two ratios.

    gate_rows.py WITH.md WITHOUT.md RATIOS.md
"""
import re
import sys

TARGET = 1.10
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
    with_gate, without_gate, ratios = sys.argv[1:4]
    gated, ungated = floor_ratios(with_gate), floor_ratios(without_gate)
    with open(ratios, "a") as out:
        for size, ratio in gated.items():
            name = f"read with the reader gate / read without it, each over its floor, {size}"
            if ungated.get(size, 0) <= 0:
                out.write(f"| {name} | not measured | {TARGET:.2f} | no |\n")
                continue
            relative = ratio / ungated[size]
            out.write(f"| {name} | {relative:.3f} | {TARGET:.2f} | {'yes' if relative <= TARGET else 'no'} |\n")


if __name__ == "__main__":
    main()
