#!/bin/bash
# Two engines started together in one folder, round after round: two suite
# runs (in odd rounds both recorded with "+", in even rounds the second one
# not) of two suites with one base name, which meet at the per-run file when
# both are recorded and start in the same second, and at loser.epd
# otherwise; and two book builds (createbook) on one book name at depths 100
# and 101, whose writes of nearly 3 MB take a few milliseconds and so seldom
# overlap; then, to make them meet, rounds in which the first build is
# stopped (SIGSTOP) while it holds its temporary and the second runs
# meanwhile. After every round it checks that no file is mixed, cut or
# half-written (loser.epd, results.unl, the per-run files, the book,
# tavi.log) and that every run's closing message is true: the book in place
# is the whole book of a run that said it succeeded. At the end it prints how
# often each closing message came; exits non-zero on a fault.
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
# The engine runs inside the work folders, so the build is named from /.
build=$(cd "$build" 2>/dev/null && pwd) || { echo "no build folder $build" >&2; exit 2; }
mkdir -p "$work" && work=$(cd "$work" && pwd)
data=${TAVI_DATA_DIR:-$src/tests/data}
tavi=$build/tavi
for f in "$tavi" "$build/kedb.kpk" "$data/games-master.pgn"; do
  [ -e "$f" ] || { echo "missing $f (build with make build64 first)" >&2; exit 2; }
done

failures=0
# Where a fault is reported: the section and its round, as each loop sets it.
at="set-up"
fail() {
  echo "FAULT in $at: $*" >&2
  failures=$((failures + 1))
}

# Runs one console line in a folder and waits for the engine's end. The input
# stays open and empty for the given seconds, then quit follows: a suite run
# searches, and a search stops as soon as input waits. The engine is the end
# of a pipe here and its pid is not known; start_engine (below) starts one
# whose pid is, for the builds that are stopped.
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
suite_round=0
for suite_round in $(seq 1 "$rounds"); do
  at="runepd round $suite_round"
  rm -f "$suite_dir/tavi.log"
  # The runepd arguments of the two runs. Odd rounds: both recorded; even
  # rounds: the second one not.
  first_suite_args="+ suite.epd"
  second_suite_args="+ other/suite.epd"
  [ $((suite_round % 2)) = 0 ] && second_suite_args="other/suite.epd"
  run_engine "$suite_dir" "$suite_dir/a.out" "runepd $first_suite_args 1" 5 &
  run_engine "$suite_dir" "$suite_dir/b.out" "runepd $second_suite_args 1" 5 &
  wait
  ran=()
  for run in "a:$first_suite_args" "b:$second_suite_args"; do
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
    elif grep -q "Error - Couldn't write 'loser.epd'. (another tavi in this folder holds it)$" "$out"; then
      suite_refused_loser=$((suite_refused_loser + 1))
    elif grep -q "Error - Couldn't write 'suite.epd[0-9]*'. (another tavi in this folder holds it)$" "$out"; then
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
suite_rounds=$suite_round

# What a book build said: "ok", "refused" or "other".
book_outcome() {
  if grep -q "^Creating opening book book.bin succesful.$" "$1"; then echo ok
  elif grep -q "ERROR: Could not create bookfile." "$1"; then echo refused
  else echo other
  fi
}

# ---- Book builds ------------------------------------------------------------
# The books of a single run at each depth: the book in place must be one of
# them, the book of a run that said it succeeded.
book_dir=$work/createbook
new_folder "$book_dir"
cp "$data/games-master.pgn" "$book_dir/games.pgn"
at="createbook reference books"
for depth in 100 101; do
  run_engine "$book_dir" "$book_dir/reference.out" "createbook games.pgn reference$depth.bin $depth" 0
  grep -q "succesful" "$book_dir/reference.out" || { echo "the reference book of depth $depth failed" >&2; exit 1; }
done

