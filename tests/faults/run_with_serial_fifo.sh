#!/usr/bin/env bash
# Runs a Windows test program with the prefix's serial port COM1 on a FIFO
# that a helper holds open and never writes: opening the port does not
# block, reading it would wait for ever, as an idle serial port does. The
# port is set where Wine's mount manager takes it from at start-up (the
# registry value COM1 under HKLM\Software\Wine\Ports) and where the running
# prefix resolves it (dosdevices/com1); both are restored afterwards.
#
#   run_with_serial_fifo.sh WINE_RUN PREFIX PROGRAM DIRECTORY
set -u
wine_run="$1" prefix="$2" program="$3" directory="$4"
ports_key='HKLM\Software\Wine\Ports'

mkdir -p "$directory"
fifo="$(cd "$directory" && pwd -P)/com1.fifo"
rm -f "$fifo"
mkfifo "$fifo" || exit 1
# The prefix and the wine server are made before the port changes.
"$wine_run" --prefix="$prefix" "$program" --gtest_list_tests >/dev/null || exit 1

sleep 3600 <>"$fifo" &
holder=$!

link="$prefix/dosdevices/com1"
old_link="$(readlink "$link" 2>/dev/null || true)"
old_value="$("$wine_run" --prefix="$prefix" reg query "$ports_key" /v COM1 2>/dev/null |
  sed -n 's/^ *COM1 *REG_SZ *//p' | tr -d '\r')"
# A run killed before it could restore left its own FIFO behind.
[ "$old_link" = "$fifo" ] && old_link=""
[ "$old_value" = "$fifo" ] && old_value=""

restore() {
  if [ -n "$old_value" ]; then
    "$wine_run" --prefix="$prefix" reg add "$ports_key" /v COM1 /d "$old_value" /f >/dev/null 2>&1
  else
    "$wine_run" --prefix="$prefix" reg delete "$ports_key" /v COM1 /f >/dev/null 2>&1
  fi
  if [ -n "$old_link" ]; then ln -sfn "$old_link" "$link"; else rm -f "$link"; fi
  kill "$holder" 2>/dev/null
  rm -f "$fifo"
}
trap restore EXIT

"$wine_run" --prefix="$prefix" reg add "$ports_key" /v COM1 /d "$fifo" /f >/dev/null || exit 1
ln -sfn "$fifo" "$link" || exit 1
"$wine_run" --prefix="$prefix" "$program" --gtest_color=no
