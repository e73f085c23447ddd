#!/bin/bash
# Soak run: tavi plays many games under Debian's xboard (headless, match mode,
# pondering on) against fairymax and phalanx, several matches at once. Every
# saved game is checked: it must carry a proper result and its termination
# must not tell of an illegal move, a crash, a time forfeit or a lost engine
# (such an end that tavi won, the opponent's fault, is listed but passes).
# Prints the score per opponent from tavi's view; exits non-zero on a bad game
# or a match that did not run to its end.
#
# Usage: soak.sh [-n games per opponent] [-j matches at once] [-t seconds]
#                [-m moves per session] [-b build dir] [-o work dir]
#                [-l seconds per match] [opponent...]
# Opponents: fairymax phalanx (the default is both). The time control is
# -m moves in -t seconds (-m 0: the whole game, sudden death).
set -euo pipefail

src=$(cd "$(dirname "$0")/.." && pwd)
games=50
jobs=4
seconds=10
moves=40
build=$src/build/x64
work=$src/build/soak
limit=
while getopts "n:j:t:m:b:o:l:" opt; do
  case $opt in
    n) games=$OPTARG ;;
    j) jobs=$OPTARG ;;
    t) seconds=$OPTARG ;;
    m) moves=$OPTARG ;;
    b) build=$OPTARG ;;
    o) work=$OPTARG ;;
    l) limit=$OPTARG ;;
    *) echo "usage: $0 [-n games] [-j jobs] [-t seconds] [-m moves] [-b build] [-o work] [opponent...]" >&2; exit 2 ;;
  esac
done
shift $((OPTIND - 1))
opponents=("$@")
[ ${#opponents[@]} -eq 0 ] && opponents=(fairymax phalanx)

for engine_file in "$build/tavi" "$build/kedb.kpk"; do
  [ -f "$engine_file" ] || { echo "error: $engine_file missing (build first: make build64)" >&2; exit 1; }
done

"$src/tools/ensure-packages.sh" xboard xvfb xauth "${opponents[@]}"
xboard=/usr/games/xboard
[ -x "$xboard" ] || xboard=$(command -v xboard)

# xboard splits an engine command at blanks and keeps a word in quotes whole:
# the program's path is quoted, so that a blank in it stays inside the word.
xboard_word() {
  case $1 in
    *\'*) printf '"%s"' "$1" ;;
    *) printf "'%s'" "$1" ;;
  esac
}

opponent_command() {
  case $1 in
    fairymax) echo "/usr/games/fairymax" ;;
    # No learning: matches run side by side and would share its learning file.
    phalanx) echo "/usr/games/phalanx -l-" ;;
    *) echo "error: unknown opponent $1" >&2; exit 2 ;;
  esac
}

