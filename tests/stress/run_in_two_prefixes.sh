#!/usr/bin/env bash
# Writers of one profile file under two Wine prefixes at once: two Wine
# servers, the model of two machines that share a folder (or of two
# sessions). Each prefix runs two writer processes of distinct keys; then a
# check in either prefix must find every key.
#
#   run_in_two_prefixes.sh WINE_RUN PREFIX CHILD DIRECTORY
set -u
wine_run="$1" prefix="$2" child="$3" directory="$4"
second="$prefix-second"
writers=4 keys=40

rm -rf "$directory" && mkdir -p "$directory"
file="Z:$(cd "$directory" && pwd -P | sed 's|/|\\|g')\\shared.ini"
# Both prefixes (and their servers) are made before the writers start.
"$wine_run" --prefix="$prefix" "$child" check "$file" 0 0 || exit 1
"$wine_run" --prefix="$second" "$child" check "$file" 0 0 || exit 1

pids=()
for w in $(seq 0 $((writers - 1))); do
  if [ $((w % 2)) = 0 ]; then p="$prefix"; else p="$second"; fi
  "$wine_run" --prefix="$p" "$child" write "$file" "$w" "$keys" &
  pids+=($!)
done
failed=0
for pid in "${pids[@]}"; do
  wait "$pid" || failed=$((failed + 1))
done
"$wine_run" --prefix="$prefix" "$child" check "$file" "$writers" "$keys"
missing=$?
echo "two prefixes: $writers writers of $keys keys, $failed with a write that gave 0, $missing keys missing"
[ "$failed" = 0 ] && [ "$missing" = 0 ]
