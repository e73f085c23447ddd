#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "files/book.h"

namespace {

std::string readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeBytes(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
}

std::string hex(const std::string& bytes) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out.push_back(digits[c >> 4]);
        out.push_back(digits[c & 15]);
    }
    return out;
}

std::string encoded(const BookEntry& e) {
    u8 bytes[BookEntry::RECORD_SIZE];
    e.encode(bytes);
    return std::string(reinterpret_cast<char*>(bytes), sizeof bytes);
}

}  // namespace

TEST(BookEntry, RecordCodecIsLittleEndianAndByteExact) {
    BookEntry e(0x04030201u, 0x08070605u, BLACK);
    e.setCount(0x0A09);
    EXPECT_EQ(hex(encoded(e)), "0102030405060708090a0100");
    BookEntry w(0xFFFFFFFEu, 0x80000000u, WHITE);
    EXPECT_EQ(hex(encoded(w)), "feffffff0000008001000000");

    // Bits 17-31 are ignored when read and never written.
    std::string bytes = "\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\xff\xff";
    BookEntry d = BookEntry::decode(reinterpret_cast<const u8*>(bytes.data()));
    EXPECT_EQ(d.key, 0x04030201u);
    EXPECT_EQ(d.lock, 0x08070605u);
    EXPECT_EQ(d.count(), 0x0A09);
    EXPECT_EQ(d.side(), BLACK);
    EXPECT_EQ(hex(encoded(d)), "0102030405060708090a0100");
}

TEST(BookEntry, FieldsAndOrder) {
    BookEntry none;
    EXPECT_EQ(none.key | none.lock | none.info, 0u);
    EXPECT_EQ(none.side(), WHITE);

    BookEntry b(7, 9, BLACK), w(7, 9, WHITE);
    EXPECT_EQ(b.count(), 1);
    EXPECT_EQ(b.info, 0x10001u);
    EXPECT_EQ(w.info, 1u);
    EXPECT_TRUE(b < w);  // black to move first for one key and lock
    EXPECT_FALSE(w < b);
    EXPECT_FALSE(b == w);
    BookEntry b2 = b;
    b2.setCount(500);
    EXPECT_TRUE(b == b2);  // count not compared
    EXPECT_FALSE(b < b2 || b2 < b);

    // Unsigned comparison of key, then lock.
    EXPECT_TRUE(BookEntry(1, 0xFFFFFFFFu, BLACK) < BookEntry(0x80000000u, 0, BLACK));
    EXPECT_TRUE(BookEntry(5, 1, WHITE) < BookEntry(5, 0x90000000u, BLACK));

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
            BookEntry q(entries[i].key, entries[i].lock, entries[i].side());
            EXPECT_TRUE(book.probe(q)) << n << " " << i;
            EXPECT_EQ(q.count(), 100 + i);
            EXPECT_EQ(q.side(), entries[i].side());
            BookEntry below(entries[i].key - 1, 77, WHITE), above(entries[i].key + 1, 77, BLACK);
            BookEntry otherLock(entries[i].key, 78, BLACK);
            EXPECT_FALSE(book.probe(below));
            EXPECT_FALSE(book.probe(above));
            EXPECT_FALSE(book.probe(otherLock));
        }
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
    EXPECT_EQ(book.recordCount(), 1);
    BookEntry q(5, 6, WHITE);
    EXPECT_TRUE(book.probe(q));
    EXPECT_EQ(q.count(), 9);
    BookEntry zero(0, 0, WHITE);
    EXPECT_FALSE(book.probe(zero));
    std::filesystem::remove(path);
}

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
    EXPECT_FALSE(book.open("no_such_book.bin"));
    EXPECT_FALSE(book.isOpen());
    EXPECT_FALSE(book.probe(q));
    std::filesystem::create_directory("book_dir.bin");
    EXPECT_FALSE(book.open("book_dir.bin"));
    EXPECT_FALSE(book.open("/dev/null"));
    EXPECT_TRUE(book.open(path));
    std::filesystem::remove("book_dir.bin");
    std::filesystem::remove(path);
}

TEST(Book, WriteBookSortsMergesAndReplacesAtomically) {
    const std::string path = "written_book.bin";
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
    EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));

    // A path that cannot be written leaves nothing behind.
    std::ostringstream bad;
    std::vector<BookEntry> more = {BookEntry(1, 1, WHITE)};
    EXPECT_FALSE(writeBook("no_such_dir/book.bin", more, bad));
    EXPECT_EQ(bad.str(),
              "\nCreating book: no_such_dir/book.bin\nSorting data ... OK\n"
              "Counting duplicates ... OK\nWriting data ... \nERROR in book\n"
              "Couldn't open no_such_dir/book.bin\n");

    // A directory in the way: the rename fails and the old content stays.
    std::filesystem::create_directory("dir_book.bin");
    EXPECT_FALSE(writeBook("dir_book.bin", more, bad));
    EXPECT_TRUE(std::filesystem::is_directory("dir_book.bin"));
    EXPECT_FALSE(std::filesystem::exists("dir_book.bin.tmp"));
    std::filesystem::remove("dir_book.bin");

    // An empty collection gives an empty book.
    std::vector<BookEntry> none;
    ASSERT_TRUE(writeBook(path, none, out));
    EXPECT_EQ(std::filesystem::file_size(path), 0u);
    Book book;
    ASSERT_TRUE(book.open(path));
    BookEntry q(2, 1, WHITE);
    EXPECT_FALSE(book.probe(q));
    std::filesystem::remove(path);
}
