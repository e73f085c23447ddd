// A book file of random bytes probed from random positions: the probe and the
// book-move draw never leave the Board changed, a drawn move is a legal move
// of the position, and the record count is the file size over 12.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "files/book.h"
#include "fuzz/fuzz_support.h"
#include "position/board.h"

using namespace fuzzsupport;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    silenceStandardOutput();
    getBoard();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    const int plies = input.ConsumeIntegralInRange<int>(0, 24);
    const std::vector<std::uint8_t> choices = input.ConsumeBytes<std::uint8_t>(std::size_t(plies));
    const std::uint32_t seed = input.ConsumeIntegral<std::uint32_t>();
    const std::vector<std::uint8_t> file = input.ConsumeRemainingBytes<std::uint8_t>();

    static const std::string path = scratchPath("book.bin");
    if (!writeFile(path, file.data(), file.size())) return 0;
    static Book book;
    require(book.open(path), "a regular file opens");
    require(book.recordCount() == std::int64_t(file.size() / BookEntry::RECORD_SIZE), "record count");

    Board& b = getBoard();
    setupStart(b);
    Move legal[MAX_MOVES];
    for (std::uint8_t choice : choices) {
        const int n = legalMoves(b, 0, legal);
        if (n == 0) break;
        b.makeMove(legal[choice % n]);

        b.generateMoves(0, true);
        const PositionSnapshot before(b);
        std::uint32_t state = seed;
        const BookRandom random = [&state] {
            state = state * 1103515245u + 12345u;
            return int((state >> 16) & 0x7fff);
        };
        std::ostringstream errors;
        const Move drawn = randomBookMove(b, book, random, errors);
        require(PositionSnapshot(b) == before, "the book draw leaves the Board as it was");
        if (!drawn.isNull()) {
            const int m = legalMoves(b, 0, legal);
            bool found = false;
            for (int i = 0; i < m && !found; ++i) found = legal[i] == drawn;
            require(found, "a book move is legal");
            b.generateMoves(0, true);
        }
        const std::vector<int> counts = bookCountsOfMoves(b, book);
        require(PositionSnapshot(b) == before, "book counts leave the Board as it was");
        require(int(counts.size()) == b.plyLists[0].count, "one count per listed move");
        for (int c : counts) require(c >= 0 && c <= 0xFFFF, "counts are 16-bit");
    }
    // Records read straight from the bytes decode and encode back unchanged
    // (bits 17-31 of the info word and the pad byte are not kept).
    for (std::size_t i = 0; i + BookEntry::RECORD_SIZE <= file.size() && i < 120; i += BookEntry::RECORD_SIZE) {
        const BookEntry e = BookEntry::decode(&file[i]);
        BookEntry probe = e;
        book.probe(probe);
        u8 out[BookEntry::RECORD_SIZE];
        e.encode(out);
        require(std::equal(out, out + 10, &file[i]), "key, lock and count survive a round trip");
    }
    return 0;
}