# The matches: each opponent's games split over the parallel slots, every
# match an even number of games where possible so that the colours, which
# xboard alternates from game to game, come out balanced.
per_opponent_matches=$(( (jobs + ${#opponents[@]} - 1) / ${#opponents[@]} ))
[ "$per_opponent_matches" -lt 1 ] && per_opponent_matches=1
matches=()
for opponent in "${opponents[@]}"; do
  left=$games
  for ((i = per_opponent_matches; i > 0; i--)); do
    size=$(( (left + i - 1) / i ))
    [ $((size % 2)) -eq 1 ] && [ "$i" -gt 1 ] && [ "$size" -lt "$left" ] && size=$((size + 1))
    [ "$size" -gt "$left" ] && size=$left
    [ "$size" -eq 0 ] && continue
    matches+=("$opponent:$size:${#matches[@]}")
    left=$((left - size))
  done
done

# A game lasts at most a few sessions on each clock; the limit only catches a
# hung GUI.
if [ "$moves" -gt 0 ]; then session_seconds=$((seconds * 250 / moves + seconds)); else session_seconds=$seconds; fi
match_limit=$(( (2 * session_seconds + 30) * games + 300 ))

[ -n "$limit" ] && match_limit=$limit
# xboard takes any -inc (even 0) as an incremental clock and drops -mps; it
# calls a flag only when told to, else a game goes on past a fallen flag.
if [ "$moves" -gt 0 ]; then clock=(-mps "$moves"); else clock=(-inc 0); fi

rm -rf "$work"
mkdir -p "$work"

run_match() {
  local opponent=$1 count=$2 index=$3
  local dir=$work/$opponent-$index
  mkdir -p "$dir/tavi" "$dir/opponent" "$dir/home"
  cp "$build/kedb.kpk" "$dir/tavi/kedb.kpk"
  (
    export HOME=$dir/home
    cd "$dir"
    timeout --kill-after=10 "$match_limit" xvfb-run -a "$xboard" \
      -fcp "$(xboard_word "$build/tavi") -xboard" -fd "$dir/tavi" \
      -scp "$(opponent_command "$opponent")" -sd "$dir/opponent" \
      -matchGames "$count" -xexit -noGUI -ponder \
      -saveGameFile "$dir/match.pgn" \
      -tc "0:$(printf '%02d' "$seconds")" "${clock[@]}" -autoCallFlag true \
      -saveSettingsOnExit false \
      -debug -nameOfDebugFile "$dir/xboard.debug" \
      > "$dir/xboard.out" 2>&1
  )
}

start=$(date +%s)
echo "soak: ${#matches[@]} matches (${matches[*]}), $jobs at once, $moves moves in $seconds s, pondering on"
pids=()
running=0
for match in "${matches[@]}"; do
  IFS=: read -r opponent count index <<< "$match"
  run_match "$opponent" "$count" "$index" &
  pids+=("$!:$match")
  running=$((running + 1))
  if [ "$running" -ge "$jobs" ]; then wait -n || true; running=$((running - 1)); fi
done

failed=0
for entry in "${pids[@]}"; do
  pid=${entry%%:*}
  match=${entry#*:}
  if ! wait "$pid"; then
    echo "BAD: match $match did not run to its end (see $work/${match%%:*}-${match##*:}/xboard.out)"
    failed=1
  fi
done

# Checks one match's PGN; prints "<opponent> <tavi points x2> <games> <bad>"
# and a line per bad game. tavi is known by its name in the White/Black tags.
check_match() {
  local opponent=$1 count=$2 pgn=$3
  awk -v opponent="$opponent" -v expected="$count" '
    function finish() {
      if (!ingame) return
      games++
      r = result
      bad_reason = ""
      tavi_white = tolower(white) ~ /tavi/
      tavi_black = tolower(black) ~ /tavi/
      tavi_won = (r == "1-0" && tavi_white) || (r == "0-1" && tavi_black)
      if (r != "1-0" && r != "0-1" && r != "1/2-1/2") bad_reason = "result " r
      if (bad_reason == "" && movetext !~ /(^|[ \n])1\. /) bad_reason = "no moves"
      if (bad_reason == "" && tavi_white == tavi_black) bad_reason = "cannot tell which side is tavi"
      t = tolower(text)
      n = split("illegal|crash|forfeit|on time|flag|stalled|disconnect|exited|abort|unfinished|xboard exit|false", words, "|")
      for (k = 1; k <= n && bad_reason == ""; k++) {
        if (!index(t, words[k])) continue
        # Lost by the opponent (its illegal move, false claim, crash, flag):
        # told, but no fault of tavi.
        if (tavi_won) printf "OPPONENT: %s game %d (%s vs %s): {%s} %s\n", opponent, games, white, black, last_comment, r
        else bad_reason = "termination {" last_comment "}"
        break
      }
      if (bad_reason != "") { bad++; printf "BAD: %s game %d (%s vs %s): %s\n", opponent, games, white, black, bad_reason; }
      if (r == "1/2-1/2") points += 1
      else if (tavi_won) points += 2
      if (r == "1-0" || r == "0-1" || r == "1/2-1/2") {
        reason = last_comment
        if (reason == "") reason = "(no comment)"
        printf "TERM: %s %s %s\n", opponent, r, reason
      }
      ingame = 0
    }
    /^\[Event / { finish(); ingame = 1; text = ""; movetext = ""; result = ""; white = ""; black = ""; last_comment = "" }
    /^\[White / { white = $0; sub(/^\[White "/, "", white); sub(/"\]$/, "", white) }
    /^\[Black / { black = $0; sub(/^\[Black "/, "", black); sub(/"\]$/, "", black) }
    /^\[Result / { result = $0; sub(/^\[Result "/, "", result); sub(/"\]$/, "", result) }
    !/^\[/ {
      movetext = movetext "\n" $0
      line = $0
      # The termination comment stands right before the result at the end.
      while (match(line, /\{[^}]*\} *(1-0|0-1|1\/2-1\/2|\*)/)) {
        c = substr(line, RSTART, RLENGTH); sub(/\} *(1-0|0-1|1\/2-1\/2|\*)$/, "", c); sub(/^\{/, "", c)
        last_comment = c
        text = text " " c
        line = substr(line, RSTART + RLENGTH)
      }
    }
    END {
      finish()
      if (games != expected) { printf "BAD: %s match has %d games, %d expected\n", opponent, games, expected; bad++ }
      printf "SUM: %s %d %d %d\n", opponent, points, games, bad + 0
    }' "$pgn"
}

report=$work/report.txt
: > "$report"
for match in "${matches[@]}"; do
  IFS=: read -r opponent count index <<< "$match"
  pgn=$work/$opponent-$index/match.pgn
  if [ ! -s "$pgn" ]; then
    echo "BAD: $opponent match $index saved no games" | tee -a "$report"
    failed=1
    continue
  fi
  check_match "$opponent" "$count" "$pgn" >> "$report"
done
cat "$work"/*/match.pgn > "$work/all.pgn" 2>/dev/null || true

grep '^OPPONENT' "$report" || true
grep '^BAD' "$report" && failed=1
echo "terminations:"
grep '^TERM' "$report" | cut -d' ' -f2- | sort | uniq -c | sort -rn
for opponent in "${opponents[@]}"; do
  awk -v o="$opponent" '$1 == "SUM:" && $2 == o { p += $3; g += $4; b += $5 }
    END { printf "tavi vs %s: %.1f / %d (%d bad)\n", o, p / 2, g, b }' "$report"
done
echo "wall time: $(( $(date +%s) - start )) s; games in $work/all.pgn"
exit $failed