book_succeeded=0
book_refused=0
book_other=0
for book_round in $(seq 1 "$rounds"); do
  at="createbook round $book_round"
  rm -f "$book_dir/tavi.log"
  run_engine "$book_dir" "$book_dir/a.out" "createbook games.pgn book.bin 100" 0 &
  run_engine "$book_dir" "$book_dir/b.out" "createbook games.pgn book.bin 101" 0 &
  wait
  succeeded=()
  for run in a:100 b:101; do
    out=$book_dir/${run%%:*}.out
    case $(book_outcome "$out") in
      ok)
        book_succeeded=$((book_succeeded + 1))
        succeeded+=("${run##*:}")
        ;;
      refused) book_refused=$((book_refused + 1)) ;;
      *)
        book_other=$((book_other + 1))
        fail "a book build said neither: $(tail -3 "$out" | tr '\n' ' ')"
        ;;
    esac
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

# ---- A book build stopped while it holds its temporary --------------------
# Two builds started together rarely meet: each spends about a second reading
# the games and a few milliseconds writing. So here they are made to meet.
# The first build (depth 100) is stopped with SIGSTOP as soon as its
# temporary appears, when it has read the games and is about to write. A
# second one (depth 101) on the same name starts; if it puts a temporary of
# its own at the name, it is stopped there in turn, and the first is let go
# to write and rename while the second is mid-way; otherwise it runs to its
# end. Then both are let go. One of the two must say it succeeded and have
# its whole book in place, the other be refused with the book as it was. In
# the last round the first build is killed instead, and the build after it
# takes the leftover temporary over. The rounds go on until a build could be
# killed so, at most twice the rounds asked for.
#
# Beside run_engine, which waits for its engine: a build here must be
# stopped, let go and killed by its pid, so start_engine starts the engine
# itself in the background and leaves its pid in engine_pid. Its input is
# given at once, which book creation does not poll.
start_engine() {
  local dir=$1 out=$2 line=$3
  (cd "$dir" && exec "$tavi") < <(echo "$line"; echo quit) >"$out" 2>&1 &
  engine_pid=$!
}
# A temporary of the second build's own: one that is not the first's.
second_temporary() { [ -e "$tmp" ] && ! [ "$tmp" -ef "$book_dir/first.tmp" ]; }
stopped_rounds=0
stopped_missed=0
stopped_first_ok=0
stopped_second_ok=0
taken_over=0
tmp=$book_dir/book.bin.tmp
printf 'the book before the round\n' >"$book_dir/before.bin"
while [ "$taken_over" = 0 ] && [ "$stopped_missed" -lt $((10 * rounds)) ] &&
  [ "$stopped_rounds" -lt $((2 * rounds)) ]; do
  stopped_round=$((stopped_rounds + 1))
  at="stopped createbook round $stopped_round"
  rm -f "$book_dir/tavi.log"
  cp "$book_dir/before.bin" "$book_dir/book.bin"
  start_engine "$book_dir" "$book_dir/a.out" "createbook games.pgn book.bin 100"
  first_pid=$engine_pid
  # Both waits for a temporary spin on the shell's own tests, without a
  # sleep: a build holds its temporary for a few milliseconds only before it
  # renames it, and a sleep (a program started each time) would mostly miss
  # that.
  until [ -e "$tmp" ] || ! kill -0 "$first_pid" 2>/dev/null; do :; done
  kill -STOP "$first_pid" 2>/dev/null || true
  if [ ! -e "$tmp" ]; then
    # The build was through before it could be stopped.
    kill -CONT "$first_pid" 2>/dev/null || true
    wait "$first_pid" || true
    stopped_missed=$((stopped_missed + 1))
    continue
  fi
  # A second name for the first build's temporary lets the shell tell it
  # from another at once (test -ef), without a program to start.
  ln "$tmp" "$book_dir/first.tmp"
  start_engine "$book_dir" "$book_dir/b.out" "createbook games.pgn book.bin 101"
  second_pid=$engine_pid
  until ! kill -0 "$second_pid" 2>/dev/null || second_temporary; do :; done
  kill -STOP "$second_pid" 2>/dev/null || true
  second_stopped=no
  if second_temporary; then
    second_stopped=yes
  else
    kill -CONT "$second_pid" 2>/dev/null || true
  fi
  rm -f "$book_dir/first.tmp"
  if [ "$second_stopped" = no ]; then
    # The second build ended while the first held its temporary.
    wait "$second_pid" || true
    second_said=$(book_outcome "$book_dir/b.out")
    unchanged=no
    cmp -s "$book_dir/book.bin" "$book_dir/before.bin" && unchanged=yes
    if [ "$second_said" = refused ]; then
      [ "$unchanged" = yes ] || fail "the build refused beside a stopped one changed the book"
    fi
    if [ "$stopped_round" -ge "$rounds" ] && [ "$second_said" = refused ]; then
      kill -KILL "$first_pid"
      wait "$first_pid" 2>/dev/null || true
      [ -f "$tmp" ] || fail "the killed build left no temporary"
      start_engine "$book_dir" "$book_dir/c.out" "createbook games.pgn book.bin 100"
      wait "$engine_pid" || true
      [ "$(book_outcome "$book_dir/c.out")" = ok ] || fail "the build after a killed one did not take its temporary over: $(tail -3 "$book_dir/c.out" | tr '\n' ' ')"
      cmp -s "$book_dir/book.bin" "$book_dir/reference100.bin" || fail "the build after a killed one did not put its book in place"
      [ ! -e "$tmp" ] || fail "a temporary is left"
      taken_over=1
      stopped_rounds=$stopped_round
      continue
    fi
    kill -CONT "$first_pid"
    wait "$first_pid" || true
  else
    # The second build put its own temporary at the name and stands there:
    # the first writes and renames while the second is mid-way.
    kill -CONT "$first_pid"
    wait "$first_pid" || true
    kill -CONT "$second_pid"
    wait "$second_pid" || true
    second_said=$(book_outcome "$book_dir/b.out")
  fi
  first_said=$(book_outcome "$book_dir/a.out")
  case "$first_said:$second_said" in
    ok:refused)
      stopped_first_ok=$((stopped_first_ok + 1))
      cmp -s "$book_dir/book.bin" "$book_dir/reference100.bin" || fail "the stopped build said it succeeded, but its book is not in place"
      ;;
    refused:ok)
      # Stopped between creating its temporary and locking it: the second
      # build took the unlocked file for a leftover.
      stopped_second_ok=$((stopped_second_ok + 1))
      cmp -s "$book_dir/book.bin" "$book_dir/reference101.bin" || fail "the second build said it succeeded, but its book is not in place"
      ;;
    *) fail "the stopped build said $first_said and the one beside it $second_said" ;;
  esac
  [ ! -e "$tmp" ] || fail "a temporary is left"
  check_log "$book_dir" "createbook"
  stopped_rounds=$stopped_round
