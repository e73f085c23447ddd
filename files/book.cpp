/*
 * Builds, reads and uses an opening book, a file of fixed-size records kept sorted so it can be
 * binary-searched, each holding a position's key, lock, side and count. createBook replays PGN
 * games on the Board up to a depth and collects positions reached after the winner's moves, or
 * after every move in a draw. writeBook then sorts the entries, merges duplicates into counts and
 * replaces the file through ReplacingFile. Book::probe searches the open file and reopens it by
 * name if the path now names a different file. randomBookMove and bookCountsOfMoves look up every
 * move of ply list 0 by making it and unmaking it on the Board.
 */
#include "files/book.h"

#include <algorithm>
#include <filesystem>
#include <ostream>
#include <system_error>

#include "base/replacing_file.h"
#include "base/tee_stream.h"
#include "base/util.h"
#include "files/pgn_reader.h"
#include "position/board.h"

// info starts at 1 before setSide stores the side into it.
BookEntry::BookEntry(u32 k, u32 l, int side) : key(k), lock(l), info(1) { setSide(side); }

// Little-endian whatever the host: 0x12345678 becomes the bytes 78 56 34 12, so a book file reads
// the same on any machine.
static void putU32(u8* p, u32 v) {
    p[0] = u8(v);
    p[1] = u8(v >> 8);
    p[2] = u8(v >> 16);
    p[3] = u8(v >> 24);
}

// Inverse of putU32: the bytes 78 56 34 12 give back 0x12345678.
static u32 getU32(const u8* p) {
    return u32(p[0]) | u32(p[1]) << 8 | u32(p[2]) << 16 | u32(p[3]) << 24;
}

// A record is key, lock, the low 16 bits of info, a side byte (1 for black, otherwise 0) and a
// zero byte; the higher bits of info are not written.
void BookEntry::encode(u8 out[RECORD_SIZE]) const {
    putU32(out, key);
    putU32(out + 4, lock);
    out[8] = u8(info);
    out[9] = u8(info >> 8);
    out[10] = side() == BLACK ? 1 : 0;
    out[11] = 0;
}

BookEntry BookEntry::decode(const u8 in[RECORD_SIZE]) {
    BookEntry e;
    e.key = getU32(in);
    e.lock = getU32(in + 4);
    // Bytes 10-11 hold the side bit and bits that are ignored when read.
    e.info = u32(in[8]) | u32(in[9]) << 8 | u32(in[10]) << 16 | u32(in[11]) << 24;
    return e;
}

Book::~Book() { close(); }

void Book::close() {
    file.close();
    openPath.clear();
}

// Closing first means a failed open leaves no book open and openPath empty, so followName
// afterwards reports false.
bool Book::open(const std::string& path) {
    close();
    if (!file.open(path)) return false;
    openPath = path;
    return true;
}

void Book::lose(const std::string& message) {
    close();
    (report != nullptr ? *report : getTeeStream()) << message << std::endl;
}

// Reports whether a usable book is open. If the path now names another file, as after writeBook
// renames a new book over it, the book is reopened by name. The path is copied first because open
// calls close, which clears openPath. A failed reopen closes the book and reports the error once.
bool Book::followName() {
    if (!file.isOpen()) return false;
    if (file.isFileAt(openPath)) return true;
    const std::string path = openPath;
    if (open(path)) return true;
    lose("Error\nCould not load opening book " + path);
    return false;
}

// Integer division means a trailing partial record is never probed; a closed file or a failed size
// query gives 0 records.
std::int64_t Book::recordCount() {
    const std::int64_t size = file.isOpen() ? file.size() : -1;
    return size < 0 ? 0 : size / BookEntry::RECORD_SIZE;
}

