#!/usr/bin/env bash
# Runs one libFuzzer target for a bounded time from its seed corpus.
#
#   run-fuzzer.sh FUZZER SEED_DIR WORK_DIR
#
# FUZZ_SECONDS (default 20) bounds the run. The seeds are read, never written:
# new inputs go to WORK_DIR/corpus, and a finding (crash, leak, time-out) is
# saved under WORK_DIR/findings, which fails the run.
set -eu
fuzzer="$1" seeds="$2" work="$3"
seconds="${FUZZ_SECONDS:-20}"
mkdir -p "$work/corpus" "$work/findings"
[ -d "$seeds" ] || { echo "run-fuzzer: no seed corpus at $seeds" >&2; exit 2; }
exec "$fuzzer" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
  -print_final_stats=1 -artifact_prefix="$work/findings/" "$work/corpus" "$seeds"
