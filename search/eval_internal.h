// Bit helpers shared by the evaluation, recognizer and bitbase sources; the
// square scans are position/tables.h's highestSquare and lowestSquare.
#pragma once

#include "position/tables.h"
#include "position/types.h"

namespace evalbits {

inline int count(u64 set) { return bitCount(set); }
inline int rankOf(int square) { return 8 - (square >> 3); }  // 1..8

// Calls f(square) for every square, highest square number first (white's men
// from its own back rank forward).
template <class F>
inline void forEachDescending(u64 set, F&& f) {
    while (set) {
        const int s = highestSquare(set);
        set ^= u64(1) << s;
        f(s);
    }
}

// Lowest square number first (black's men from its own back rank forward).
template <class F>
inline void forEachAscending(u64 set, F&& f) {
    while (set) {
        const int s = lowestSquare(set);
        set &= set - 1;
        f(s);
    }
}

}  // namespace evalbits
