#!/usr/bin/env bash
# Checks the layout of C and C++ files against the committed .clang-format
# (each file against the nearest one above it).
#
#   check-format.sh [FILE...]
#
# Without files it checks every tracked C and C++ file of the tree. Exits 1
# and names the files when one is not formatted; 127 without clang-format.
set -euo pipefail

files=()
for f in "$@"; do files+=("$(realpath -m -- "$f")"); done
cd "$(dirname "$0")/.."

format="${CLANG_FORMAT:-clang-format}"
if ! command -v "$format" >/dev/null 2>&1; then
  echo "check-format: '$format' is not installed; run scripts/install-deps.sh as root" >&2
  exit 127
fi

if [ "${#files[@]}" -eq 0 ]; then
  mapfile -d '' files < <(git ls-files -z -- '*.c' '*.cc' '*.cpp' '*.h' '*.hpp')
fi

# One run for all files; only when it fails, one per file to name them.
if "$format" --dry-run --Werror "${files[@]}" >/dev/null 2>&1; then
  echo "check-format: ${#files[@]} files formatted"
  exit 0
fi
echo "check-format: not formatted as .clang-format says (fix with: $format -i FILE):" >&2
for f in "${files[@]}"; do
  "$format" --dry-run --Werror "$f" >/dev/null 2>&1 || echo "  $f" >&2
done
exit 1
