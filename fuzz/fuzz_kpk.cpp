// A "kedb.kpk" of random length and bytes is loaded and probed: the loader
// never writes beyond the bitbase, and every king-and-pawn position, probed
// directly and through the evaluation's recognizer, gives the same answer as
// its colour mirror.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "position/board.h"
#include "search/bitbase.h"
#include "search/eval.h"
#include "search/recognizers.h"

using namespace fuzzsupport;

namespace {

// Set-up with white (pawn on p, king wk) against black king bk, or its colour
// mirror; false for impossible placements.
bool placeKpk(Board& b, int wk, int bk, int p, int side, bool mirrored) {
    if (wk == bk || wk == p || bk == p || p < 8 || p >= 56) return false;
    SquareArray squares;
    squares.clear();
    const int flip = mirrored ? 56 : 0;
    const int pawnSide = mirrored ? BLACK : WHITE;
    squares.colours[wk ^ flip] = u8(pawnSide);
    squares.pieces[wk ^ flip] = KING;
    squares.colours[p ^ flip] = u8(pawnSide);
    squares.pieces[p ^ flip] = PAWN;
    squares.colours[bk ^ flip] = u8(pawnSide ^ 3);
    squares.pieces[bk ^ flip] = KING;
    setupFromSquares(b, mirrored ? (side ^ 3) : side, squares);
    // The side that just moved may not be in check.
    return !b.inCheck(b.sideToMove ^ 3);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    silenceStandardOutput();
    getKpkDatabase();
    getRecogTable();
    getEval();
    getBoard();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    const int probes = input.ConsumeIntegralInRange<int>(0, 16);
    std::vector<std::uint8_t> placements = input.ConsumeBytes<std::uint8_t>(std::size_t(probes) * 4);
    const std::vector<std::uint8_t> file = input.ConsumeRemainingBytes<std::uint8_t>();

    static const std::string path = scratchPath("kedb.kpk");
    if (!writeFile(path, file.data(), file.size())) return 0;
    KpkDatabase& kpk = getKpkDatabase();
    // A guard word on each side of the bitbase shows any write outside it.
    static u32 guarded[KPK_WORDS + 2];
    guarded[0] = guarded[KPK_WORDS + 1] = 0xA5A5A5A5u;
    for (int i = 1; i <= KPK_WORDS; ++i) guarded[i] = 0;
    readWordFile(path, guarded + 1);
    require(guarded[0] == 0xA5A5A5A5u && guarded[KPK_WORDS + 1] == 0xA5A5A5A5u, "reader stays inside the bitbase");
    for (std::size_t i = 0; i < KPK_WORDS; ++i) {
        u32 expected = 0;
        for (std::size_t k = 0; k < 4 && 4 * i + k < file.size(); ++k)
            if (4 * i + 3 < file.size()) expected |= u32(file[4 * i + k]) << (8 * k);
        require(guarded[i + 1] == expected, "word i comes from bytes 4i..4i+3, a partial word is ignored");
        kpk.words[i] = guarded[i + 1];
    }

    Board& b = getBoard();
    Eval& eval = getEval();
    for (std::size_t i = 0; i + 3 < placements.size(); i += 4) {
        const int wk = placements[i] & 63, bk = placements[i + 1] & 63, p = placements[i + 2] & 63;
        const int side = (placements[i + 3] & 1) ? WHITE : BLACK;
        if (!placeKpk(b, wk, bk, p, side, false)) continue;
        const u32 index = KpkDatabase::index(b);
        require(index < 32u * KPK_WORDS, "index within the bitbase");
        const bool won = kpk.testBit(index);
        const int score = eval.evaluate(b, -100000, 100000);
        if (!placeKpk(b, wk, bk, p, side, true)) fail("mirror of a possible placement refused");
        require(KpkDatabase::index(b) == index, "colour mirror has the same index");
        require(kpk.testBit(index) == won, "same bit");
        require(eval.evaluate(b, -100000, 100000) == score, "colour mirror evaluates alike");
    }
    return 0;
}
