// Bit helpers shared by the evaluation, recognizer and bitbase sources; the
// square scans are position/tables.h's (forEachSquare, highestSquare,
// lowestSquare).
#pragma once

#include "position/tables.h"
#include "position/types.h"

namespace evalbits {

inline int count(u64 set) { return bitCount(set); }
inline int rankOf(int square) { return 8 - (square >> 3); }  // 1..8

}  // namespace evalbits
