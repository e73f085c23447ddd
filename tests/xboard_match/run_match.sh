#!/bin/bash
# Plays a short match of the engine against itself under Debian's xboard,
# headless (xvfb-run, -noGUI), each engine in a working directory of its own,
# and saves the games as PGN in <work dir>/match.pgn.
#
# Usage: run_match.sh <source dir> <work dir> <bitbase file> <clock> <engine command...>
# <clock> is "periods" (two games of 40 moves in 10 seconds) or "increment"
# (one game of 1 second and 1 second per move, adjudicated a draw after 15
# moves). The engine command is the program with its emulator, if any, in
# front; the script adds "-xboard". Exit status 0 when xboard ran to the end of
# the match.
set -euo pipefail
src=$1
work=$2
bitbase=$3
clock=$4
shift 4
# xboard splits an engine command at blanks and keeps a word in quotes whole:
# every word is quoted, so that a path with a blank stays one word.
engine=
for word in "$@"; do
  case $word in
    *\'*) engine+="\"$word\" " ;;
    *) engine+="'$word' " ;;
  esac
done
engine+=-xboard

# 40 moves in 10 seconds keeps the games short. No -inc there: xboard takes any
# -inc, even 0, as an incremental clock and drops -mps. The increment game
# starts with less on the clock than the engine's safety margin, so its first
# searches get the capped budget; the engine reads whole seconds only.
case $clock in
  periods) clock_options=(-matchGames 2 -tc 0:10 -mps 40) ;;
  increment) clock_options=(-matchGames 1 -tc 0:01 -inc 1 -adjudicateDrawMoves 15) ;;
  *) echo "error: unknown clock $clock" >&2; exit 2 ;;
esac

# The GUI and the virtual X server are test dependencies: installed when missing
# (as root), otherwise the test fails.
"$src/tools/ensure-packages.sh" xboard xvfb xauth

xboard=/usr/games/xboard
[ -x "$xboard" ] || xboard=$(command -v xboard || true)
if [ -z "$xboard" ] || [ ! -x "$xboard" ]; then
  echo "error: xboard is not installed" >&2
  exit 1
fi
command -v xvfb-run >/dev/null || { echo "error: xvfb-run is not installed" >&2; exit 1; }

# One match at a time: matches run side by side (parallel tests) would share
# the cores, and their clocks are short.
exec 8>"$(dirname "$work")/xboard-match.lock"
flock 8

rm -rf "$work"
mkdir -p "$work/first" "$work/second" "$work/home"
cp "$bitbase" "$work/first/kedb.kpk"
cp "$bitbase" "$work/second/kedb.kpk"

# A home of its own: xboard reads and writes its settings file there.
export HOME="$work/home"
cd "$work"
# Flags are called, so a time forfeit shows in the saved games, which the test
# rejects.
timeout --kill-after=10 900 xvfb-run -a "$xboard" \
  -fcp "$engine" -fd "$work/first" \
  -scp "$engine" -sd "$work/second" \
  "${clock_options[@]}" -xexit -noGUI \
  -saveGameFile "$work/match.pgn" \
  -autoCallFlag true \
  -saveSettingsOnExit false \
  -debug -nameOfDebugFile "$work/xboard.debug" \
  > "$work/xboard.out" 2>&1
