#!/bin/bash
# Two engines started together in one folder, round after round: two suite
# runs (in odd rounds both recorded with "+", in even rounds the second one
# not) of two suites with one base name, which meet at the per-run file when
# both are recorded and start in the same second, and at loser.epd
# otherwise; and two book
# builds (createbook) on one book name at depths 100 and 101, whose writes of
# nearly 3 MB overlap now and then. After every round it checks that no file
# is mixed, cut or half-written (loser.epd, results.unl, the per-run files,
# the book, tavi.log) and that every run's closing message is true: the book
# in place is the whole book of a run that said it succeeded. At the end it
# prints how often each closing message came; exits non-zero on a fault.
#
# Usage: side-by-side.sh [-n rounds] [-b build dir] [-o work dir]
set -euo pipefail

src=$(cd "$(dirname "$0")/.." && pwd)
rounds=20
build=$src/build/x64
work=$src/build/side-by-side
while getopts "n:b:o:" opt; do
  case $opt in
    n) rounds=$OPTARG ;;
    b) build=$OPTARG ;;
    o) work=$OPTARG ;;
    *) echo "usage: $0 [-n rounds] [-b build dir] [-o work dir]" >&2; exit 2 ;;
  esac
done
data=${TAVI_DATA_DIR:-$src/tests/data}
tavi=$build/tavi
for f in "$tavi" "$build/kedb.kpk" "$data/games-master.pgn"; do
  [ -e "$f" ] || { echo "missing $f (build with make build64 first)" >&2; exit 2; }
done

failures=0
round=0
fail() {
  echo "FAULT in round $round: $*" >&2
  failures=$((failures + 1))
}

# Runs one console line in a folder; the input stays open and empty for the
# given seconds (a search stops as soon as input waits), then quit follows.
run_engine() {
  local dir=$1 out=$2 line=$3 open=$4
  (echo "$line"; sleep "$open"; echo quit) | (cd "$dir" && exec "$tavi") >"$out" 2>&1
}

new_folder() {
  rm -rf "$1"
  mkdir -p "$1"
  cp "$build/kedb.kpk" "$1/"
}

# tavi.log holds the dialogue of one engine only: the other was refused it.
check_log() {
  local log=$1/tavi.log
  [ "$(grep -c '^# TAVI$' "$log")" = 1 ] || fail "tavi.log holds $(grep -c '^# TAVI$' "$log") banners"
  [ "$(grep -c "^TAVI> $2" "$log")" = 1 ] || fail "tavi.log holds $(grep -c "^TAVI> $2" "$log") '$2' lines"
}

# ---- Suite runs -------------------------------------------------------------
# Two suites of one base name, so that runs of both started in the same
# second name the same per-run file, with different losers: suite.epd has a
# solved position, one whose every move is to be avoided and one whose best
# move the engine does not play; other/suite.epd has three positions of the
# second kind. loser.epd must hold exactly the losers of a run that ran.
suite_dir=$work/runepd
new_folder "$suite_dir"
mkdir -p "$suite_dir/other"
start="rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -"
avoid_all="am a3 a4 b3 b4 c3 c4 d3 d4 e3 e4 f3 f4 g3 g4 h3 h4 Na3 Nc3 Nf3 Nh3"
{
  echo "6k1/5ppp/8/8/8/8/8/R5K1 w - - bm Ra8; id \"solved\";"
  echo "$start $avoid_all; id \"avoid all\";"
  echo "6k1/5ppp/8/8/8/8/8/R5K1 w - - bm Rb1; id \"missed\";"
} >"$suite_dir/suite.epd"
for n in 1 2 3; do echo "$start $avoid_all; id \"other $n\";"; done >"$suite_dir/other/suite.epd"
losers_of() {
  case $1 in
    suite.epd) sed -n '2,3p' "$suite_dir/suite.epd" ;;
    *) cat "$suite_dir/$1" ;;
  esac
}
: >"$suite_dir/results.unl"

