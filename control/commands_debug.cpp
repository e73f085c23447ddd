// Debug, information and option commands: help, info, dd, perft, loadbook,
// sset, create_kedb.
#include <cstdio>
#include <iomanip>
#include <iostream>
#include <string>

#include "base/config.h"
#include "base/tee_stream.h"
#include "base/util.h"
#include "control/controller.h"
#include "control/xboard.h"
#include "files/book.h"
#include "position/board.h"
#include "position/hash.h"
#include "search/bitbase.h"
#include "search/eval.h"
#include "search/search.h"

namespace {

constexpr const char* VERSION_TEXT = "0.19 QV";
// The command listing pauses after every 18 printed commands.
constexpr int HELP_PAGE_LINES = 18;
// The keyword column is padded to this width; a longer keyword list pushes the colon to the right.
constexpr int HELP_KEYWORD_WIDTH = 12;

// Joins the keywords with ", ": {"help", "?"} gives "help, ?", and an empty list gives an empty
// string.
std::string joinKeywords(const std::vector<std::string>& keywords) {
    std::string text;
    for (std::size_t i = 0; i < keywords.size(); ++i) {
        if (i > 0) text += ", ";
        text += keywords[i];
    }
    return text;
}

// The listing in byte order of the first keywords, paged after every 18 lines.
void printCommandListing(const std::map<std::string, Controller::Command*>& commands) {
    // This counts printed commands, not map entries, so skipped aliases do not move the page
    // breaks.
    int printed = 0;
    for (const auto& [keyword, command] : commands) {
        // Each command once: under its first keyword, not under its aliases.
        if (command->keywords.empty() || command->keywords[0] != keyword) continue;
        // setw applies only to the joined keywords. std::right is restored because the
        // justification flag would otherwise stay set on the stream.
        std::cout << "- " << std::left << std::setw(HELP_KEYWORD_WIDTH) << joinKeywords(command->keywords)
                  << std::right << ": " << command->description() << "\n";
        // Pauses after the 18th, 36th and each later multiple of 18.
        if (++printed % HELP_PAGE_LINES == 0) {
            std::cout << "\nMore (y/n)?" << std::endl;
            // The whole reply line is consumed, so no part of it can be taken
            // as the next command.
            std::string reply;
            // An empty reply, a reply not starting with 'y', or a false return from
            // readProtocolLine ends the listing.
            if (!readProtocolLine(stdin, reply) || reply.empty() || reply[0] != 'y') break;
        }
    }
    std::cout.flush();
}

// The argument is looked up as a map key, so an alias finds its command too, and an unknown word
// throws code 2. The argument as typed, not the first keyword, is printed as the command.
void printCommandHelp(const std::map<std::string, Controller::Command*>& commands, const std::string& argument) {
    auto found = commands.find(argument);
    if (found == commands.end()) throw BadCmdException("Nothing known about: " + argument, 2);
    const Controller::Command& command = *found->second;
    std::cout << "\n"
              << "COMMAND    : " << argument << "\n"
              << "DESCRIBTION: " << command.description() << "\n"
              << "\n"
              << "DETAILS...\n"
              << command.details() << std::endl;
}

// The move list of ply 0 with SAN, book counts, ordering scores, killer marks
// and exchange values. Pseudo-legal moves are listed too.
void printMoveList(Controller& controller, Board& board) {
    // Each move is made for its book probe: one record entry is needed.
    if (!board.historyHasRoom()) throw BadCmdException("Game record full - no room for another move.", 2);
    // Fills ply list 0 for the current position; the loop reads its moves, scores and killer
    // slots.
    board.generateMoves(0, true);
    controller.book.followName();
    std::cout << "MOVES\n";
    const PlyMoveList& list = board.plyLists[0];
    for (int i = 0; i < list.count; ++i) {
        Move move = list.moves[i];
        // SAN is written before the move is made, while the board still stands at the listed
        // position.
        std::cout << move.toCoordinates() << "  " << move.toSan(board);
        board.makeMove(move);
        // The probe key is the position after the move, so the count shown belongs to the position
        // the move leads to.
        BookEntry query(board.hashKey, board.hashLock, board.sideToMove);
        bool inBook = controller.book.probe(query);
        // The move is undone before the killer and exchange output, so staticExchange sees the
        // position the move starts from.
        board.unmakeMove();
        if (inBook)
            std::cout << " [BOOK: " << query.count() << "]";
        else
            std::cout << "       ";
        std::cout << " SCORE=" << list.scores[i];
        // A null killer slot is skipped so that it cannot match a move.
        if ((!list.killer1.isNull() && list.killer1.sameWord(move)) ||
            (!list.killer2.isNull() && list.killer2.sameWord(move)))
            std::cout << " [KILLER]";
        if (move.isCapture()) std::cout << "  -> see_val = " << board.staticExchange(move);
        std::cout << "\n";
    }
    std::cout.flush();
}

void printKillers(const Board& board) {
    // Prints both killer slots for every ply from 0 to MAX_PLY - 1, null ones included.
    for (int ply = 0; ply < MAX_PLY; ++ply)
        std::cout << ply << ") " << board.plyLists[ply].killer1.toCoordinates() << "  "
                  << board.plyLists[ply].killer2.toCoordinates() << "\n";
    std::cout.flush();
}

void printHashStatistics(const Board& board) {
    // These statistics go to the tee stream, unlike the console-only listings above.
    std::ostream& out = getTeeStream();
    const Hash& hash = *board.hash;
    const PawnHash& pawnHash = *board.pawnHash;
    out << "TT-STATISTIC" << std::endl
        << std::endl
        << "INSERT->FREE     : " << hash.insertFree() << std::endl
        << "INSERT->DEPTH >= : " << hash.insertDepth() << std::endl
        << "INSERT->AGE   >= : " << hash.insertAge() << std::endl
        << "INSERT->UNSAFE   : " << hash.insertUnsafe() << std::endl
        << "INSERT->FAILED   : " << hash.insertFailed() << std::endl
        << std::endl;
    // One found counter is printed per rehash slot, from 0 to maxRehash() - 1.
    for (int i = 0; i < hash.maxRehash(); ++i) out << "FOUND [" << i << "] : " << hash.foundCount(i) << std::endl;
    out << std::endl
        << "PAWN TT STATISTIC" << std::endl
        << std::endl
        << "NUMBER OF INSERTS: " << pawnHash.insertCount() << std::endl
        << "FOUND            : " << pawnHash.foundCount() << std::endl
        << "NOT FOUND        : " << pawnHash.notFoundCount() << std::endl
        << std::endl;
}

void printEvasions(Board& board) {
    // Only white to move and in check is handled; in any other position nothing is printed.
    if (board.sideToMove != WHITE || !board.inCheck(WHITE)) return;
    // The evasions replace the contents of ply list 0.
    board.generateEvasions(0);
    const std::string rule(54, '-');
    std::cout << rule << "\nMOVES\n";
    const PlyMoveList& list = board.plyLists[0];
    for (int i = 0; i < list.count; ++i) {
        Move move = list.moves[i];
        std::cout << move.toCoordinates() << " PIECE: " << move.piece() << " CAP_PIECE: " << move.capturedPiece()
                  << " PROM_PIECE: " << move.promotionPiece() << " ";
        if (move.isCapture()) std::cout << "CAP ";
        if (move.isCastling()) std::cout << "CSTL ";
        if (move.isEnPassant()) std::cout << "EP_CAP ";
        if (move.isDoublePush()) std::cout << "2SQUA ";
        if (move.isPawnMove()) std::cout << "PAWN ";
        if (move.isPromotion()) std::cout << "PROM ";
        std::cout << "\n";
    }
    std::cout << rule << std::endl;
}

// A quick engine move: a book move, else a 3 ms search. No clock, no
// resignation rule.
void makeQuickMove(Controller& controller, Board& board) {
    // The record room is checked before any book move or search is sought.
    controller.requireRecordRoom();
    Move move;
    // A book move is tried only when the book is in use; a null result falls through to the
    // search.
    if (controller.useBook) move = controller.randomBookMove();
    if (move.isNull()) {
        int depth = 0;
        std::int64_t solveTime = -1;
        // The first argument takes milliseconds, as in the EPD search, so the search gets 3 ms.
        // The depth and solve time it reports are not used.
        controller.search->think(3, &depth, false, 500, nullptr, &solveTime, false);
        // The first move of the root principal variation is taken as the search's choice.
        move = controller.search->pv[0][0].move;
    }
    // With neither a book move nor a search move, no move is made, yet positionChanged still runs.
    if (!move.isNull()) board.makeMove(move);
    controller.positionChanged();
}

// A side to move that is neither WHITE nor BLACK marks a board with nothing set up.
bool hasPosition(const Board& board) { return board.sideToMove == WHITE || board.sideToMove == BLACK; }

}  // namespace

