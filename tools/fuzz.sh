#!/bin/bash
# Builds the libFuzzer targets of fuzz/, seeds them from the test data and
# the committed regression inputs, and runs each for a bounded time. Fails on
# any finding: crash, sanitizer report, leak, timeout or out-of-memory.
#
# Usage: tools/fuzz.sh [-j jobs] [-o stats-file] seconds [target...]
#   targets are the fuzz/fuzz_*.cpp names without the prefix (all by default).
# Findings are kept in build/fuzz/findings/; the corpus a run grows is kept in
# build/fuzz/corpus/ for the next run.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
JOBS=4
STATS=
while getopts "j:o:" opt; do
  case $opt in
    j) JOBS=$OPTARG ;;
    o) STATS=$OPTARG ;;
    *) exit 2 ;;
  esac
done
shift $((OPTIND - 1))
SECONDS_PER_TARGET=${1:?usage: tools/fuzz.sh [-j jobs] [-o stats-file] seconds [target...]}
shift
DATA=${TAVI_DATA_DIR:-$ROOT/tests/data}
OUT=${FUZZ_BUILD:-$ROOT/build/fuzz}
CXX=${FUZZ_CXX:-clang++-14}

tools/ensure-packages.sh clang-14 >/dev/null
if [ ! -f "$OUT/Makefile" ]; then
  cmake -S fuzz -B "$OUT" -DCMAKE_CXX_COMPILER="$CXX" >/dev/null
fi
cmake --build "$OUT" -j "$JOBS" >/dev/null

