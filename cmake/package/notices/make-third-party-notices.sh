#!/bin/sh
# Writes THIRD-PARTY-NOTICES.txt (to stdout) from the licence texts that
# Debian installs with the toolchain whose runtimes the DLL and the tool link
# statically: the GCC runtime libraries (libgcc, libstdc++) and the mingw-w64
# runtime (its CRT, and winpthreads in the tool). Run it again after a
# toolchain upgrade and commit its output beside it; a package test compares.
set -eu
gcc_doc=${GCC_DOC:-/usr/share/doc/gcc-mingw-w64-base/copyright}
mingw_doc=${MINGW_DOC:-/usr/share/doc/mingw-w64-i686-dev/copyright}
gpl=${GPL_TEXT:-/usr/share/common-licenses/GPL-3}

# The lines from the first that starts with $2 to the first, after it, that
# starts with $3 (both included), of file $1.
between() {
  awk -v first="$2" -v last="$3" '
    !on && index($0, first) == 1 { on = 1 }
    on { print }
    on && index($0, last) == 1 { exit }' "$1"
}

# The stanza of Debian's copyright format that starts with the line $2, up to
# the blank line that ends it (a stanza starts after a blank line), with its continuation lines unindented and the
# "." lines that stand for blank lines made blank.
stanza() {
  awk -v first="$2" '
    !on && $0 == first && previous == "" { on = 1 }
    on && $0 == "" { exit }
    on { sub(/^ /, ""); if ($0 == ".") $0 = ""; print }
    { previous = $0 }' "$1"
}

rule() { printf '\n%s\n\n' '------------------------------------------------------------------------'; }

cat <<'HEAD'
Third-party notices for Vantor.dll and vantor.exe

Both are built with the mingw-w64 cross compiler (GCC) and link parts of its
runtime statically, so that they import only system DLLs:

- Vantor.dll and vantor.exe: the GCC runtime libraries libgcc and libstdc++,
  under the GNU General Public License version 3 with the GCC Runtime Library
  Exception 3.1, which lets this combination be conveyed under terms of its
  own; and the mingw-w64 runtime (its C runtime start-up and support code,
  with the gdtoa number conversions), under the licences below.
- vantor.exe also: winpthreads of the mingw-w64 project, under the licences
  below.

The texts below are those that the toolchain's packages carry.
HEAD

rule
echo "GCC runtime libraries (libgcc, libstdc++)"
echo
between "$gcc_doc" "GCC is Copyright" " - libvtv"
echo
between "$gcc_doc" "GCC RUNTIME LIBRARY EXCEPTION" "presumption that third-party software is unaffected by the copyleft"
echo "requirements of the license of GCC."

rule
echo "mingw-w64 runtime"
echo
stanza "$mingw_doc" "Files: *"
echo
stanza "$mingw_doc" "Files: mingw-w64-crt/gdtoa/*"
echo
stanza "$mingw_doc" "Files: mingw-w64-crt/gdtoa/qnan.c"

rule
echo "winpthreads (vantor.exe)"
echo
stanza "$mingw_doc" "Files: mingw-w64-libraries/winpthreads/*"
echo
stanza "$mingw_doc" "License: expat"
echo
stanza "$mingw_doc" "Files: mingw-w64-libraries/winpthreads/include/pthread.h"

rule
echo "GNU General Public License, version 3 (referred to by the GCC Runtime Library Exception)"
echo
cat "$gpl"