// ---------------------------------------------------------------------------
// help, ?

Controller::CmdHelp::CmdHelp() { keywords = {"help", "?"}; }
void Controller::CmdHelp::execute(const std::string& argument) {
    // An empty argument lists all commands; anything else shows one command's details.
    if (argument.empty())
        printCommandListing(owner->commands);
    else
        printCommandHelp(owner->commands, argument);
}
const char* Controller::CmdHelp::description() const { return "Show help."; }

// ---------------------------------------------------------------------------
// dd

Controller::CmdDebugCommand::CmdDebugCommand() { keywords = {"dd"}; }
void Controller::CmdDebugCommand::execute(const std::string& argument) {
    if (argument.empty()) return;
    Board& board = *owner->board;
    // Every action works on a position; the empty board of a protocol start
    // before "new" has none.
    if (!hasPosition(board)) return;
    // Only the first character selects the action. The rest of the argument is ignored, and
    // unknown letters do nothing.
    switch (argument[0]) {
        case 'b':
            board.printBitboards();
            break;
        case 'm':
            printMoveList(*owner, board);
            break;
        case 'S':
            // Regenerates the ply-0 list; the game-state word is left alone.
            board.switchSide();
            break;
        case 'k':
            printKillers(board);
            break;
        case 'e':
            // Evaluates with the full window from -INFINITE_SCORE to INFINITE_SCORE, then prints
            // the piece counts.
            std::cout << "SCORE = " << getEval().evaluate(board, -INFINITE_SCORE, INFINITE_SCORE) << std::endl;
            board.printPieceCounts();
            break;
        case 'i':
            // Makes a quick engine move on the game board itself, not on a copy.
            makeQuickMove(*owner, board);
            break;
        case 'h':
            printHashStatistics(board);
            break;
        case 'K':
            printEvasions(board);
            break;
        default:
            break;
    }
}
const char* Controller::CmdDebugCommand::description() const {
    return "Debug [b]itBoards | [m]oves | [S]witch side | [e]valuate | m[i]nimax | [h]ash-info | "
           "[k]iller | [K]ing evasions";
}

