#!/bin/bash
# Plays a short match of the engine against itself under Debian's xboard,
# headless (xvfb-run, -noGUI), each engine in a working directory of its own,
# and saves the games as PGN.
#
# Usage: run_match.sh <source dir> <work dir> <bitbase file> <engine command...>
# The engine command is the program with its emulator, if any, in front; the
# script adds "-xboard". Exit status 0 when xboard ran to the end of the match.
set -euo pipefail
src=$1
work=$2
bitbase=$3
shift 3
engine="$* -xboard"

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

rm -rf "$work"
mkdir -p "$work/first" "$work/second" "$work/home"
cp "$bitbase" "$work/first/kedb.kpk"
cp "$bitbase" "$work/second/kedb.kpk"

# A home of its own: xboard reads and writes its settings file there.
export HOME="$work/home"
cd "$work"
# 40 moves in 10 seconds keeps the games short. No -inc: xboard takes any
# -inc, even 0, as an incremental clock and drops -mps. Flags are called, so a
# time forfeit shows in the saved games, which the test rejects.
timeout --kill-after=10 900 xvfb-run -a "$xboard" \
  -fcp "$engine" -fd "$work/first" \
  -scp "$engine" -sd "$work/second" \
  -matchGames 2 -xexit -noGUI \
  -saveGameFile "$work/match.pgn" \
  -tc 0:10 -mps 40 -autoCallFlag true \
  -saveSettingsOnExit false \
  -debug -nameOfDebugFile "$work/xboard.debug" \
  > "$work/xboard.out" 2>&1
