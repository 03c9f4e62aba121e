#!/usr/bin/env bash
# Runs a Windows test program on profile files set up from the Unix side,
# where Wine has no calls for them: a symbolic link to a file, two hard links
# of one file, and files of modes 0600 and 0640. The program (given the
# directory as VANTOR_LINKED_DIR) writes through each; afterwards the links
# must still be links and every mode what it was.
#
#   run_with_linked_files.sh WINE_RUN PREFIX PROGRAM DIRECTORY
set -u
wine_run="$1" prefix="$2" program="$3" directory="$4"

rm -rf "$directory"
mkdir -p "$directory/real" || exit 1
cd "$directory" || exit 1
: >target.ini
ln -s target.ini link.ini
ln -s real linked-dir
: >real/inside.ini
: >first.ini
ln first.ini second.ini
: >private.ini && chmod 0600 private.ini
: >group.ini && chmod 0640 group.ini
: >plain.ini

export VANTOR_LINKED_DIR="Z:$(pwd -P | sed 's|/|\\|g')"
"$wine_run" --prefix="$prefix" "$program" --gtest_color=no
status=$?

fail() { echo "run_with_linked_files: $*" >&2; status=1; }
[ -L link.ini ] && [ "$(readlink link.ini)" = target.ini ] || fail "link.ini is no longer a link to target.ini"
[ -L linked-dir ] || fail "linked-dir is no longer a link"
[ "$(stat -c %i first.ini)" = "$(stat -c %i second.ini)" ] || fail "first.ini and second.ini split"
[ "$(stat -c %h first.ini)" = 2 ] || fail "first.ini lost a link"
[ "$(stat -c %a private.ini)" = 600 ] || fail "private.ini is mode $(stat -c %a private.ini), not 600"
[ "$(stat -c %a group.ini)" = 640 ] || fail "group.ini is mode $(stat -c %a group.ini), not 640"
leftovers="$(find . -name '*.tmp')"
[ -z "$leftovers" ] || fail "temporary files left: $leftovers"
exit "$status"
