#include "files/book.h"

#include <algorithm>
#include <filesystem>
#include <ostream>
#include <system_error>

BookEntry::BookEntry(u32 k, u32 l, int side) : key(k), lock(l), info(1) { setSide(side); }

static void putU32(u8* p, u32 v) {
    p[0] = u8(v);
    p[1] = u8(v >> 8);
    p[2] = u8(v >> 16);
    p[3] = u8(v >> 24);
}

static u32 getU32(const u8* p) {
    return u32(p[0]) | u32(p[1]) << 8 | u32(p[2]) << 16 | u32(p[3]) << 24;
}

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
    if (file.is_open()) file.close();
    file.clear();
}

bool Book::open(const std::string& path) {
    close();
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) return false;
    file.open(path, std::ios::in | std::ios::binary);
    if (!file.is_open()) {
        file.clear();
        return false;
    }
    return true;
}

std::int64_t Book::recordCount() {
    if (!file.is_open()) return 0;
    file.clear();
    file.seekg(0, std::ios::end);
    if (!file) {
        file.clear();
        return 0;
    }
    std::int64_t size = std::int64_t(file.tellg());
    if (size < 0) {
        file.clear();
        return 0;
    }
    return size / BookEntry::RECORD_SIZE;
}

bool Book::probe(BookEntry& query) {
    if (!file.is_open()) return false;
    std::int64_t lo = 0;
    std::int64_t hi = recordCount() - 1;
    while (lo <= hi) {
        std::int64_t mid = lo + (hi - lo) / 2;
        u8 bytes[BookEntry::RECORD_SIZE] = {};
        file.clear();
        file.seekg(std::streamoff(mid * BookEntry::RECORD_SIZE), std::ios::beg);
        if (!file) break;
        file.read(reinterpret_cast<char*>(bytes), BookEntry::RECORD_SIZE);
        if (file.gcount() != BookEntry::RECORD_SIZE) break;  // cut short while open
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
    file.clear();
    return false;
}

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
    // leaves the old book as it was.
    const std::string temporary = path + ".tmp";
    std::ofstream file(temporary, std::ios::out | std::ios::binary | std::ios::trunc);
    if (!file.is_open()) {
        out << "\nERROR in book\nCouldn't open " << path << "\n";
        return false;
    }
    constexpr std::size_t CHUNK = 4096;
    u8 buffer[CHUNK * BookEntry::RECORD_SIZE];
    for (std::size_t start = 0; start < merged.size() && file; start += CHUNK) {
        std::size_t n = std::min(CHUNK, merged.size() - start);
        for (std::size_t i = 0; i < n; ++i)
            merged[start + i].encode(buffer + i * BookEntry::RECORD_SIZE);
        file.write(reinterpret_cast<const char*>(buffer), std::streamsize(n * BookEntry::RECORD_SIZE));
    }
    file.close();
    std::error_code ec;
    if (!file) {
        std::filesystem::remove(temporary, ec);
        out << "\nERROR in book\nCouldn't write " << path << "\n";
        return false;
    }
    std::filesystem::rename(temporary, path, ec);
    if (ec) {
        std::filesystem::remove(temporary, ec);
        out << "\nERROR in book\nCouldn't open " << path << "\n";
        return false;
    }
    out << "OK\n\n";
    out.flush();
    return true;
}
