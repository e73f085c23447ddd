#!/bin/bash
# Prepares the console's working directory once: the KPK bitbase, an opening
# book that tavi's own createbook builds from the bundled master games, and a
# tavi.ini that opens that book. A file already there is never replaced, so a
# user's own settings and books stay as they are.
#
# A run directory of an older layout, given as the third argument, becomes
# the run directory (moved whole, once) when there is none yet; when both are
# there, the older one is left as it is, and the script says so.
#
# Usage: tools/prepare-run.sh <build-dir> <run-dir> [<old-run-dir>]
set -euo pipefail
cd "$(dirname "$0")/.."
usage="usage: tools/prepare-run.sh <build-dir> <run-dir> [<old-run-dir>]"
BUILD=$(cd "${1:?$usage}" && pwd)
: "${2:?$usage}"
if [ -n "${3:-}" ] && [ -d "$3" ]; then
  if [ ! -e "$2" ] && [ ! -L "$2" ]; then
    mv "$3" "$2"
    echo "Moved $3 to $2, outside the build trees: make clean keeps it."
  else
    echo "Left $3 as it is: tavi runs in $2, and $3 is not read."
  fi
fi
mkdir -p "$2"
RUN=$(cd "$2" && pwd)
DATA=$(cd "${TAVI_DATA_DIR:-tests/data}" && pwd)
# 16 plies: the first eight moves of each side, 54,840 positions from 5198
# games (about 21,600 records once merged) in well under a second.
BOOK_DEPTH=16
BOOK=books/std_open.bin

[ -e "$RUN/kedb.kpk" ] || cp "$BUILD/kedb.kpk" "$RUN/kedb.kpk"

# Every key with its value, so that the engine starts without a warning; "./"
# is the working directory (an empty value would be a blank before every name).
if [ ! -e "$RUN/tavi.ini" ]; then
  cat >"$RUN/tavi.ini" <<INI
; Written once by 'make run'; edit freely, it is not written again.
[Directories]
Fen_Directory  = ./
Pgn_Directory  = ./
Book_Directory = books/
Epd_Directory  = ./

[Book]
Use_Book           = true
Standard_Book_Name = std_open.bin

[General]
Logging = on
Resign  = on

[Hash]
Size = 20000000

[PawnHash]
Size = 4000000
INI
fi

# One preparation at a time builds the book in a run directory: the lock is
# on the directory itself. Under it, the scratch directory of a preparation
# that was stopped before it could remove its own is removed.
if [ ! -e "$RUN/$BOOK" ]; then
  exec 9<"$RUN"
  flock 9
  rm -rf "$RUN"/.book-??????
fi

# Looked at again: another preparation may have built it meanwhile.
if [ ! -e "$RUN/$BOOK" ]; then
  # Built in a scratch directory of its own, so that neither the user's
  # tavi.ini nor tavi.log is touched, then moved into place whole. Stopped
  # by a signal, the script removes it too; a second signal (make passes on
  # to its children the one it gets) must not cut that short.
  scratch=
  trap '[ -z "$scratch" ] || rm -rf "$scratch"' EXIT
  trap 'trap "" INT TERM HUP; exit 130' INT
  trap 'trap "" INT TERM HUP; exit 143' TERM
  trap 'trap "" INT TERM HUP; exit 129' HUP
  scratch=$(mktemp -d "$RUN/.book-XXXXXX")
  cp "$RUN/kedb.kpk" "$scratch/"
  ln -s "$DATA/games-master.pgn" "$scratch/games-master.pgn"
  printf '[General]\nLogging = off\n' >"$scratch/tavi.ini"
  printf 'createbook games-master.pgn book.bin %d\nquit\n' "$BOOK_DEPTH" >"$scratch/commands"
  (cd "$scratch" && ${TAVI_EMULATOR:-} "$BUILD/tavi" <commands >createbook.out 2>&1) ||
    { echo "error: createbook failed, see $scratch/createbook.out" >&2; trap - EXIT; exit 1; }
  if ! grep -q '^Creating opening book book.bin succesful.' "$scratch/createbook.out" || [ ! -s "$scratch/book.bin" ]; then
    echo "error: createbook wrote no book, see $scratch/createbook.out" >&2
    trap - EXIT
    exit 1
  fi
  mkdir -p "$RUN/books"
  mv "$scratch/book.bin" "$RUN/$BOOK"
  echo "Opening book $RUN/$BOOK built from $DATA/games-master.pgn, $BOOK_DEPTH plies:" \
    "$(grep '^NUMBER OF POSITIONS' "$scratch/createbook.out" | grep -o '[0-9]*$') positions," \
    "$(($(wc -c <"$RUN/$BOOK") / 12)) records"
fi
