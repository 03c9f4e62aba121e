#!/usr/bin/env bash
# Runs the benchmarks under Wine, prints the table of ratios and writes it,
# with the date, the machine and the medians behind it, to bench/results.md.
# The x64 build's calls, sends, timers and profile reads follow as rows of
# their own, marked x64, each against the same raw calls made by x64 code.
#
#   bench/run.sh [ARGS for vantor_bench.exe...]
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build/win32"
program="$build/bench/vantor_bench.exe"
data="$build/bench/data"
results="$root/bench/results.md"
mkdir -p "$data"

medians="$(mktemp)"
table="$(mktemp)"
trap 'rm -f "$medians" "$table"' EXIT

"$root/scripts/wine-run.sh" --prefix="$build/wineprefix" "$program" \
  --dll="$(winepath -w "$build/bin/Vantor.dll" 2>/dev/null)" \
  --data="$(winepath -w "$data" 2>/dev/null)" \
  --medians="$(winepath -w "$medians" 2>/dev/null)" "$@" | tr -d '\r' >"$table"

# The reader gate's cost: the reads with it and without it, each against its
# floor in its own run, then side by side; and writes beside a hot reader.
# Both read the disk: the read cache would answer most of their reads. The two
# programs run by turns, three times each: two runs' floors differ more than
# the gate costs, and each pair of runs gives one ratio of their ratios.
gate_rounds=3
gate_files=()
for round in $(seq 1 "$gate_rounds"); do
  for variant in gated ungated; do
    out="$(mktemp)"
    gate_files+=("$out")
    if [ "$variant" = gated ]; then
      gate_program="$build/bench/vantor_gate_bench.exe"; label="with the reader gate"
      writes=; [ "$round" = 1 ] && writes=--writes
    else
      gate_program="$build/bench/vantor_gate_bench_ungated.exe"; label="without the reader gate"; writes=
    fi
    # The first round's medians and rows go into the results.
    extra=(); [ "$round" = 1 ] && extra=(--medians="$(winepath -w "$medians" 2>/dev/null)")
    VANTOR_PROFILE_CACHE=0 "$root/scripts/wine-run.sh" --prefix="$build/wineprefix" "$gate_program" --label="$label" \
      --data="$(winepath -w "$data" 2>/dev/null)" "${extra[@]}" $writes |
      tr -d '\r' | grep -v -e '^| benchmark |' -e '^|---' >"$out"
    [ "$round" = 1 ] && cat "$out" >>"$table"
  done
done
python3 "$root/bench/gate_rows.py" "$table" "${gate_files[@]}"
rm -f "${gate_files[@]}"

# The same benchmarks of the x64 build, in its 64-bit prefix, when built.
build64="$root/build/win64"
program64="$build64/bench/vantor_bench.exe"
if [ -x "$program64" ]; then
  data64="$build64/bench/data"
  mkdir -p "$data64"
  medians64="$(mktemp)"
  table64="$(mktemp)"
  "$root/scripts/wine-run.sh" --prefix="$build64/wineprefix" "$program64" \
    --dll="$(winepath -w "$build64/bin/Vantor.dll" 2>/dev/null)" \
    --data="$(winepath -w "$data64" 2>/dev/null)" \
    --medians="$(winepath -w "$medians64" 2>/dev/null)" "$@" | tr -d '\r' >"$table64"
  # Rows and medians keep their names, marked x64.
  grep '^| ' "$table64" | grep -v -e '^| benchmark |' | sed 's/^| /| x64: /' >>"$table"
  tr -d '\r' <"$medians64" | sed 's/^| \([^-]\)/| x64: \1/' | grep -v -e '^| x64: benchmark |' -e '^|---' >>"$medians"
  rm -f "$medians64" "$table64"
fi

# The native benchmarks of the platform-neutral reads, when built: the scans
# themselves, so without the read cache.
native="$root/build/bench-native/bench/vantor_native_bench"
if [ -x "$native" ]; then
  json="$(mktemp)"
  VANTOR_PROFILE_CACHE=0 "$native" --benchmark_repetitions=7 --benchmark_report_aggregates_only=true --benchmark_min_time=0.1 \
    --benchmark_out="$json" --benchmark_out_format=json >/dev/null 2>&1
  python3 "$root/bench/native_rows.py" "$json" "$table" "$medians"
  rm -f "$json"
fi

# A profile write taken apart into its steps, each timed on its own.
steps="$(mktemp)"
trap 'rm -f "$medians" "$table" "$steps"' EXIT
"$root/scripts/wine-run.sh" --prefix="$build/wineprefix" "$build/bench/vantor_write_steps.exe" \
  --data="$(winepath -w "$data" 2>/dev/null)" | tr -d '\r' >"$steps"

# A profile read taken apart into its steps the same way.
read_steps="$(mktemp)"
trap 'rm -f "$medians" "$table" "$steps" "$read_steps"' EXIT
"$root/scripts/wine-run.sh" --prefix="$build/wineprefix" "$build/bench/vantor_read_steps.exe" \
  --data="$(winepath -w "$data" 2>/dev/null)" | tr -d '\r' >"$read_steps"

cpu="$(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -1)"
machine="$(uname -srm), $cpu, $(nproc) CPUs, $(wine --version 2>/dev/null || echo wine)"
{
  echo "# Benchmarks"
  echo
  echo "Run on $(date -u '+%Y-%m-%d %H:%M UTC') on $machine."
  echo "Every ratio is the median time of the subject over the median time of its"
  echo "baseline, both measured in this run on the same data: under Wine, and for the"
  echo "rows marked native on Linux (Google Benchmark, optimised build)."
  echo
  cat "$table"
  echo
  echo "## Medians (microseconds per operation)"
  echo
  tr -d '\r' <"$medians"
  echo
  echo "## A profile write, step by step (milliseconds, medians)"
  echo
  cat "$steps"
  echo
  echo "## A profile read, step by step (microseconds, medians, every step sampled in every round)"
  echo
  cat "$read_steps"
} >"$results"

cat "$table"
echo
echo "written to bench/results.md"
