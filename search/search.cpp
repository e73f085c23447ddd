/*
 * Sets up the search record, keeps the triangular PV table and decides when a search must stop.
 * Allocation zero-fills the whole record before the constructor sets the options and the clock and
 * input seams. checkTime reads the clock through those seams and tunes its own check interval
 * while it runs.
 */
#include "search/search.h"

#include <cstring>
#include <new>

#include "base/line_reader.h"
#include "base/util.h"

// The memory is zeroed before construction, so every field starts at zero, including any that no
// initializer sets.
void* Search::operator new(std::size_t size) {
    void* memory = ::operator new(size);
    std::memset(memory, 0, size);
    return memory;
}

void Search::operator delete(void* memory) noexcept { ::operator delete(memory); }

Search::Search(Board* theBoard)
    : board(theBoard),
      nodeCheckMask(NODE_CHECK_MASK_DEFAULT),
      ponderMoveValid(false),
      useExtensions(true),
      useNullMove(true),
      useFutilityPruning(true),
      noPost(false),
      clockFunction(&nowMilliseconds),
      inputPollFunction(&inputWaiting),
      inputEndFunction(&inputEnded) {
    pv[0][0].move = Move();
}

void Search::updatePV(int ply, Move move, int tag) {
    PvEntry* row = pv[ply];
    row[ply].move = move;
    row[ply].tag = tag;
    // The deepest row has no row below it.
    const int childLength = ply + 1 < MAX_PLY ? pvLength[ply + 1] : 0;
    for (int i = ply + 1; i <= ply + childLength; ++i) row[i] = pv[ply + 1][i];
    pvLength[ply] = childLength + 1;
}

void Search::resetPV(int ply) {
    pv[ply][ply].move = Move();
    pv[ply][ply].tag = PV_END;
    pvLength[ply] = 0;
}

bool Search::checkTime() {
    const std::int64_t now = clockFunction();
    const std::int64_t elapsed = now - startTime;
    const bool timeUp = double(elapsed) / 1000.0 > timeLimit;
    // After 1.5 s, the mask is tuned by the average time between time checks. Under 150 ms the
    // mask is doubled, for example 0x3fff becomes 0x7fff; over 300 ms it is halved.
    if (((nodes + qNodes) & nodeCheckMask) == 0) {
        ++timeChecks;
        if (elapsed > 1500) {
            const std::int64_t average = elapsed / std::int64_t(timeChecks);
            if (average < 150 && nodeCheckMask < NODE_CHECK_MASK_MAX)
                nodeCheckMask = nodeCheckMask * 2 + 1;
            else if (average > 300 && nodeCheckMask > NODE_CHECK_MASK_MIN)
                nodeCheckMask = nodeCheckMask / 2;
        }
    } else if (!timeUp && now - lastInputPoll < INPUT_POLL_GAP_MS) {
        // A clock reading whose time is not up polls input at most once per INPUT_POLL_GAP_MS.
        return false;
    }
    if (timeUp) return true;
    lastInputPoll = now;
    if (inputPollFunction()) return true;
    // A closed input ends only a search that would otherwise wait for it for
    // hours; a timed search runs on, and its caller then reads the end.
    return waitsForInput && inputEndFunction();
}