done
at="stopped createbook"
[ "$taken_over" = 1 ] || fail "in $stopped_rounds rounds no stopped build could be killed beside a refused one"

echo "runepd: $((2 * suite_rounds)) runs in $suite_rounds rounds:" \
  "$suite_ran ran (\"Loser-positions written to 'loser.epd'.\", $suite_recorded of them recorded" \
  "with \"Result appended to 'results.unl'.\")," \
  "$suite_refused_run_file refused \"Error - Couldn't write '<per-run file>'. (another tavi in this folder holds it)\"," \
  "$suite_refused_loser refused \"Error - Couldn't write 'loser.epd'. (another tavi in this folder holds it)\", $suite_other other"
echo "createbook: $((2 * rounds)) runs in $rounds rounds:" \
  "$book_succeeded \"Creating opening book book.bin succesful.\"," \
  "$book_refused \"ERROR: Could not create bookfile.\", $book_other other"
echo "createbook stopped while it held its temporary: $stopped_rounds rounds ($stopped_missed builds through before the stop):" \
  "$stopped_first_ok times the stopped build succeeded and the one beside it was refused," \
  "$stopped_second_ok times the reverse (stopped before it locked its temporary), $taken_over killed and its temporary taken over"
if [ "$failures" -gt 0 ]; then
  echo "$failures faults" >&2
  exit 1
fi
echo "no file mixed, cut or half-written; every closing message true"