// Binary search over records sorted by BookEntry's operator<, the order writeBook stores them in.
// On a match only the stored count is copied into query. An empty file gives hi = -1 and nothing
// is read. A read error closes the book, while a short read, as from a file cut while open, is
// just a miss.
bool Book::probe(BookEntry& query) {
    if (!followName()) return false;
    std::int64_t lo = 0;
    std::int64_t hi = recordCount() - 1;
    while (lo <= hi) {
        // lo + (hi - lo) / 2 instead of (lo + hi) / 2 keeps the sum from overflowing.
        std::int64_t mid = lo + (hi - lo) / 2;
        u8 bytes[BookEntry::RECORD_SIZE] = {};
        const std::int64_t got = file.readAt(mid * BookEntry::RECORD_SIZE, bytes, BookEntry::RECORD_SIZE);
        if (got < 0) {
            lose("Error - " + readErrorMessage(openPath));
            return false;
        }
        if (got != BookEntry::RECORD_SIZE) return false;  // cut short while open
        BookEntry record = BookEntry::decode(bytes);
        if (record < query) {
            lo = mid + 1;
        } else if (query < record) {
            hi = mid - 1;
        } else {
            query.setCount(std::uint16_t(record.count()));
            return true;
        }
    }
    return false;
}

// Sorts the caller's vector in place, then collapses each run of equal entries into one entry
// whose count is the run length; counts already in the entries are ignored. For example A, A, B
// become A with 2 and B with 1. Empty input gives an empty result.
std::vector<BookEntry> mergeBookEntries(std::vector<BookEntry>& entries) {
    std::sort(entries.begin(), entries.end());
    std::vector<BookEntry> merged;
    if (entries.empty()) return merged;
    merged.reserve(entries.size());
    BookEntry run = entries.front();
    run.setCount(1);
    for (std::size_t i = 1; i < entries.size(); ++i) {
        if (entries[i] == run) {
            run.incrementCount();
        } else {
            merged.push_back(run);
            run = entries[i];
            run.setCount(1);
        }
    }
    merged.push_back(run);
    return merged;
}

// Writes a reason to out and returns false when the file cannot be opened or the commit does not
// replace it; progress text goes to out as each stage ends.
bool writeBook(const std::string& path, std::vector<BookEntry>& entries, std::ostream& out) {
    out << "\nCreating book: " << path << "\n";
    out << "Sorting data ... ";
    std::sort(entries.begin(), entries.end());
    out << "OK\n";
    out << "Counting duplicates ... ";
    std::vector<BookEntry> merged = mergeBookEntries(entries);
    out << "OK\n";
    out << "Writing data ... ";

    // Written beside the target and renamed over it: a failure at any point
    // leaves the old book as it was. A book name that is a link keeps
    // pointing at the book, now the new one.
    ReplacingFile book;
    if (!book.open(path)) {
        out << "\nERROR in book\nCouldn't open " << path << refusalReason(book.heldByAnotherEngine()) << "\n";
        return false;
    }
    // Records are encoded into a stack buffer 4096 at a time, so 10000 entries are written as
    // 4096, 4096 and 1808 records.
    constexpr std::size_t CHUNK = 4096;
    u8 buffer[CHUNK * BookEntry::RECORD_SIZE];
    for (std::size_t start = 0; start < merged.size(); start += CHUNK) {
        std::size_t n = std::min(CHUNK, merged.size() - start);
        for (std::size_t i = 0; i < n; ++i)
            merged[start + i].encode(buffer + i * BookEntry::RECORD_SIZE);
        book.write(buffer, n * BookEntry::RECORD_SIZE);
    }
    switch (book.commit()) {
        case ReplacingFile::Commit::REPLACED: break;
        case ReplacingFile::Commit::WRITE_FAILED:
            out << "\nERROR in book\nCouldn't write " << path << "\n";
            return false;
        case ReplacingFile::Commit::RENAME_FAILED:
            out << "\nERROR in book\nCouldn't open " << path << "\n";
            return false;
    }
    out << "OK\n\n";
    out.flush();
    return true;
}