if [ $# -eq 0 ]; then
  set -- $(cd fuzz && ls fuzz_*.cpp | sed 's/^fuzz_//; s/\.cpp$//')
fi

# ---- seeds ----
SEEDS=$OUT/seeds
rm -rf "$SEEDS"
mkdir -p "$SEEDS" "$OUT/findings" "$OUT/corpus"
seed_lines() {  # dir [prefix], then lines on stdin: one seed file per line
  local dir=$SEEDS/$1 prefix=${2:-} n=0 line
  mkdir -p "$dir"
  while IFS= read -r line; do
    n=$((n + 1))
    printf '%s' "$line" >"$dir/$prefix$n"
  done
}
cut -d';' -f1 "$DATA/perftsuite.epd" "$DATA/perft-extra.epd" | seed_lines fen_moves
cat "$DATA/wac.epd" "$DATA/bk.epd" | seed_lines epd
awk '{ print $1, $2, $3, $4, "0 1" }' "$DATA/bk.epd" | seed_lines fen_moves bk-
grep -o 'bm [^;]*' "$DATA/wac.epd" | cut -c4- | tr ' ' '\n' | sort -u | seed_lines san
# One seed per game (the first 200 of the large collection).
mkdir -p "$SEEDS/pgn"
awk -v dir="$SEEDS/pgn" -v limit=200 '
  FNR == 1 { file++ ; games = 0 }
  /^\[Event / { games++ }
  games > 0 && games <= limit { print > (dir "/" file "-" games) }
' "$DATA/games-pgn-features.pgn" "$DATA/games-annotated.pgn" "$DATA/games-master.pgn"
mkdir -p "$SEEDS/ini"
printf '[Directories]\nFen_Directory = fen/\nPgn_Directory=pgn/\nBook_Directory = /books/ ; where\nEpd_Directory = epd/\n[Book]\nUse_Book = true\nStandard_Book_Name = big.bin\n[General]\nLogging = off\nResign = On\n[Hash]\nSize = 64M\n[PawnHash]\nSize = 1000000\n' >"$SEEDS/ini/full"
printf '[Hash]\nSize = 1.5M\n[PawnHash]\nSize=99999999999999999999\n' >"$SEEDS/ini/sizes"
printf 'no section\n[open\nkey without value\n=value\n' >"$SEEDS/ini/bad"
cat >"$SEEDS/console.txt" <<'EOF'
new
d
dd b
dd m
dd e
dd S
dd K
dd h
dd k
m e2e4
m e7e8q
M e4
M Nf3
M O-O
undo
setboard r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1
sb 8/8/8/8/8/8/8/K6k w - - 0 1
setboard 4k3/8/8/8/8/8/8/4K2R w K - 0 1
info
perft 2
level 40 5 0
level 0 2:30 12
st 5
time 100
go
analyze
ponder
sset e
sset n
sset f
loadbook std_open.bin
pgn n
pgn #
pgn 3
PGNnext
help
quit
EOF
seed_lines console <"$SEEDS/console.txt"
rm "$SEEDS/console.txt"
# Long sessions: a set-up at a high move number and long games played at once
# take the record to its end, where every move command is tried.
printf 'session\nsb rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1000\n@126\nm g1f3\nM Nc6\ngo\ndd i\nundo\ndd i\npgn +\n@3\ngo\ndd m\nsb 4k3/8/8/8/8/8/8/R3K3 w Q - 90 300\n@40\nundo\nperft 2\nnew\n@500\nM e4\ngo\n' >"$SEEDS/console/session"
mkdir -p "$SEEDS/xboard"
printf 'xboard\nprotover 2\nnew\nrandom\nlevel 40 5 0\npost\nhard\ntime 30000\notim 30000\ne2e4\n' >"$SEEDS/xboard/game"
printf 'new\nforce\ne2e4\ne7e5\ngo\nundo\nhint\nwhite\nblack\nplayother\n' >"$SEEDS/xboard/force"
printf 'new\nsetboard 6k1/5ppp/8/8/8/8/5PPP/R5K1 w - - 0 1\nanalyze\na1a8\nexit\nst 1\neasy\nnopost\nquit\n' >"$SEEDS/xboard/analyze"
printf 'new\nsetboard r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1\ngo\ne1g1\nusermove e8c8\naccepted setboard\nnew\ne2e4\n' >"$SEEDS/xboard/castle"
printf 'session\nforce\nsetboard rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1000\n@126\ne2e4\ngo\nundo\nusermove d7d5\nplayother\n@2\nhint\nundo\nundo\nwhite\ngo\nblack\nanalyze\n@1\nexit\nnew\n@300\ngo\n' >"$SEEDS/xboard/session"
mkdir -p "$SEEDS/kpk" "$SEEDS/book"
[ -f "$OUT/kedb.kpk" ] || (cd "$OUT" && ./make_kedb kedb.kpk >/dev/null)
cp "$OUT/kedb.kpk" "$SEEDS/kpk/full"
head -c 1001 "$OUT/kedb.kpk" >"$SEEDS/kpk/short"
# Sixteen king-and-pawn placements in front of the whole file, and a last byte
# that asks for all of them (the probe count is read from the end).
awk 'BEGIN { for (i = 0; i < 16; i++) printf "%c%c%c%c", (i * 7 + 1) % 64, (i * 13 + 40) % 64 + 1, 9 + (i * 5) % 46, i % 2 + 1 }' \
  >"$SEEDS/kpk/probes"
cat "$OUT/kedb.kpk" >>"$SEEDS/kpk/probes"
printf '\020' >>"$SEEDS/kpk/probes"
if [ ! -f "$OUT/seed-book.bin" ]; then
  (cd "$OUT" && ./make_seed_book "$DATA/games-annotated.pgn" seed-book.bin 12 >/dev/null)
fi
cp "$OUT/seed-book.bin" "$SEEDS/book/annotated"
head -c 240 "$OUT/seed-book.bin" >"$SEEDS/book/short"

# ---- the runs ----
# A working directory per target: the bitbase the controller needs, a
# configuration with logging off and small tables.
run_target() {
  local t=$1 dir=$OUT/run/$1 bin=$OUT/fuzz_$1 status=0
  mkdir -p "$dir" "$OUT/corpus/$t"
  cp "$OUT/kedb.kpk" "$dir/kedb.kpk"
  printf '[General]\nLogging = off\n[Hash]\nSize = 1M\n[PawnHash]\nSize = 256k\n' >"$dir/tavi.ini"
  local inputs=("$OUT/corpus/$t")
  [ -d "$SEEDS/$t" ] && inputs+=("$SEEDS/$t")
  [ -d "$ROOT/fuzz/regressions/$t" ] && inputs+=("$ROOT/fuzz/regressions/$t")
  # Standard input at end of file: a search's input poll then never waits.
  # The sanitizers split their options at blanks but keep a value in quotes.
  (cd "$dir" && LSAN_OPTIONS="suppressions=\"$ROOT/fuzz/lsan.supp\"" "$bin" -max_total_time="$SECONDS_PER_TARGET" -timeout=20 -rss_limit_mb=2560 \
      -max_len=65536 -print_final_stats=1 -artifact_prefix="$OUT/findings/$t-" \
      "${inputs[@]}" </dev/null >"$OUT/$t.log" 2>&1) || status=$?
  local execs cov
  execs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$OUT/$t.log" | grep -o '[0-9]*$' || true)
  cov=$(grep -o 'cov: [0-9]*' "$OUT/$t.log" | tail -1 | grep -o '[0-9]*' || true)
  if [ $status -ne 0 ]; then
    echo "FAIL $t (status $status, log $OUT/$t.log)"
    grep -E 'ERROR|SUMMARY|fuzz check failed|runtime error|Test unit written' "$OUT/$t.log" | head -5
    return 1
  fi
  echo "ok   $t: ${execs:-?} runs, coverage ${cov:-?} edges in ${SECONDS_PER_TARGET} s"
}

for t in "$@"; do
  [ -f "fuzz/fuzz_$t.cpp" ] || { echo "no fuzz target $t"; exit 2; }
  rm -f "$OUT/$t.result"
done
for t in "$@"; do
  while [ "$(jobs -rp | wc -l)" -ge "$JOBS" ]; do sleep 1; done
  (run_target "$t" >"$OUT/$t.result" 2>&1 || true) &
done
wait
failed=0
for t in "$@"; do
  cat "$OUT/$t.result"
  grep -q '^ok ' "$OUT/$t.result" || failed=1
done
if [ -n "$STATS" ]; then
  for t in "$@"; do cat "$OUT/$t.result"; done >"$STATS"
fi
exit $failed
