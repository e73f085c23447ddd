#!/bin/bash
# The console's folder survives `make clean`: in a scratch clone of the
# committed tree, `make run` (the first one builds and prepares run/), an
# edit of run/tavi.ini and a file of the user's own, `make clean`, and
# `make run` again, which must start with the edited setting, the same book
# (not built anew) and every file of the folder in place. A run folder of the
# older layout, build/run, is left alone by `make clean`, named once by a
# `make run` that runs in run/, and moved to run/ by `make run` when there is
# no run/. No `make run` may print the sub-makes' directory lines.
# The clone's path holds a blank and a quote, and run/ and build/ may be
# links to folders elsewhere (another disk): `make run` starts the engine in
# the linked run/, `make clean` empties the linked build/ and keeps the link.
#
# Usage: tools/check-run-folder.sh   (from anywhere in the checkout)
set -euo pipefail
src=$(cd "$(dirname "$0")/.." && pwd)
scratch=$(mktemp -d "${TMPDIR:-/tmp}/tavi-run-folder-XXXXXX")
trap 'rm -rf "$scratch"' EXIT
git clone -q "$src" "$scratch/Bob's chess/tavi"
cd "$scratch/Bob's chess/tavi"
elsewhere="$scratch/other disk"
mkdir "$elsewhere"

fail() {
  echo "check-run-folder: $1" >&2
  [ -n "${2:-}" ] && [ -f "$2" ] && sed 's/^/  | /' "$2" >&2
  exit 1
}
# `make run` with `quit` typed at the prompt; its output in $1.
run() {
  printf 'quit\n' | make run >"$1" 2>&1 || fail "make run failed" "$1"
  ! grep -q 'Entering directory\|Leaving directory' "$1" || fail "make run printed directory lines" "$1"
  grep -q '^Using opening book books/std_open.bin\.$' "$1" || fail "the book was not opened" "$1"
  ! grep -q "^Error\|ERROR\|COULDN'T READ" "$1" || fail "the start was not clean" "$1"
}
# Every file of run/ with its checksum, but the log, which every start empties.
listing() { (cd run && find . -type f ! -name tavi.log -print0 | sort -z | xargs -0 md5sum); }
book_identity() { stat -c '%i %Y %s' run/books/std_open.bin; }

run "$scratch/first.out"
sed -i 's/^Size = 20000000$/Size = 8M/' run/tavi.ini
grep -q '^Size = 8M$' run/tavi.ini || fail "run/tavi.ini has no 'Size = 20000000' line to edit" run/tavi.ini
printf '[Event "mine"]\n' >run/mine.pgn
mkdir -p build/run && printf 'old\n' >build/run/old-layout.txt
before=$(listing)
book=$(book_identity)

make clean >"$scratch/clean.out" 2>&1 || fail "make clean failed" "$scratch/clean.out"
[ "$(ls -A build)" = run ] || fail "make clean left more than build/run: $(ls -A build | tr '\n' ' ')"
[ -f build/run/old-layout.txt ] || fail "make clean removed build/run"

run "$scratch/second.out"
grep -q '^Hash.Size  *= 8388608$' "$scratch/second.out" || fail "the edited Hash.Size was not read" "$scratch/second.out"
[ "$(grep -c '^Left build/run as it is: tavi runs in run' "$scratch/second.out")" = 1 ] ||
  fail "make run did not say once that it leaves build/run alone" "$scratch/second.out"
[ "$(listing)" = "$before" ] || fail "run/ changed across make clean: $(diff <(echo "$before") <(listing) | tr '\n' ' ')"
[ "$(book_identity)" = "$book" ] || fail "the book was built anew"

# The older layout: build/run and no run/.
rm -rf build/run
mv run build/run
run "$scratch/moved.out"
grep -q '^Moved build/run to run' "$scratch/moved.out" || fail "build/run was not moved" "$scratch/moved.out"
[ ! -e build/run ] || fail "build/run is still there after the move"
[ "$(listing)" = "$before" ] || fail "run/ lost files in the move"
grep -q '^Hash.Size  *= 8388608$' "$scratch/moved.out" || fail "the moved tavi.ini was not read" "$scratch/moved.out"

# run/ a link to a folder elsewhere.
mv run "$elsewhere/run"
ln -s "$elsewhere/run" run
run "$scratch/linked-run.out"
grep -q '^Hash.Size  *= 8388608$' "$scratch/linked-run.out" || fail "the linked run/ was not read" "$scratch/linked-run.out"
[ "$(listing)" = "$before" ] || fail "run/ changed when it was a link"

# build/ a link to a folder elsewhere, with an old run folder in it.
mv build "$elsewhere/build"
ln -s "$elsewhere/build" build
mkdir build/run && printf 'old\n' >build/run/old-layout.txt
make clean >"$scratch/linked-clean.out" 2>&1 || fail "make clean failed on a linked build/" "$scratch/linked-clean.out"
[ -L build ] || fail "make clean removed the link build/"
[ "$(ls -A "$elsewhere/build")" = run ] ||
  fail "make clean left more than run in the linked build/: $(ls -A "$elsewhere/build" | tr '\n' ' ')"
[ -f build/run/old-layout.txt ] || fail "make clean removed build/run in the linked build/"
echo "check-run-folder: make clean keeps run/ and build/run; make run moves build/run to run/ once;" \
  "a blank and a quote in the path, run/ and build/ as links"