suite_ran=0
suite_recorded=0
suite_refused_loser=0
suite_refused_run_file=0
suite_other=0
for round in $(seq 1 "$rounds"); do
  rm -f "$suite_dir/tavi.log"
  # Odd rounds: both recorded; even rounds: the second one not.
  first="+ suite.epd"
  second="+ other/suite.epd"
  [ $((round % 2)) = 0 ] && second="other/suite.epd"
  run_engine "$suite_dir" "$suite_dir/a.out" "runepd $first 1" 5 &
  run_engine "$suite_dir" "$suite_dir/b.out" "runepd $second 1" 5 &
  wait
  ran=()
  for run in "a:$first" "b:$second"; do
    out=$suite_dir/${run%%:*}.out
    arguments=${run#*:}
    if grep -q "^STATISTIC FOR ${arguments#+ }$" "$out"; then
      ran+=("${arguments#+ }")
      suite_ran=$((suite_ran + 1))
      grep -q "^Loser-positions written to 'loser.epd'.$" "$out" || fail "a run that ran did not write loser.epd"
      if [ "${arguments:0:1}" = "+" ]; then
        suite_recorded=$((suite_recorded + 1))
        grep -q "^Result appended to 'results.unl'.$" "$out" || fail "a recorded run did not append its result"
      fi
    elif grep -q "Error - Couldn't write 'loser.epd'.$" "$out"; then
      suite_refused_loser=$((suite_refused_loser + 1))
    elif grep -q "Error - Couldn't write 'suite.epd[0-9]*'.$" "$out"; then
      suite_refused_run_file=$((suite_refused_run_file + 1))
    else
      suite_other=$((suite_other + 1))
      fail "a run said neither: $(tail -3 "$out" | tr '\n' ' ')"
    fi
  done
  [ ${#ran[@]} -ge 1 ] || fail "no run ran"
  matched=no
  for suite in "${ran[@]}"; do
    [ "$(cat "$suite_dir/loser.epd")" = "$(losers_of "$suite")" ] && matched=yes
  done
  [ "$matched" = yes ] || fail "loser.epd holds the losers of no run that ran: $(head -c 400 "$suite_dir/loser.epd")"
  # Every line whole, one per recorded run that ran, each naming a per-run
  # file of its own that holds its solve times (one solved position is the
  # first line of suite.epd); the per-run files of refused runs were taken back.
  [ "$(wc -l <"$suite_dir/results.unl")" = "$suite_recorded" ] ||
    fail "results.unl has $(wc -l <"$suite_dir/results.unl") lines for $suite_recorded recorded runs"
  if awk -F'|' 'NF != 16 || $1 != "suite.epd" || $3 != "tavi" || $8 != 3 { bad = 1 } END { exit !bad }' "$suite_dir/results.unl"; then
    fail "a results.unl line is not whole: $(tail -2 "$suite_dir/results.unl")"
  fi
  [ -z "$(tail -c 1 "$suite_dir/results.unl")" ] || fail "results.unl does not end with a line end"
  [ -z "$(awk -F'|' '{ print $16 }' "$suite_dir/results.unl" | sort | uniq -d)" ] || fail "two results.unl lines name one per-run file"
  named=$(awk -F'|' '{ print $16 }' "$suite_dir/results.unl" | sort)
  present=$(cd "$suite_dir" && ls | grep '^suite\.epd[0-9]' | sort || true)
  [ "$named" = "$present" ] || fail "per-run files $present, results.unl names $named"
  while IFS='|' read -r _ _ _ _ _ _ _ _ solved _ _ _ _ _ _ file; do
    times=$(tr '\n' ' ' <"$suite_dir/$file")
    if [ "$solved" = 1 ]; then
      [[ "$times" =~ ^[0-9]+\ -1\ -1\ $ ]] || fail "per-run file $file: $times"
    else
      [ "$times" = "-1 -1 -1 " ] || fail "per-run file $file: $times"
    fi
  done <"$suite_dir/results.unl"
  check_log "$suite_dir" "runepd"
done
suite_rounds=$round

# ---- Book builds ------------------------------------------------------------
# The books of a single run at each depth: the book in place must be one of
# them, the book of a run that said it succeeded.
book_dir=$work/createbook
new_folder "$book_dir"
cp "$data/games-master.pgn" "$book_dir/games.pgn"
for depth in 100 101; do
  run_engine "$book_dir" "$book_dir/reference.out" "createbook games.pgn reference$depth.bin $depth" 0
  grep -q "succesful" "$book_dir/reference.out" || { echo "the reference book of depth $depth failed" >&2; exit 1; }
done

book_succeeded=0
book_refused=0
book_other=0
for round in $(seq 1 "$rounds"); do
  rm -f "$book_dir/tavi.log"
  run_engine "$book_dir" "$book_dir/a.out" "createbook games.pgn book.bin 100" 0 &
  run_engine "$book_dir" "$book_dir/b.out" "createbook games.pgn book.bin 101" 0 &
  wait
  succeeded=()
  for run in a:100 b:101; do
    out=$book_dir/${run%%:*}.out
    if grep -q "^Creating opening book book.bin succesful.$" "$out"; then
      book_succeeded=$((book_succeeded + 1))
      succeeded+=("${run##*:}")
    elif grep -q "ERROR: Could not create bookfile." "$out"; then
      book_refused=$((book_refused + 1))
    else
      book_other=$((book_other + 1))
      fail "a book build said neither: $(tail -3 "$out" | tr '\n' ' ')"
    fi
  done
  [ ${#succeeded[@]} -ge 1 ] || fail "no book build succeeded"
  matched=no
  for depth in "${succeeded[@]}"; do
    cmp -s "$book_dir/book.bin" "$book_dir/reference$depth.bin" && matched=yes
  done
  [ "$matched" = yes ] || fail "book.bin ($(stat -c %s "$book_dir/book.bin") bytes) is the book of no run that said it succeeded (${succeeded[*]})"
  [ ! -e "$book_dir/book.bin.tmp" ] || fail "a temporary is left"
  check_log "$book_dir" "createbook"
done

echo "runepd: $((2 * suite_rounds)) runs in $suite_rounds rounds:" \
  "$suite_ran ran (\"Loser-positions written to 'loser.epd'.\", $suite_recorded of them recorded" \
  "with \"Result appended to 'results.unl'.\")," \
  "$suite_refused_run_file refused \"Error - Couldn't write '<per-run file>'.\"," \
  "$suite_refused_loser refused \"Error - Couldn't write 'loser.epd'.\", $suite_other other"
echo "createbook: $((2 * rounds)) runs in $rounds rounds:" \
  "$book_succeeded \"Creating opening book book.bin succesful.\"," \
  "$book_refused \"ERROR: Could not create bookfile.\", $book_other other"
if [ "$failures" -gt 0 ]; then
  echo "$failures faults" >&2
  exit 1
fi
echo "no file mixed, cut or half-written; every closing message true"
