// The opening book: a file of sorted 12-byte records, one per position, probed
// by binary search directly on disk (never loaded), the writer that sorts and
// merges collected positions into such a file, the weighted random choice of a
// book move, and the back end of book creation from a PGN file.
#pragma once

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

#include "base/input_file.h"
#include "position/types.h"

// One book record: key and lock of the position (piece placement only), and
// info = count (bits 0-15) | black to move (bit 16). On disk: key u32 LE,
// lock u32 LE, count u16 LE, side byte (1 black to move), zero byte.
struct BookEntry {
    u32 key = 0;
    u32 lock = 0;
    u32 info = 0;

    static constexpr int RECORD_SIZE = 12;
    static constexpr u32 SIDE_BIT = 1u << 16;

    BookEntry() = default;
    // Count 1 for the given side to move (BLACK or WHITE).
    BookEntry(u32 key, u32 lock, int side);

    int side() const { return (info & SIDE_BIT) ? BLACK : WHITE; }
    int count() const { return int(info & 0xFFFFu); }
    void setCount(std::uint16_t count) { info = (info & ~0xFFFFu) | count; }
    void setSide(int side) { info = side == BLACK ? (info | SIDE_BIT) : (info & ~SIDE_BIT); }
    // Saturates at 65535; the side bit is kept.
    void incrementCount() {
        if (count() < 0xFFFF) setCount(std::uint16_t(count() + 1));
    }

    // Same position and side to move; the count is not compared.
    bool operator==(const BookEntry& b) const {
        return key == b.key && lock == b.lock && side() == b.side();
    }
    // Key, then lock (unsigned), then side code: black (1) before white (2).
    bool operator<(const BookEntry& b) const {
        if (key != b.key) return key < b.key;
        if (lock != b.lock) return lock < b.lock;
        return side() < b.side();
    }

    // The file form of the record (bits 17-31 of info are never written).
    void encode(u8 out[RECORD_SIZE]) const;
    static BookEntry decode(const u8 in[RECORD_SIZE]);
};
static_assert(sizeof(BookEntry) == BookEntry::RECORD_SIZE, "book record is three words");

// The open book file. Nothing is cached: every probe takes the file size afresh
// and reads its records. Before a probe the book makes sure the name it was
// opened by still stands for the open file; a book replaced under that name
// (by createbook in this engine or another one) is opened again, so probes
// read the book as it now is. A book that cannot be read any more (the name
// no longer opens, or a read fails) is closed and the engine goes on without
// it, as after a failed loadbook; that is reported once, on the report stream.
class Book {
public:
    Book() = default;
    ~Book();
    Book(const Book&) = delete;
    Book& operator=(const Book&) = delete;

    // Closes any open file first; only regular files are opened. After a
    // failed open no book is open.
    bool open(const std::string& path);
    void close();
    bool isOpen() const { return file.isOpen(); }
    // On a hit copies the record's count into the query (its side stays) and
    // returns true. A closed book or a file cut short is a miss.
    bool probe(BookEntry& query);
    // Records in the file (size / 12), 0 when closed.
    std::int64_t recordCount();
    // Where the book reports that it was lost; the engine's console stream
    // when none is set.
    void setReport(std::ostream* stream) { report = stream; }
    // Opens the name again when it stands for another file now, as every
    // probe does first; false when no book is open afterwards. A listing of
    // probes calls it before its first line, so that a report stands apart.
    bool followName();

private:
    // Closes the book and reports why.
    void lose(const std::string& message);

    InputFile file;
    std::string openPath;
    std::ostream* report = nullptr;
};

// Sorts the entries (in place), merges equal ones (the count of a merged record
// is the number of equal entries, saturating) and writes the book file. The
// file is written under a temporary name and renamed over the path, so a failed
// write leaves an existing book intact; a path that is a symbolic link keeps
// the link and replaces the file it points at. Only regular files the user may
// write are replaced, and the new book keeps the old one's mode. Progress lines
// go to `out` (standard output in the program). False when the file could not
// be written.
bool writeBook(const std::string& path, std::vector<BookEntry>& entries, std::ostream& out);

// Sorted and merged records, as writeBook would write them.
std::vector<BookEntry> mergeBookEntries(std::vector<BookEntry>& entries);

// Random source of the weighted draw: returns a value in 0..RAND_MAX like rand().
using BookRandom = std::function<int()>;

// A book move for the side to move, drawn among the legal moves of the Board's
// ply-0 list whose resulting position is in the book, weighted by the counts;
// the null move when the book knows none. Ply list 0 must belong to the current
// position. The Board is left as it was found. When every candidate has count
// 0 the line "ERROR IN randomBookMove (controller)!" goes to `errorOut`.
Move randomBookMove(Board& board, Book& book, const BookRandom& random, std::ostream& errorOut);

// Book counts of each move of ply list 0 (0 for an illegal or unknown move), in
// list order; for debug views.
std::vector<int> bookCountsOfMoves(Board& board, Book& book);

// ---- Book creation from a PGN file ----

struct CreateBookArguments {
    std::string pgnName;   // as typed; the PGN directory goes in front
    std::string bookName;  // as typed; the book directory goes in front
    int depth = 0;         // plies replayed per game
};

// "<pgnfile> <bookfile> <depth>" (already trimmed). Throws BadCmdException code
// 2: "Not enough parameters." or "depth not in range.".
CreateBookArguments parseCreateBookArguments(const std::string& argument);

struct CreateBookResult {
    std::int64_t games = 0;
    std::int64_t positions = 0;  // stored before duplicates were merged
    bool written = false;        // writeBook succeeded
};

// Reads every game of the PGN file, replays its first `depth` plies on the
// Board and collects the positions after the winner's moves (after every move
// of a drawn game), then writes the book. Game lines and the summary go to
// `out`, writeBook's progress to `progressOut`. Throws BadCmdException code 6
// on a reader error, a replayed move that leaves its own king in check
// (after "FEHLER in controller"), the PGN file and the book file being one
// file, or running out of memory; the existing book file is then untouched.
// On return ply list 0 belongs to the Board's position, and the reader holds
// the last game read (the caller sets its "PGN game loaded" flag then, also
// when the book could not be written).
CreateBookResult createBook(const std::string& pgnPath, const std::string& bookPath, int depth,
                            std::ostream& out, std::ostream& progressOut);