// ---------------------------------------------------------------------------
// info

Controller::CmdInfo::CmdInfo() { keywords = {"info"}; }
// The argument is ignored, and all output goes to the tee stream.
void Controller::CmdInfo::execute(const std::string&) {
    std::ostream& out = getTeeStream();
    const Board& board = *owner->board;
    const std::string rule(58, '-');
    // Hash sizes are shown in KByte by integer division of the byte sizes.
    out << std::endl
        << rule << std::endl
        << "-                     t a v i" << std::endl
        << "-" << std::endl
        << "- Chess program by Jorun Kelvaster" << std::endl
        << "-" << std::endl
        << "- VERSION               : " << VERSION_TEXT << std::endl
        << "- COMPILED              : " << __TIME__ << ", " << __DATE__ << std::endl
        << "- USING HASHTABLE       : YES" << std::endl
        << "- HASHSIZE (KByte)      : " << board.hash->sizeInBytes() / 1024 << std::endl
        << "- HASHSIZE - MAXENTRIES : " << board.hash->entryCount() << std::endl
        << "- USING PAWNHASH        : YES" << std::endl
        << "- PHASHSIZE (KByte)     : " << board.pawnHash->sizeInBytes() / 1024 << std::endl
        << "- PHASHSIZE - MAXENTRIES: " << board.pawnHash->entryCount() << std::endl
        << "- MMX - OPTIMIZATIONS   : " << "NO" << std::endl
        << "- MSB-LSB WITH ASM      : " << "YES" << std::endl
        << rule << std::endl
        << std::endl;
}
const char* Controller::CmdInfo::description() const { return "Show info about tavi."; }

// ---------------------------------------------------------------------------
// perft

