#!/bin/bash
# Runs the sanitizer-built program over all the test data: PGNscan over every
# PGN file, createbook from the master games, runepd over bk.epd at 1 second
# and perft over perftsuite.epd to depth 3 (the node counts checked against
# the file). Fails on a sanitizer report, a non-zero exit or a wrong count.
#
# Usage: tools/sanitize-data.sh <build-dir>   (a TAVI_SANITIZE build)
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=$(cd "${1:?usage: tools/sanitize-data.sh <build-dir>}" && pwd)
DATA=$(cd "${TAVI_DATA_DIR:-tests/data}" && pwd)
RUN=$BUILD/data-run
rm -rf "$RUN"
mkdir -p "$RUN"
cp "$BUILD/kedb.kpk" "$DATA"/*.pgn "$DATA"/*.epd "$RUN/"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:exitcode=86
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

failed=0
# One program run per step, its commands from a regular file: a search polls
# for waiting input and would stop early if the next line were already there;
# the end of the file quits.
run_step() {  # name, then the command lines
  local name=$1 status=0
  shift
  printf '%s\n' "$@" >"$RUN/$name.in"
  local start=$SECONDS
  (cd "$RUN" && "$BUILD/tavi" <"$name.in" >"$name.out" 2>&1) || status=$?
  if [ $status -ne 0 ] || grep -qE 'AddressSanitizer|LeakSanitizer|runtime error:' "$RUN/$name.out"; then
    echo "FAIL $name (status $status, output $RUN/$name.out)"
    grep -E 'ERROR|SUMMARY|runtime error' "$RUN/$name.out" | head -5
    failed=1
    return 1
  fi
  echo "ok   $name ($((SECONDS - start)) s)"
}

for pgn in "$DATA"/*.pgn; do
  name=$(basename "$pgn" .pgn)
  if run_step "scan-$name" "PGNscan $name.pgn"; then
    # A scan reads every game or stops at the first one it cannot read (the
    # feature file holds forms the reader does not take) with its error.
    games=$(grep -c '^\[Event ' "$pgn")
    if grep -q "TOTAL GAMES READ: $games\$" "$RUN/scan-$name.out"; then
      echo "     scan-$name: $games games"
    elif grep -q '^Error - ' "$RUN/scan-$name.out"; then
      echo "     scan-$name: stopped with: $(grep -m1 '^Error - ' "$RUN/scan-$name.out")"
    else
      echo "FAIL scan-$name: neither $games games nor a reader error"
      failed=1
    fi
  fi
done

if run_step createbook "createbook games-master.pgn master.bin 20"; then
  grep -q 'succesful' "$RUN/createbook.out" && [ -s "$RUN/master.bin" ] &&
    [ $(($(stat -c %s "$RUN/master.bin") % 12)) -eq 0 ] ||
    { echo "FAIL createbook: no book of whole records"; failed=1; }
fi

run_step runepd "runepd bk.epd 1" || true

# perft: set-up and count for every position, each count against the file.
perft_lines=()
expected=()
while IFS= read -r line; do
  fen=${line%%;*}
  for depth in 1 2 3; do
    count=$(grep -o ";D$depth [0-9]*" <<<"$line" | grep -o '[0-9]*$' || true)
    [ -n "$count" ] || continue
    perft_lines+=("setboard $fen" "perft $depth")
    expected+=("$count")
  done
done <"$DATA/perftsuite.epd"
if run_step perft "${perft_lines[@]}"; then
  mapfile -t got < <(grep -o '^NODES       = [0-9]*' "$RUN/perft.out" | grep -o '[0-9]*$')
  if [ "${#got[@]}" -ne "${#expected[@]}" ] || [ "${got[*]}" != "${expected[*]}" ]; then
    echo "FAIL perft: counts differ from perftsuite.epd (${#got[@]} of ${#expected[@]} counts read)"
    failed=1
  else
    echo "     perft: ${#got[@]} counts as in perftsuite.epd"
  fi
fi
exit $failed
