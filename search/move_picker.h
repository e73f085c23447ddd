// Staged move ordering for one search node: the table move, winning and even
// captures by exchange value, the two killers, quiet moves by history, losing
// captures last; or, in check, all evasions scored at once. Also the history
// bonus and the capture generation shared with quiescence.
#pragma once

#include "position/types.h"

class Board;

// An ordering score that no stage hands out (moves already given).
constexpr int SKIP_MARKER = -10000;

// History counters stay far below the 32-bit limit: when a bonus would carry
// one past this value, every counter is halved first.
constexpr i32 HISTORY_LIMIT = 1 << 30;

class MovePicker {
public:
    // Stages: 0 start with the table move, 7 in check (evasions): the
    // constructor's stage must be START when the side to move is not in
    // check, EVASIONS when it is.
    static constexpr int START = 0;
    static constexpr int KILLER2 = 2;
    static constexpr int CAPTURES = 3;
    static constexpr int GOOD_CAPTURES = 4;
    static constexpr int QUIETS = 5;
    static constexpr int REST = 6;
    static constexpr int EVASIONS = 7;
    static constexpr int EVASION_SELECT = 8;

    MovePicker(Board* board, int ply, Move hashMove, int stage);

    // The next move, 0 when the node has no more. In the evasion stage the
    // first call only generates and scores, and returns 0.
    Move nextMove();
    // Ordering scores of the evasion stage for the whole ply list.
    void scoreMoves();
    // Once the quiet stage has put its moves in order, the moves still to
    // come are known without work: the next call hands out `cursor`, the
    // one after it `cursor + 1`, up to this end. 0 in the other stages.
    int orderedEnd() const { return stage == REST ? list->count : 0; }

    Board* board;
    int ply;
    Move hashMove;
    int cursor = 0;
    PlyMoveList* list = nullptr;
    int stage;

private:
    Move killerStep();
    Move killer2Step();
    Move quietStep();
    // The quiet stage hands out the list as orderLikeSelection left it.
    Move restStep();
    Move selectRest();
    // Position of the first highest score from the cursor on; with
    // UnscoredCaptures (the capture stage) exchange values come when needed.
    template <bool UnscoredCaptures>
    int highestFromCursor();
    // The next move that ties the last full scan's highest score.
    int nextTie();
    bool pseudoLegal(const Move& m) const;

    // A full scan also counts the later moves that tie with its highest
    // score. Each pick moves the move from the cursor into the picked slot,
    // and that move scored lower (or the pick was the cursor itself), so the
    // next tie lies behind the last pick: it is found without a new scan.
    i32 tieScore = 0;
    int tiesLeft = 0;
    int lastPick = 0;
};

// Puts the list's moves from `begin` to `end` (with their scores) into the
// order in which picking, again and again, the first highest score from the
// front and swapping it there would hand them out. Equal scores end up in
// the order those swaps give them, so a search over the result is the same
// to the node.
void orderLikeSelection(PlyMoveList& list, int begin, int end);

// Captures and promotions of the side to move into the ply's list (cleared
// first), in the fixed order the picker and quiescence rely on.
void generateCaptures(Board& board, int ply);

// Adds a bonus to the move's counter.
void updateHistory(i32 (&table)[64][64], const Move& move, int bonus);
