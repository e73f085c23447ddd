/*
 * Reports whether any list entry matches the move, list entry as the left operand.
 */
#include "position/types.h"

bool containsMove(const Move& move, const std::vector<Move>& list) {
    for (const Move& m : list)
        if (m == move) return true;
    return false;
}
