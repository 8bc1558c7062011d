#!/usr/bin/env bash
# The whole fokulator.exe under wine, with a window in front titled
# "Glyphen € ★ ✓ Ω λ 😀 ß" (tests/wine/titled_window_win32.exe): every one
# of those characters is drawn from a font wine serves, not as the
# replacement the program draws for a character no face has. The same
# window is then retitled with U+FFFD in their places; the screenshot of the
# program's list holds both rows, and tests/wine/title_cells.py compares
# them cell by cell. Retitled twice more, with a narrow and a wide letter,
# it shows the interface face is proportional, as the system's message font
# is and the toolkit's built-in pixel font is not. (That it is the message
# font itself is the seam test's to prove,
# tests/wine/font_fallback_win32_test.cpp.)
#   tests/wine/glyphs_under_wine.sh <fokulator.exe> <titled_window_win32.exe> <empty working folder>
# Needs WINEPREFIX set to a booted prefix. Prints "N passed, N failed".
set -uo pipefail
exe=$1
titled=$2
workdir=$3
# Each title long enough in front to get its row; the input sent meanwhile
# keeps the pause away, whatever its limit.
in_front=3
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=tests/wine/script_checks.sh
source "$(dirname "${BASH_SOURCE[0]}")/script_checks.sh"
finish() {
  ((failed > 0)) && [[ -s "$workdir/program.log" ]] && tail -n 15 "$workdir/program.log"
  echo "$passed passed, $failed failed"
  ((failed == 0))
  exit $?
}
program_pid=
titled_pid=
stop_all() {
  [[ -n "$titled_pid" ]] && kill "$titled_pid" 2>/dev/null
  [[ -n "$program_pid" ]] && kill "$program_pid" 2>/dev/null
}
trap stop_all EXIT
# Input on the window in front, so no pause starts while it is tracked.
keep_busy() { # window, seconds
  for _ in $(seq $(($2 * 2))); do
    xdotool mousemove --window "$1" $((20 + RANDOM % 100)) $((20 + RANDOM % 40)) 2>/dev/null
    sleep 0.5
  done
}

cd "$workdir" || exit 1
title_file=$workdir/title.txt
printf '%s' 'Glyphen € ★ ✓ Ω λ 😀 ß' >"$title_file"
wine "$exe" >"$workdir/program.log" 2>&1 &
program_pid=$!
window=$(wait_window '^Fokulator$' 60)
check "window titled Fokulator appears" test -n "$window"
[[ -n "$window" ]] || finish
wine "$titled" "$(winepath -w "$title_file")" >/dev/null 2>&1 &
titled_pid=$!
front=$(wait_window '^Glyphen ' 60)
check "window titled with the glyphs appears" test -n "$front"
[[ -n "$front" ]] || finish
xdotool windowactivate --sync "$front" 2>/dev/null
keep_busy "$front" "$in_front"
for title in 'Glyphen � � � � � � �' 'Breite i i i i i i i' 'Breite M M M M M M M'; do
  printf '%s' "$title" >"$title_file"
  keep_busy "$front" "$in_front"
done
xdotool windowactivate --sync "$window" 2>/dev/null
sleep 2
import -window root "$workdir/glyphs-screen.png" 2>/dev/null
import -window "$window" "$workdir/glyphs.png" 2>/dev/null
cells=$("$here/title_cells.py" "$workdir/glyphs.png" 7 --proportional)
cells_status=$?
echo "$cells"
check "each of € ★ ✓ Ω λ 😀 ß drawn from a font, not as the replacement; the interface face proportional" \
  test "$cells_status" = 0
finish