Controller::CmdPerft::CmdPerft() { keywords = {"perft"}; }
void Controller::CmdPerft::execute(const std::string& argument) {
    // With no argument the depth is 3.
    int depth = argument.empty() ? 3 : parseInt32(argument);
    // Refuses depths the game record and the ply lists have no room for.
    owner->search->perft(depth);
}
const char* Controller::CmdPerft::description() const { return "perft <d>: run perft with depth d."; }

// ---------------------------------------------------------------------------
// loadbook

Controller::CmdLoadBook::CmdLoadBook() { keywords = {"loadbook"}; }
void Controller::CmdLoadBook::execute(const std::string& argument) {
    // "off" only stops book use; the book itself is not touched.
    if (argument == "off") {
        owner->useBook = false;
        return;
    }
    // The directory and the argument are joined as they stand, so any separator must already be
    // part of the configured directory.
    std::string path = getConfig().bookDirectory + argument;
    std::ostream& out = getTeeStream();
    // Only regular files open; a failed open leaves no book open.
    if (owner->book.open(path)) {
        out << "Using opening book " << path << "." << std::endl;
        owner->useBook = true;
    } else {
        out << "Error" << std::endl << "Could not load opening book " << path << std::endl;
        owner->useBook = false;
    }
}
const char* Controller::CmdLoadBook::description() const { return "Load opening book: loadbook <bookfile>|off."; }

// ---------------------------------------------------------------------------
// sset

Controller::CmdSetSearchOptions::CmdSetSearchOptions() { keywords = {"sset"}; }
void Controller::CmdSetSearchOptions::execute(const std::string& argument) {
    Search& search = *owner->search;
    std::string text = trim(argument);
    // Consumes pairs of an option letter and a sign, trimming blanks between them: "n- e+" turns
    // null moves off and extensions on, and "n-e+" reads the same.
    while (!text.empty()) {
        char option = text[0];
        bool* flag = nullptr;
        const char* syntaxError = nullptr;
        switch (option) {
            case 'n':
                flag = &search.useNullMove;
                syntaxError = "Illegal syntax for setting nullmove option.";
                break;
            case 'e':
                flag = &search.useExtensions;
                syntaxError = "Illegal syntax for setting extensions option.";
                break;
            case 'f':
                flag = &search.useFutilityPruning;
                syntaxError = "Illegal syntax for setting razoring option.";
                break;
            default:
                // An unknown letter throws at once; pairs read before it stay in force.
                throw BadCmdException(std::string("Illegal parameter ") + option, 2);
        }
        text.erase(0, 1);
        // A letter with no sign after it throws that option's own syntax message.
        if (text.empty() || (text[0] != '+' && text[0] != '-')) throw BadCmdException(syntaxError, 2);
        // Applied at once: a later bad setting leaves the earlier ones in force.
        *flag = text[0] == '+';
        text = trim(text.substr(1));
    }
    // The settings are printed after all pairs are applied, also when the argument is empty.
    std::ostream& out = getTeeStream();
    auto onOff = [](bool on) { return on ? "on" : "off"; };
    out << std::endl
        << "- Extensions         : " << onOff(search.useExtensions) << std::endl
        << "- Nullmoves          : " << onOff(search.useNullMove) << std::endl
        << "- Ext.Futil.Pruning  : " << onOff(search.useFutilityPruning) << std::endl
        << std::endl;
}
const char* Controller::CmdSetSearchOptions::description() const { return "Set search options. [HELP]"; }
const char* Controller::CmdSetSearchOptions::details() const {
    return "- sset <opt>+|- ...\n"
           "- with opt: 'n' for nullmoves\n"
           "-           'e' for extensions\n"
           "-           'f' for extended futility pruning\n"
           "- Example: sset n- e- turn nullmoves and extensions off.\n";
}

// ---------------------------------------------------------------------------
// create_kedb

Controller::CmdCreateKEDB::CmdCreateKEDB() { keywords = {"create_kedb"}; }
void Controller::CmdCreateKEDB::execute(const std::string&) {
    // The generator sets its positions up on the game's board and puts the
    // game's position back when it is done; the move list of ply 0 is rebuilt
    // so that play goes on at once.
    getKpkDatabase().generate();
    Board& board = *owner->board;
    // The list is regenerated only when the board holds a position.
    if (hasPosition(board)) board.generateMoves(0, true);
}
const char* Controller::CmdCreateKEDB::description() const { return "Create Knowledgeable Engame Database."; }
