#include "search/thinking_output.h"

#include <iomanip>
#include <iostream>
#include <string>

#include "base/config.h"
#include "base/tee_stream.h"
#include "position/board.h"
#include "position/hash.h"
#include "search/eval.h"
#include "search/search.h"

ThinkingStreams routeThinkingOutput(bool xboardMode, bool logging, bool noPost, std::ostream& tee,
                                    std::ostream& logFile, std::ostream& standardOutput) {
    ThinkingStreams streams;
    if (xboardMode) {
        streams.consoleForm = logging ? &logFile : nullptr;
        streams.protocolForm = noPost ? nullptr : &standardOutput;
        streams.ponderNotes = logging ? &logFile : nullptr;
    } else {
        streams.consoleForm = &tee;
        streams.ponderNotes = &logFile;
    }
    return streams;
}

double safeRatio(double numerator, double denominator) {
    return denominator == 0.0 ? 0.0 : numerator / denominator;
}

ThinkingStreams Search::thinkingStreams() const {
    if (streamOverride) return *streamOverride;
    TeeStream& tee = getTeeStream();
    return routeThinkingOutput(getConfig().xboardMode == 1, tee.isLogging(), noPost, tee, tee.logFile(),
                               std::cout);
}

namespace {

// Columns of a console-form line: the header is 28 characters, items start at
// column 29 and a line holds up to 79.
constexpr int HEADER_WIDTH = 28;
constexpr int LINE_LIMIT = 79;

}  // namespace

int Search::printSearchInfo(int depth, int score, bool final, bool failLow, bool failHigh) {
    Board& b = *board;
    const ThinkingStreams streams = thinkingStreams();
    std::ostream* console = streams.consoleForm;
    std::ostream* protocol = streams.protocolForm;
    const double elapsed = double(now() - startTime) / 1000.0;

    // The protocol line leaves in one write: standard output flushes after
    // every output operation, and the GUI should not wake for each piece.
    std::string protocolLine;
    if (protocol)
        protocolLine = std::to_string(depth) + " " + std::to_string(score) + " " +
                       std::to_string(std::int64_t(100.0 * elapsed)) + " " + std::to_string(nodes) + " ";
    if (console) {
        const char marker = final ? '.' : failHigh ? '+' : failLow ? '-' : ' ';
        *console << std::right << std::setw(2) << depth << marker << std::fixed << std::setprecision(2)
                 << std::setw(7) << elapsed << std::setw(7) << score * 0.01 << std::setw(10) << nodes
                 << " ";
    }

    savedRootList = b.plyLists[0];

    // Plies since the game's first move: the set-up base counts whole moves,
    // and a set-up with black to move starts one ply into its move.
    int moveBase = 2 * b.setupBase() + (b.setupSideToMove == BLACK ? 1 : 0) + b.movesSinceSetup();
    if (b.sideToMove == WHITE && (moveBase & 1)) --moveBase;
    if (b.sideToMove == BLACK && !(moveBase & 1)) ++moveBase;

    PvEntry* line = pv[0];
    if (pvLength[0] >= 0 && pvLength[0] < MAX_PLY) line[pvLength[0]].tag = PV_END;
    int column = HEADER_WIDTH + 1;
    int made = 0;
    // The walk ends before the row's last cell and while the game record still
    // has room for the move and the check test of its notation.
    for (int j = 0; j + 1 < MAX_PLY && b.gamePly() + 2 < GAME_RECORD_SIZE; ++j) {
        if (line[j].tag == PV_END || line[j].move == Move()) {
            HashEntry query;
            query.setRootState(b.hashLock, 100, b.sideToMove, b.castlingRights, b.epSquare);
            if (!b.hash->probe(query, b.hashKey)) break;
            // A repetition since the last irreversible move of this game
            // (never of a game before the set-up) ends the line.
            if (b.repetitionCount() > 0) break;
            line[j].move = query.move;
            line[j].tag = PV_FROM_HASH;
            line[j + 1].tag = PV_END;
        }
        const Move m = line[j].move;
        // Only the very word this position generates, and a legal one; the
        // notation wants it not yet made.
        if (!b.makeMoveIfLegal(m)) break;
        b.unmakeMove();

        const std::string san = m.toSan(b);
        if (protocol) protocolLine += san + " ";
        std::string item;
        const int moveNumber = (moveBase + j) / 2 + 1;
        if (b.sideToMove == WHITE)
            item = std::to_string(moveNumber) + "." + san;
        else if (j == 0)
            item = std::to_string(moveNumber) + "..." + san;
        else
            item = san;
        if (j == 0) {
            const int jump = score - lastPrintedScore;
            if (jump > 150)
                item += "!!";
            else if (jump > 50)
                item += "!";
        }
        item += " ";
        const int length = int(item.size());
        if (column + length > LINE_LIMIT) {
            if (console) *console << std::endl << std::string(HEADER_WIDTH, ' ');
            column = HEADER_WIDTH + 1;
        }
        if (console) *console << item;
        column += length;
        if (failLow) break;
        b.makeMove(m);
        ++made;
    }
    for (; made > 0; --made) b.unmakeMove();
    b.plyLists[0] = savedRootList;

    if (console) *console << std::endl;
    if (protocol) *protocol << protocolLine + "\n" << std::flush;
    lastPrintedScore = score;
    return score;
}

void Search::printStatistics(int score) {
    const ThinkingStreams streams = thinkingStreams();
    if (!streams.consoleForm) return;
    std::ostream& out = *streams.consoleForm;
    const double n = double(nodes);
    const double all = double(nodes + qNodes);
    const double seconds = double(now() - startTime) / 1000.0;
    out << std::endl;
    out << "Nodes ................... = " << nodes + qNodes << " (" << std::setprecision(2)
        << safeRatio(double(qNodes) * 100.0, all) << "% in Q-Search)" << std::endl;
    out << "Hashentries found ....... = " << hashHits << " (" << safeRatio(double(hashHits) * 100.0, n)
        << "%)" << std::endl;
    out << "Beta-cutoffs on 1.move .. = "
        << safeRatio(double(firstMoveCutoffs) * 100.0, double(betaCutoffs)) << "%" << std::endl;
    out << "Lazy exits in eval ...... = " << (eval ? eval->lazyExits : 0) << std::endl;
    out << "Extensions:   check = " << checkExtensions << ", "
        << "exchange = " << exchangeExtensions << ", "
        << "matethread = " << mateThreatExtensions << std::endl;
    out << "              single move = " << singleMoveExtensions << ", "
        << "ex.ful.prun.= " << futilityPrunes << std::endl;
    out << std::endl;
    out << "TIME USED           = " << seconds << " (nodes/sec = " << std::fixed << std::setprecision(0)
        << safeRatio(all, seconds) << ")" << std::endl;
    out << "SCORE               = " << score << ", MOVE = " << pv[0][0].move.toCoordinates()
        << " (PONDER-MOVE = " << (ponderMoveValid ? ponderMove.toCoordinates() : std::string("---"))
        << ")" << std::endl;
}