// ---- Book moves ----

Move randomBookMove(Board& board, Book& book, const BookRandom& random, std::ostream& errorOut) {
    // Each king-safe move is made, the position it leads to is looked up, and the move is unmade,
    // so the Board ends as it started. A move's weight is the count stored for that position.
    const PlyMoveList& list = board.plyLists[0];
    Move candidates[MAX_MOVES];
    int weights[MAX_MOVES];
    int found = 0;
    std::int64_t sum = 0;
    for (int i = 0; i < list.count && i < MAX_MOVES; ++i) {
        const Move move = list.moves[i];
        if (!board.makeMoveIfKingSafe(move)) continue;
        BookEntry query(board.hashKey, board.hashLock, board.sideToMove);
        if (book.probe(query)) {
            candidates[found] = move;
            weights[found] = query.count();
            sum += query.count();
            ++found;
        }
        board.unmakeMove();
    }
    if (found == 0) return Move();
    if (sum > 0) {
        // rand() gives 0..RAND_MAX; the remainder picks a candidate with
        // probability weight / sum.
        std::int64_t r = std::int64_t(unsigned(random())) % sum;
        // Walks the weights, subtracting as it goes: with weights 3 and 1 (sum 4), r from 0 to 2
        // picks the first move and r = 3 picks the second.
        for (int i = 0; i < found; ++i) {
            if (r < weights[i]) return candidates[i];
            r -= weights[i];
        }
    }
    // Reached only when moves were found but every count was zero, so sum stayed 0.
    errorOut << "ERROR IN randomBookMove (controller)!" << std::endl;
    return Move();
}

// Gives one count per entry of ply list 0, in list order, so index i matches list.moves[i]. The
// count is 0 for a king-unsafe move or one whose position is not in the book.
std::vector<int> bookCountsOfMoves(Board& board, Book& book) {
    const PlyMoveList& list = board.plyLists[0];
    std::vector<int> counts;
    for (int i = 0; i < list.count && i < MAX_MOVES; ++i) {
        int count = 0;
        if (board.makeMoveIfKingSafe(list.moves[i])) {
            BookEntry query(board.hashKey, board.hashLock, board.sideToMove);
            if (book.probe(query)) count = query.count();
            board.unmakeMove();
        }
        counts.push_back(count);
    }
    return counts;
}

// ---- Book creation ----

CreateBookArguments parseCreateBookArguments(const std::string& argument) {
    // Expects "pgn book depth" separated by blanks or tabs: "  a.pgn  b.bk 12" gives a.pgn, b.bk
    // and 12. Fewer than three words, or a depth of 0 or less, throws.
    CreateBookArguments args;
    const std::string text = trim(argument);
    std::size_t cut = text.find_first_of(" \t");
    if (cut == std::string::npos) throw BadCmdException("Not enough parameters.", 2);
    args.pgnName = text.substr(0, cut);
    const std::string rest = trim(text.substr(cut));
    cut = rest.find_first_of(" \t");
    if (cut == std::string::npos) throw BadCmdException("Not enough parameters.", 2);
    args.bookName = rest.substr(0, cut);
    const std::int32_t depth = parseInt32(rest.substr(cut));
    if (depth <= 0) throw BadCmdException("depth not in range.", 2);
    args.depth = depth;
    return args;
}

