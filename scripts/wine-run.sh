#!/usr/bin/env bash
# Runs a Windows program under Wine in the build tree's private prefix.
#
#   wine-run.sh --prefix=DIR PROGRAM.exe [ARGS...]
#
# The prefix is created once, under a lock, so that tests started in parallel
# by ctest never race to build it. A GoogleTest program is also judged by its
# own closing lines, since Wine can report a process killed by a signal as
# exit code 0. An x64 program runs in a 64-bit prefix under wine64; an i686
# one in a 32-bit prefix, or in a 64-bit prefix that already exists. The
# program's own header tells which, so every caller names only the prefix.
set -u

prefix=""
case "${1:-}" in
  --prefix=*) prefix="${1#--prefix=}"; shift ;;
esac
[ -n "$prefix" ] || prefix="${VANTOR_WINEPREFIX:-$PWD/wineprefix}"
# Wine takes only an absolute prefix.
case "$prefix" in
  /*) ;;
  *) prefix="$PWD/$prefix" ;;
esac
[ $# -ge 1 ] || { echo "wine-run: usage: wine-run.sh --prefix=DIR PROGRAM [ARGS...]" >&2; exit 2; }

if ! command -v wine >/dev/null 2>&1; then
  echo "wine-run: 'wine' is not installed; run scripts/install-deps.sh as root (it installs wine and wine32)" >&2
  exit 127
fi

# The machine field of a PE file's header: 8664 for x64, 014c for i686.
pe_machine() {
  local offset
  offset=$(od -An -tu4 -j60 -N4 "$1" 2>/dev/null | tr -d ' ')
  [ -n "$offset" ] || return 0
  od -An -tx2 -j$((offset + 4)) -N2 "$1" 2>/dev/null | tr -d ' '
}

wine_loader=wine
export WINEARCH=win32
if [ "$(pe_machine "$1")" = 8664 ]; then
  # Debian's wine front end always starts the 32-bit loader; the 64-bit one
  # lives beside it.
  wine_loader=$(command -v wine64 || echo /usr/lib/wine/wine64)
  if [ ! -x "$wine_loader" ]; then
    echo "wine-run: wine64 is not installed; run scripts/install-deps.sh as root (it installs wine64)" >&2
    exit 127
  fi
  export WINEARCH=win64
elif [ -f "$prefix/.vantor-ready" ] && grep -q '^#arch=win64' "$prefix/system.reg" 2>/dev/null; then
  export WINEARCH=win64
fi

# Debian's Wine has no preloader, so nothing keeps the addresses Wine needs free
# before its loader runs: the kernel puts the loader's heap anywhere in the
# 1 GB above its image at 0x7d000000 (32 MB for the 32-bit one), and about
# once in 3,000 starts wine64's lands on 0x7ffe0000, where Wine maps the
# shared user data. Wine then exits 1 before the program runs, silently under
# WINEDEBUG=-all ("failed to map the shared user data" with err on). Without
# address randomisation the heap starts right after the loader's image, every
# time.
wine_start=("$wine_loader")
if setarch "$(uname -m)" -R true 2>/dev/null; then
  wine_start=(setarch "$(uname -m)" -R "$wine_loader")
else
  echo "wine-run: cannot turn address randomisation off for Wine (setarch -R failed): wine64 may" \
    "exit 1 before the program runs, about once in 3,000 starts" >&2
fi

export WINEPREFIX="$prefix"
export WINEDEBUG=-all
# No mono or gecko downloads: the machine has no network and the tests need neither.
export WINEDLLOVERRIDES="mscoree=;mshtml="

# The prefix's settings. Raise the version when they change: a prefix made
# with older ones gets them before its next run.
settings_version=2
configure_prefix() {
  "${wine_start[@]}" reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f >/dev/null 2>&1
  # No automatic debugger: Wine's default, winedbg --auto, waits for ever in a
  # headless prefix. With a command that cannot start, a crash ends the
  # program at once with its exception code, after Wine's line that gives
  # the fault and its address.
  "${wine_start[@]}" reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug' /v Debugger /d '' /f >/dev/null 2>&1
  wineserver -w
}

ensure_prefix() {
  mkdir -p "$(dirname "$prefix")"
  exec 9>"$prefix.lock"
  flock 9
  local ready="$prefix/.vantor-ready"
  if [ ! -f "$ready" ]; then
    rm -rf "$prefix"
    "${wine_start[@]}" wineboot -i >/dev/null 2>&1
    configure_prefix
    echo "$settings_version" >"$ready"
  elif [ "$(cat "$ready")" != "$settings_version" ]; then
    configure_prefix
    echo "$settings_version" >"$ready"
  fi
  flock -u 9
  exec 9>&-
}
ensure_prefix

program="$1"; shift

is_gtest_run=0
for a in "$@"; do
  case "$a" in
    --gtest_list_tests*) is_gtest_run=0; break ;;
    --gtest_*) is_gtest_run=1 ;;
  esac
done

# Wine's own death by a Unix signal is no test result either: it is named
# as such, never run again (a run under randomised addresses once died so in
# Wine's thread teardown; none in 11,600 runs without the randomisation).
out=$(mktemp)
err=$(mktemp)
trap 'rm -f "$out" "$err"' EXIT
is_signal_death() { [ "$1" -gt 128 ] && [ "$1" -lt 160 ]; }
run_program() {
  "${wine_start[@]}" "$program" "$@" >"$out" 2>"$err"
  rc=$?
  if is_signal_death "$rc"; then
    echo "wine-run: Wine itself ended by Unix signal $((rc - 128)) (exit code $rc)" >&2
  fi
}

if [ "$is_gtest_run" = 0 ]; then
  run_program "$@"
  cat "$out"
  cat "$err" >&2
  exit "$rc"
fi

run_program "$@" 2>&1
cat "$out" "$err"
# GoogleTest's first line comes before any test runs. A failure without it
# is no test result: Wine did not start the program, or the program died in
# its start-up before main.
if [ "$rc" -ne 0 ] && ! grep -q '^\[==========\] Running' "$out"; then
  echo "wine-run: exit code $rc before the program's first line: it never reached its tests" \
    "(Wine did not start it, or it died before main; WINEDEBUG=err+all shows Wine's reason)" >&2
  exit "$rc"
fi
if [ "$rc" -ne 0 ]; then
  echo "wine-run: the test program ended with exit code $rc" >&2
  exit "$rc"
fi
if grep -q '^\[  FAILED  \]' "$out"; then exit 1; fi
if ! grep -q '^\[  PASSED  \]' "$out"; then
  echo "wine-run: the test program ended without its closing result line (crashed?)" >&2
  exit 1
fi
exit 0
