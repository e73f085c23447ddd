/*
 * These tests pin down the opening book. They cover the 12-byte record codec and ordering of
 * BookEntry, the merging of duplicates, and probing a Book whose file may shrink, grow, be
 * replaced or vanish between probes. They also cover writeBook's replacement of the book through a
 * temporary beside it, including links, pipes, modes, owners and rights. A second group drives
 * book moves and book creation on the engine's shared Board: randomBookMove's weighted draw from
 * an injected random source, bookCountsOfMoves, createbook argument parsing, and createBook from
 * PGN text to exact bytes and console lines. Most tests create files in the working directory and
 * remove them before returning.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "files/book.h"
#include "tests/child_process.h"
#include "tests/tavi_process.h"

namespace {

// Reads the whole file in binary mode into a string; a file that cannot be opened yields an empty
// string.
std::string readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Creates or truncates the file and writes the bytes unchanged, so a test can lay down exact book
// images.
void writeBytes(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
}

// Two lowercase digits per byte, high nibble first, so "\x01\xff" becomes "01ff"; comparing hex
// strings gives readable failure messages.
std::string hex(const std::string& bytes) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out.push_back(digits[c >> 4]);
        out.push_back(digits[c & 15]);
    }
    return out;
}

// Runs BookEntry::encode into a RECORD_SIZE buffer and returns those bytes; the tests treat
// RECORD_SIZE as 12 throughout.
std::string encoded(const BookEntry& e) {
    u8 bytes[BookEntry::RECORD_SIZE];
    e.encode(bytes);
    return std::string(reinterpret_cast<char*>(bytes), sizeof bytes);
}

}  // namespace

// The expected strings fix the layout: key as 4 little-endian bytes, lock as 4, then a 4-byte info
// word whose low 16 bits are the count and whose bit 16 is set for black. Key 0x04030201 gives 01
// 02 03 04, count 0x0A09 gives 09 0a, black gives 01 00.
TEST(BookEntry, RecordCodecIsLittleEndianAndByteExact) {
    BookEntry e(0x04030201u, 0x08070605u, BLACK);
    e.setCount(0x0A09);
    EXPECT_EQ(hex(encoded(e)), "0102030405060708090a0100");
    // White with the constructor's count of 1 gives an info word of 01 00 00 00.
    BookEntry w(0xFFFFFFFEu, 0x80000000u, WHITE);
    EXPECT_EQ(hex(encoded(w)), "feffffff0000008001000000");

    // Bits 17-31 are ignored when read and never written.
    std::string bytes = "\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\xff\xff";
    // The info word read here is 0xFFFF0A09: the low half gives count 0x0A09, bit 16 gives black,
    // and re-encoding keeps only those 17 bits.
    BookEntry d = BookEntry::decode(reinterpret_cast<const u8*>(bytes.data()));
    EXPECT_EQ(d.key, 0x04030201u);
    EXPECT_EQ(d.lock, 0x08070605u);
    EXPECT_EQ(d.count(), 0x0A09);
    EXPECT_EQ(d.side(), BLACK);
    EXPECT_EQ(hex(encoded(d)), "0102030405060708090a0100");
}

TEST(BookEntry, FieldsAndOrder) {
    // A default entry is all zero, and with bit 16 clear its side reads as white.
    BookEntry none;
    EXPECT_EQ(none.key | none.lock | none.info, 0u);
    EXPECT_EQ(none.side(), WHITE);

    BookEntry b(7, 9, BLACK), w(7, 9, WHITE);
    EXPECT_EQ(b.count(), 1);
    // Bit 16 for black plus count 1 in the low half gives 0x10001.
    EXPECT_EQ(b.info, 0x10001u);
    EXPECT_EQ(w.info, 1u);
    EXPECT_TRUE(b < w);  // black to move first for one key and lock
    EXPECT_FALSE(w < b);
    EXPECT_FALSE(b == w);
    BookEntry b2 = b;
    b2.setCount(500);
    EXPECT_TRUE(b == b2);  // count not compared
    // Ordering and equality use key, lock and side only, so a count change makes the entries
    // neither less nor greater.
    EXPECT_FALSE(b < b2 || b2 < b);

    // Unsigned comparison of key, then lock.
    EXPECT_TRUE(BookEntry(1, 0xFFFFFFFFu, BLACK) < BookEntry(0x80000000u, 0, BLACK));
    // The lock decides before the side: the white entry sorts first although black comes first for
    // equal key and lock.
    EXPECT_TRUE(BookEntry(5, 1, WHITE) < BookEntry(5, 0x90000000u, BLACK));

    // The count saturates at 0xFFFF: 0xFFFE rises to 0xFFFF and then stays. setSide leaves the
    // count alone, and incrementCount leaves the side alone.
    BookEntry s(1, 2, WHITE);
    s.setCount(0xFFFE);
    s.setSide(BLACK);
    s.incrementCount();
    EXPECT_EQ(s.count(), 0xFFFF);
    s.incrementCount();
    EXPECT_EQ(s.count(), 0xFFFF);
    EXPECT_EQ(s.side(), BLACK);
    s.setSide(0);  // any code but 1 is white
    EXPECT_EQ(s.side(), WHITE);
}

// mergeBookEntries sorts its input in place and collapses each run of equal entries into one whose
// count is the run length. Here heavy's stored 40 is dropped and its run of two gives 2. The
// result order is key 1, then key 3 black, then key 3 white.
TEST(BookEntry, MergeCountsEqualEntriesNotTheirCounts) {
    std::vector<BookEntry> in;
    BookEntry heavy(3, 3, WHITE);
    heavy.setCount(40);
    in.push_back(heavy);
    in.push_back(BookEntry(3, 3, WHITE));
    in.push_back(BookEntry(3, 3, BLACK));
    in.push_back(BookEntry(1, 2, WHITE));
    auto merged = mergeBookEntries(in);
    ASSERT_EQ(merged.size(), 3u);
    EXPECT_EQ(merged[0].key, 1u);
    EXPECT_EQ(merged[1].side(), BLACK);
    EXPECT_EQ(merged[2].side(), WHITE);
    EXPECT_EQ(merged[2].count(), 2);
    EXPECT_TRUE(std::is_sorted(in.begin(), in.end()));

    // A run of 70000 saturates at 65535 rather than wrapping.
    std::vector<BookEntry> many(70000, BookEntry(11, 12, BLACK));
    merged = mergeBookEntries(many);
    ASSERT_EQ(merged.size(), 1u);
    EXPECT_EQ(merged[0].count(), 65535);

    std::vector<BookEntry> empty;
    EXPECT_TRUE(mergeBookEntries(empty).empty());
}

TEST(Book, ProbeFindsEveryRecordAndMissesTheGapsForSizesZeroToNine) {
    const std::string path = "probe_book.bin";
    for (int n = 0; n <= 9; ++n) {
        std::vector<BookEntry> entries;
        for (int i = 0; i < n; ++i) {
            // Pairs share a key: i=0 is black on key 10, i=1 is white on key 10, i=2 is black on
            // key 20, and so on. With black first for equal keys, the file is already in book
            // order. Counts 100+i show which record a probe copied.
            BookEntry e(u32(10 * (i / 2) + 10), 77, (i % 2) ? WHITE : BLACK);
            e.setCount(std::uint16_t(100 + i));
            entries.push_back(e);
        }
        std::string bytes;
        for (const auto& e : entries) bytes += encoded(e);
        writeBytes(path, bytes);
        Book book;
        ASSERT_TRUE(book.open(path));
        EXPECT_EQ(book.recordCount(), n);
        for (int i = 0; i < n; ++i) {
            // The query starts with count 1; on a hit probe overwrites it with the stored count,
            // which the next check compares.
            BookEntry q(entries[i].key, entries[i].lock, entries[i].side());
            EXPECT_TRUE(book.probe(q)) << n << " " << i;
            EXPECT_EQ(q.count(), 100 + i);
            EXPECT_EQ(q.side(), entries[i].side());
            // Keys step by 10, so key-1 and key+1 fall in gaps or beyond either end. Lock 78
            // matches no record, so a key match alone must not hit.
            BookEntry below(entries[i].key - 1, 77, WHITE), above(entries[i].key + 1, 77, BLACK);
            BookEntry otherLock(entries[i].key, 78, BLACK);
            EXPECT_FALSE(book.probe(below));
            EXPECT_FALSE(book.probe(above));
            EXPECT_FALSE(book.probe(otherLock));
        }
        // For odd n the last index n-1 is even, so that record is black to move and has no white
        // partner.
        if (n % 2 == 1) {
            // Last record is black to move alone: white to move misses it.
            BookEntry q(entries[n - 1].key, 77, WHITE);
            EXPECT_FALSE(book.probe(q));
        }
    }
    std::filesystem::remove(path);
}

TEST(Book, TrailingPartialRecordIsNeverRead) {
    const std::string path = "partial_book.bin";
    BookEntry e(5, 6, WHITE);
    e.setCount(9);
    // The 13th byte would complete nothing; a record of 12 zero bytes follows
    // only in a reader that pads a short read.
    writeBytes(path, encoded(e) + std::string(1, '\0'));
    Book book;
    ASSERT_TRUE(book.open(path));
    // The record count is the file size divided by 12, rounded down: 13 bytes give 1.
    EXPECT_EQ(book.recordCount(), 1);
    BookEntry q(5, 6, WHITE);
    EXPECT_TRUE(book.probe(q));
    EXPECT_EQ(q.count(), 9);
    BookEntry zero(0, 0, WHITE);
    EXPECT_FALSE(book.probe(zero));
    std::filesystem::remove(path);
}

// The book reads the file as it stands at each probe. Cutting to 2*12+5 = 29 bytes leaves only the
// records of keys 1 and 2 whole, so key 5 misses while key 1 still hits. At size 0 nothing hits,
// and rewriting the file brings key 5 back.
TEST(Book, FileCutShortWhileOpenIsReadAsItNowIs) {
    const std::string path = "shrinking_book.bin";
    std::vector<BookEntry> entries;
    for (u32 k = 1; k <= 5; ++k) entries.push_back(BookEntry(k, k, WHITE));
    std::string bytes;
    for (const auto& e : entries) bytes += encoded(e);
    writeBytes(path, bytes);
    Book book;
    ASSERT_TRUE(book.open(path));
    BookEntry last(5, 5, WHITE), first(1, 1, WHITE);
    EXPECT_TRUE(book.probe(last));
    std::filesystem::resize_file(path, 2 * 12 + 5);
    EXPECT_FALSE(book.probe(last));
    EXPECT_TRUE(book.probe(first));
    std::filesystem::resize_file(path, 0);
    EXPECT_FALSE(book.probe(first));
    writeBytes(path, bytes);  // grown again: seen at the next probe
    EXPECT_TRUE(book.probe(last));
    std::filesystem::remove(path);
}

// A book never opened reports not open and misses every probe.
TEST(Book, OpenAcceptsRegularFilesOnlyAndAFailedOpenClosesTheOldBook) {
    const std::string path = "open_book.bin";
    BookEntry e(1, 1, WHITE);
    writeBytes(path, encoded(e));
    Book book;
    EXPECT_FALSE(book.isOpen());
    BookEntry q(1, 1, WHITE);
    EXPECT_FALSE(book.probe(q));
    ASSERT_TRUE(book.open(path));
    EXPECT_TRUE(book.probe(q));
    // A failed open leaves no book open, so the earlier book's record is no longer found.
    EXPECT_FALSE(book.open("no_such_book.bin"));
    EXPECT_FALSE(book.isOpen());
    EXPECT_FALSE(book.probe(q));
    std::filesystem::create_directory("book_dir.bin");
    EXPECT_FALSE(book.open("book_dir.bin"));
    // Both a directory and /dev/null, a character device, are refused, and a regular file opens
    // again afterwards.
    EXPECT_FALSE(book.open("/dev/null"));
    EXPECT_TRUE(book.open(path));
    std::filesystem::remove("book_dir.bin");
    std::filesystem::remove(path);
}

// Before each probe the book follows its name: a book renamed over it is the
// one read from then on; a name that no longer opens leaves no book open,
// reported once, as a failed loadbook reports it.
TEST(Book, AProbeReadsTheBookTheNameNowStandsFor) {
    const std::string path = "followed_book.bin", replacement = "followed_book.new";
    writeBytes(path, encoded(BookEntry(1, 1, WHITE)));
    Book book;
    std::ostringstream report;
    // The report stream receives the error lines that a probe writes when the book's name no
    // longer opens.
    book.setReport(&report);
    ASSERT_TRUE(book.open(path));
    BookEntry oldOnly(1, 1, WHITE), newOnly(2, 2, WHITE);
    EXPECT_TRUE(book.probe(oldOnly));
    EXPECT_FALSE(book.probe(newOnly));

    writeBytes(replacement, encoded(BookEntry(2, 2, WHITE)));
    // After the rename the name stands for another file. The probes show the new record is found
    // and the old one is not, and the empty report shows that a switch of file is not an error.
    std::filesystem::rename(replacement, path);
    EXPECT_TRUE(book.probe(newOnly));
    EXPECT_FALSE(book.probe(oldOnly));
    EXPECT_EQ(report.str(), "");

    std::filesystem::remove(path);
    // This probe finds the name gone, closes the book and writes the two report lines.
    EXPECT_FALSE(book.probe(newOnly));
    EXPECT_FALSE(book.isOpen());
    writeBytes(path, encoded(BookEntry(2, 2, WHITE)));  // as after loadbook: none until the next one
    // The book stays closed, so a file appearing again under the name is not read and no second
    // report is written.
    EXPECT_FALSE(book.probe(newOnly));
    EXPECT_EQ(report.str(), "Error\nCould not load opening book followed_book.bin\n");
    std::filesystem::remove(path);
}

// Two engines in one folder: one has the book loaded, the other builds a new
// book under its name; the first engine's probes read the new book.
TEST(Book, ABookAnotherEngineReplacesIsReadAsItNowIs) {
    // Both engines run in one scratch folder holding two one-game PGN files. run sends a line and
    // returns the output up to the next prompt.
    tavi_test::ScratchDirectory dir("book-replaced");
    dir.write("e4.pgn", "1. e4 e5 1/2-1/2\n");
    dir.write("d4.pgn", "1. d4 d5 1/2-1/2\n");
    tavi_test::TaviProcess player(dir.path), builder(dir.path);
    const auto run = [](tavi_test::TaviProcess& tavi, const std::string& line) {
        tavi.sendLine(line);
        return tavi.readUntil(tavi_test::TaviProcess::PROMPT);
    };
    player.readUntil(tavi_test::TaviProcess::PROMPT);
    builder.readUntil(tavi_test::TaviProcess::PROMPT);
    // createbook takes the PGN file, the book name and a depth of 2 plies.
    ASSERT_NE(run(builder, "createbook e4.pgn book.bin 2").find(" succesful."), std::string::npos);
    ASSERT_NE(run(player, "loadbook book.bin").find("Using opening book book.bin."), std::string::npos);
    // "dd m" lists the moves of the position, tagging those found in the book with "[BOOK: n]",
    // where n is the stored count.
    std::string moves = run(player, "dd m");
    EXPECT_NE(moves.find("\ne2e4  e4 [BOOK: 1] SCORE="), std::string::npos) << moves;

    // The builder rewrites book.bin while the player still has the old book loaded.
    ASSERT_NE(run(builder, "createbook d4.pgn book.bin 2").find(" succesful."), std::string::npos);
    moves = run(player, "dd m");
    EXPECT_NE(moves.find("\nd2d4  d4 [BOOK: 1] SCORE="), std::string::npos) << moves;
    // e2e4 has no tag now, since the new book holds only the d4 game.
    EXPECT_NE(moves.find("\ne2e4  e4        SCORE="), std::string::npos) << moves;
    // The book move is the new book's, and so is the reply it knows.
    run(player, "go");
    moves = run(player, "dd m");
    EXPECT_NE(moves.find("\nd7d5  d5 [BOOK: 1] SCORE="), std::string::npos) << moves;

    // With the book gone, the next listing begins with the error lines and tags no move.
    std::filesystem::remove(dir.file("book.bin"));
    moves = run(player, "dd m");
    EXPECT_EQ(moves.rfind("Error\nCould not load opening book book.bin\nMOVES\n", 0), 0u) << moves;
    EXPECT_EQ(moves.find("[BOOK"), std::string::npos) << moves;
    // Each engine quits on its own, and finish gives its exit status, expected to be 0.
    player.sendLine("quit");
    builder.sendLine("quit");
    EXPECT_EQ(player.finish(), 0);
    EXPECT_EQ(builder.finish(), 0);
}

TEST(Book, WriteBookSortsMergesAndReplacesAtomically) {
    const std::string path = "written_book.bin";
    // Sorted and merged, these become (2,1,white), (9,1,black), then (9,1,white) with count 2. The
    // expected hex splits each record into key, lock, count and side word.
    std::vector<BookEntry> entries = {BookEntry(9, 1, WHITE), BookEntry(2, 1, WHITE),
                                      BookEntry(9, 1, BLACK), BookEntry(9, 1, WHITE)};
    std::ostringstream out;
    ASSERT_TRUE(writeBook(path, entries, out));
    EXPECT_EQ(out.str(),
              "\nCreating book: written_book.bin\nSorting data ... OK\n"
              "Counting duplicates ... OK\nWriting data ... OK\n\n");
    EXPECT_EQ(hex(readBytes(path)),
              "02000000010000000100" "0000"
              "09000000010000000100" "0100"
              "09000000010000000200" "0000");
    // The temporary is the book path plus ".tmp", and it is gone after success.
    EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));

    // A path that cannot be written leaves nothing behind.
    std::ostringstream bad;
    std::vector<BookEntry> more = {BookEntry(1, 1, WHITE)};
    // The temporary cannot be created in a missing directory. The error follows "Writing data ...
    // " and names the book path, not the temporary.
    EXPECT_FALSE(writeBook("no_such_dir/book.bin", more, bad));
    EXPECT_EQ(bad.str(),
              "\nCreating book: no_such_dir/book.bin\nSorting data ... OK\n"
              "Counting duplicates ... OK\nWriting data ... \nERROR in book\n"
              "Couldn't open no_such_dir/book.bin\n");

    // A directory in the way: the rename fails and the old content stays.
    std::filesystem::create_directory("dir_book.bin");
    // The rename onto a directory fails, the directory stays, and the temporary is removed.
    EXPECT_FALSE(writeBook("dir_book.bin", more, bad));
    EXPECT_TRUE(std::filesystem::is_directory("dir_book.bin"));
    EXPECT_FALSE(std::filesystem::exists("dir_book.bin.tmp"));
    std::filesystem::remove("dir_book.bin");

    // Whatever stands at the temporary's name, the leftover of an interrupted
    // run or a link to a user's file, is removed; the link is never written
    // through.
    std::vector<BookEntry> one = {BookEntry(4, 4, BLACK)};
    // user_file stands for data that must survive when a link at the temporary's name points to
    // it.
    writeBytes("user_file", "user file");
    for (const bool link : {false, true}) {
        if (link)
            std::filesystem::create_symlink("user_file", path + ".tmp");
        else
            writeBytes(path + ".tmp", "half a book");
        ASSERT_TRUE(writeBook(path, one, out)) << link;
        // symlink_status checks the name itself, so a link left there would count even if it
        // dangled.
        EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(path + ".tmp"))) << link;
        EXPECT_EQ(std::filesystem::file_size(path), 12u) << link;
    }
    EXPECT_EQ(readBytes("user_file"), "user file");
    std::filesystem::remove("user_file");

    // An empty collection gives an empty book.
    std::vector<BookEntry> none;
    // Zero entries give a 0-byte book, which opens and misses every probe.
    ASSERT_TRUE(writeBook(path, none, out));
    EXPECT_EQ(std::filesystem::file_size(path), 0u);
    Book book;
    ASSERT_TRUE(book.open(path));
    BookEntry q(2, 1, WHITE);
    EXPECT_FALSE(book.probe(q));
    std::filesystem::remove(path);
}

TEST(Book, WriteBookThroughASymbolicLinkReplacesTheFileItNames) {
    namespace fs = std::filesystem;
    // Each case lists links as pairs of link name and the text it holds, created in order under an
    // absolute scratch folder. The target is the file the chain finally names, relative to that
    // folder. A regular target gets a 16-byte old content, and a missing one does not exist
    // beforehand.
    const fs::path dir = fs::absolute("book_links");
    fs::remove_all(dir);
    fs::create_directories(dir / "books");
    const std::string old = "old book, twelve";
    std::vector<BookEntry> entries = {BookEntry(7, 3, BLACK)};
    const std::string fresh = encoded(BookEntry(7, 3, BLACK));
    enum Kind { REGULAR, MISSING, PIPE };
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> links;  // link -> what it says
        std::string target;  // the file the links finally name
        Kind kind;           // of that file before the write
        bool written;
    } cases[] = {
        {"relative", {{"a.bin", "books/a.bin"}}, "books/a.bin", REGULAR, true},
        {"absolute", {{"b.bin", (dir / "books/b.bin").string()}}, "books/b.bin", REGULAR, true},
        {"chain of links", {{"c.bin", "c2.bin"}, {"c2.bin", "books/c.bin"}}, "books/c.bin", REGULAR, true},
        {"link from a directory", {{"books/d.bin", "../d_target.bin"}}, "d_target.bin", REGULAR, true},
        {"dangling link", {{"e.bin", "books/e.bin"}}, "books/e.bin", MISSING, true},
        {"loop", {{"f.bin", "f2.bin"}, {"f2.bin", "f.bin"}}, "", MISSING, false},
        // Only regular files are replaced: a pipe would be destroyed, not filled.
        {"pipe", {{"g.bin", "books/g.pipe"}}, "books/g.pipe", PIPE, false},
        {"pipe without a link", {}, "h.pipe", PIPE, false},
    };
    // Pipes are made with mkfifo so that a write that replaced them would turn them into regular
    // files.
    for (const Case& c : cases) {
        if (c.kind == REGULAR) writeBytes((dir / c.target).string(), old);
        if (c.kind == PIPE) {
            ASSERT_EQ(::mkfifo((dir / c.target).c_str(), 0644), 0) << c.name;
        }
        for (const auto& [link, to] : c.links) fs::create_symlink(to, dir / link);
        // The book path is the first link of the chain, or the target itself when the case has no
        // links.
        const std::string path = (dir / (c.links.empty() ? c.target : c.links.front().first)).string();
        std::ostringstream out;
        std::vector<BookEntry> copy = entries;
        // A dangling link gets its target created, while a loop of links cannot be resolved and is
        // refused.
        EXPECT_EQ(writeBook(path, copy, out), c.written) << c.name << out.str();
        // Every link stays as it was.
        for (const auto& [link, to] : c.links) {
            EXPECT_TRUE(fs::is_symlink(fs::symlink_status(dir / link))) << c.name << " " << link;
            std::error_code ec;
            EXPECT_EQ(fs::read_symlink(dir / link, ec).string(), to) << c.name << " " << link;
        }
        // A refused pipe is still a pipe afterwards.
        if (c.kind == PIPE) {
            EXPECT_TRUE(fs::is_fifo(dir / c.target)) << c.name;
        }
        if (c.written) {
            // A written target holds exactly one fresh record, and the book opens and hits through
            // the link.
            EXPECT_EQ(readBytes((dir / c.target).string()), fresh) << c.name;
            Book book;
            ASSERT_TRUE(book.open(path)) << c.name;
            BookEntry query(7, 3, BLACK);
            EXPECT_TRUE(book.probe(query)) << c.name;
        }
    }
    // No ".tmp" entry may remain anywhere in the tree, whether a case was written or refused.
    for (const auto& entry : fs::recursive_directory_iterator(dir))
        EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos) << entry.path();
    fs::remove_all(dir);
}

// The replaced book keeps the old one's mode and, where the writer may give
// it away (as root), its owner.
TEST(Book, WriteBookKeepsTheModeAndOwnerOfTheBook) {
    const std::string path = "kept_mode_book.bin";
    // Owner checks run only as root; other users cannot give a file to another owner.
    const bool root = ::geteuid() == 0;
    // The three modes differ in group and other bits, and the 07777 mask compares permission and
    // special bits only.
    for (const mode_t mode : {mode_t(0600), mode_t(0640), mode_t(0604)}) {
        writeBytes(path, "old book, twelve");
        ::chmod(path.c_str(), mode);
        if (root) {
            ASSERT_EQ(::chown(path.c_str(), tavi_test::UNPRIVILEGED_ID, tavi_test::UNPRIVILEGED_ID), 0);
        }
        std::vector<BookEntry> entries = {BookEntry(5, 6, WHITE)};
        std::ostringstream out;
        ASSERT_TRUE(writeBook(path, entries, out)) << out.str();
        struct stat64 status{};
        ASSERT_EQ(::stat64(path.c_str(), &status), 0);
        EXPECT_EQ(status.st_mode & 07777, mode);
        if (root) {
            EXPECT_EQ(status.st_uid, tavi_test::UNPRIVILEGED_ID);
            EXPECT_EQ(status.st_gid, tavi_test::UNPRIVILEGED_ID);
        }
        EXPECT_EQ(hex(readBytes(path)), hex(encoded(BookEntry(5, 6, WHITE))));
    }
    std::filesystem::remove(path);
}

// Without root rights, in a directory open to the user: a book the user may
// not write is refused with the lines of a book that cannot be created, and
// stays as it was; one the user may write is replaced.
TEST(Book, WriteBookRefusesABookTheUserMayNotWrite) {
    namespace fs = std::filesystem;
    // The pid keeps concurrent runs apart, and mode 0777 lets an unprivileged child create entries
    // in the folder.
    const fs::path dir = fs::temp_directory_path() / ("tavi_book_rights_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    ::chmod(dir.c_str(), 0777);
    const std::string path = (dir / "book.bin").string();
    struct Case {
        mode_t mode;
        bool written;
    } cases[] = {{0444, false}, {0666, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        fs::remove(path);
        writeBytes(path, "old book, twelve");
        ::chmod(path.c_str(), ::geteuid() == 0 ? c.mode : (c.mode & 0600));
        // The child's exit code encodes the outcome: 20 when written, 10 when refused with the
        // exact lines of a book that cannot be created, 11 when refused with other text.
        const int status = tavi_test::runInChild(
            [&path] {
                std::vector<BookEntry> entries = {BookEntry(5, 6, WHITE)};
                std::ostringstream out;
                if (writeBook(path, entries, out)) return 20;
                return out.str() == "\nCreating book: " + path + "\nSorting data ... OK\nCounting duplicates ... OK\n"
                                    "Writing data ... \nERROR in book\nCouldn't open " + path + "\n"
                           ? 10
                           : 11;
            },
            {.unprivileged = true});
        if (status == tavi_test::CHILD_STILL_PRIVILEGED) GTEST_SKIP() << "cannot run as an unprivileged user";
        EXPECT_EQ(status, c.written ? 20 : 10);
        EXPECT_EQ(readBytes(path), c.written ? encoded(BookEntry(5, 6, WHITE)) : "old book, twelve");
        // Only book.bin remains in the folder either way, so no temporary is left behind.
        EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
    }
    fs::remove_all(dir);
}

// ---- Book moves and book creation (on the engine's Board) ----

#include <iostream>

#include "base/util.h"
#include "files/pgn_reader.h"
#include "position/board.h"

namespace {

// Swaps std::cout's buffer for an internal string stream while the object lives and restores it on
// destruction. sink is declared before saved, so it is constructed before saved's initializer
// takes its buffer.
class QuietConsole {
public:
    QuietConsole() : saved(std::cout.rdbuf(sink.rdbuf())) {}
    ~QuietConsole() { std::cout.rdbuf(saved); }

private:
    std::ostringstream sink;
    std::streambuf* saved;
};

// Loads the position into the shared Board from a copy of the FEN string, then fills the ply-0
// move list that findMove searches.
void setUp(Board& board, const std::string& fen) {
    std::string text = fen;
    ASSERT_TRUE(board.setupFEN(text)) << fen;
    board.generateMoves(0, true);
}

// A linear search of the ply-0 list by coordinate text; a missing move records a test failure and
// returns a null Move.
Move findMove(Board& board, const std::string& coordinates) {
    const PlyMoveList& list = board.plyLists[0];
    for (int i = 0; i < list.count; ++i)
        if (list.moves[i].toCoordinates() == coordinates) return list.moves[i];
    ADD_FAILURE() << "no move " << coordinates;
    return Move();
}

// The record of the position after the move, with the given count.
BookEntry entryAfter(Board& board, const std::string& coordinates, int count) {
    board.makeMove(findMove(board, coordinates));
    BookEntry e(board.hashKey, board.hashLock, board.sideToMove);
    board.unmakeMove();
    e.setCount(std::uint16_t(count));
    return e;
}

// Sorts into BookEntry order, the order writeBook produces, before writing the raw records.
void writeRecords(const std::string& path, std::vector<BookEntry> entries) {
    std::sort(entries.begin(), entries.end());
    std::string bytes;
    for (const auto& e : entries) bytes += encoded(e);
    writeBytes(path, bytes);
}

// Captures hash, side, ply, castling, en-passant square and piece sets, so a test can show that a
// book lookup leaves the board as it found it.
struct BoardSnapshot {
    u32 key, lock;
    int side, ply, castling, ep;
    u64 white, black;
    bool operator==(const BoardSnapshot&) const = default;
};

BoardSnapshot snapshot(const Board& b) {
    return {b.hashKey, b.hashLock, b.sideToMove, b.gamePly(), b.castlingRights, b.epSquare, b.wPieces, b.bPieces};
}

}  // namespace

TEST(BookMoves, WeightedDrawOverEveryRandomValue) {
    QuietConsole quiet;
    Board& board = getBoard();
    board.newGame();
    board.generateMoves(0, true);
    const std::string path = "draw_book.bin";
    // Weights are 3, 1 and 2, for a total of 6.
    writeRecords(path, {entryAfter(board, "e2e4", 3), entryAfter(board, "d2d4", 1), entryAfter(board, "g1f3", 2)});
    Book book;
    ASSERT_TRUE(book.open(path));
    const BoardSnapshot before = snapshot(board);

    // Candidates in list order; r = rand() % 6 walks their weights.
    std::map<std::string, int> chosen;
    // Values 0 to 59 give each remainder mod 6 ten times. Whatever the candidate order, e2e4 owns
    // three remainders (30 draws), d2d4 one (10) and g1f3 two (20).
    for (int value = 0; value < 60; ++value) {
        std::ostringstream err;
        Move m = randomBookMove(board, book, [value] { return value; }, err);
        ASSERT_FALSE(m.isNull());
        ++chosen[m.toCoordinates()];
        EXPECT_EQ(err.str(), "");
    }
    EXPECT_EQ(chosen["e2e4"], 30);
    EXPECT_EQ(chosen["d2d4"], 10);
    EXPECT_EQ(chosen["g1f3"], 20);
    EXPECT_EQ(chosen.size(), 3u);
    EXPECT_TRUE(snapshot(board) == before);

    // One count per ply-0 move, zero for moves without a record; the nonzero ones sum to 6.
    std::vector<int> counts = bookCountsOfMoves(board, book);
    ASSERT_EQ(int(counts.size()), board.plyLists[0].count);
    int total = 0;
    for (int c : counts) total += c;
    EXPECT_EQ(total, 6);

    // A closed book knows nothing.
    book.close();
    std::ostringstream err;
    EXPECT_TRUE(randomBookMove(board, book, [] { return 0; }, err).isNull());
    std::filesystem::remove(path);
}

TEST(BookMoves, PinnedPieceMoveIsNeverProbedAndZeroCountsAreReported) {
    QuietConsole quiet;
    Board& board = getBoard();
    // The bishop on e2 is pinned by the rook on e7.
    setUp(board, "4k3/4r3/8/8/8/8/4B3/4K3 w - - 0 1");
    const std::string path = "pin_book.bin";
    // e2d3 is illegal because of the pin, yet its position gets a record with count 50, which the
    // draw must not use.
    BookEntry pinned = entryAfter(board, "e2d3", 50);
    writeRecords(path, {pinned});
    Book book;
    ASSERT_TRUE(book.open(path));
    const BoardSnapshot before = snapshot(board);
    std::ostringstream err;
    EXPECT_TRUE(randomBookMove(board, book, [] { return 7; }, err).isNull());
    EXPECT_EQ(err.str(), "");

    // Rewriting the file under the open book's name changes what later probes see. Only e1d1
    // carries weight here, so every value, 12345 included, picks it.
    writeRecords(path, {pinned, entryAfter(board, "e1d1", 1)});
    for (int value : {0, 1, 49, 50, 12345}) {
        Move m = randomBookMove(board, book, [value] { return value; }, err);
        EXPECT_EQ(m.toCoordinates(), "e1d1") << value;
    }
    EXPECT_TRUE(snapshot(board) == before);

    // Every candidate of count 0: no draw, the error line, no move.
    writeRecords(path, {entryAfter(board, "e1d1", 0), entryAfter(board, "e1f1", 0)});
    std::ostringstream zero;
    EXPECT_TRUE(randomBookMove(board, book, [] { return 0; }, zero).isNull());
    EXPECT_EQ(zero.str(), "ERROR IN randomBookMove (controller)!\n");
    std::filesystem::remove(path);
}

// Spaces and tabs separate the fields, and the depth is read as a leading integer, so "5x" gives
// 5. A value too large clamps to INT32_MAX, while 0, negatives and non-numbers are refused. Each
// refusal throws BadCmdException with code 2.
TEST(BookCreation, ArgumentTable) {
    struct Case {
        const char* argument;
        const char* error;  // "" when accepted
        const char* pgn;
        const char* book;
        int depth;
    } cases[] = {
        {"games.pgn book.bin 20", "", "games.pgn", "book.bin", 20},
        {"games.pgn \t  book.bin \t 5x", "", "games.pgn", "book.bin", 5},
        {"  a.pgn b.bin   3  ", "", "a.pgn", "b.bin", 3},
        {"games.pgn book.bin", "Not enough parameters.", "", "", 0},
        {"games.pgn", "Not enough parameters.", "", "", 0},
        {"", "Not enough parameters.", "", "", 0},
        {"games.pgn book.bin 0", "depth not in range.", "", "", 0},
        {"games.pgn book.bin -4", "depth not in range.", "", "", 0},
        {"games.pgn book.bin deep", "depth not in range.", "", "", 0},
        {"games.pgn book.bin 99999999999", "", "games.pgn", "book.bin", INT32_MAX},
    };
    for (const auto& c : cases) {
        try {
            CreateBookArguments a = parseCreateBookArguments(c.argument);
            EXPECT_STREQ(c.error, "") << c.argument;
            EXPECT_EQ(a.pgnName, c.pgn);
            EXPECT_EQ(a.bookName, c.book);
            EXPECT_EQ(a.depth, c.depth);
        } catch (const BadCmdException& e) {
            EXPECT_EQ(e.message, c.error) << c.argument;
            EXPECT_EQ(e.code, 2);
        }
    }
}

TEST(BookCreation, FourGameFixtureIsByteExact) {
    QuietConsole quiet;
    // Each game line marks with "[+]" the moves whose side did not lose a finished game, as the
    // expected output shows: both moves of the draw, white's move of the 1-0 game, none of 0-1 or
    // *. That gives 3 positions: e2e4 twice and e7e5 once.
    writeBytes("four.pgn", "1. e4 e5 1/2-1/2\n\n1. e4 e5 1-0\n\n1. d4 0-1\n\n1. d4 *\n");
    std::ostringstream out, progress;
    CreateBookResult r = createBook("four.pgn", "four.bin", 2, out, progress);
    EXPECT_TRUE(r.written);
    EXPECT_EQ(r.games, 4);
    EXPECT_EQ(r.positions, 3);
    // The two records carry count 1 (white to move) and count 2 (black to move), the latter for
    // e2e4 in both games.
    EXPECT_EQ(hex(readBytes("four.bin")), "26f074610f486cde01000000fbbf8ebd529efee702000100");
    EXPECT_EQ(out.str(),
              "GAME : 1   \n e2e4[+] e7e5[+]\n"
              "GAME : 2   \n e2e4[+] e7e5\n"
              "GAME : 3   \n d2d4\n"
              "GAME : 4   \n d2d4\n"
              "Creating opening book four.bin succesful.\n"
              "NUMBER OF GAMES       : 4\n"
              "NUMBER OF POSITIONS   : 3\n\n");
    EXPECT_EQ(progress.str(),
              "\nCreating book: four.bin\nSorting data ... OK\nCounting duplicates ... OK\n"
              "Writing data ... OK\n\n");
    // The ply-0 list belongs to the Board's position afterwards.
    Board& board = getBoard();
    // The shared Board ends in the last game's position after d2d4, with black to move.
    EXPECT_EQ(board.sideToMove, BLACK);
    for (int i = 0; i < board.plyLists[0].count; ++i) EXPECT_EQ(board.plyLists[0].moves[i].from() < 16, true);
    std::filesystem::remove("four.pgn");
    std::filesystem::remove("four.bin");
}

TEST(BookCreation, DepthAndResultTable) {
    QuietConsole quiet;
    struct Case {
        const char* pgn;
        int depth;
        std::int64_t positions;
        std::size_t records;
        int maxCount;
    } cases[] = {
        {"1. e4 e5 2. Nf3 1-0", 1, 1, 1, 1},
        {"1. e4 e5 2. Nf3 0-1", 1, 0, 0, 0},
        {"1. e4 e5 2. Nf3 1/2-1/2", 1, 1, 1, 1},
        {"1. e4 e5 2. Nf3 Nc6 1/2-1/2", 4, 4, 4, 1},
        {"1. e4 e5 2. Nf3 Nc6 *", 4, 0, 0, 0},
        {"1. e4 1/2-1/2", 10, 1, 1, 1},
        {"1. e4 e5 1-0\n1. e4 e5 1-0", 2, 2, 1, 2},
        {"[White \"A\"]\n[Black \"B\"]\n[Result \"1-0\"]\n1. e4 e5 2. Nf3 1-0\n1. e4 c5 0-1", 3, 3, 3, 1},
        {"[FEN \"4k3/8/8/8/8/8/4P3/4K3 b - - 0 1\"]\n1... Kd7 2. e4 0-1", 5, 1, 1, 1},
    };
    for (const auto& c : cases) {
        writeBytes("table.pgn", c.pgn);
        std::ostringstream out, progress;
        CreateBookResult r = createBook("table.pgn", "table.bin", c.depth, out, progress);
        EXPECT_TRUE(r.written) << c.pgn;
        EXPECT_EQ(r.positions, c.positions) << c.pgn;
        std::string bytes = readBytes("table.bin");
        EXPECT_EQ(bytes.size(), c.records * 12) << c.pgn;
        int maxCount = 0;
        for (std::size_t i = 0; i + 12 <= bytes.size(); i += 12)
            maxCount = std::max(maxCount, BookEntry::decode(reinterpret_cast<const u8*>(bytes.data() + i)).count());
        EXPECT_EQ(maxCount, c.maxCount) << c.pgn;
    }
    // The header carries the names and result that are there.
    writeBytes("table.pgn", "[White \"A\"]\n[Black \"B\"]\n[Result \"1-0\"]\n1. e4 1-0\n[Black \"C\"]\n1. d4 *");
    std::ostringstream out, progress;
    createBook("table.pgn", "table.bin", 2, out, progress);
    EXPECT_EQ(out.str().substr(0, 48), "GAME : 1   A B 1-0\n e2e4[+]\nGAME : 2    C\n d2d4\n");
    std::filesystem::remove("table.pgn");
    std::filesystem::remove("table.bin");
}

TEST(BookCreation, FailuresLeaveTheOldBookIntact) {
    QuietConsole quiet;
    const std::string oldBook = "keep.bin";
    writeBytes(oldBook, "0123456789ab");
    // Each failure throws BadCmdException, leaves the old book's bytes unchanged and writes no
    // progress lines.
    auto expectFailure = [&](const std::string& pgn, const std::string& book, const char* message, int code) {
        std::ostringstream out, progress;
        try {
            createBook(pgn, book, 4, out, progress);
            ADD_FAILURE() << "no exception for " << message;
        } catch (const BadCmdException& e) {
            EXPECT_EQ(e.message, message);
            EXPECT_EQ(e.code, code);
        }
        EXPECT_EQ(readBytes(oldBook), "0123456789ab");
        EXPECT_EQ(progress.str(), "");  // no book written
        return out.str();
    };
    writeBytes("third_bad.pgn", "1. e4 e5 1-0\n1. d4 d5 0-1\n1. e4 e5 2. Ke3 1-0\n");
    // Games are echoed as they are read, so the two good games appear before the illegal Ke3 stops
    // the run with code 6.
    std::string out = expectFailure("third_bad.pgn", oldBook, "SAN-Move not possible.", 6);
    EXPECT_EQ(out, "GAME : 1   \n e2e4[+] e7e5\nGAME : 2   \n d2d4 d7d5[+]\n");
    expectFailure("no_such.pgn", oldBook, "File not found.", 6);
    expectFailure(oldBook, oldBook, "PGN file and book file are the same file.", 2);
    std::filesystem::remove("third_bad.pgn");

    // A book path that cannot be written: reported, no exception.
    writeBytes("one.pgn", "1. e4 1-0");
    std::ostringstream o2, p2;
    // An unwritable book path is reported on out without an exception, and the message has no
    // trailing newline.
    CreateBookResult r = createBook("one.pgn", "no_such_dir/x.bin", 2, o2, p2);
    EXPECT_FALSE(r.written);
    EXPECT_EQ(o2.str(), "GAME : 1   \n e2e4[+]\nERROR: Could not create bookfile.");
    std::filesystem::remove("one.pgn");
    std::filesystem::remove(oldBook);
}

TEST(BookCreation, MasterBookIsTheSameInEveryBuildAndPlaysBookMoves) {
    QuietConsole quiet;
    std::ostringstream out, progress;
    CreateBookResult r =
        createBook(std::string(TAVI_DATA_DIR) + "/games-master.pgn", "master.bin", 12, out, progress);
    ASSERT_TRUE(r.written);
    EXPECT_EQ(r.games, 5198);
    const std::string bytes = readBytes("master.bin");
    // FNV-1a of the file: the same value in the 64-bit and the 32-bit build.
    u64 h = 1469598103934665603ull;
    for (unsigned char c : bytes) h = (h ^ c) * 1099511628211ull;
    // The summary goes to std::cerr, since QuietConsole swallows std::cout.
    std::cerr << "master book: " << r.positions << " positions, " << bytes.size() / 12 << " records, fnv1a "
              << std::hex << h << std::dec << "\n";
    EXPECT_EQ(r.positions, 41145);
    EXPECT_EQ(bytes.size(), 11050u * 12);
    EXPECT_EQ(h, 0x84c4a4e6a0f594edull);

    Board& board = getBoard();
    board.newGame();
    board.generateMoves(0, true);
    Book book;
    ASSERT_TRUE(book.open("master.bin"));
    std::ostringstream err;
    // From the start position with random value 0, the master book must offer some move.
    Move m = randomBookMove(board, book, [] { return 0; }, err);
    EXPECT_FALSE(m.isNull());
    std::filesystem::remove("master.bin");
}
