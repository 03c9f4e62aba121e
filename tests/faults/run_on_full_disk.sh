#!/usr/bin/env bash
# Runs a Windows test program with a directory that takes no file larger than
# BYTES: a small tmpfs mounted there when this runs as root and may mount,
# otherwise a file-size limit on the program (writes past it fail, as on a
# full disk). The program learns both through the environment.
#
#   run_on_full_disk.sh WINE_RUN PREFIX PROGRAM DIRECTORY BYTES
set -u
wine_run="$1" prefix="$2" program="$3" directory="$4" bytes="$5"
slack=8192  # a tmpfs a little larger than BYTES still cannot hold old and new file

mkdir -p "$directory"
# The prefix and the wine server are made before any limit applies.
"$wine_run" --prefix="$prefix" "$program" --gtest_list_tests >/dev/null || exit 1

export VANTOR_FULL_DISK_DIR="Z:$(cd "$directory" && pwd -P | sed 's|/|\\|g')"
export VANTOR_FULL_DISK_BYTES="$bytes"

if [ "$(id -u)" = 0 ] && mount -t tmpfs -o size=$((bytes + slack)) vantor-full-disk "$directory" 2>/dev/null; then
  trap 'umount "$directory"' EXIT
  echo "run_on_full_disk: tmpfs of $((bytes + slack)) bytes at $directory"
  "$wine_run" --prefix="$prefix" "$program" --gtest_color=no
  exit $?
fi

echo "run_on_full_disk: files limited to $bytes bytes"
trap '' XFSZ  # a write past the limit then fails instead of killing the program
exec prlimit --fsize="$bytes" "$wine_run" --prefix="$prefix" "$program" --gtest_color=no