namespace {

// sideToMove is the side to move after the move, so a white win stores positions with black to
// move. A draw stores every position, and any other result stores none.
bool storesPosition(int resultCode, int sideToMove) {
    switch (resultCode) {
        case RESULT_DRAW: return true;
        case RESULT_WHITE_WINS: return sideToMove == BLACK;  // after a white move
        case RESULT_BLACK_WINS: return sideToMove == WHITE;
        default: return false;
    }
}

// Rebuilds ply list 0 for the position the replay stopped at before throwing, so the list matches
// the Board when createBook's caller regains control.
[[noreturn]] void replayFailed(Board& board, std::ostream& out) {
    out << "FEHLER in controller" << std::endl;
    board.generateMoves(0, true);
    throw BadCmdException("Game could not be replayed; no book written.", 6);
}

// Sets up the game's start from its tags, then plays at most depth plies (depth 10 plays plies 0
// to 9), echoing each move and marking each stored position with "[+]".
void replayGame(PGNDatabase& database, Board& board, int depth, std::int64_t gameNumber,
                std::vector<BookEntry>& entries, std::int64_t& positions, std::ostream& out) {
    const auto& tags = database.tags();
    if (!setUpGameStart(board, tags)) replayFailed(board, out);  // the reader accepted it
    out << "GAME : " << gameNumber << "   ";
    if (auto it = tags.find("White"); it != tags.end()) out << it->second;
    if (auto it = tags.find("Black"); it != tags.end()) out << " " << it->second;
    if (auto it = tags.find("Result"); it != tags.end()) out << " " << it->second;
    out << "\n";

    const auto& moves = database.moves();
    const int resultCode = database.resultCode;
    for (std::size_t ply = 0; ply < moves.size() && ply < std::size_t(depth); ++ply) {
        const Move move = moves[ply];
        // As far as the reader read it, from the same start.
        if (!board.hasRoomForReadMove()) {
            out << "\n";
            board.generateMoves(0, true);
            throw BadCmdException("Game too long.", 6);
        }
        out << " " << move.toCoordinates();
        // The stored move must be one of this position's moves, word for word.
        const PlyMoveList& list = board.plyLists[0];
        bool fits = false;
        for (int i = 0; i < list.count && !fits; ++i) fits = list.moves[i].sameWord(move);
        if (!fits || !board.makeMoveIfKingSafe(move)) {
            out << "\n";
            replayFailed(board, out);
        }
        // Rebuilt after every move because the next ply's legality check reads plyLists[0].
        board.generateMoves(0, true);
        if (storesPosition(resultCode, board.sideToMove)) {
            ++positions;
            entries.emplace_back(board.hashKey, board.hashLock, board.sideToMove);
            out << "[+]";
        }
    }
    out << "\n";
}

}  // namespace

CreateBookResult createBook(const std::string& pgnPath, const std::string& bookPath, int depth,
                            std::ostream& out, std::ostream& progressOut) {
    // ec absorbs errors such as a book file that does not exist yet; equivalent then returns false
    // and the two paths count as different.
    std::error_code ec;
    if (std::filesystem::equivalent(pgnPath, bookPath, ec))
        throw BadCmdException("PGN file and book file are the same file.", 2);

    CreateBookResult result;
    PGNDatabase& database = getPGNDatabase();
    Board& board = getBoard();
    try {
        std::vector<BookEntry> entries;
        try {
            database.create();
            database.open(pgnPath);
            // The counter rises before each replay, so games are numbered from 1. The current game
            // is replayed before atEnd is asked, so a file with a single game is replayed once.
            for (;;) {
                ++result.games;
                replayGame(database, board, depth, result.games, entries, result.positions, out);
                if (database.atEnd()) break;
                database.nextGame();
            }
        } catch (const ParseErrorException& e) {
            board.generateMoves(0, true);
            throw BadCmdException(e.message, 6);
        }
        result.written = writeBook(bookPath, entries, progressOut);
    } catch (const std::bad_alloc&) {
        board.generateMoves(0, true);
        throw BadCmdException("Out of memory.", 6);
    }
    if (result.written) {
        out << "Creating opening book " << bookPath << " succesful.\n"
            << "NUMBER OF GAMES       : " << result.games << "\n"
            << "NUMBER OF POSITIONS   : " << result.positions << "\n\n";
    } else {
        out << "ERROR: Could not create bookfile.";
    }
    out.flush();
    // The list must belong to the position the Board now holds.
    board.generateMoves(0, true);
    return result;
}
